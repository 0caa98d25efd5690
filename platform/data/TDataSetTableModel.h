#pragma once
// A table model for grids over a data source's dataset. Rows load lazily
// (canFetchMore/fetchMore page through the dataset), so a grid over a million-row table
// opens at once. Editable: beginEdit starts the record's edit when a cell editor opens (the
// row as stored then is what the post is checked against), setData writes the field and
// posts. Changes that keep the number of rows and columns repaint the rows in place, so an
// open cell editor survives its own post.
#include <QAbstractTableModel>

class TDataSource;
class TDataSet;

class TDataSetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDataSetTableModel(TDataSource* source, QObject* parent = nullptr);
    ~TDataSetTableModel() override;

    TDataSource* dataSource() const { return m_source; }
    void setDataSource(TDataSource* source);
    int pageSize() const { return m_pageSize; }
    void setPageSize(int rows) { m_pageSize = rows; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Starts the edit of the row's record (moving to it first), unless that record is already
    // being edited or inserted. A pending edit or insert of another record is posted first,
    // and the edit then begins on the record that showed at row before that post. Errors
    // propagate (nothing is begun).
    void beginEdit(int row);
    // Writes the value and posts it, inside the edit beginEdit started (or one begun here);
    // an engine error propagates to the caller and the edit is cancelled. A record being
    // inserted takes the value and stays unposted.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    // The rows were repainted in place after the dataset changed as a whole (a post, a
    // refresh): records may have moved, so views find the current record again.
    void rowsRefreshed();

private:
    TDataSet* dataSet() const;
    void reset();
    // Resets when the rows or columns changed in number, else repaints every row.
    void refresh();
    void currentRecordChanged();

    TDataSource* m_source = nullptr;
    int m_rows = 0;
    int m_columns = 0;
    int m_pageSize = 256;
};
