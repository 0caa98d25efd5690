/*
 * A string grid backed by its own table model. Cells set one by one are kept in a hash keyed by
 * grid row and column identity; any other cell shows a field of a delimited record fetched through
 * the ShowRecords callback. With FixedRows at 1, grid row 0 is the title row: the model shows it
 * as the horizontal header and counts only the rows below it. Columns keep their identity through
 * moves, and a drag of a title is undone and turned into a data move. writeCSV streams the rows as
 * CSV for CSVText and SaveToCSV.
 */
#include "TMFStringGrid.h"

#include "Config.h"
#include "VelmoraStrings.h"
#include "errors/Exceptions.h"

#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// A title for the names line: plain, unless a comma or a quote would break the line.
QString namesField(const QString& text)
{
    // Example: Price,USD becomes "Price,USD", a"b becomes "a""b", and Name stays as it is.
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Every non-empty value is quoted, with quotes doubled; an empty value stays empty, so empty cells
// leave nothing between commas.
QString dataField(const QString& text)
{
    if (text.isEmpty())
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

// The grid's cells: a column list (each column with an identity that survives moves, and
// the record field it shows), the cells set one by one, and the records shown.
class TMFStringGridModel : public QAbstractTableModel {
public:
    struct Column {
        quint32 id;
        int field; // the record field the column shows; -1 none
    };

    int fixedRows = 0;
    int tableRows = 0; // rows below the title row
    std::vector<Column> columns;
    quint32 nextId = 0;
    // Cells are keyed by column identity, not position, so moving a column keeps its cells with
    // it.
    QHash<quint64, QString> cells; // by grid row and column identity
    qsizetype recordCount = 0;
    TMFStringGrid::RecordAt recordAt;
    QChar delimiter;
    int firstRow = 0;

    // Row in the high 32 bits, identity in the low: row 3 with identity 7 gives
    // 0x0000000300000007.
    static quint64 key(int row, quint32 id) { return (quint64(quint32(row)) << 32) | id; }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : tableRows; }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(columns.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
            return {};
        return cell(index.column(), index.row() + fixedRows);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || fixedRows == 0)
            return {};
        if (section < 0 || section >= int(columns.size()))
            return {};
        return cell(section, 0);
    }

    // The record a grid row shows, or -1.
    qsizetype recordOf(int row) const
    {
        // Grid rows map to records by offset: with firstRow 1, grid row 1 shows record 0.
        const qsizetype r = qsizetype(row) - firstRow;
        return recordAt && r >= 0 && r < recordCount ? r : -1;
    }
    QString cell(int column, int row) const
    {
        const Column& c = columns[size_t(column)];
        const auto it = cells.constFind(key(row, c.id));
        if (it != cells.constEnd())
            return *it;
        // A cell set by setCells wins; otherwise the column's record field, if it has one and the
        // row shows a record.
        const qsizetype r = c.field >= 0 ? recordOf(row) : -1;
        return r >= 0 ? GetField(recordAt(r), delimiter, c.field) : QString();
    }
    // Every cell of a grid row, the record split once.
    void rowCells(int row, QStringList& out) const
    {
        out.clear();
        const qsizetype r = recordOf(row);
        const QString record = r >= 0 ? recordAt(r) : QString();
        for (const Column& c : columns) {
            const auto it = cells.constFind(key(row, c.id));
            if (it != cells.constEnd())
                out << *it;
            else if (r >= 0 && c.field >= 0)
                out << GetField(record, delimiter, c.field);
            else
                out << QString();
        }
    }
    void setTableRows(int rows)
    {
        rows = qMax(0, rows);
        if (rows > tableRows) {
            beginInsertRows({}, tableRows, rows - 1);
            tableRows = rows;
            endInsertRows();
        } else if (rows < tableRows) {
            beginRemoveRows({}, rows, tableRows - 1);
            for (auto it = cells.begin(); it != cells.end();)
                it = int(it.key() >> 32) >= rows + fixedRows ? cells.erase(it) : std::next(it);
            tableRows = rows;
            endRemoveRows();
        }
    }
    void insertColumnAt(int index, int field)
    {
        beginInsertColumns({}, index, index);
        columns.insert(columns.begin() + index, Column { nextId++, field });
        endInsertColumns();
    }
    void removeColumnAt(int index)
    {
        beginRemoveColumns({}, index, index);
        // Identities are never reused, since nextId only grows, so the erased cells cannot
        // reappear under a new column.
        const quint32 id = columns[size_t(index)].id;
        columns.erase(columns.begin() + index);
        for (auto it = cells.begin(); it != cells.end();)
            it = quint32(it.key()) == id ? cells.erase(it) : std::next(it);
        endRemoveColumns();
    }
    void moveColumn(int from, int to)
    {
        // The whole model is reset, so views reread every cell.
        beginResetModel();
        const Column moved = columns[size_t(from)];
        columns.erase(columns.begin() + from);
        columns.insert(columns.begin() + to, moved);
        endResetModel();
    }
    void changed()
    {
        if (tableRows > 0 && !columns.empty())
            emit dataChanged(index(0, 0), index(tableRows - 1, int(columns.size()) - 1));
        if (!columns.empty())
            emit headerDataChanged(Qt::Horizontal, 0, int(columns.size()) - 1);
    }
};

