#include "middleware/AstaWireReader.h"

#include "errors/Exceptions.h"
#include "middleware/AstaLocalDateTime.h"
#include "middleware/AstaWireTags.h"

#include <QtEndian>
#include <cstring>
#include <utility>

const char* TAstaWireReader::take(qsizetype n)
{
    if (n < 0 || n > remaining())
        throw EReadError(QStringLiteral("Message too short"));
    const char* p = m_data.constData() + m_pos;
    m_pos += n;
    return p;
}

quint32 TAstaWireReader::count(qsizetype minItemSize, quint32 limit)
{
    const quint32 n = u32();
    if (n > limit)
        throw EReadError(QStringLiteral("Item count %1 exceeds the limit of %2").arg(n).arg(limit));
    if (qsizetype(n) > remaining() / minItemSize)
        throw EReadError(QStringLiteral("Item count %1 exceeds the message").arg(n));
    return n;
}

quint8 TAstaWireReader::u8()
{
    return quint8(*take(1));
}

quint32 TAstaWireReader::u32()
{
    return qFromBigEndian<quint32>(take(4));
}

qint64 TAstaWireReader::i64()
{
    return qint64(qFromBigEndian<quint64>(take(8)));
}

bool TAstaWireReader::boolean()
{
    const quint8 v = u8();
    if (v > 1)
        throw EReadError(QStringLiteral("Bad Boolean value %1").arg(v));
    return v == 1;
}

