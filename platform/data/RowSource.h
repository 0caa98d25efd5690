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
    // Loads more until found; -1 when gone. May read the rows again from the start (a row
    // another session wrote can sort before those loaded): reloads() then moves on.
    virtual int indexOfRowId(qint64 id) = 0;
    virtual int totalCount() = 0;
    virtual void reload() = 0; // forgets the loaded rows
    int reloads() const { return m_reloads; }

    virtual bool canModify() const { return false; }
    // The edit of a loaded row begins: its values are read again as stored now, and
    // updateRow then writes only while the row is still so. False when the row is gone.
    virtual bool beginEdit(int index)
    {
        Q_UNUSED(index);
        return true;
    }
    // Writes; each returns the index the row has afterwards (-1: not among the rows).
    virtual int insertRow(const QVariantList& values);
    virtual int updateRow(int index, const QVariantList& values, const QVariantList& original);
    // Deletes the loaded row while it is still stored as shown (the values the dataset shows
    // for it): otherwise ErrRecordChanged, nothing is deleted and the row reads as stored
    // now. A row another session deleted already counts as deleted.
    virtual void deleteRow(int index, const QVariantList& shown);
    // False when the loaded row is no longer stored as shown; it then reads as stored now.
    virtual bool storedAsShown(int index, const QVariantList& shown);
    // The first row (in order) whose fields match; -1 when none.
    virtual int locate(const QList<int>& fieldIndexes, const QVariantList& values, int options) = 0;

    // Loads all rows; returns the count.
    virtual int loadAll();

protected:
    int m_reloads = 0;
};
