#include "db/TableMaintenanceSalvage.h"
#include "db/PageSalvage.h"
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
    if (!src) // nothing SQLite can read: rows come only through add()
        return;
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
    if (!m_src)
        return;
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

bool RowSalvage::add(qint64 rowid, const QVariantList& values)
{
    if (m_written.contains(rowid))
        return false;
    sqlite3_bind_int64(m_ins, 1, rowid);
    for (int c = 0; c < values.size(); ++c)
        bindValue(m_ins, c + 2, values[c]);
    const int rc = sqlite3_step(m_ins);
    const bool inserted = rc == SQLITE_DONE && sqlite3_changes(m_out) > 0;
    sqlite3_reset(m_ins);
    if (!inserted)
        return false;
    ++copied;
    m_written.insert(rowid);
    return true;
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

// Rowids in (lo, hi] found in a sorted list.
qint64 countIn(const std::vector<qint64>& sorted, qint64 lo, qint64 hi)
{
    return qint64(std::upper_bound(sorted.begin(), sorted.end(), hi)
        - std::upper_bound(sorted.begin(), sorted.end(), lo));
}

// Keeps `valid` only on the cells of the longest run of strictly rising keys among the
// valid ones (the keys of an interior page rise; a damaged one stands out of the run).
template <typename Cell> void keepRisingKeys(std::vector<Cell>& cells)
{
    std::vector<size_t> tails; // tails[n]: the cell ending the best run of length n + 1
    std::vector<qint64> before(cells.size(), -1);
    for (size_t i = 0; i < cells.size(); ++i) {
        if (!cells[i].valid)
            continue;
        const auto at = std::lower_bound(tails.begin(), tails.end(), cells[i].key,
            [&cells](size_t j, qint64 key) { return cells[j].key < key; });
        if (at != tails.begin())
            before[i] = qint64(*(at - 1));
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    std::vector<bool> keep(cells.size(), false);
    for (qint64 i = tails.empty() ? -1 : qint64(tails.back()); i >= 0; i = before[size_t(i)])
        keep[size_t(i)] = true;
    for (size_t i = 0; i < cells.size(); ++i)
        cells[i].valid = cells[i].valid && keep[i];
}

} // namespace

qint64 TreeCensus::mayHaveHeld(const std::vector<qint64>& saved, const std::vector<qint64>& known) const
{
    qint64 total = 0;
    const qint64 manyLeaves = leafCapacity * qMax<qint64>(1, unreached);
    for (const Gap& g : gaps) {
        // Rowids below 1 are never given by the engine: only an explicit one could be there.
        const qint64 lo = qMax<qint64>(g.lo, 0);
        qint64 most = g.leaf ? leafCapacity : manyLeaves;
        if (g.bounded && g.hi > lo)
            most = qMin(most, g.hi - lo - countIn(saved, lo, g.hi) - countIn(known, lo, g.hi));
        else if (g.bounded)
            most = 0;
        total += qMax<qint64>(0, most);
    }
    return total;
}

TreeCensus readTree(const QString& path, qint64 rootPage, int columns)
{
    TreeCensus census;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return census;
    const QByteArray header = f.read(100);
    if (header.size() < 100)
        return census;
    const auto* h = reinterpret_cast<const uchar*>(header.constData());
    qint64 pageSize = bigEndian(h + 16, 2);
    if (pageSize == 1)
        pageSize = 65536;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)))
        return census;
    const qint64 usable = pageSize - h[20];
    const qint64 pages = f.size() / pageSize;
    // The smallest cell: payload size, rowid, record header of one byte per column, no body.
    census.leafCapacity = (usable - 8) / (2 + 3 + qMax(columns, 1));
    qint64 missing = 0; // pages named by the tree that lie past the end of the file
    QSet<qint64> visited;
    struct Todo {
        qint64 page, lo, hi;
        bool bounded;
        int depth;
    };
    std::vector<Todo> todo { { rootPage, std::numeric_limits<qint64>::min(), 0, false, 0 } };
    int leafDepth = -1;
    std::vector<std::pair<TreeCensus::Gap, int>> gaps; // with their depth
    auto lost = [&](const Todo& t) { gaps.push_back({ { t.lo, t.hi, t.bounded, false }, t.depth }); };
    while (!todo.empty()) {
        const Todo t = todo.back();
        todo.pop_back();
        if (t.page < 1 || t.page > pages) {
            missing += t.page > pages ? 1 : 0;
            lost(t);
            continue;
        }
        if (visited.contains(t.page)) // a loop in a damaged tree: its rows count elsewhere
            continue;
        visited.insert(t.page);
        QByteArray data;
        if (f.seek((t.page - 1) * pageSize))
            data = f.read(pageSize);
        if (data.size() != pageSize) {
            lost(t);
            continue;
        }
        const auto* p = reinterpret_cast<const uchar*>(data.constData());
        const qint64 at = t.page == 1 ? 100 : 0;
        const uchar type = p[at];
        const qint64 count = bigEndian(p + at + 3, 2);
        if (type == 0x0D && at + 8 + 2 * count <= usable) { // a table leaf
            census.reached.insert(t.page);
            census.cells += count;
            census.rootRead = census.rootRead || t.depth == 0;
            if (leafDepth < 0)
                leafDepth = t.depth;
            continue;
        }
        const qint64 pointers = at + 12;
        if (type != 0x05 || pointers + 2 * count > usable) { // no page of a table b-tree
            lost(t);
            continue;
        }
        census.rootRead = census.rootRead || t.depth == 0;
        census.reached.insert(t.page);
        // An interior page: each cell is a child and the largest rowid under it; the right
        // child holds the rest of the page's range.
        // Each cell: its child and its key. A damaged cell (a pointer off the page, a key
        // out of the page's range or out of order) hides its child: the rows from the good
        // key before it up to the good key after it are then in doubt (those of the next
        // child that are read count as saved). The good keys are the longest rising run.
        struct Cell {
            qint64 child = 0;
            qint64 key = 0;
            bool valid = false;
        };
        std::vector<Cell> cells(static_cast<size_t>(count));
        for (qint64 i = 0; i < count; ++i) {
            const qint64 cell = bigEndian(p + pointers + 2 * i, 2);
            if (cell < pointers || cell + 5 > usable)
                continue;
            quint64 key = 0;
            qint64 k = cell + 4;
            for (int n = 0; n < 9 && k < usable; ++n, ++k) {
                if (n == 8) {
                    key = (key << 8) | p[k];
                    break;
                }
                key = (key << 7) | (p[k] & 0x7F);
                if (!(p[k] & 0x80))
                    break;
            }
            const qint64 hi = qint64(key);
            if (hi > t.lo && (!t.bounded || hi <= t.hi))
                cells[size_t(i)] = { qint64(bigEndian(p + cell, 4)), hi, true };
        }
        keepRisingKeys(cells);
        qint64 lo = t.lo;
        bool skipped = false;
        for (const Cell& c : cells) {
            if (!c.valid) {
                skipped = true;
                continue;
            }
            if (skipped)
                gaps.push_back({ { lo, c.key, true, false }, -1 });
            skipped = false;
            todo.push_back({ c.child, lo, c.key, true, t.depth + 1 });
            lo = c.key;
        }
        if (skipped)
            gaps.push_back({ { lo, t.hi, t.bounded, false }, -1 });
        todo.push_back({ qint64(bigEndian(p + at + 8, 4)), lo, t.hi, t.bounded, t.depth + 1 });
    }
    census.unreached = qMax<qint64>(0, pages - visited.size()) + missing;
    for (auto& [gap, depth] : gaps) {
        gap.leaf = leafDepth >= 0 && depth == leafDepth;
        census.gaps.push_back(gap);
    }
    return census;
}

} // namespace db
