#pragma once
// A data grid over a data source: one row per record (loaded lazily through
// TDataSetTableModel), the dataset's current record as the grid's current row, editing in
// the cells, clickable column titles with a sort marker, and multi-row selection by
// ticking the row's box in the indicator column (the row header). Selected rows are kept
// as bookmarks, so they survive scrolling, re-sorting and reloading.
//
// A cell edit is the record's edit: it begins when the cell editor opens (typing on the
// current cell, F2 or a double-click), so the post is checked against the row as it was
// then, and it ends when the editor commits (the record is posted) or closes without
// committing (the edit is cancelled). A refused post is reported after the editor has
// closed, so the view's editor bookkeeping is never interrupted by a message box. Moving
// off a record being inserted or edited posts it (or shows why it cannot be posted and
// stays on it), and every edit begins on the record the grid highlighted, found again by
// its bookmark when a post has moved the rows.
#include <QAbstractItemDelegate>
#include <QList>
#include <QPointer>
#include <QTableView>
#include <exception>
#include <functional>

#include "data/TDataSet.h"

class TDataSource;
class TDataSetTableModel;

class TDBGrid : public QTableView {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget* parent = nullptr);
    ~TDBGrid() override;

    TDataSource* DataSource() const { return m_source; }
    void setDataSource(TDataSource* source); // nullptr unbinds
    TDataSet* dataSet() const; // the bound source's dataset, or nullptr

    // The field of the current column, or nullptr.
    TField* SelectedField() const;
    int SelectedIndex() const; // current column, -1 when none
    void setSelectedIndex(int column);

    // Multi-selection, in the order the rows were ticked.
    const QList<TBookmark>& SelectedRows() const { return m_selected; }
    int SelectedCount() const { return int(m_selected.size()); }
    bool isSelected(const TBookmark& bookmark) const;
    bool CurrentRowSelected() const; // the dataset's current record is ticked
    void setCurrentRowSelected(bool selected);
    void toggleRow(int row); // ticks or unticks a row (as a click in its indicator does)
    void clearSelection();

    // Sort markers on the column titles.
    void ClearSortMarkers();
    void setSortMarker(int column); // ascending
    int sortMarker() const { return m_sortColumn; } // -1 when none

    // The model, for tests and for views that need it.
    TDataSetTableModel* tableModel() const;

    // Called, inside the handler of the exception, when a cell's edit cannot begin or be
    // stored (the engine refuses the record); it runs once the cell editor has closed.
    // Without it the error is logged.
    std::function<void(const std::exception&)> OnError;

    // Ends an open cell editor: store (as Enter does: the record is posted; a record being
    // inserted takes the value) or drop its text (as Esc does). A refusal is reported through
    // OnError before this returns, and false is returned. True when no editor was open.
    bool EndCellEdit(bool store);
    bool CellEditOpen() const { return m_editor && state() == EditingState; }
    // Where the focus may go while a cell editor stays open with its text (neither stored
    // nor dropped), for the window to end the edit (for instance a table choice).
    std::function<bool(const QWidget*)> EditorKeptOnFocus;

signals:
    void titleClick(int column);

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Widens the date and time columns to their full text.
    void fitDateTimeColumns();
    class Model;
    class Delegate;
    // Begins the record's edit for the cell editor about to open; false (the failure
    // reported) when it cannot begin.
    bool beginCellEdit(const QModelIndex& index);
    // Reports a failed cell edit once the view is done with the editor.
    void refuse(std::exception_ptr error);
    void report(std::exception_ptr error);
    void leaveRecord(int row);
    void rowsRefreshed();
    void syncToDataSet();
    void refreshMarkers();

    TDataSource* m_source = nullptr;
    Model* m_model;
    QList<TBookmark> m_selected;
    QList<int> m_markedRows; // rows of m_selected as last found
    int m_sortColumn = -1;
    int m_column = 0; // the current column, kept while the rows are reloaded
    bool m_syncing = false;
    bool m_cellEdit = false; // the open cell editor began the record's edit
    QPointer<QWidget> m_editor; // the last cell editor made
    EditTrigger m_trigger = NoEditTriggers; // what opens the editor being made
    bool m_collectRefusal = false; // EndCellEdit reports the refusal itself
    std::exception_ptr m_refusal;
};