TMFStringGrid::TMFStringGrid(QWidget* parent)
    : QTableView(parent)
    , m_model(new TMFStringGridModel)
{
    // The model is parented to the grid, which therefore owns and deletes it.
    m_model->setParent(this);
    setModel(m_model);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(20);
    horizontalHeader()->hide();
    horizontalHeader()->setDefaultSectionSize(m_defaultWidth);
    horizontalHeader()->setHighlightSections(false);
    // Title clicks are caught on the header's viewport and emitted as titleCellPressed.
    horizontalHeader()->viewport()->installEventFilter(this);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, &TMFStringGrid::sectionMoved);
}

TMFStringGrid::~TMFStringGrid() = default;

int TMFStringGrid::FixedRows() const
{
    return m_model->fixedRows;
}

void TMFStringGrid::setFixedRows(int rows)
{
    const int total = RowCount();
    // Only 0 or 1 fixed rows; the total is kept. For example, 10 rows with the title turned on
    // become the title plus 9 table rows.
    m_model->fixedRows = rows > 0 ? 1 : 0;
    horizontalHeader()->setVisible(m_model->fixedRows == 1);
    m_model->setTableRows(total - m_model->fixedRows);
}

void TMFStringGrid::setColumnMoving(bool on)
{
    horizontalHeader()->setSectionsMovable(on);
}

int TMFStringGrid::ColCount() const
{
    return columnCount();
}

void TMFStringGrid::setColCount(int columns)
{
    columns = qMax(0, columns);
    while (columnCount() > columns)
        m_model->removeColumnAt(columnCount() - 1);
    while (columnCount() < columns) {
        const int c = columnCount();
        // A column added here shows the record field with its own index.
        m_model->insertColumnAt(c, c);
        setColumnWidth(c, m_defaultWidth);
    }
}

int TMFStringGrid::RowCount() const
{
    return m_model->tableRows + m_model->fixedRows;
}

void TMFStringGrid::setRowCount(int rows)
{
    // rows counts the title row too.
    m_model->setTableRows(rows - m_model->fixedRows);
}

QString TMFStringGrid::Cells(int column, int row) const
{
    if (column < 0 || column >= columnCount() || row < 0 || row >= RowCount())
        return QString();
    return m_model->cell(column, row);
}

