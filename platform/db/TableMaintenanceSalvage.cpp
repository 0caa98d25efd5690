#include "db/TableMaintenanceSalvage.h"
#include "db/TableFile.h"
#include <QFile>
#include <algorithm>
#include <limits>
#include <sqlite3.h>
#include <utility>
#include <vector>

namespace db {

using namespace tablefile;

RowSalvage::RowSalvage(
    sqlite3* src, sqlite3* out, sqlite3_stmt* ins, const QString& cols, const QString& table)
    : m_src(src)
    , m_out(out)
    , m_ins(ins)
{
    // No upper bound in SQL: a damaged cell's rowid above it would end the scan there.
    const QByteArray range = QStringLiteral("SELECT rowid, %1 FROM main.%2 WHERE rowid >= ? ORDER BY rowid")
                                 .arg(cols, table)
                                 .toUtf8();
    if (sqlite3_prepare_v2(src, range.constData(), -1, &m_range, nullptr) != SQLITE_OK)
        m_range = nullptr;
    const QByteArray down
        = QStringLiteral("SELECT rowid, %1 FROM main.%2 ORDER BY rowid DESC").arg(cols, table).toUtf8();
    if (sqlite3_prepare_v2(src, down.constData(), -1, &m_down, nullptr) != SQLITE_OK)
        m_down = nullptr;
    const QByteArray one
        = QStringLiteral("SELECT rowid, %1 FROM main.%2 WHERE rowid = ?").arg(cols, table).toUtf8();
    if (sqlite3_prepare_v2(src, one.constData(), -1, &m_one, nullptr) != SQLITE_OK)
        m_one = nullptr;
}

RowSalvage::~RowSalvage()
{
    sqlite3_finalize(m_range);
    sqlite3_finalize(m_down);
    sqlite3_finalize(m_one);
}

void RowSalvage::run(const QString& table, const IndexDefs& indexes, qint64 rows)
{
    range(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
    if (damaged && m_down) { // from the last row down to the damage: rows no seek finds
        while (sqlite3_step(m_down) == SQLITE_ROW)
            copy(m_down);
        sqlite3_reset(m_down);
    }
    for (const IndexDef& x : indexes) {
        sqlite3_stmt* st = nullptr;
        const QByteArray text = QStringLiteral("SELECT rowid FROM main.%1 INDEXED BY %2")
                                    .arg(quoteId(table), quoteId(sqliteIndexName(x)))
                                    .toUtf8();
        if (sqlite3_prepare_v2(m_src, text.constData(), -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW)
                listed.insert(sqlite3_column_int64(st, 0));
        }
        sqlite3_finalize(st);
    }
    for (qint64 rowid : std::as_const(listed)) {
        if (!seen.contains(rowid))
            one(rowid);
    }
    if (damaged || seen.size() < qMax<qint64>(listed.size(), rows))
        fillGaps();
}

// Inserts a row read; a value that its field's check refuses (a damaged date, a number out
// of range) is left empty, one field at a time and then one more, rather than the row lost.
void RowSalvage::copy(sqlite3_stmt* row)
{
    const qint64 rowid = sqlite3_column_int64(row, 0);
    seen.insert(rowid);
    const int columns = sqlite3_column_count(row);
    auto insert = [&](const std::vector<bool>& empty) {
        for (int c = 0; c < columns; ++c) {
            if (empty[c])
                sqlite3_bind_null(m_ins, c + 1);
            else
                sqlite3_bind_value(m_ins, c + 1, sqlite3_column_value(row, c));
        }
        const int rc = sqlite3_step(m_ins);
        const qint64 changes = rc == SQLITE_DONE ? sqlite3_changes(m_out) : 0;
        sqlite3_reset(m_ins);
        copied += changes;
        return rc == SQLITE_DONE && (changes > 0 || m_written.contains(rowid));
    };
    std::vector<bool> empty(columns, false);
    if (insert(empty)) {
        m_written.insert(rowid);
        return;
    }
    if (m_written.contains(rowid))
        return;
    for (int c = 1; c < columns; ++c) { // the rowid (column 0) stays
        std::vector<bool> one(columns, false);
        one[c] = true;
        if (insert(one)) {
            m_written.insert(rowid);
            return;
        }
        empty[c] = true;
        if (c > 1 && insert(empty)) {
            m_written.insert(rowid);
            return;
        }
    }
}

// Reads one rowid on its own; true when SQLite gave that row without an error.
bool RowSalvage::one(qint64 rowid)
{
    if (!m_one)
        return false;
    sqlite3_reset(m_one);
    sqlite3_bind_int64(m_one, 1, rowid);
    bool read = false;
    if (sqlite3_step(m_one) == SQLITE_ROW && sqlite3_column_int64(m_one, 0) == rowid) {
        read = true;
        copy(m_one);
    }
    sqlite3_reset(m_one);
    return read;
}

// Saves the readable rows with rowids lo..hi.
void RowSalvage::range(qint64 lo, qint64 hi)
{
    if (!m_range || lo > hi || ++m_scans > maxScans)
        return;
    qint64 next = lo;
    const bool ok = scan(next, hi);
    if (ok || next > hi || next == hi)
        return;
    damaged = true;
    const qint64 mid = next + qint64((quint64(hi) - quint64(next)) / 2);
    range(next, mid);
    if (mid < hi)
        range(mid + 1, hi);
}

// Reads rows from rowid `next` up to hi, keeping every row it gives. True when the scan
// reached its end without an error; else next is past the last row it read in order that
// also reads on its own (a damaged cell's rowid may lie far ahead of the rows after it).
bool RowSalvage::scan(qint64& next, qint64 hi)
{
    sqlite3_reset(m_range);
    sqlite3_bind_int64(m_range, 1, next);
    std::vector<qint64> ahead; // rowids read in order, each past the one before
    qint64 above = 0; // the last rowid read above hi, when the one before was above it too
    bool wasAbove = false;
    int rc;
    while ((rc = sqlite3_step(m_range)) == SQLITE_ROW) {
        const qint64 rowid = sqlite3_column_int64(m_range, 0);
        copy(m_range);
        if (rowid > hi) { // two rows in order above hi: the range is done
            if (wasAbove && rowid > above) {
                rc = SQLITE_DONE;
                break;
            }
            wasAbove = true;
            above = rowid;
            continue;
        }
        wasAbove = false;
        if (rowid < next)
            continue;
        while (!ahead.empty() && ahead.back() >= rowid) // the rows before it were not in order
            ahead.pop_back();
        ahead.push_back(rowid);
    }
    sqlite3_reset(m_range);
    if (rc == SQLITE_DONE)
        return true;
    for (int tries = 0; !ahead.empty() && tries < 8; ++tries) {
        const qint64 last = ahead.back();
        ahead.pop_back();
        if (one(last)) {
            next = last == hi ? hi : last + 1;
            break;
        }
    }
    return false;
}

// Reads every rowid between two rows read (and from 1 up to the first), the smallest gaps
// first, up to maxGapReads reads in all.
void RowSalvage::fillGaps()
{
    std::vector<qint64> rowids(seen.begin(), seen.end());
    rowids.push_back(0);
    std::sort(rowids.begin(), rowids.end());
    std::vector<std::pair<qint64, qint64>> gaps; // first and last rowid of each gap
    for (size_t i = 1; i < rowids.size(); ++i) {
        if (rowids[i - 1] >= 0 && rowids[i] - rowids[i - 1] > 1)
            gaps.emplace_back(rowids[i - 1] + 1, rowids[i] - 1);
    }
    std::sort(gaps.begin(), gaps.end(),
        [](const auto& a, const auto& b) { return a.second - a.first < b.second - b.first; });
    qint64 budget = maxGapReads;
    for (const auto& [first, last] : gaps) {
        if (last - first + 1 > budget)
            break;
        budget -= last - first + 1;
        for (qint64 rowid = first; rowid <= last; ++rowid)
            one(rowid);
    }
}

namespace {

quint32 bigEndian(const uchar* p, int bytes)
{
    quint32 v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}

} // namespace

qint64 leafCellCount(const QString& path, qint64 rootPage)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray header = f.read(100);
    if (header.size() < 100)
        return 0;
    const auto* h = reinterpret_cast<const uchar*>(header.constData());
    qint64 pageSize = bigEndian(h + 16, 2);
    if (pageSize == 1)
        pageSize = 65536;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)))
        return 0;
    const qint64 usable = pageSize - h[20];
    const qint64 pages = f.size() / pageSize;
    QSet<qint64> visited;
    std::vector<qint64> todo { rootPage };
    qint64 cells = 0;
    while (!todo.empty()) {
        const qint64 page = todo.back();
        todo.pop_back();
        if (page < 1 || page > pages || visited.contains(page))
            continue;
        visited.insert(page);
        if (!f.seek((page - 1) * pageSize))
            continue;
        const QByteArray data = f.read(pageSize);
        if (data.size() != pageSize)
            continue;
        const auto* p = reinterpret_cast<const uchar*>(data.constData());
        const qint64 at = page == 1 ? 100 : 0;
        const uchar type = p[at];
        const qint64 count = bigEndian(p + at + 3, 2);
        if (type == 0x0D) { // a table leaf
            if (at + 8 + 2 * count <= usable)
                cells += count;
        } else if (type == 0x05) { // a table interior page: its children
            const qint64 pointers = at + 12;
            if (pointers + 2 * count > usable)
                continue;
            todo.push_back(bigEndian(p + at + 8, 4));
            for (qint64 i = 0; i < count; ++i) {
                const qint64 cell = bigEndian(p + pointers + 2 * i, 2);
                if (cell + 4 <= usable)
                    todo.push_back(bigEndian(p + cell, 4));
            }
        }
    }
    return cells;
}

} // namespace db
