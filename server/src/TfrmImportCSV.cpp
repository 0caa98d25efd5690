#include "TfrmImportCSV.h"

#include "Config.h"
#include "ImportAnalysis.h"
#include "TDM.h"
#include "TMFStringGrid.h"
#include "crash/KestrovaApplication.h"
#include "data/TDataSetTableModel.h"
#include "ui/MessageBox.h"
#include "widgets/ButtonMnemonics.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

enum Page {
    tabChooseFile = 0,
    tabDelimiter = 1,
    tabDateTimesNumbers = 2,
    tabSelectTable = 3,
    tabMassage = 4
};

TfrmImportCSV::FileChooser& fileChooser()
{
    static TfrmImportCSV::FileChooser chooser;
    return chooser;
}

} // namespace

void TfrmImportCSV::setFileChooser(FileChooser chooser)
{
    fileChooser() = std::move(chooser);
}

TfrmImportCSV::TfrmImportCSV(TDM& tableModule, QWidget* parent)
    : QDialog(parent)
    , m_module(tableModule)
{
    // FormCreate: the file's lines start empty, the data source belongs to the form.
    setObjectName(QStringLiteral("frmImportCSV"));
    setWindowTitle(Translate(QCoreApplication::translate("TfrmImportCSV", "Import Text Wizard")));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11);
    setFont(font);
    TableSource = std::make_unique<TDataSource>();
    TableSource->setObjectName(QStringLiteral("TableSource"));
    createControls();
    // A check box's mnemonic changes it before the next key or click: Next right after
    // takes what the page shows.
    CheckAtOnceOnMnemonic(this);
    resize(564, 361);
    showPage(tabDelimiter);
    btnBack->setEnabled(false);
    btnFinish->setEnabled(false);
}

TfrmImportCSV::~TfrmImportCSV()
{
    // FormDestroy: the grid's model goes before the data source it reads.
    if (DBGrid1) {
        QAbstractItemModel* model = DBGrid1->model();
        DBGrid1->setModel(nullptr);
        delete model;
    }
    // The grids show the file's records: they let go of them before the records go.
    sgPreview->clearCells();
    sgPreview->setRowCount(0);
    sgMassage->clearCells();
    sgMassage->setRowCount(0);
    FileLines.clear();
#ifdef __GLIBC__
    // A large file leaves the heap full of freed pieces: give them back to the system.
    malloc_trim(0);
#endif
}

int TfrmImportCSV::exec()
{
    return QDialog::exec();
}

void TfrmImportCSV::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_activated)
        return;
    // Activation runs once the wizard is on the screen, so the file dialog opens above it.
    QTimer::singleShot(0, this, [this] {
        if (!m_activated)
            guarded([this] { FormActivate(); });
    });
}

void TfrmImportCSV::guarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (...) {
        KestrovaApplication::handleCurrentException();
    }
}

int TfrmImportCSV::pageIndex() const
{
    return PageControl1->currentIndex();
}

void TfrmImportCSV::showPage(int index)
{
    PageControl1->setCurrentIndex(index);
}

void TfrmImportCSV::FormActivate()
{
    m_activated = true;
    fillTableList();
    const ImportAnalysis::LocaleFormats locale = ImportAnalysis::CurrentLocaleFormats();
    const QString order
        = ImportAnalysis::DateOrderFromShortDateFormat(locale.shortDateFormat, locale.dateSeparator);
    cboDateOrder->setCurrentIndex(cboDateOrder->findText(order, Qt::MatchFixedString));
    showPage(tabDelimiter);
    edtDateDelimiter->setText(locale.dateSeparator);
    edtTimeDelimiter->setText(locale.timeSeparator);
    edtDecimalSymbol->setText(locale.decimalSeparator);
    chkFourDigitYears->setChecked(locale.shortDateFormat.contains(QStringLiteral("yyyy"), Qt::CaseSensitive));
    chkLeadingZerosInDates->setChecked(
        locale.shortDateFormat.contains(QStringLiteral("mm"), Qt::CaseSensitive));
    ChooseFile();
}

