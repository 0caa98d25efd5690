// The wizard's controls: the four pages, the buttons below them and the column grid's
// popup menu, named as the form's components.
#include "Config.h"
#include "TMFStringGrid.h"
#include "TfrmImportCSV.h"
#include "crash/KestrovaApplication.h"
#include "data/TDataSetTableModel.h"
#include "errors/Exceptions.h"
#include "ui/MessageBox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Gives the widget its component name and returns the same pointer, so a widget can be created and
// named in one expression. The name is read as Latin-1.
template <typename W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The text is looked up in the "TfrmImportCSV" context and then passed through Translate. A caller
// must mark its text with QT_TRANSLATE_NOOP in that same context, or the lookup finds no
// translation.
QLabel* wrappedLabel(const char* text, const char* name)
{
    auto* label = named(new QLabel(Translate(QCoreApplication::translate("TfrmImportCSV", text))), name);
    label->setWordWrap(true);
    return label;
}

// Auto-default is turned off. Inside a dialog, a focused auto-default button would otherwise take
// the Enter key pressed in a line edit or combo box.
QPushButton* button(const char* text, const char* name)
{
    auto* b = named(new QPushButton(Translate(QCoreApplication::translate("TfrmImportCSV", text))), name);
    b->setAutoDefault(false);
    return b;
}

} // namespace

// The pages are added in this order, so their stack indices are 0 (an empty file-choice page), 1
// delimiter, 2 dates, 3 table and 4 columns.
void TfrmImportCSV::createControls()
{
    PageControl1 = named(new QStackedWidget, "PageControl1");
    PageControl1->addWidget(named(new QWidget, "tabChooseFile"));
    PageControl1->addWidget(createDelimiterPage());
    PageControl1->addWidget(createDatePage());
    PageControl1->addWidget(createTablePage());
    PageControl1->addWidget(createColumnPage());

    btnCancel = button(QT_TRANSLATE_NOOP("TfrmImportCSV", "&Cancel"), "btnCancel");
    btnBack = button(QT_TRANSLATE_NOOP("TfrmImportCSV", "&Back"), "btnBack");
    btnNext = button(QT_TRANSLATE_NOOP("TfrmImportCSV", "&Next"), "btnNext");
    btnFinish = button(QT_TRANSLATE_NOOP("TfrmImportCSV", "&Finish"), "btnFinish");
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnBack, &QPushButton::clicked, this, [this] { guarded([this] { btnBackClick(); }); });
    connect(btnNext, &QPushButton::clicked, this, [this] { guarded([this] { btnNextClick(); }); });
    // Finish is handled here instead of through guarded. Only a std::exception (or a subclass) is
    // caught. accept() is reached only when btnFinishClick returns normally.
    connect(btnFinish, &QPushButton::clicked, this, [this] {
        // A failed import is shown here and the wizard stays open, so the person sees that
        // nothing was imported and can change the columns or cancel.
        try {
            btnFinishClick();
        } catch (const std::exception& e) {
            ui::messageBox(exceptionMessage(e),
                Translate(QCoreApplication::translate("TfrmImportCSV", "Error")), ui::Icon::Error, ui::btOK,
                this);
            // This call runs inside the catch block, so the exception just shown is still the
            // current one when the application's handler receives it.
            KestrovaApplication::handleCurrentException();
            return;
        }
        accept();
    });

    // How far a long step has come; shown only while one runs.
    lblProgress = named(new QLabel, "lblProgress");
    pbProgress = named(new QProgressBar, "pbProgress");
    // The bar's scale is fixed at 0 to 1000, whatever the file's size. A count must be mapped into
    // that range before it is set, so 500 shows half.
    pbProgress->setRange(0, 1000);
    pbProgress->setTextVisible(false);
    lblProgress->hide();
    pbProgress->hide();

    // The bar has stretch factor 1 and the empty stretch has 0. While the bar is visible it takes
    // the spare width. While it is hidden the stretch pushes Back, Next and Finish to the right
    // edge.
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnCancel);
    buttons->addWidget(lblProgress);
    buttons->addWidget(pbProgress, 1);
    buttons->addStretch();
    buttons->addWidget(btnBack);
    buttons->addWidget(btnNext);
    buttons->addWidget(btnFinish);
    // The vertical layout is installed on the dialog itself. The page stack gets all spare height
    // and the button row stays at the bottom.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(buttons);
}