void TMFStringGrid::setCells(int column, int row, const QString& text)
{
    if (column < 0 || column >= columnCount() || row < 0 || row >= RowCount())
        return;
    // Setting a cell in the title row refreshes the header; other rows refresh the one model cell.
    m_model->cells.insert(TMFStringGridModel::key(row, m_model->columns[size_t(column)].id), text);
    if (row < m_model->fixedRows)
        emit m_model->headerDataChanged(Qt::Horizontal, column, column);
    else {
        const QModelIndex index = m_model->index(row - m_model->fixedRows, column);
        emit m_model->dataChanged(index, index);
    }
}

// Drops every set cell and the record source, but keeps the row and column counts.
void TMFStringGrid::clearCells()
{
    m_model->cells.clear();
    m_model->cells.squeeze();
    m_model->recordAt = nullptr;
    m_model->recordCount = 0;
    m_model->changed();
}

void TMFStringGrid::ShowRecords(qsizetype count, RecordAt recordAt, QChar delimiter, int firstRow)
{
    m_model->recordCount = count;
    m_model->recordAt = std::move(recordAt);
    m_model->delimiter = delimiter;
    m_model->firstRow = firstRow;
    // Every column, inserted ones included, shows the field of its current index from now on.
    for (size_t c = 0; c < m_model->columns.size(); ++c)
        m_model->columns[c].field = int(c);
    m_model->changed();
}

void TMFStringGrid::setDefaultColWidth(int width)
{
    m_defaultWidth = width;
    horizontalHeader()->setDefaultSectionSize(width);
    for (int c = 0; c < columnCount(); ++c)
        setColumnWidth(c, width);
}

void TMFStringGrid::InsertColumn(int index)
{
    index = qBound(0, index, columnCount());
    // An inserted column shows no record field (-1) until the next ShowRecords.
    m_model->insertColumnAt(index, -1);
    setColumnWidth(index, m_defaultWidth);
}

void TMFStringGrid::DeleteColumn(int index)
{
    if (index >= 0 && index < columnCount())
        m_model->removeColumnAt(index);
}

void TMFStringGrid::MoveColumn(int from, int to)
{
    const int columns = columnCount();
    if (from < 0 || from >= columns || to < 0 || to >= columns || from == to)
        return;
    // Widths follow the data: with [50, 80, 60], moving 0 to 2 gives [80, 60, 50].
    std::vector<int> widths;
    for (int c = 0; c < columns; ++c)
        widths.push_back(columnWidth(c));
    const int width = widths[size_t(from)];
    widths.erase(widths.begin() + from);
    widths.insert(widths.begin() + to, width);
    m_model->moveColumn(from, to);
    for (int c = 0; c < columns; ++c)
        setColumnWidth(c, widths[size_t(c)]);
}

void TMFStringGrid::SelectColumnCells(int column)
{
    // Rows here are model rows, without the title.
    if (column < 0 || column >= columnCount() || rowCount() == 0)
        return;
    const QItemSelection range(m_model->index(0, column), m_model->index(rowCount() - 1, column));
    selectionModel()->select(range, QItemSelectionModel::ClearAndSelect);
    // The bottom cell of the range becomes current, as a selection made from the title does.
    selectionModel()->setCurrentIndex(m_model->index(rowCount() - 1, column), QItemSelectionModel::NoUpdate);
}

// Counts model rows only; RowCount adds the title row.
int TMFStringGrid::rowCount() const
{
    return m_model->tableRows;
}

int TMFStringGrid::columnCount() const
{
    return int(m_model->columns.size());
}

int TMFStringGrid::currentRow() const
{
    return currentIndex().row();
}

int TMFStringGrid::currentColumn() const
{
    return currentIndex().column();
}

// row is a model row, so row 0 is the first row below the title.
void TMFStringGrid::setCurrentCell(int row, int column)
{
    setCurrentIndex(m_model->index(row, column));
}

