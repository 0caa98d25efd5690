#pragma once
// Reading what is left of a damaged table (internal, for repair and upgrade).
#include "db/TableDef.h"
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QtGlobal>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace db {

// Copies the readable rows of one table into an insert statement that takes the rowid and
// then the columns. Damage stops a scan of the table at the damaged page, and a damaged
// cell can hand out a rowid far from its own: so every row a scan gives is kept, where a
// scan stops the rowids past the spot are read in ranges halved around it, each rowid an
// index still lists is read on its own, and so is every rowid between two rows that were
// read. A row is kept when SQLite reads it without an error.
class RowSalvage {
public:
    // cols: the source's select list, table: the quoted table name.
    RowSalvage(sqlite3* src, sqlite3* out, sqlite3_stmt* ins, const QString& cols, const QString& table);
    ~RowSalvage();
    RowSalvage(const RowSalvage&) = delete;
    RowSalvage& operator=(const RowSalvage&) = delete;

    // Everything above: the whole rowid range, the indexes' rowids, and the gaps when a
    // scan met damage or fewer rows were read than the indexes list or than `rows`.
    void run(const QString& table, const IndexDefs& indexes, qint64 rows);

    QSet<qint64> seen; // rowids read from the table
    QSet<qint64> listed; // rowids an index lists
    qint64 copied = 0;
    bool damaged = false;
    const QSet<qint64>& written() const { return m_written; } // rowids in the new table
    // Inserts a row read from elsewhere (the pages themselves) unless its rowid is in the
    // new table already; true when it was inserted.
    bool add(qint64 rowid, const QVariantList& values);

private:
    void range(qint64 lo, qint64 hi);
    bool one(qint64 rowid);
    void fillGaps();
    bool scan(qint64& next, qint64 hi);
    void copy(sqlite3_stmt* row);

    static constexpr int maxScans = 200000; // bounds for files damaged beyond reason
    static constexpr qint64 maxGapReads = qint64(1) << 22;
    sqlite3* m_src;
    sqlite3* m_out;
    sqlite3_stmt* m_ins;
    sqlite3_stmt* m_range = nullptr;
    sqlite3_stmt* m_down = nullptr;
    sqlite3_stmt* m_one = nullptr;
    QSet<qint64> m_written; // rowids in the new table
    int m_scans = 0;
};

// What the pages of one table's b-tree tell about its rows, read from the file itself
// (SQLite's page layout), also where SQLite cannot read them.
struct TreeCensus {
    // A subtree whose page cannot be read (zeroed, garbage, past the end of the file): its
    // rows have rowids in (lo, hi], as the keys of the pages above it say; without a key
    // above it (the last subtree of the table), hi is unbounded.
    struct Gap {
        qint64 lo;
        qint64 hi;
        bool bounded;
        bool leaf; // at the depth of the table's leaf pages: one page
    };
    qint64 cells = 0; // cells on the leaf pages that read as such
    std::vector<Gap> gaps;
    bool rootRead = false; // the root page read as a page of a table b-tree
    QSet<qint64> reached; // the pages of the tree that read as such
    qint64 leafCapacity = 0; // most cells one leaf page can hold (the smallest cell)
    qint64 unreached = 0; // pages of the file (or missing from it) that the walk did not reach

    // The most rows the gaps can have held that are neither in `saved` nor in `known` (two
    // sorted lists of rowids): what may be lost beyond the rows counted.
    qint64 mayHaveHeld(const std::vector<qint64>& saved, const std::vector<qint64>& known) const;
};

// Walks the table b-tree rooted at rootPage in the SQLite file at path, for a table of
// `columns` columns.
TreeCensus readTree(const QString& path, qint64 rootPage, int columns);

} // namespace db
