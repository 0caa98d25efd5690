#pragma once
// A string grid with an optional title row: cells addressed as (column, row) with the
// title row as row 0, columns that can be inserted, deleted and moved by dragging their
// title cell, and saving of the cells as comma-separated text.
//
// The title row is the grid's horizontal header (shown only with one fixed row); the rows
// below it are the table's rows. A dragged title cell moves the column's data, so a
// column's index is always its place on the screen.
#include <QTableWidget>

class TMFStringGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit TMFStringGrid(QWidget* parent = nullptr);

    // 0 (no title row) or 1 (row 0 is the title row).
    int FixedRows() const { return m_fixedRows; }
    void setFixedRows(int rows);
    // Whether dragging a title cell moves its column.
    void setColumnMoving(bool on);

    int ColCount() const { return columnCount(); }
    void setColCount(int columns);
    // Rows including the title row.
    int RowCount() const { return rowCount() + m_fixedRows; }
    void setRowCount(int rows);

    QString Cells(int column, int row) const;
    void setCells(int column, int row, const QString& text);
    // Empties every cell, the title row's too; the size stays.
    void clearCells();

    int ColWidths(int column) const { return columnWidth(column); }
    void setColWidths(int column, int width) { setColumnWidth(column, width); }
    int DefaultColWidth() const { return m_defaultWidth; }
    // Every column returns to this width.
    void setDefaultColWidth(int width);

    // An empty column at index (0..ColCount); the columns from there on move right.
    void InsertColumn(int index);
    void DeleteColumn(int index);
    // Takes the column at from out and puts it in at to, as a drag of its title does.
    void MoveColumn(int from, int to);
    // Selects the cells of a column below the title row and makes the column current.
    void SelectColumnCells(int column);

    // The cells as comma-separated text, lines ended by CR LF: the title row first when
    // withNames (plain texts; quoted only when one holds a comma or a quote), then each row
    // below it with every non-empty cell in double quotes (quotes inside doubled) and empty
    // cells as nothing. Rows whose cells are all empty are left out.
    QString CSVText(bool withNames) const;
    // Writes CSVText to the file, replacing it (EFCreateError, EWriteError).
    void SaveToCSV(const QString& fileName, bool withNames) const;

signals:
    // A mouse button was pressed on the title cell of column.
    void titleCellPressed(int column, Qt::MouseButton button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sectionMoved(int logicalIndex, int oldVisualIndex, int newVisualIndex);
    void ensureTitleItems();

    int m_fixedRows = 0;
    int m_defaultWidth = 64;
    bool m_undoingMove = false;
};
