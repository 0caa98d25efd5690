/*
 * Adapts a data source's dataset to a Qt table model, keeping in m_rows and m_columns the counts
 * the views have been told of. Data source signals drive it: whole-dataset and state changes go to
 * refresh, which either resets or repaints in place, while record edits and scrolls go to
 * currentRecordChanged, which announces newly loaded rows and repaints one row. Cells are read
 * through rowValue and turned into text by field type; edits run beginEdit, the field's setter,
 * then Post. Apart from a reset, rows are added to the views only by fetchMore and
 * currentRecordChanged.
 */
#include "data/TDataSetTableModel.h"
#include "data/TDataSource.h"
#include <QLoggingCategory>

#include "data/DataLogging.h"

TDataSetTableModel::TDataSetTableModel(TDataSource* source, QObject* parent)
    : QAbstractTableModel(parent)
{
    setDataSource(source);
}

TDataSetTableModel::~TDataSetTableModel() = default;

void TDataSetTableModel::setDataSource(TDataSource* source)
{
    // Drops every connection from the old source to this model, the destroyed handler included, so
    // a replaced source no longer drives it.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source) {
        connect(m_source, &TDataSource::dataSetChanged, this, &TDataSetTableModel::refresh);
        connect(m_source, &TDataSource::stateChanged, this, &TDataSetTableModel::refresh);
        connect(m_source, &TDataSource::recordChanged, this, &TDataSetTableModel::currentRecordChanged);
        connect(m_source, &TDataSource::dataSetScrolled, this, &TDataSetTableModel::currentRecordChanged);
        // The pointer is cleared before the reset, so dataSet() does not touch the dying source
        // and the views show nothing.
        connect(m_source, &QObject::destroyed, this, [this] {
            m_source = nullptr;
            reset();
        });
    }
    reset();
}

TDataSet* TDataSetTableModel::dataSet() const
{
    // No source, a disabled source or an inactive dataset all count as no dataset, so the model
    // then shows zero rows and columns.
    TDataSet* ds = m_source && m_source->Enabled() ? m_source->DataSet() : nullptr;
    return ds && ds->Active() ? ds : nullptr;
}

void TDataSetTableModel::reset()
{
    beginResetModel();
    TDataSet* ds = dataSet();
    m_rows = ds ? ds->loadedRowCount() : 0;
    m_columns = ds ? ds->FieldCount() : 0;
    endResetModel();
}

// A reset closes every cell editor of the views; a post or a state change that keeps the
// shape of the rows must not, or the editor whose commit posted would be torn down inside
// its own commit.
void TDataSetTableModel::refresh()
{
    TDataSet* ds = dataSet();
    const int rows = ds ? ds->loadedRowCount() : 0;
    const int columns = ds ? ds->FieldCount() : 0;
    // Zero rows or columns also reset, since index(rows - 1, columns - 1) would then be invalid. A
    // post that keeps 256 loaded rows repaints them; one that leaves 255 resets.
    if (!ds || rows != m_rows || columns != m_columns || rows == 0 || columns == 0) {
        reset();
        return;
    }
    emit dataChanged(index(0, 0), index(rows - 1, columns - 1));
    emit headerDataChanged(Qt::Vertical, 0, rows - 1);
    emit rowsRefreshed();
}

void TDataSetTableModel::currentRecordChanged()
{
    TDataSet* ds = dataSet();
    if (!ds)
        return;
    // Moving may have loaded rows the view has not been told about.
    const int loaded = ds->loadedRowCount();
    // Announces only the new rows, e.g. 256 shown and 300 loaded inserts rows 256 to 299.
    if (loaded > m_rows) {
        beginInsertRows(QModelIndex(), m_rows, loaded - 1);
        m_rows = loaded;
        endInsertRows();
    }
    // While inserting, the inserted record's grid row is taken from its 1-based RecNo.
    const int row = ds->State() == dsInsert ? ds->RecNo() - 1 : ds->currentRow();
    if (row >= 0 && row < m_rows && m_columns > 0)
        emit dataChanged(index(row, 0), index(row, m_columns - 1));
}

int TDataSetTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int TDataSetTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant TDataSetTableModel::data(const QModelIndex& index, int role) const
{
    TDataSet* ds = dataSet();
    // Rows past m_rows return nothing even if the dataset has loaded them, since the views have
    // not been told of them yet.
    if (!ds || !index.isValid() || index.row() >= m_rows || index.column() >= m_columns)
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    QVariant v;
    try {
        v = ds->rowValue(index.row(), index.column());
    } catch (const std::exception& e) {
        // Painting must not throw: a row that cannot be read (a lock held too long) shows empty.
        qCWarning(lcDataModel) << "cannot read row" << index.row() << ":" << e.what();
        return {};
    }
    const db::TFieldType type = ds->Fields(index.column())->DataType();
    // The edit role keeps booleans and nulls as raw values and gives every other type as the same
    // text the display role shows.
    if (role == Qt::EditRole)
        return type == db::ftBoolean || v.isNull() ? v : QVariant(TField::textOf(v, type));
    return TField::textOf(v, type);
}

QVariant TDataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    TDataSet* ds = dataSet();
    if (orientation == Qt::Horizontal && ds && section < m_columns)
        return ds->Fields(section)->DisplayName();
    if (orientation == Qt::Vertical)
        return section + 1;
    return {};
}

Qt::ItemFlags TDataSetTableModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    TDataSet* ds = dataSet();
    // The column is read only for a valid index, which the order of the checks ensures.
    if (ds && ds->CanModify() && index.isValid() && !ds->Fields(index.column())->ReadOnly())
        f |= Qt::ItemIsEditable;
    return f;
}

void TDataSetTableModel::beginEdit(int row)
{
    TDataSet* ds = dataSet();
    if (!ds)
        return;
    // Returns without posting when the row is the record already being inserted or edited, so its
    // pending values are kept.
    if (ds->State() == dsInsert && row == ds->RecNo() - 1)
        return;
    if (ds->State() == dsEdit && row == ds->currentRow())
        return;
    // The record is named before a pending edit or insert is posted: the post can move the
    // rows, and the edit belongs to the record that was at this row when it began.
    const TBookmark record = ds->rowBookmark(row);
    if (record.isNull())
        return;
    // The post can move the rows, so the bookmark taken above finds the record again.
    ds->Post();
    ds->GotoBookmark(record);
    ds->Edit();
}

bool TDataSetTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    TDataSet* ds = dataSet();
    if (!ds || role != Qt::EditRole || !index.isValid())
        return false;
    // Computed before beginEdit, which may post the insert and change the state.
    const bool inserting = ds->State() == dsInsert && index.row() == ds->RecNo() - 1;
    try {
        beginEdit(index.row());
        TField* f = ds->Fields(index.column());
        // Text goes through setAsString so the field converts it by its type; other values are set
        // as they come.
        if (value.metaType().id() == QMetaType::QString)
            f->setAsString(value.toString());
        else
            f->setValue(value);
        if (!inserting)
            ds->Post();
    } catch (...) {
        // Only an edit of a stored record is cancelled; an insert keeps its values. The error is
        // then rethrown.
        if (!inserting && ds->State() == dsEdit)
            ds->Cancel();
        throw;
    }
    return true;
}

bool TDataSetTableModel::canFetchMore(const QModelIndex& parent) const
{
    TDataSet* ds = dataSet();
    // True while the dataset has unloaded rows, or has loaded rows (by moving, say) the views were
    // not yet told of.
    return !parent.isValid() && ds && (!ds->allRowsLoaded() || ds->loadedRowCount() > m_rows);
}

void TDataSetTableModel::fetchMore(const QModelIndex& parent)
{
    TDataSet* ds = dataSet();
    if (parent.isValid() || !ds)
        return;
    // A new page is asked for only when the views already show every loaded row; a load error is
    // logged and no rows are added.
    if (ds->loadedRowCount() <= m_rows) {
        try {
            ds->fetchMoreRows(m_pageSize);
        } catch (const std::exception& e) {
            qCWarning(lcDataModel) << "cannot load more rows:" << e.what();
            return;
        }
    }
    const int loaded = ds->loadedRowCount();
    if (loaded > m_rows) {
        beginInsertRows(QModelIndex(), m_rows, loaded - 1);
        m_rows = loaded;
        endInsertRows();
    }
}