QWidget* TfrmImportCSV::createDelimiterPage()
{
    auto* page = named(new QWidget, "tabDelimiter");
    auto* box = named(new QGroupBox(Translate(QCoreApplication::translate(
                          "TfrmImportCSV", "Choose the delimiter that separates your fields"))),
        "rgFieldDelimiter");
    // The button group is a non-visual object owned by the dialog, separate from the group box
    // that draws the radios. delimiterChoice() returns its checked id, which is -1 while no radio
    // is checked; LoadFile guesses a delimiter in exactly that case.
    rgFieldDelimiter = new QButtonGroup(this);
    rgFieldDelimiter->setObjectName(QStringLiteral("rgFieldDelimiterGroup"));
    auto* row = new QHBoxLayout(box);
    const char* items[] = { QT_TRANSLATE_NOOP("TfrmImportCSV", "Tab"),
        QT_TRANSLATE_NOOP("TfrmImportCSV", "Semicolon"), QT_TRANSLATE_NOOP("TfrmImportCSV", "Comma"),
        QT_TRANSLATE_NOOP("TfrmImportCSV", "Space"), QT_TRANSLATE_NOOP("TfrmImportCSV", "Other") };
    // The count 5 must match the items array. Button ids 0 to 4 follow the array: Tab, Semicolon,
    // Comma, Space, Other.
    for (int i = 0; i < 5; ++i) {
        auto* radio = new QRadioButton(Translate(QCoreApplication::translate("TfrmImportCSV", items[i])));
        radio->setObjectName(QStringLiteral("rgFieldDelimiter_%1").arg(i));
        rgFieldDelimiter->addButton(radio, i);
        row->addWidget(radio);
    }
    edtOtherSeparator = named(new QLineEdit, "edtOtherSeparator");
    edtOtherSeparator->setMaximumWidth(40);
    row->addWidget(edtOtherSeparator);
    row->addStretch();
    // idClicked is emitted only for clicks, not for setChecked. That is why LoadFile calls
    // rgFieldDelimiterClick itself after checking the guessed radio. The id passed in is ignored;
    // the handler reads checkedId again.
    connect(rgFieldDelimiter, &QButtonGroup::idClicked, this,
        [this](int) { guarded([this] { rgFieldDelimiterClick(); }); });

    chkFirstRowContainsFieldNames = named(new QCheckBox(Translate(QCoreApplication::translate(
                                              "TfrmImportCSV", "First &Row Contains Field Names"))),
        "chkFirstRowContainsFieldNames");
    auto* lblTextQualifier
        = named(new QLabel(Translate(QCoreApplication::translate("TfrmImportCSV", "Text &Qualifier:"))),
            "lblTextQualifier");
    cboTextQualifier = named(new QComboBox, "cboTextQualifier");
    // The combo is editable, so any qualifier can be typed. "{none}" is offered as a literal item,
    // and the double quote is the starting choice.
    cboTextQualifier->setEditable(true);
    cboTextQualifier->addItems({ QStringLiteral("\""), QStringLiteral("'"), QStringLiteral("{none}") });
    cboTextQualifier->setCurrentText(QStringLiteral("\""));
    // The buddy makes the &Q mnemonic in the label move the focus to the combo.
    lblTextQualifier->setBuddy(cboTextQualifier);
    auto* options = new QHBoxLayout;
    options->addWidget(chkFirstRowContainsFieldNames);
    options->addStretch();
    options->addWidget(lblTextQualifier);
    options->addWidget(cboTextQualifier);

    // No fixed row count is set on this grid, unlike sgMassage. FillGrid starts the records at
    // FixedRows() minus one when the first line holds names, and never below row 0.
    sgPreview = named(new TMFStringGrid, "sgPreview");
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(wrappedLabel(QT_TRANSLATE_NOOP("TfrmImportCSV",
                                       "What delimiter separates the fields? Select the appropriate "
                                       "delimiter and see how your text is affected in the preview below."),
        "Label4"));
    layout->addWidget(box);
    layout->addLayout(options);
    layout->addWidget(sgPreview, 1);
    return page;
}

