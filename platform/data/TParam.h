/*
 * Holds one query parameter's name, declared type and value. Every setter, Clear included, marks
 * it Bound, so a later Prepare keeps the value.
 */
#pragma once
// A positional query parameter: its name (empty for "?"), data type and value.
#include "db/FieldType.h"
#include <QString>
#include <QVariant>

class TParam {
public:
    QString Name;
    db::TFieldType DataType = db::ftUnknown;
    // True once any value has been set, null included.
    bool Bound = false;

    QVariant Value() const { return m_value; }
    void setValue(const QVariant& value)
    {
        m_value = value;
        Bound = true;
    }
    bool IsNull() const { return m_value.isNull(); }
    void Clear()
    {
        m_value = QVariant();
        Bound = true;
    }
    void setAsString(const QString& v) { setValue(v); }
    void setAsInteger(qint64 v) { setValue(v); }
    void setAsFloat(double v) { setValue(v); }
    void setAsBoolean(bool v) { setValue(v); }
    void setAsDateTime(const QDateTime& v) { setValue(v); }

private:
    QVariant m_value;
};
