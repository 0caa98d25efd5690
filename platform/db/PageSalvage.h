#pragma once
// Reading a table's rows straight from the leaf pages of its file (internal, for repair):
// rows on pages that SQLite no longer reaches, because a page above them or the file's
// schema is damaged.
#include "db/FieldDef.h"
#include <QSet>
#include <QString>
#include <QVariantList>
#include <functional>

namespace db {

// The unsigned number stored big-endian (as SQLite's file format stores its numbers) in the
// `bytes` bytes at p.
quint64 bigEndian(const uchar* p, int bytes);

struct PageScan {
    // The rows of the table leaf pages whose cells all read as rows of the table.
    qint64 rows = 0;
    // Cells of leaf pages with rows of the table's number of columns that did not all read
    // as rows of the table: rows that may have been the table's.
    qint64 doubtfulCells = 0;
    // Pages that are no page of a b-tree at all (zeroed, overwritten), page 1 aside: each
    // may have been a leaf of the table.
    qint64 unreadablePages = 0;
    qint64 leafCapacity = 0; // most cells one leaf page can hold
    bool readable = false; // the file's header gave a page size
};

// Scans every page of the SQLite file at path but those in `skip` and those on the file's
// free list, for a table with the given fields; each row found goes to `take` (its rowid
// and its values in field order) as soon as its page is read.
PageScan scanLeafPages(const QString& path, const FieldDefs& fields, const QSet<qint64>& skip,
    const std::function<void(qint64 rowid, const QVariantList& values)>& take);

} // namespace db
