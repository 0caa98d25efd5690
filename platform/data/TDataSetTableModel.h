#pragma once
// A table model for grids over a data source's dataset. Rows load lazily
// (canFetchMore/fetchMore page through the dataset), so a grid over a million-row table
// opens at once. Editable: setData moves to the row, edits the field and posts.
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
    // Posts the value; an engine error propagates to the caller (the record is cancelled).
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    TDataSet* dataSet() const;
    void reset();
    void currentRecordChanged();

    TDataSource* m_source = nullptr;
    int m_rows = 0;
    int m_columns = 0;
    int m_pageSize = 256;
};
