#pragma once
// A string grid with an optional title row: cells addressed as (column, row) with the
// title row as row 0, columns that can be inserted, deleted and moved by dragging their
// title cell, and saving of the cells as comma-separated text.
//
// The title row is the grid's horizontal header (shown only with one fixed row); the rows
// below it are the table's rows. A dragged title cell moves the column's data, so a
// column's index is always its place on the screen.
//
// The cells of a large text need not be copied into the grid: ShowRecords lets rows show
// the fields of records that a function gives, split only when a cell is shown or saved.
// Cells set one by one (setCells) stand over those.
#include <QTableView>
#include <functional>

class TMFStringGridModel;

class TMFStringGrid : public QTableView {
    Q_OBJECT
public:
    // The text of record i (0-based).
    using RecordAt = std::function<QString(qsizetype)>;
    // Told now and then how much of a long operation is done.
    using Progress = std::function<void(qint64 done, qint64 total)>;

    explicit TMFStringGrid(QWidget* parent = nullptr);
    ~TMFStringGrid() override;

    // 0 (no title row) or 1 (row 0 is the title row).
    int FixedRows() const;
    void setFixedRows(int rows);
    // Whether dragging a title cell moves its column.
    void setColumnMoving(bool on);

    int ColCount() const;
    void setColCount(int columns);
    // Rows including the title row.
    int RowCount() const;
    void setRowCount(int rows);

    QString Cells(int column, int row) const;
    void setCells(int column, int row, const QString& text);
    // Empties every cell, the title row's too, and forgets the records shown; the size stays.
    void clearCells();
    // Rows firstRow to firstRow + count - 1 show records 0 to count - 1: column c shows the
    // field c of the record split at delimiter (as GetField splits), until columns are
    // inserted, deleted or moved. The grid's size is not changed.
    void ShowRecords(qsizetype count, RecordAt recordAt, QChar delimiter, int firstRow);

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

    // The rows below the title row, the columns, and the current cell among them.
    int rowCount() const;
    int columnCount() const;
    int currentRow() const;
    int currentColumn() const;
    void setCurrentCell(int row, int column);

    // The cells as comma-separated text, lines ended by CR LF: the title row first when
    // withNames (plain texts; quoted only when one holds a comma or a quote), then each row
    // below it with every non-empty cell in double quotes (quotes inside doubled, line
    // breaks kept) and empty cells as nothing. Rows whose cells are all empty are left out.
    QString CSVText(bool withNames) const;
    // Writes the same text as UTF-8 to the file, replacing it (EFCreateError, EWriteError).
    // The text goes to a new file beside it that is then renamed over the name, so a link
    // planted under the name is replaced, never written through, and a failed write
    // leaves the old file as it was.
    void SaveToCSV(const QString& fileName, bool withNames, const Progress& progress = {}) const;

signals:
    // A mouse button was pressed on the title cell of column.
    void titleCellPressed(int column, Qt::MouseButton button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sectionMoved(int logicalIndex, int oldVisualIndex, int newVisualIndex);
    // Hands each line of the CSV text to out, telling progress now and then.
    void writeCSV(
        bool withNames, const std::function<void(const QString& line)>& out, const Progress& progress) const;

    TMFStringGridModel* m_model;
    int m_defaultWidth = 64;
    bool m_undoingMove = false;
};
