// The wizard's analysis of the chosen file: loading it, the delimiter, the date and time
// inference, filling the grids, and the tables the module offers.
#include "Config.h"
#include "ImportAnalysis.h"
#include "TDM.h"
#include "TMFStringGrid.h"
#include "TfrmImportCSV.h"
#include "VelmoraStrings.h"
#include "errors/Exceptions.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <functional>
#include <utility>
#include <vector>

namespace {

// The module's tables in the order of its components, with their component names.
std::vector<std::pair<QString, TTable*>> moduleTables(TDM& module)
{
    return { { QStringLiteral("tblEmployees"), module.tblEmployees() },
        { QStringLiteral("tblAudit"), module.tblAudit() } };
}

} // namespace

void TfrmImportCSV::LoadFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(
            Translate(QCoreApplication::translate("TfrmImportCSV", "Cannot open file \"%1\". %2"))
                .arg(fileName, file.errorString()));
    const ProgressScope progress { this };
    const QString reading = Translate(QCoreApplication::translate("TfrmImportCSV", "Reading the file..."));
    showProgress(reading, 0, 1);
    // Read in pieces, so the progress shows on a large file.
    QByteArray bytes;
    const qint64 size = file.size();
    if (size > 0 && !file.isSequential()) {
        bytes.resize(size);
        qint64 got = 0;
        while (got < size) {
            const qint64 n = file.read(bytes.data() + got, qMin<qint64>(size - got, 1 << 22));
            if (n <= 0)
                break;
            got += n;
            showProgress(reading, got, size);
        }
        bytes.truncate(got);
    } else {
        bytes = file.readAll();
    }
    if (file.error() != QFileDevice::NoError)
        throw EReadError(
            Translate(QCoreApplication::translate("TfrmImportCSV", "Cannot read file \"%1\". %2"))
                .arg(fileName, file.errorString()));
    file.close();
    const QString analysing
        = Translate(QCoreApplication::translate("TfrmImportCSV", "Analysing the file..."));
    FileLines.load(std::move(bytes), [&](qint64 d, qint64 t) { showProgress(analysing, d, t); });

    if (delimiterChoice() < 0) {
        // The guess counts as a change of the choice.
        if (QAbstractButton* guessed = rgFieldDelimiter->button(FileLines.guessDelimiter()))
            guessed->setChecked(true);
        rgFieldDelimiterClick();
    }
    SetDelimiter(delimiterChoice(), QString());
    InferDateTimeFormats();
    FillGrid(25, sgPreview);
}

int TfrmImportCSV::delimiterChoice() const
{
    return rgFieldDelimiter->checkedId();
}

void TfrmImportCSV::SetDelimiter(int choice, const QString& otherText)
{
    ImportAnalysis::DelimiterOf(choice, otherText, Delimiter);
}

void TfrmImportCSV::rgFieldDelimiterClick()
{
    sgPreview->setDefaultColWidth(64);
    SetDelimiter(delimiterChoice(), QString());
    FillGrid(25, sgPreview);
}

void TfrmImportCSV::InferDateTimeFormats()
{
    const QString analysing
        = Translate(QCoreApplication::translate("TfrmImportCSV", "Looking for dates and times..."));
    const qsizetype lines = FileLines.size();
    const ImportAnalysis::Inference result = ImportAnalysis::InferDateTimeFormats(
        lines, [this](qsizetype i) { return FileLines.at(i); }, Delimiter,
        [&](qsizetype done) { showProgress(analysing, done, lines); });
    showProgress(analysing, lines, lines);
    if (!result.dateOrder.isEmpty())
        cboDateOrder->setCurrentIndex(cboDateOrder->findText(result.dateOrder, Qt::MatchExactly));
    if (!result.timeFormat.isEmpty())
        edtTimeFormat->setText(result.timeFormat);
}

void TfrmImportCSV::FillGrid(int maxLines, TMFStringGrid* grid)
{
    if (FileLines.isEmpty())
        return;
    grid->clearCells();
    const int columns = CountFields(FileLines.at(0), Delimiter);
    grid->setColCount(columns);
    grid->setRowCount(int(FileLines.size()) + 1);
    // The names line goes to the title row; a grid without one shows it in its first row.
    const int startRow = qMax(0, grid->FixedRows() - (FirstRowHasNames ? 1 : 0));
    const qsizetype lines = maxLines < 0 ? FileLines.size() : qMin<qsizetype>(maxLines, FileLines.size());
    // The grid splits the records itself when it shows or saves them; here only the
    // widths are found, which grow to fit every cell.
    grid->ShowRecords(
        lines, [records = &FileLines](qsizetype i) { return records->at(i); }, Delimiter, startRow);
    const QString filling = Translate(QCoreApplication::translate("TfrmImportCSV", "Filling the columns..."));
    std::vector<int> widths(static_cast<size_t>(columns));
    for (int column = 0; column < columns; ++column)
        widths[size_t(column)] = grid->ColWidths(column);
    for (qsizetype line = 0; line < lines; ++line) {
        const QString text = FileLines.at(line);
        for (int column = 0; column < columns; ++column) {
            const int width = int(GetField(text, Delimiter, column).size()) * 8;
            if (width > widths[size_t(column)])
                widths[size_t(column)] = width;
        }
        // Only the column grid, which takes every line, is worth a progress display.
        if (maxLines < 0 && (line & 0xFFFF) == 0xFFFF)
            showProgress(filling, line, lines);
    }
    if (maxLines < 0)
        showProgress(filling, lines, lines);
    for (int column = 0; column < columns; ++column)
        if (widths[size_t(column)] > grid->ColWidths(column))
            grid->setColWidths(column, widths[size_t(column)]);
}

void TfrmImportCSV::fillTableList()
{
    // Every table of the module but those whose component name ends in "DS".
    for (const auto& [name, table] : moduleTables(m_module))
        if (!name.endsWith(QStringLiteral("DS"), Qt::CaseSensitive))
            lbTables->addItem(table->TableName());
}

TTable* TfrmImportCSV::FindImportTable() const
{
    for (const auto& [name, table] : moduleTables(m_module))
        if (table->TableName() == TargetTableName)
            return table;
    return nullptr;
}
