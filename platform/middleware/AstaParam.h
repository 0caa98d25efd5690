#pragma once
// One item of a TAstaParamList: a name, a data type, a kind and a value (null when unset).
#include "middleware/AstaTypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QVariant>

class TAstaParam {
public:
    TAstaParam() = default;
    TAstaParam(const QString& name, asta::TFieldType dataType, const QVariant& value = {},
        asta::TParamType paramType = asta::ptInput);

    QString Name;
    asta::TFieldType DataType = asta::ftUnknown;
    asta::TParamType ParamType = asta::ptInput;

    const QVariant& Value() const { return m_value; }
    void setValue(const QVariant& value) { m_value = value; }
    bool IsNull() const { return m_value.isNull(); }
    void Clear() { m_value = QVariant(); }

    // Readers convert the value; a value that does not convert raises EConvertError.
    // A null value reads as empty text, 0, False or an invalid date-time.
    QString AsString() const;
    qint64 AsInteger() const;
    double AsFloat() const;
    bool AsBoolean() const;
    QDateTime AsDateTime() const;
    QByteArray AsBlob() const;

    // Writers set the value and the matching data type.
    void setAsString(const QString& v);
    void setAsInteger(qint64 v);
    void setAsFloat(double v);
    void setAsBoolean(bool v);
    void setAsDateTime(const QDateTime& v);
    void setAsBlob(const QByteArray& v);
    void setAsMemo(const QString& v);

private:
    QVariant m_value;
};

namespace asta {
// Shared conversions of parameter and field values.
QString variantToString(const QVariant& v);
qint64 variantToInteger(const QVariant& v);
double variantToFloat(const QVariant& v);
bool variantToBoolean(const QVariant& v);
QDateTime variantToDateTime(const QVariant& v);
} // namespace asta
