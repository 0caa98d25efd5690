#pragma once
// TAstaField: a field of a TAstaClientDataSet, reading the value of the current row.
#include "middleware/AstaTypes.h"

#include <QDateTime>
#include <QVariant>

class TAstaClientDataSet;

class TAstaField {
public:
    TAstaField(
        const TAstaClientDataSet* dataSet, int index, const QString& name, asta::TFieldType type, int size)
        : m_dataSet(dataSet)
        , m_index(index)
        , m_name(name)
        , m_type(type)
        , m_size(size)
    {
    }

    const QString& FieldName() const { return m_name; }
    asta::TFieldType DataType() const { return m_type; }
    int Size() const { return m_size; }
    int Index() const { return m_index; }

    // The current row's value; null when the value is NULL or there is no current row.
    QVariant Value() const;
    bool IsNull() const { return Value().isNull(); }
    // Conversions as TAstaParam's: NULL reads as empty text, 0, False or an invalid
    // date-time; a value that does not convert raises EConvertError.
    QString AsString() const;
    qint64 AsInteger() const;
    double AsFloat() const;
    bool AsBoolean() const;
    QDateTime AsDateTime() const;

private:
    const TAstaClientDataSet* m_dataSet;
    int m_index;
    QString m_name;
    asta::TFieldType m_type;
    int m_size;
};