double TAstaWireReader::f64()
{
    const quint64 bits = quint64(i64());
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

qsizetype TAstaWireReader::length(qsizetype maxBytes)
{
    const quint32 n = u32();
    if (qsizetype(n) > remaining())
        throw EReadError(QStringLiteral("Length %1 exceeds the message").arg(n));
    if (maxBytes >= 0 && qsizetype(n) > maxBytes)
        throw EReadError(
            QStringLiteral("An item of %1 bytes is longer than the %2 bytes accepted").arg(n).arg(maxBytes));
    return qsizetype(n);
}

QByteArray TAstaWireReader::bytes(qsizetype maxBytes)
{
    const qsizetype n = length(maxBytes);
    return QByteArray(take(n), n);
}

QString TAstaWireReader::text(qsizetype maxBytes)
{
    // Straight from the message: no copy of the bytes on the way. A short ASCII text (most
    // cells: keys, names, codes) is widened here, which costs less than the UTF-8 decoder's
    // set-up for a few characters.
    constexpr qsizetype shortText = 64;
    const qsizetype n = length(maxBytes);
    const char* p = take(n);
    if (n == 0 || n > shortText)
        return QString::fromUtf8(p, n);
    uchar high = 0;
    for (qsizetype i = 0; i < n; ++i)
        high |= uchar(p[i]);
    if (high & 0x80)
        return QString::fromUtf8(p, n);
    QString s(n, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(s.data());
    for (qsizetype i = 0; i < n; ++i)
        out[i] = char16_t(uchar(p[i]));
    return s;
}

QVariant TAstaWireReader::variant(qsizetype maxBytes)
{
    using namespace asta::wire;
    const quint8 tag = u8();
    switch (tag) {
    case tagNull:
        return {};
    case tagBool:
        return boolean();
    case tagInt:
        return qlonglong(i64());
    case tagFloat:
        return f64();
    case tagString:
        return text(maxBytes);
    case tagBytes:
        return bytes(maxBytes);
    case tagDate: {
        const QDate d = QDate::fromJulianDay(i64());
        if (!d.isValid())
            throw EReadError(QStringLiteral("Bad date"));
        return d;
    }
    case tagTime: {
        const qint32 ms = i32();
        if (ms < 0 || ms >= 86400000)
            throw EReadError(QStringLiteral("Bad time"));
        return QTime::fromMSecsSinceStartOfDay(ms);
    }
    case tagDateTime: {
        const qint64 day = i64();
        const qint32 ms = i32();
        if (!QDate::fromJulianDay(day).isValid() || ms < 0 || ms >= 86400000)
            throw EReadError(QStringLiteral("Bad date and time"));
        const bool zoneChecked = std::exchange(m_zoneChecked, true);
        return asta::localDateTime(day, ms, zoneChecked);
    }
    default:
        throw EReadError(QStringLiteral("Unknown value tag %1").arg(tag));
    }
}

TAstaParamList TAstaWireReader::paramList(qsizetype maxValueBytes)
{
    TAstaParamList params;
    // An item takes at least 7 bytes: name length, type, kind, value tag.
    const quint32 n = count(7, MaxParamCount);
    for (quint32 i = 0; i < n; ++i) {
        TAstaParam p;
        p.Name = text();
        const quint8 type = u8();
        if (type > asta::ftLastType)
            throw EReadError(QStringLiteral("Unknown data type %1 of parameter %2").arg(type).arg(p.Name));
        p.DataType = asta::TFieldType(type);
        const quint8 kind = u8();
        if (kind > asta::ptResult)
            throw EReadError(QStringLiteral("Unknown kind %1 of parameter %2").arg(kind).arg(p.Name));
        p.ParamType = asta::TParamType(kind);
        p.setValue(variant(maxValueBytes));
        params.Add(p);
    }
    return params;
}

namespace {
// The field definitions read last on this thread and the bytes they were read from: the
// replies to one statement carry the same definitions every time, and those read before
// are shared instead of being made again.
struct KeptFieldDefs {
    static constexpr qsizetype maxBytes = 64 * 1024;
    QByteArray bytes;
    QList<TAstaFieldDef> fields;
};

// The lists of the last small result that its owner was done with (recycleRows), each
// emptied, for the next result read on this thread: a point select's row costs two lists
// less.
struct SpareRows {
    static constexpr qsizetype maxRows = 16;
    static constexpr qsizetype maxFields = 256;
    QList<QList<QVariant>> rows;
};

SpareRows& spareRows()
{
    thread_local SpareRows spare;
    return spare;
}

// The bytes that fieldCount definitions (name, type name, size) take from data on, or -1
// when they do not fit in size.
qsizetype fieldDefsSize(const char* data, qsizetype size, quint32 fieldCount)
{
    qsizetype pos = 0;
    for (quint32 i = 0; i < fieldCount; ++i) {
        for (int text = 0; text < 2; ++text) {
            if (size - pos < 4)
                return -1;
            const qsizetype n = qsizetype(qFromBigEndian<quint32>(data + pos));
            if (n > size - pos - 4)
                return -1;
            pos += 4 + n;
        }
        if (size - pos < 4)
            return -1;
        pos += 4;
    }
    return pos;
}
} // namespace

TAstaResultSet TAstaWireReader::resultSet()
{
    thread_local KeptFieldDefs kept;
    TAstaResultSet result;
    // A field definition takes at least 12 bytes, a value at least 1.
    const quint32 fieldCount = count(12, MaxFieldCount);
    const char* defs = m_data.constData() + m_pos;
    const qsizetype defsSize = fieldDefsSize(defs, remaining(), fieldCount);
    if (defsSize > 0 && QByteArrayView(defs, defsSize) == kept.bytes) {
        result.Fields = kept.fields;
        m_pos += defsSize;
    } else {
        result.Fields.reserve(fieldCount);
        for (quint32 i = 0; i < fieldCount; ++i) {
            TAstaFieldDef f;
            f.Name = text();
            f.TypeName = text();
            f.Size = i32();
            result.Fields.append(f);
        }
        if (defsSize > 0 && defsSize <= KeptFieldDefs::maxBytes) {
            kept.bytes = QByteArray(defs, defsSize);
            kept.fields = result.Fields;
        }
    }
    const quint32 rowCount = u32();
    if (rowCount > 0 && fieldCount == 0)
        throw EReadError(QStringLiteral("Rows without fields"));
    if (fieldCount > 0 && qsizetype(rowCount) > remaining() / qsizetype(fieldCount))
        throw EReadError(QStringLiteral("Row count %1 exceeds the message").arg(rowCount));
    QList<QList<QVariant>> rows;
    if (qsizetype(rowCount) <= SpareRows::maxRows)
        rows = std::exchange(spareRows().rows, {});
    rows.resize(rowCount);
    for (quint32 r = 0; r < rowCount; ++r) {
        QList<QVariant>& row = rows[r];
        row.reserve(fieldCount);
        for (quint32 i = 0; i < fieldCount; ++i)
            row.append(variant());
    }
    result.Rows = std::move(rows);
    return result;
}

void TAstaWireReader::recycleRows(QList<QList<QVariant>>&& rows)
{
    if (!rows.isDetached() || rows.size() > SpareRows::maxRows)
        return;
    for (QList<QVariant>& row : rows) {
        if (row.isDetached() && row.capacity() <= SpareRows::maxFields)
            row.clear(); // the values go, the room stays
        else
            row = QList<QVariant>();
    }
    spareRows().rows = std::move(rows);
}

void TAstaWireReader::expectEnd() const
{
    if (!atEnd())
        throw EReadError(QStringLiteral("%1 bytes left over at the end of the message").arg(remaining()));
}
