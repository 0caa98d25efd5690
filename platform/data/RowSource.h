#pragma once
// Where a dataset's rows come from (internal): a list of loaded rows that grows on demand,
// with the writes of editable datasets. Row ids are the table's rowids for table and live
// rows, positions for read-only query results.
#include "db/FieldDef.h"
#include <QVariant>

namespace db {
class Session;
}

class RowSource {
public:
    virtual ~RowSource() = default;

    db::FieldDefs fields;

    virtual int loadedCount() const = 0;
    virtual bool allLoaded() const = 0;
    virtual int fetchMore(int count) = 0; // rows appended
    virtual QVariantList row(int index) = 0; // a loaded row's values
    virtual qint64 rowId(int index) const = 0;
    virtual int indexOfRowId(qint64 id) = 0; // loads more until found; -1 when gone
    virtual int totalCount() = 0;
    virtual void reload() = 0; // forgets the loaded rows

    virtual bool canModify() const { return false; }
    // Writes; each returns the index the row has afterwards (-1: not among the rows).
    virtual int insertRow(const QVariantList& values);
    virtual int updateRow(int index, const QVariantList& values, const QVariantList& original);
    virtual void deleteRow(int index);
    // The first row (in order) whose fields match; -1 when none.
    virtual int locate(const QList<int>& fieldIndexes, const QVariantList& values, int options) = 0;

    // Loads all rows; returns the count.
    virtual int loadAll();
};