QWidget* TfrmImportCSV::createDatePage()
{
    auto* page = named(new QWidget, "tabDateTimesNumbers");
    auto* group = named(
        new QGroupBox(Translate(QCoreApplication::translate("TfrmImportCSV", "Dates, Times and Numbers"))),
        "gdDatesTimesNumbers");
    cboDateOrder = named(new QComboBox, "cboDateOrder");
    cboDateOrder->setEditable(true);
    // The combo is editable but NoInsert, so typed text never becomes an item.
    // InferDateTimeFormats' findText can therefore only match one of the six orders listed here.
    cboDateOrder->setInsertPolicy(QComboBox::NoInsert);
    cboDateOrder->addItems({ "DMY", "DYM", "MDY", "MYD", "YDM", "YMD" });
    // No order is selected at first. InferDateTimeFormats changes the choice only when it found an
    // order. A text that is not in the list makes findText return -1, which clears the selection
    // again.
    cboDateOrder->setCurrentIndex(-1);
    edtDateDelimiter = named(new QLineEdit(QStringLiteral("/")), "edtDateDelimiter");
    edtTimeFormat = named(new QLineEdit(QStringLiteral("hh:mm:ss.zzz ampm")), "edtTimeFormat");
    edtTimeDelimiter = named(new QLineEdit(QStringLiteral(":")), "edtTimeDelimiter");
    edtDecimalSymbol = named(new QLineEdit(QStringLiteral(".")), "edtDecimalSymbol");
    chkFourDigitYears
        = named(new QCheckBox(Translate(QCoreApplication::translate("TfrmImportCSV", "Four Digit &Years"))),
            "chkFourDigitYears");
    chkLeadingZerosInDates = named(
        new QCheckBox(Translate(QCoreApplication::translate("TfrmImportCSV", "Leading &Zeros In Dates"))),
        "chkLeadingZerosInDates");

    auto* grid = new QGridLayout(group);
    // Each caption has its field as its buddy, so the caption's & mnemonic focuses the field.
    // Captions go in column 0 and fields in column 1 of the given row.
    auto addRow = [grid](int row, const char* caption, QWidget* field) {
        auto* label = new QLabel(Translate(QCoreApplication::translate("TfrmImportCSV", caption)));
        label->setBuddy(field);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
    };
    addRow(0, QT_TRANSLATE_NOOP("TfrmImportCSV", "Date &Order:"), cboDateOrder);
    addRow(1, QT_TRANSLATE_NOOP("TfrmImportCSV", "Date De&limiter:"), edtDateDelimiter);
    addRow(2, QT_TRANSLATE_NOOP("TfrmImportCSV", "Time Format:"), edtTimeFormat);
    addRow(3, QT_TRANSLATE_NOOP("TfrmImportCSV", "Time Deli&miter:"), edtTimeDelimiter);
    addRow(4, QT_TRANSLATE_NOOP("TfrmImportCSV", "Decimal Sym&bol:"), edtDecimalSymbol);
    // The two check boxes sit in column 2, beside the first two rows.
    grid->addWidget(chkFourDigitYears, 0, 2);
    grid->addWidget(chkLeadingZerosInDates, 1, 2);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(wrappedLabel(QT_TRANSLATE_NOOP("TfrmImportCSV",
                                       "What date, time and number formats do your fields use? Select "
                                       "the appropriate format options."),
        "Label5"));
    layout->addWidget(group);
    layout->addStretch();
    return page;
}

