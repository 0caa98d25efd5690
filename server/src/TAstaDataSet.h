#pragma once
// An in-memory dataset: field definitions and rows, always open. The main window keeps its
// connection log and its metadata answers in such datasets; it is also the table model
// through which a grid shows the rows (column titles are the fields' display labels).
// Used on the GUI thread only.
#include "middleware/AstaResultSet.h"
#include "middleware/AstaTypes.h"

#include <QAbstractTableModel>
#include <QList>
#include <QVariant>

struct TAstaDataSetField {
    QString FieldName;
    asta::TFieldType DataType = asta::ftString;
    int Size = 0;
    QString DisplayLabel; // the grid column's title; the field name when empty
    QString DisplayFormat; // date-time fields: a QDateTime format for the grid
    int DisplayWidth = 0; // characters; 0: the size
};

class TAstaDataSet : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TAstaDataSet(QObject* parent = nullptr);

    void AddField(const TAstaDataSetField& field);
    int FieldCount() const { return int(m_fields.size()); }
    const TAstaDataSetField& Fields(int index) const { return m_fields.at(index); }
    // The index of the field of that name (letter case ignored), -1 when none.
    int FieldIndex(const QString& name) const;

    // Appends a row of values, one per field in field order (missing ones are null), and
    // posts it.
    void AppendRecord(const QVariantList& values);
    void EmptyDataSet();
    int RecordCount() const { return int(m_rows.size()); }
    // A row's value by field name; EDatabaseError for an unknown field or row.
    QVariant Value(int row, const QString& fieldName) const;
    const QList<QVariantList>& Rows() const { return m_rows; }

    // The rows and field definitions in the form the middleware sends.
    TAstaResultSet ResultSet() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<TAstaDataSetField> m_fields;
    QList<QVariantList> m_rows;
};
