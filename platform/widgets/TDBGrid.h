#pragma once
// A data grid over a data source: one row per record (loaded lazily through
// TDataSetTableModel), the dataset's current record as the grid's current row, editing in
// the cells, clickable column titles with a sort marker, and multi-row selection by
// ticking the row's box in the indicator column (the row header). Selected rows are kept
// as bookmarks, so they survive scrolling, re-sorting and reloading.
#include <QList>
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

    // Called, inside the handler of the exception, when a cell's edit cannot be stored (the
    // engine refuses the record); without it the error leaves the editor.
    std::function<void(const std::exception&)> OnError;

signals:
    void titleClick(int column);

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void commitData(QWidget* editor) override;

private:
    // Widens the date and time columns to their full text.
    void fitDateTimeColumns();
    class Model;
    void syncToDataSet();
    void refreshMarkers();

    TDataSource* m_source = nullptr;
    Model* m_model;
    QList<TBookmark> m_selected;
    QList<int> m_markedRows; // rows of m_selected as last found
    int m_sortColumn = -1;
    int m_column = 0; // the current column, kept while the rows are reloaded
    bool m_syncing = false;
};