QWidget* TfrmImportCSV::createTablePage()
{
    auto* page = named(new QWidget, "tabSelectTable");
    lbTables = named(new QListWidget, "lbTables");
    // Sorting is on, so the table names that fillTableList adds show alphabetically rather than in
    // the module's component order.
    lbTables->setSortingEnabled(true);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(wrappedLabel(
        QT_TRANSLATE_NOOP("TfrmImportCSV",
            "Where would you like to store your data? Select the desired table from the list below."),
        "Label6"));
    layout->addWidget(lbTables, 1);
    return page;
}

QWidget* TfrmImportCSV::createColumnPage()
{
    auto* page = named(new QWidget, "tabMassage");
    DBGrid1 = named(new QTableView, "DBGrid1");
    DBGrid1->setModel(new TDataSetTableModel(TableSource.get(), DBGrid1));
    // Rows one line of text high, so that the small grid shows more than a few records.
    const int rowHeight = DBGrid1->fontMetrics().height() + 4;
    DBGrid1->verticalHeader()->setMinimumSectionSize(rowHeight);
    DBGrid1->verticalHeader()->setDefaultSectionSize(rowHeight);

    sgMassage = named(new TMFStringGrid, "sgMassage");
    // The grid has one fixed title row. FillGrid computes max(0, 1 - 1) = 0 when the first line
    // holds names, so that line fills the title row. Otherwise it computes max(0, 1 - 0) = 1, and
    // the records start below the titles.
    sgMassage->setFixedRows(1);
    sgMassage->setColumnMoving(true);
    sgMassage->setSelectionMode(QAbstractItemView::ContiguousSelection);
    // Both the cell area and the column header ask for custom menus, so a right click on either
    // one opens PopupMenu1 through showPopup.
    sgMassage->setContextMenuPolicy(Qt::CustomContextMenu);
    sgMassage->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);

    PopupMenu1 = named(new QMenu(this), "PopupMenu1");
    auto* before = PopupMenu1->addAction(
        Translate(QCoreApplication::translate("TfrmImportCSV", "Insert column &before")));
    before->setObjectName(QStringLiteral("Insertcolumnbefore1"));
    auto* after = PopupMenu1->addAction(
        Translate(QCoreApplication::translate("TfrmImportCSV", "Insert column &after")));
    after->setObjectName(QStringLiteral("Insertcolumnafter1"));
    auto* remove
        = PopupMenu1->addAction(Translate(QCoreApplication::translate("TfrmImportCSV", "&Delete column")));
    remove->setObjectName(QStringLiteral("Deletecolumn1"));
    connect(before, &QAction::triggered, this, [this] { guarded([this] { Insertcolumnbefore1Click(); }); });
    connect(after, &QAction::triggered, this, [this] { guarded([this] { Insertcolumnafter1Click(); }); });
    connect(remove, &QAction::triggered, this, [this] { guarded([this] { Deletecolumn1Click(); }); });

    // For a scroll area this signal gives the position in viewport coordinates, so it is mapped
    // from the viewport. The header's position is mapped from the header itself. Mapping either
    // from sgMassage would shift the menu.
    connect(sgMassage, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& pos) { showPopup(sgMassage->viewport()->mapToGlobal(pos)); });
    connect(sgMassage->horizontalHeader(), &QWidget::customContextMenuRequested, this,
        [this](const QPoint& pos) { showPopup(sgMassage->horizontalHeader()->mapToGlobal(pos)); });
    // The mouse button is ignored; any press on a title cell passes only the column to
    // sgMassageMouseDown.
    connect(sgMassage, &TMFStringGrid::titleCellPressed, this,
        [this](int column, Qt::MouseButton) { sgMassageMouseDown(column); });

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(wrappedLabel(QT_TRANSLATE_NOOP("TfrmImportCSV",
                                       "The table you will import into is below. Ensure that the CSV data "
                                       "is in the right format for this table."),
        "Label7"));
    layout->addWidget(DBGrid1, 1);
    layout->addWidget(
        wrappedLabel(QT_TRANSLATE_NOOP("TfrmImportCSV",
                         "Right click to add or delete columns. Drag columns to the correct position."),
            "Label8"));
    layout->addWidget(sgMassage, 1);
    return page;
}
