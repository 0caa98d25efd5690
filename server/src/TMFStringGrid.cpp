#include "TMFStringGrid.h"

#include "VelmoraFile.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <vector>

namespace {

// A title for the names line: plain, unless a comma or a quote would break the line.
QString namesField(const QString& text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString dataField(const QString& text)
{
    if (text.isEmpty())
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

TMFStringGrid::TMFStringGrid(QWidget* parent)
    : QTableWidget(parent)
{
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(20);
    horizontalHeader()->hide();
    horizontalHeader()->setDefaultSectionSize(m_defaultWidth);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->viewport()->installEventFilter(this);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, &TMFStringGrid::sectionMoved);
}

void TMFStringGrid::setFixedRows(int rows)
{
    const int total = RowCount();
    m_fixedRows = rows > 0 ? 1 : 0;
    horizontalHeader()->setVisible(m_fixedRows == 1);
    setRowCount(total);
}

void TMFStringGrid::setColumnMoving(bool on)
{
    horizontalHeader()->setSectionsMovable(on);
}

void TMFStringGrid::setColCount(int columns)
{
    const int old = columnCount();
    setColumnCount(qMax(0, columns));
    for (int c = old; c < columnCount(); ++c)
        setColumnWidth(c, m_defaultWidth);
    ensureTitleItems();
}

void TMFStringGrid::setRowCount(int rows)
{
    QTableWidget::setRowCount(qMax(0, rows - m_fixedRows));
}

QString TMFStringGrid::Cells(int column, int row) const
{
    const QTableWidgetItem* cell = nullptr;
    if (row < m_fixedRows)
        cell = horizontalHeaderItem(column);
    else
        cell = item(row - m_fixedRows, column);
    return cell ? cell->text() : QString();
}

void TMFStringGrid::setCells(int column, int row, const QString& text)
{
    if (column < 0 || column >= columnCount() || row < 0 || row >= RowCount())
        return;
    if (row < m_fixedRows) {
        ensureTitleItems();
        horizontalHeaderItem(column)->setText(text);
        return;
    }
    QTableWidgetItem* cell = item(row - m_fixedRows, column);
    if (cell)
        cell->setText(text);
    else
        setItem(row - m_fixedRows, column, new QTableWidgetItem(text));
}

void TMFStringGrid::clearCells()
{
    clearContents();
    for (int c = 0; c < columnCount(); ++c)
        if (QTableWidgetItem* title = horizontalHeaderItem(c))
            title->setText(QString());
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
    insertColumn(index);
    setHorizontalHeaderItem(index, new QTableWidgetItem(QString()));
    setColumnWidth(index, m_defaultWidth);
}

void TMFStringGrid::DeleteColumn(int index)
{
    if (index >= 0 && index < columnCount())
        removeColumn(index);
}

void TMFStringGrid::MoveColumn(int from, int to)
{
    const int columns = columnCount();
    if (from < 0 || from >= columns || to < 0 || to >= columns || from == to)
        return;
    const int width = columnWidth(from);
    QTableWidgetItem* title = takeHorizontalHeaderItem(from);
    std::vector<QTableWidgetItem*> cells;
    for (int r = 0; r < rowCount(); ++r)
        cells.push_back(takeItem(r, from));
    removeColumn(from);
    insertColumn(to);
    setHorizontalHeaderItem(to, title ? title : new QTableWidgetItem(QString()));
    for (int r = 0; r < rowCount(); ++r)
        if (cells[size_t(r)])
            setItem(r, to, cells[size_t(r)]);
    setColumnWidth(to, width);
}

void TMFStringGrid::SelectColumnCells(int column)
{
    if (column < 0 || column >= columnCount() || rowCount() == 0)
        return;
    const QTableWidgetSelectionRange range(0, column, rowCount() - 1, column);
    clearSelection();
    setRangeSelected(range, true);
    // The bottom cell of the range becomes current, as a selection made from the title does.
    selectionModel()->setCurrentIndex(model()->index(rowCount() - 1, column), QItemSelectionModel::NoUpdate);
}

QString TMFStringGrid::CSVText(bool withNames) const
{
    const QString lineEnd = QStringLiteral("\r\n");
    const int columns = columnCount();
    QString text;
    if (withNames && m_fixedRows > 0) {
        QStringList names;
        for (int c = 0; c < columns; ++c)
            names << namesField(Cells(c, 0));
        text += names.join(QLatin1Char(',')) + lineEnd;
    }
    for (int row = m_fixedRows; row < RowCount(); ++row) {
        QStringList fields;
        bool anyValue = false;
        for (int c = 0; c < columns; ++c) {
            const QString cell = Cells(c, row);
            anyValue = anyValue || !cell.isEmpty();
            fields << dataField(cell);
        }
        if (anyValue)
            text += fields.join(QLatin1Char(',')) + lineEnd;
    }
    return text;
}

void TMFStringGrid::SaveToCSV(const QString& fileName, bool withNames) const
{
    SaveTextToFile(CSVText(withNames), fileName);
}

bool TMFStringGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == horizontalHeader()->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        const int column = horizontalHeader()->logicalIndexAt(press->position().toPoint());
        if (column >= 0)
            emit titleCellPressed(column, press->button());
    }
    return QTableWidget::eventFilter(watched, event);
}

void TMFStringGrid::sectionMoved(int logicalIndex, int oldVisualIndex, int newVisualIndex)
{
    Q_UNUSED(logicalIndex);
    if (m_undoingMove)
        return;
    // Put the section back where it was and move the data instead, so that column index
    // and place on the screen stay the same.
    m_undoingMove = true;
    horizontalHeader()->moveSection(newVisualIndex, oldVisualIndex);
    m_undoingMove = false;
    MoveColumn(oldVisualIndex, newVisualIndex);
}

void TMFStringGrid::ensureTitleItems()
{
    // A header section without an item would show its number.
    for (int c = 0; c < columnCount(); ++c)
        if (!horizontalHeaderItem(c))
            setHorizontalHeaderItem(c, new QTableWidgetItem(QString()));
}