void TfrmImportCSV::ChooseFile()
{
    FileRequest request;
    request.title = Translate(QCoreApplication::translate("TfrmImportCSV", "Open"));
    request.filter = Translate(QCoreApplication::translate(
        "TfrmImportCSV", "Text files (*.txt *.csv *.tab *.asc *.TXT *.CSV *.TAB *.ASC);;All files (*)"));
    request.defaultSuffix = QStringLiteral("CSV");
    QString fileName;
    if (fileChooser()) {
        fileName = fileChooser()(this, request);
    } else {
        QFileDialog dialog(this, request.title, QString(), request.filter);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(request.defaultSuffix);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            fileName = dialog.selectedFiles().first();
    }
    if (fileName.isEmpty()) {
        reject();
        return;
    }
    LoadFile(fileName);
}

void TfrmImportCSV::updateButtons()
{
    const int index = pageIndex();
    btnNext->setEnabled(index < PageControl1->count() - 1);
    btnFinish->setEnabled(index > tabSelectTable);
}

void TfrmImportCSV::btnNextClick()
{
    switch (pageIndex()) {
    case tabDelimiter: {
        const QString other
            = edtOtherSeparator->text().isEmpty() ? QStringLiteral(",") : edtOtherSeparator->text();
        SetDelimiter(delimiterChoice(), other);
        FirstRowHasNames = chkFirstRowContainsFieldNames->isChecked();
        break;
    }
    case tabDateTimesNumbers:
        if (!takeDatePage())
            return;
        break;
    case tabSelectTable:
        if (!takeTablePage())
            return;
        break;
    default:
        break;
    }
    if (pageIndex() < PageControl1->count() - 1) {
        showPage(pageIndex() + 1);
        btnBack->setEnabled(true);
    }
    updateButtons();
}

bool TfrmImportCSV::takeDatePage()
{
    // A date order that does not name day, month and year once each would give the
    // import a format it cannot read dates by: the page stays until it is put right.
    if (!ImportAnalysis::IsValidDateOrder(cboDateOrder->currentText())) {
        ui::messageBox(Translate(QCoreApplication::translate("TfrmImportCSV",
                           "Please choose a date order that names the day (D), the month (M) "
                           "and the year (Y) once each, for instance DMY.")),
            windowTitle(), ui::Icon::Warning, ui::btOK, this);
        cboDateOrder->setFocus();
        return false;
    }
    DateOrder = cboDateOrder->currentText().toLower();
    const QString dateText = edtDateDelimiter->text();
    DateDelimiter = dateText.isEmpty() ? QLatin1Char('/') : dateText.at(0);
    const QString timeText = edtTimeDelimiter->text();
    TimeDelimiter = timeText.isEmpty() ? QLatin1Char(':') : timeText.at(0);
    FourDigitYears = chkFourDigitYears->isChecked();
    LeadingZeros = chkLeadingZerosInDates->isChecked();
    DateFormat = ImportAnalysis::MakeDateFormat(DateOrder, LeadingZeros, FourDigitYears, DateDelimiter);
    TimeFormat = edtTimeFormat->text();
    TimeFormat.replace(QLatin1Char(':'), TimeDelimiter);
    if (!edtDecimalSymbol->text().isEmpty())
        DecimalSymbol = edtDecimalSymbol->text().at(0);
    return true;
}

bool TfrmImportCSV::takeTablePage()
{
    const QList<QListWidgetItem*> selected = lbTables->selectedItems();
    if (selected.isEmpty())
        return false;
    TargetTableName = selected.first()->text();
    TargetTable = FindImportTable();
    TableSource->setDataSet(TargetTable);
    if (TargetTable)
        TargetTable->Open();
    const ProgressScope progress { this };
    showProgress(Translate(QCoreApplication::translate("TfrmImportCSV", "Filling the columns...")), 0, 1);
    FillGrid(-1, sgMassage);
    return true;
}

