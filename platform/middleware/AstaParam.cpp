/*
 * Implements the typed readers and writers of TAstaParam and the asta conversions of a QVariant to
 * text, integer, float, boolean and date-time that the readers share. Each As... reader hands the
 * stored value to one variantTo... function, and each setAs... writer stores the value and sets
 * DataType to match it. An unset value reads as empty text, 0, false or an invalid date-time. Text
 * that does not parse, and values of a type a conversion does not take, raise EConvertError.
 */
#include "middleware/AstaParam.h"

#include "errors/Exceptions.h"

#include <cmath>

using namespace asta;

TAstaParam::TAstaParam(const QString& name, TFieldType dataType, const QVariant& value, TParamType paramType)
    : Name(name)
    , DataType(dataType)
    , ParamType(paramType)
    , m_value(value)
{
}

QString TAstaParam::AsString() const
{
    return variantToString(m_value);
}
qint64 TAstaParam::AsInteger() const
{
    return variantToInteger(m_value);
}
double TAstaParam::AsFloat() const
{
    return variantToFloat(m_value);
}
bool TAstaParam::AsBoolean() const
{
    return variantToBoolean(m_value);
}
QDateTime TAstaParam::AsDateTime() const
{
    return variantToDateTime(m_value);
}

// Bytes come back as they stand; any other value goes through its text form, encoded as UTF-8.
QByteArray TAstaParam::AsBlob() const
{
    if (m_value.isNull())
        return {};
    if (m_value.typeId() == QMetaType::QByteArray)
        return m_value.toByteArray();
    return AsString().toUtf8();
}

void TAstaParam::setAsString(const QString& v)
{
    DataType = ftString;
    m_value = v;
}

void TAstaParam::setAsInteger(qint64 v)
{
    DataType = ftInteger;
    m_value = v;
}

void TAstaParam::setAsFloat(double v)
{
    DataType = ftFloat;
    m_value = v;
}

void TAstaParam::setAsBoolean(bool v)
{
    DataType = ftBoolean;
    m_value = v;
}

void TAstaParam::setAsDateTime(const QDateTime& v)
{
    DataType = ftDateTime;
    m_value = v;
}

void TAstaParam::setAsBlob(const QByteArray& v)
{
    DataType = ftBlob;
    m_value = v;
}

void TAstaParam::setAsMemo(const QString& v)
{
    DataType = ftMemo;
    m_value = v;
}

namespace asta {

QString variantToString(const QVariant& v)
{
    // Booleans become True or False, and dates and times use fixed formats, so text made here
    // reads back through variantToBoolean and the first formats of variantToDateTime.
    switch (v.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return {};
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("hh:mm:ss"));
    case QMetaType::QByteArray:
        return QString::fromUtf8(v.toByteArray());
    default:
        return v.isNull() ? QString() : v.toString();
    }
}

qint64 variantToInteger(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return 0;
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    case QMetaType::Double: {
        const double d = v.toDouble();
        // The 9.2e18 bound keeps the value inside the qint64 range before llround, and NaN and
        // infinities are refused. llround rounds halves away from zero, so 2.5 gives 3 and -2.5
        // gives -3.
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(d));
        return std::llround(d);
    }
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        // The text is trimmed first, so " 42 " reads 42, while "4.2" or "" raise EConvertError.
        const QString text = variantToString(v).trimmed();
        bool ok = false;
        const qint64 n = text.toLongLong(&ok);
        if (!ok)
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
        return n;
    }
    // Other types, such as the smaller integer types, go through QVariant::toLongLong; a null
    // value of them reads 0.
    default: {
        if (v.isNull())
            return 0;
        bool ok = false;
        const qint64 n = v.toLongLong(&ok);
        if (!ok)
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(variantToString(v)));
        return n;
    }
    }
}

double variantToFloat(const QVariant& v)
{
    if (v.isNull())
        return 0.0;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1.0 : 0.0;
    bool ok = false;
    const double d = (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray)
        ? variantToString(v).trimmed().toDouble(&ok)
        : v.toDouble(&ok);
    if (!ok)
        throw EConvertError(
            QStringLiteral("'%1' is not a valid floating point value").arg(variantToString(v)));
    return d;
}

bool variantToBoolean(const QVariant& v)
{
    if (v.isNull())
        return false;
    if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray) {
        const QString text = variantToString(v).trimmed();
        // Only True or False in any letter case, or 1 or 0, are taken; text such as "yes" raises
        // EConvertError.
        if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1"))
            return true;
        if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || text == QLatin1String("0"))
            return false;
        throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(text));
    }
    // Numbers go through variantToInteger, so a double is rounded first: 0.4 reads false and 0.6
    // reads true.
    return variantToInteger(v) != 0;
}

QDateTime variantToDateTime(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return {};
    case QMetaType::QDateTime:
        return v.toDateTime();
    case QMetaType::QDate:
        return v.toDate().startOfDay();
    case QMetaType::QTime:
        // A time alone is placed on one fixed date, so every bare time converts to the same day.
        return QDateTime(QDate(1899, 12, 30), v.toTime());
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        const QString text = variantToString(v).trimmed();
        if (text.isEmpty())
            return {};
        // The formats are tried in order and the first valid match wins: seconds, seconds with
        // milliseconds, a T separator, minutes only, then a date alone.
        for (const char* format : { "yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd hh:mm:ss.zzz", "yyyy-MM-ddThh:mm:ss",
                 "yyyy-MM-dd hh:mm", "yyyy-MM-dd" }) {
            const QDateTime dt = QDateTime::fromString(text, QLatin1String(format));
            if (dt.isValid())
                return dt;
        }
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(text));
    }
    default:
        // Numbers and booleans are not taken as dates and raise EConvertError; only a null value
        // of such a type gives an invalid date-time.
        if (v.isNull())
            return {};
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(variantToString(v)));
    }
}

} // namespace asta
