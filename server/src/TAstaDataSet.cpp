/*
 * Keeps field definitions and rows as plain lists and shows them as a flat table model. Each row
 * holds one value per field: AddField widens every existing row with a null, and AppendRecord cuts
 * or pads the given values to the field count. Index lookups therefore stay in range. Changes go
 * through the model's reset or insert notifications, so attached views follow.
 */
#include "TAstaDataSet.h"

#include "errors/Exceptions.h"

#include <QDateTime>

TAstaDataSet::TAstaDataSet(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void TAstaDataSet::AddField(const TAstaDataSetField& field)
{
    // A reset rather than a column insert: the field is added and every row widened in one step,
    // so no view sees rows shorter than the field list.
    beginResetModel();
    m_fields.append(field);
    for (QVariantList& row : m_rows)
        row.append(QVariant());
    endResetModel();
}

int TAstaDataSet::FieldIndex(const QString& name) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].FieldName.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void TAstaDataSet::AppendRecord(const QVariantList& values)
{
    // Example: with three fields, five values keep their first three, and one value gets two nulls
    // after it.
    QVariantList row = values.mid(0, m_fields.size());
    while (row.size() < m_fields.size())
        row.append(QVariant());
    const int at = int(m_rows.size());
    beginInsertRows(QModelIndex(), at, at);
    m_rows.append(row);
    endInsertRows();
}

void TAstaDataSet::EmptyDataSet()
{
    // Nothing to clear sends no reset notification at all.
    if (m_rows.isEmpty())
        return;
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

QVariant TAstaDataSet::Value(int row, const QString& fieldName) const
{
    const int field = FieldIndex(fieldName);
    if (field < 0)
        throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(fieldName));
    // The field is checked before the row, so an unknown field is reported even for a bad row.
    if (row < 0 || row >= m_rows.size())
        throw EDatabaseError(QStringLiteral("Record %1 not found").arg(row));
    return m_rows[row][field];
}

TAstaResultSet TAstaDataSet::ResultSet() const
{
    TAstaResultSet result;
    for (const TAstaDataSetField& f : m_fields)
        result.Fields.append({ f.FieldName, asta::fieldTypeName(f.DataType), f.Size });
    result.Rows = m_rows;
    return result;
}

int TAstaDataSet::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TAstaDataSet::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant TAstaDataSet::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_fields.size())
        return QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    const TAstaDataSetField& field = m_fields[index.column()];
    const QVariant& value = m_rows[index.row()][index.column()];
    // Only display text of a non-null value that converts to a date-time gets the field's format;
    // the edit role returns the raw value.
    if (role == Qt::DisplayRole && !field.DisplayFormat.isEmpty() && value.canConvert<QDateTime>()
        && !value.isNull())
        return value.toDateTime().toString(field.DisplayFormat);
    return value;
}

QVariant TAstaDataSet::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    // Row headers count from one: section 0 shows 1.
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section < 0 || section >= m_fields.size())
        return QVariant();
    const TAstaDataSetField& field = m_fields[section];
    return field.DisplayLabel.isEmpty() ? field.FieldName : field.DisplayLabel;
}