void TMFStringGrid::writeCSV(
    bool withNames, const std::function<void(const QString& line)>& out, const Progress& progress) const
{
    const QString lineEnd = QStringLiteral("\r\n");
    const int columns = columnCount();
    const int fixed = m_model->fixedRows;
    // The names line is written only when asked for and a title row exists.
    if (withNames && fixed > 0) {
        QStringList names;
        for (int c = 0; c < columns; ++c)
            names << namesField(Cells(c, 0));
        out(names.join(QLatin1Char(',')) + lineEnd);
    }
    QStringList cells;
    QString line;
    const int total = RowCount();
    for (int row = fixed; row < total; ++row) {
        m_model->rowCells(row, cells);
        line.clear();
        bool anyValue = false;
        for (int c = 0; c < columns; ++c) {
            if (c > 0)
                line += QLatin1Char(',');
            const QString& cell = cells.at(c);
            anyValue = anyValue || !cell.isEmpty();
            line += dataField(cell);
        }
        // Rows whose cells are all empty are left out.
        if (anyValue)
            out(line + lineEnd);
        // Progress is reported on every grid row that is a multiple of 16384, then once at the end
        // with total and total.
        if (progress && (row & 0x3FFF) == 0)
            progress(row, total);
    }
    if (progress)
        progress(total, total);
}

QString TMFStringGrid::CSVText(bool withNames) const
{
    QString text;
    // No progress callback is passed.
    writeCSV(withNames, [&text](const QString& line) { text += line; }, {});
    return text;
}

void TMFStringGrid::SaveToCSV(const QString& fileName, bool withNames, const Progress& progress) const
{
    const QFileInfo target(fileName);
    auto createError = [&fileName](const QString& why) {
        return EFCreateError(
            Translate(QCoreApplication::translate("VelmoraFile", "Cannot create file \"%1\". %2"))
                .arg(QDir::toNativeSeparators(fileName), why));
    };
    // A new file of its own (created exclusively) beside the target.
    QTemporaryFile file(
        target.absolutePath() + QLatin1Char('/') + target.fileName() + QStringLiteral(".XXXXXX"));
    // An exception thrown before the rename leaves the temporary file to be auto-removed, so the
    // target stays untouched.
    if (!file.open())
        throw createError(file.errorString());
    QByteArray buffer;
    bool failed = false;
    auto flush = [&] {
        // After the first short write, the rest is discarded rather than written around a gap.
        if (!failed && file.write(buffer) != buffer.size())
            failed = true;
        buffer.clear();
    };
    writeCSV(
        withNames,
        [&](const QString& line) {
            buffer += line.toUtf8();
            // Output is written in chunks of about 1 MiB.
            if (buffer.size() >= (1 << 20))
                flush();
        },
        progress);
    flush();
    if (failed || !file.flush())
        throw EWriteError(Translate(QCoreApplication::translate("VelmoraFile", "Stream write error")));
    file.close();
    // rename() replaces whatever has the name, a symbolic link included, without following it.
    if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(fileName).constData())
        != 0)
        throw createError(QString::fromLocal8Bit(std::strerror(errno)));
    // After the rename the file lives under the target name, so it must not be removed.
    file.setAutoRemove(false);
}

bool TMFStringGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == horizontalHeader()->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        const int column = horizontalHeader()->logicalIndexAt(press->position().toPoint());
        // The press is reported but still passed on to the view.
        if (column >= 0)
            emit titleCellPressed(column, press->button());
    }
    return QTableView::eventFilter(watched, event);
}

void TMFStringGrid::sectionMoved(int logicalIndex, int oldVisualIndex, int newVisualIndex)
{
    Q_UNUSED(logicalIndex);
    // moveSection below emits sectionMoved again; the flag makes that call return.
    if (m_undoingMove)
        return;
    // Put the section back where it was and move the data instead, so that column index
    // and place on the screen stay the same.
    m_undoingMove = true;
    horizontalHeader()->moveSection(newVisualIndex, oldVisualIndex);
    m_undoingMove = false;
    MoveColumn(oldVisualIndex, newVisualIndex);
}
