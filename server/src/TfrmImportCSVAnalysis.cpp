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
#include <QStringDecoder>
#include <utility>
#include <vector>

namespace {

// The module's tables in the order of its components, with their component names.
std::vector<std::pair<QString, TTable*>> moduleTables(TDM& module)
{
    return { { QStringLiteral("tblEmployees"), module.tblEmployees.get() },
        { QStringLiteral("tblAudit"), module.tblAudit.get() } };
}

// The file's text: UTF-8 (a byte-order mark skipped), or Latin-1 when it is no valid UTF-8.
QString decodeText(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

// Lines end at CR LF, a lone CR or a lone LF; a break at the very end adds no empty line.
QStringList splitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines << text.mid(start, i - start);
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
        ++i;
    }
    if (start < n)
        lines << text.mid(start);
    return lines;
}

} // namespace

void TfrmImportCSV::LoadFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(
            Translate(QCoreApplication::translate("TfrmImportCSV", "Cannot open file \"%1\". %2"))
                .arg(fileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EReadError(
            Translate(QCoreApplication::translate("TfrmImportCSV", "Cannot read file \"%1\". %2"))
                .arg(fileName, file.errorString()));
    FileLines = splitLines(decodeText(bytes));

    if (delimiterChoice() < 0) {
        // The guess counts as a change of the choice.
        if (QAbstractButton* guessed = rgFieldDelimiter->button(ImportAnalysis::GuessDelimiter(FileLines)))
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
    const ImportAnalysis::Inference result = ImportAnalysis::InferDateTimeFormats(FileLines, Delimiter);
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
    const int columns = CountFields(FileLines.first(), Delimiter);
    grid->setColCount(columns);
    grid->setRowCount(int(FileLines.size()) + 1);
    // The names line goes to the title row; a grid without one shows it in its first row.
    const int startRow = qMax(0, grid->FixedRows() - (FirstRowHasNames ? 1 : 0));
    const int lines = maxLines < 0 ? int(FileLines.size()) : qMin(maxLines, int(FileLines.size()));
    grid->setUpdatesEnabled(false);
    for (int line = 0; line < lines; ++line) {
        const QString& text = FileLines.at(line);
        for (int column = 0; column < columns; ++column) {
            const QString cell = GetField(text, Delimiter, column);
            grid->setCells(column, startRow + line, cell);
            const int width = int(cell.size()) * 8;
            if (width > grid->ColWidths(column))
                grid->setColWidths(column, width);
        }
    }
    grid->setUpdatesEnabled(true);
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
