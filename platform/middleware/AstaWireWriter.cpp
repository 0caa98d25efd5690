#include "middleware/AstaWireWriter.h"

#include "middleware/AstaWireTags.h"

#include "fieldtypes/WireText.h"

#include <QStringEncoder>
#include <QtEndian>
#include <cstring>

// Numbers are written in place behind what the array holds: an append of their bytes
// would go through the checks for bytes taken from the array itself.
void TAstaWireWriter::u32(quint32 v)
{
    const qsizetype at = m_data.size();
    m_data.resize(at + 4);
    qToBigEndian(v, m_data.data() + at);
}

void TAstaWireWriter::i64(qint64 v)
{
    const qsizetype at = m_data.size();
    m_data.resize(at + 8);
    qToBigEndian(quint64(v), m_data.data() + at);
}

void TAstaWireWriter::f64(double v)
{
    quint64 bits;
    static_assert(sizeof bits == sizeof v);
    std::memcpy(&bits, &v, sizeof bits);
    i64(qint64(bits));
}

void TAstaWireWriter::text(const QString& v)
{
    // Encoded in place behind its length, with no text of its own in between. A text with
    // a lone surrogate (the encoder's error) is written as QString::toUtf8 gives it, which
    // replaces that with '?' where the encoder puts U+FFFD.
    const qsizetype at = m_data.size();
    m_data.resize(at + 4 + v.size() * 3);
    QStringEncoder utf8(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    char* const start = m_data.data() + at + 4;
    const qsizetype length = utf8.appendToBuffer(start, v) - start;
    if (utf8.hasError()) {
        m_data.truncate(at);
        bytes(v.toUtf8());
        return;
    }
    m_data.truncate(at + 4 + length);
    qToBigEndian(quint32(length), m_data.data() + at);
}

void TAstaWireWriter::bytes(const QByteArray& v)
{
    u32(quint32(v.size()));
    m_data.append(v);
}

void TAstaWireWriter::variant(const QVariant& v)
{
    using namespace asta::wire;
    if (v.isNull()) {
        u8(tagNull);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        u8(tagBool);
        boolean(v.toBool());
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        u8(tagInt);
        i64(v.toLongLong());
        return;
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        // Beyond the signed range a value travels as a float.
        if (v.toULongLong() > quint64(std::numeric_limits<qint64>::max())) {
            u8(tagFloat);
            f64(v.toDouble());
        } else {
            u8(tagInt);
            i64(qint64(v.toULongLong()));
        }
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        u8(tagFloat);
        f64(v.toDouble());
        return;
    case QMetaType::QByteArray:
        u8(tagBytes);
        bytes(v.toByteArray());
        return;
    case QMetaType::QDate:
        u8(tagDate);
        i64(v.toDate().toJulianDay());
        return;
    case QMetaType::QTime:
        u8(tagTime);
        i32(v.toTime().msecsSinceStartOfDay());
        return;
    case QMetaType::QDateTime: {
        // Wall-clock date and time, as the database stores it.
        const QDateTime dt = v.toDateTime();
        u8(tagDateTime);
        i64(dt.date().toJulianDay());
        i32(dt.time().msecsSinceStartOfDay());
        return;
    }
    default:
        u8(tagString);
        if (v.metaType() == QMetaType::fromType<fieldtypes::WireText>())
            bytes(static_cast<const fieldtypes::WireText*>(v.constData())->utf8);
        else
            text(v.toString());
        return;
    }
}

void TAstaWireWriter::paramList(const TAstaParamList& params)
{
    u32(quint32(params.Count()));
    for (const TAstaParam& p : params) {
        text(p.Name);
        u8(quint8(p.DataType));
        u8(quint8(p.ParamType));
        variant(p.Value());
    }
}

void TAstaWireWriter::resultSet(const TAstaResultSet& result)
{
    u32(quint32(result.Fields.size()));
    for (const TAstaFieldDef& f : result.Fields) {
        text(f.Name);
        text(f.TypeName);
        i32(f.Size);
    }
    u32(quint32(result.Rows.size()));
    for (const auto& row : result.Rows) {
        for (qsizetype i = 0; i < result.Fields.size(); ++i)
            variant(i < row.size() ? row[i] : QVariant());
    }
}