void TfrmImportCSV::btnBackClick()
{
    if (pageIndex() > tabDelimiter) {
        showPage(pageIndex() - 1);
        btnNext->setEnabled(true);
    }
    btnBack->setEnabled(pageIndex() > tabDelimiter);
}

void TfrmImportCSV::btnFinishClick()
{
    m_importedRows = -1;
    TargetTable = FindImportTable();
    if (!TargetTable) {
        ui::showMessage(Translate(QCoreApplication::translate("TfrmImportCSV", "Error: table "))
            + TargetTableName + QLatin1Char(' ')
            + Translate(QCoreApplication::translate("TfrmImportCSV", "not found.")));
        return;
    }
    const ProgressScope progress { this };
    const QString writing
        = Translate(QCoreApplication::translate("TfrmImportCSV", "Writing the temporary file..."));
    const QString importing = Translate(QCoreApplication::translate("TfrmImportCSV", "Importing..."));
    showProgress(writing, 0, 1);
    const QString fileName = ImportAnalysis::MakeTempFileName(1);
    sgMassage->SaveToCSV(
        fileName, FirstRowHasNames, [&](qint64 done, qint64 total) { showProgress(writing, done, total); });
    db::TextImportOptions options;
    options.delimiter = QLatin1Char(','); // the temporary file's delimiter
    options.firstLineHasNames = FirstRowHasNames;
    options.dateFormat = DateFormat;
    options.timeFormat = TimeFormat;
    // Before the date page was taken, or with its box left empty: the decimal point.
    options.decimalSeparator = DecimalSymbol.isNull() ? QLatin1Char('.') : DecimalSymbol;
    options.progress = [&](qint64 done, qint64 total) { showProgress(importing, done, total); };
    m_importedRows = TargetTable->ImportTable(fileName, options);
}

void TfrmImportCSV::showProgress(const QString& what, qint64 done, qint64 total)
{
    const bool newStep = lblProgress->text() != what;
    if (newStep)
        lblProgress->setText(what);
    const bool appears = pbProgress->isHidden();
    if (appears) {
        lblProgress->show();
        pbProgress->show();
        m_progressShown.invalidate();
    }
    // The row is laid out again at once for the new text (the event loop does not run
    // during a step, so the label would keep the width of the text before).
    if (newStep || appears)
        layout()->activate();
    if (newStep) // a new step: its bar starts empty
        pbProgress->setValue(0);
    pbProgress->setValue(total > 0 ? int(qBound<qint64>(0, done, total) * 1000 / total) : 0);
    // Painted straight away, now and then, without running the event loop: no input of the
    // person, no timer and no client request is taken in the middle of a step (clients
    // wait for the import, which is one transaction).
    if (isVisible() && (!m_progressShown.isValid() || m_progressShown.elapsed() >= 50)) {
        m_progressShown.start();
        lblProgress->repaint();
        pbProgress->repaint();
    }
}

void TfrmImportCSV::endProgress()
{
    lblProgress->hide();
    pbProgress->hide();
    lblProgress->clear();
    pbProgress->setValue(0);
}

void TfrmImportCSV::Insertcolumnbefore1Click()
{
    sgMassage->InsertColumn(qMax(0, sgMassage->currentColumn()));
}

void TfrmImportCSV::Insertcolumnafter1Click()
{
    sgMassage->InsertColumn(sgMassage->currentColumn() + 1);
}

void TfrmImportCSV::Deletecolumn1Click()
{
    sgMassage->DeleteColumn(sgMassage->currentColumn());
}

void TfrmImportCSV::sgMassageMouseDown(int column)
{
    if (sgMassage->FixedRows() > 0)
        sgMassage->SelectColumnCells(column);
}

void TfrmImportCSV::showPopup(const QPoint& globalPosition)
{
    PopupMenu1->popup(globalPosition);
}
