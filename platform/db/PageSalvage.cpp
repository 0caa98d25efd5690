/*
 * Reads a SQLite table file page by page, without SQLite, and passes on the rows it can decode for
 * a given field list. File parses the 100-byte header for the page size, the usable bytes and the
 * start of the free list, then serves whole pages by number. scanLeafPages walks pages 2 onward
 * and skips excluded and free pages. It rebuilds each cell's record, following overflow chains,
 * and has decodeRow check it against the fields. A page's rows reach the callback only when every
 * cell on it decodes; otherwise its cells count as doubtful, or the page as unreadable.
 */
#include "db/PageSalvage.h"
#include "db/TableFile.h"
#include <QFile>
#include <QRegularExpression>
#include <cstring>
#include <optional>
#include <vector>

namespace db {

// Builds the value from the most significant byte down, so bytes must be at most 8 or the top
// bytes shift out; for example {0x01, 0x02} with bytes 2 gives 258.
quint64 bigEndian(const uchar* p, int bytes)
{
    quint64 v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}

namespace {

// Reads a varint at p[at] (before end); false when it runs past end.
bool varint(const uchar* p, qint64& at, qint64 end, quint64& value)
{
    // Each of the first eight bytes gives seven bits while its high bit is set, and a ninth byte
    // gives all eight. Example: 0x81 0x00 yields (1 << 7) | 0 = 128 and moves at forward by two.
    // On failure, at is left past the last byte read.
    value = 0;
    for (int n = 0; n < 9; ++n) {
        if (at >= end)
            return false;
        const uchar b = p[at++];
        if (n == 8) {
            value = (value << 8) | b;
            return true;
        }
        value = (value << 7) | (b & 0x7F);
        if (!(b & 0x80))
            return true;
    }
    return true;
}

class File {
public:
    explicit File(const QString& path)
        : m_file(path)
    {
        if (!m_file.open(QIODevice::ReadOnly))
            return;
        const QByteArray header = m_file.read(100);
        if (header.size() < 100)
            return;
        const auto* h = reinterpret_cast<const uchar*>(header.constData());
        // The page size is the two bytes at offset 16; the stored value 1 means 65536, which does
        // not fit in two bytes.
        m_pageSize = qint64(bigEndian(h + 16, 2));
        if (m_pageSize == 1)
            m_pageSize = 65536;
        // Any size that is not a power of two from 512 to 65536 leaves m_pageSize at 0, so ok() is
        // false and no page is ever read.
        if (m_pageSize < 512 || m_pageSize > 65536 || (m_pageSize & (m_pageSize - 1))) {
            m_pageSize = 0;
            return;
        }
        // Byte 20 is the space reserved at each page's end; cells and their pointers lie only in
        // the usable part before it.
        m_usable = m_pageSize - h[20];
        // The integer division drops a trailing partial page.
        m_pages = m_file.size() / m_pageSize;
        m_freeTrunk = qint64(bigEndian(h + 32, 4));
    }
    bool ok() const { return m_pageSize > 0; }
    qint64 pages() const { return m_pages; }
    qint64 usable() const { return m_usable; }
    QByteArray page(qint64 n)
    {
        // Pages are numbered from 1. A number past the last whole page, a failed seek or a short
        // read gives an empty array.
        if (n < 1 || n > m_pages || !m_file.seek((n - 1) * m_pageSize))
            return {};
        const QByteArray data = m_file.read(m_pageSize);
        return data.size() == m_pageSize ? data : QByteArray();
    }
    // The pages of the free list: its trunk pages and the pages each lists.
    QSet<qint64> freePages()
    {
        QSet<qint64> free;
        // The walk stops on a zero link, on a trunk already seen (a cycle), or once the set has
        // grown past the page count, so a damaged list cannot loop forever. A trunk holds the next
        // trunk's number at offset 0, a leaf count at 4 and leaf numbers from 8 on; entries past
        // the usable size are ignored.
        for (qint64 trunk = m_freeTrunk; trunk > 0 && !free.contains(trunk) && free.size() <= m_pages;) {
            const QByteArray data = page(trunk);
            if (data.isEmpty())
                break;
            free.insert(trunk);
            const auto* p = reinterpret_cast<const uchar*>(data.constData());
            const qint64 count = qint64(bigEndian(p + 4, 4));
            for (qint64 i = 0; i < count && 8 + 4 * i + 4 <= m_usable; ++i)
                free.insert(qint64(bigEndian(p + 8 + 4 * i, 4)));
            trunk = qint64(bigEndian(p, 4));
        }
        return free;
    }

private:
    QFile m_file;
    qint64 m_pageSize = 0;
    qint64 m_usable = 0;
    qint64 m_pages = 0;
    qint64 m_freeTrunk = 0;
};

enum class Kind { Integer, Real, Blob, Text, Date, Time, DateTime };

// Date and time types are checked as text of a fixed form. Every other type follows the SQL type
// name that tablefile gives it, and anything unnamed is treated as text.
Kind kindOf(TFieldType type)
{
    switch (type) {
    case ftDate:
        return Kind::Date;
    case ftTime:
        return Kind::Time;
    case ftDateTime:
        return Kind::DateTime;
    default:
        break;
    }
    const QString sql = tablefile::fieldSqlType(type);
    if (sql == QLatin1String("INTEGER"))
        return Kind::Integer;
    if (sql == QLatin1String("REAL"))
        return Kind::Real;
    if (sql == QLatin1String("BLOB"))
        return Kind::Blob;
    return Kind::Text;
}

// The values of one record, when it is a row of the table: as many columns as fields (or
// fewer), each of its field's storage class, required fields given, texts within size,
// dates and times in the engine's forms.
std::optional<QVariantList> decodeRow(const QByteArray& record, const FieldDefs& fields, bool& shaped)
{
    static const QRegularExpression date(QStringLiteral(R"(^\d{4}-\d\d-\d\d$)"));
    static const QRegularExpression time(QStringLiteral(R"(^\d\d:\d\d:\d\d(\.\d{1,3})?$)"));
    static const QRegularExpression dateTime(
        QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d(\.\d{1,3})?$)"));
    const auto* p = reinterpret_cast<const uchar*>(record.constData());
    const qint64 size = record.size();
    qint64 at = 0;
    quint64 headerSize = 0;
    // The header-size varint counts its own bytes, so it must cover at least those and must fit
    // within the record.
    if (!varint(p, at, size, headerSize) || headerSize > quint64(size) || headerSize < quint64(at))
        return std::nullopt;
    std::vector<quint64> types;
    while (at < qint64(headerSize)) {
        quint64 t = 0;
        if (!varint(p, at, qint64(headerSize), t))
            return std::nullopt;
        types.push_back(t);
    }
    // shaped is set before any rejection, so the caller learns that a record had the table's
    // column count even when its values do not fit.
    shaped = types.size() == size_t(fields.size());
    if (types.empty() || types.size() > size_t(fields.size()))
        return std::nullopt;
    QVariantList values;
    qint64 body = qint64(headerSize);
    for (size_t i = 0; i < size_t(fields.size()); ++i) {
        const FieldDef& f = fields[qsizetype(i)];
        // Columns that a shorter record lacks read as serial type 0 (NULL), so a required field at
        // the end rejects the record.
        const quint64 t = i < types.size() ? types[i] : 0;
        const Kind kind = kindOf(f.type);
        QVariant v;
        if (t == 0) {
            if (f.required)
                return std::nullopt;
        } else if (t <= 6 || t == 8 || t == 9) {
            if (kind != Kind::Integer && kind != Kind::Real)
                return std::nullopt;
            // Serial types 1 to 6 are integers of these widths, and 8 and 9 are the constants 0
            // and 1 with no body bytes. Integers are accepted for real fields as well.
            static const int widths[] = { 0, 1, 2, 3, 4, 6, 8 };
            const int n = t <= 6 ? widths[t] : 0;
            if (body + n > size)
                return std::nullopt;
            qint64 x = t == 9 ? 1 : 0;
            if (n > 0) {
                x = qint64(bigEndian(p + body, n));
                // Sign-extends widths below 8: the single byte 0xFF gives 255 - 256 = -1.
                if (n < 8 && (p[body] & 0x80))
                    x -= qint64(1) << (8 * n);
            }
            v = x;
            body += n;
        } else if (t == 7) {
            if (kind != Kind::Real || body + 8 > size)
                return std::nullopt;
            // Type 7 is a big-endian double. Its eight bytes are read as an integer, and those
            // bits are copied into the double.
            const quint64 bits = bigEndian(p + body, 8);
            double d = 0;
            std::memcpy(&d, &bits, sizeof d);
            v = d;
            body += 8;
        } else if (t >= 12) {
            // From 12 up, even types are blobs and odd types are texts of (t - 12) / 2 bytes: 14
            // is a one-byte blob and 19 a three-byte text.
            const qint64 n = qint64((t - 12) / 2);
            if (body + n > size)
                return std::nullopt;
            const QByteArray bytes(record.constData() + body, n);
            body += n;
            if (t % 2 == 0) {
                if (kind != Kind::Blob)
                    return std::nullopt;
                v = bytes;
            } else {
                if (kind == Kind::Integer || kind == Kind::Real || !QByteArrayView(bytes).isValidUtf8())
                    return std::nullopt;
                const QString text = QString::fromUtf8(bytes);
                // A text must match the engine's form when the field is a date, time or date-time.
                // For sized types it may hold no more code points than the field's size.
                if ((kind == Kind::Date && !date.match(text).hasMatch())
                    || (kind == Kind::Time && !time.match(text).hasMatch())
                    || (kind == Kind::DateTime && !dateTime.match(text).hasMatch())
                    || (isSizedType(f.type) && f.size > 0 && text.toUcs4().size() > f.size))
                    return std::nullopt;
                v = text;
            }
        } else {
            return std::nullopt; // 10 and 11 are never written
        }
        values << v;
    }
    // Every body byte must be used; bytes left over mean the cell is not a row of this table.
    if (body != size)
        return std::nullopt;
    return values;
}

} // namespace

PageScan scanLeafPages(const QString& path, const FieldDefs& fields, const QSet<qint64>& skip,
    const std::function<void(qint64 rowid, const QVariantList& values)>& take)
{
    struct Row {
        qint64 rowid;
        QVariantList values;
    };
    PageScan scan;
    File file(path);
    if (!file.ok())
        return scan;
    scan.readable = true;
    const qint64 usable = file.usable();
    // Bounds the cells per leaf by charging each cell 2 pointer bytes, 3 bytes and one byte per
    // field against the usable bytes past the 8-byte page header; 4096 usable bytes and 3 fields
    // give 4088 / 8 = 511.
    scan.leafCapacity = (usable - 8) / (2 + 3 + qMax<qint64>(fields.size(), 1));
    const QSet<qint64> free = file.freePages();
    // Payload on a table leaf page: all of it up to maxLocal, else a part and a chain.
    const qint64 maxLocal = usable - 35;
    // With 4096 usable bytes, maxLocal is 4061 and minLocal is (4084 * 32 / 255) - 23 = 489.
    const qint64 minLocal = (usable - 12) * 32 / 255 - 23;
    // Page 1, which starts with the file header, is never scanned.
    for (qint64 n = 2; n <= file.pages(); ++n) {
        if (skip.contains(n) || free.contains(n))
            continue;
        const QByteArray data = file.page(n);
        if (data.isEmpty())
            continue;
        const auto* p = reinterpret_cast<const uchar*>(data.constData());
        const uchar type = p[0];
        if (type == 0x02 || type == 0x05 || type == 0x0A)
            continue; // interior and index pages hold no rows of a table
        const qint64 count = qint64(bigEndian(p + 3, 2));
        // Only 0x0D pages are table leaves; any other type, or a pointer array that cannot fit in
        // the usable bytes, counts the page as unreadable.
        if (type != 0x0D || 8 + 2 * count > usable) {
            ++scan.unreadablePages;
            continue;
        }
        // Holds the page's decoded rows until every cell is known to decode.
        std::vector<Row> rows;
        bool whole = true, shapedPage = false;
        for (qint64 i = 0; i < count; ++i) {
            qint64 at = qint64(bigEndian(p + 8 + 2 * i, 2));
            quint64 payload = 0, rowid = 0;
            // A cell must start past the pointer array, and both its varints must end within the
            // usable bytes.
            if (at < 8 + 2 * count || !varint(p, at, usable, payload) || !varint(p, at, usable, rowid)) {
                whole = false;
                continue;
            }
            QByteArray record;
            if (qint64(payload) <= maxLocal) {
                if (at + qint64(payload) > usable) {
                    whole = false;
                    continue;
                }
                record = QByteArray(data.constData() + at, qint64(payload));
            } else {
                // A spilled payload keeps minLocal plus the remainder modulo an overflow page's
                // capacity on the leaf, or minLocal if that exceeds maxLocal. With 4096 usable
                // bytes, a payload of 5000 keeps 489 + 4511 % 4092 = 908 bytes here, followed by
                // the 4-byte number of its first overflow page.
                qint64 local = minLocal + (qint64(payload) - minLocal) % (usable - 4);
                if (local > maxLocal)
                    local = minLocal;
                if (at + local + 4 > usable) {
                    whole = false;
                    continue;
                }
                record = QByteArray(data.constData() + at, local);
                qint64 next = qint64(bigEndian(p + at + local, 4));
                // Each overflow page starts with the next page's number and carries up to usable -
                // 4 bytes; the hop cap ends a chain that loops.
                for (int hops = 0; record.size() < qint64(payload) && next > 0 && hops < 100000; ++hops) {
                    const QByteArray overflow = file.page(next);
                    if (overflow.isEmpty())
                        break;
                    const qint64 take = qMin<qint64>(usable - 4, qint64(payload) - record.size());
                    record.append(overflow.constData() + 4, take);
                    next = qint64(bigEndian(reinterpret_cast<const uchar*>(overflow.constData()), 4));
                }
                if (record.size() != qint64(payload)) {
                    whole = false;
                    continue;
                }
            }
            bool shaped = false;
            const std::optional<QVariantList> values = decodeRow(record, fields, shaped);
            // Records whether any cell had the table's column count, which decides below whether a
            // rejected page's cells count as doubtful.
            shapedPage = shapedPage || shaped;
            if (!values)
                whole = false;
            else
                rows.push_back({ qint64(rowid), *values });
        }
        // A page is the table's only when every cell on it reads as its row.
        if (whole && count > 0) {
            for (const Row& row : rows)
                take(row.rowid, row.values);
            scan.rows += qint64(rows.size());
        } else if (shapedPage) {
            scan.doubtfulCells += count;
        }
    }
    return scan;
}

} // namespace db
