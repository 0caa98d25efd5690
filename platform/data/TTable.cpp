/*
 * A table dataset over the engine session. While the dataset is closed it holds the table name,
 * the index choice, the persistent fields and the exclusive flag. Opening calls createRowSource,
 * which opens the table in the session, reads its index and field definitions and builds a
 * TableRowSource ordered by the current index. Index definitions are cached until the table name
 * changes or UpdateIndexDefs reads them again; currentIndex resolves IndexName against that cache
 * for setIndexName, FindKey and opening. afterClose gives back the session's hold on the table
 * only when createRowSource took it.
 */
#include "data/TTable.h"
#include "data/TDatabase.h"
#include "data/TableRowSource.h"
#include "db/Session.h"
#include "errors/Exceptions.h"

TTable::TTable(TDatabase* database)
    : TDataSet(database)
{
}

TTable::~TTable()
{
    // Close may throw, and an exception must not leave a destructor, so errors here are dropped.
    try {
        Close();
    } catch (...) {
    }
}

void TTable::setTableName(const QString& name)
{
    // Setting the same name is accepted even while open, because checkInactive only runs after
    // this return.
    if (name == m_tableName)
        return;
    checkInactive("change the table name of");
    m_tableName = name;
    // The cached index definitions belong to the old table; the next IndexDefs call reads them for
    // the new one.
    m_indexDefsKnown = false;
}

void TTable::setExclusive(bool exclusive)
{
    checkInactive("change exclusive use of");
    m_exclusive = exclusive;
}

void TTable::setPersistentFields(const QStringList& names)
{
    checkInactive("change the fields of");
    m_persistent = names;
}

db::IndexDefs TTable::IndexDefs()
{
    if (!m_indexDefsKnown)
        UpdateIndexDefs();
    return m_indexDefs;
}

void TTable::UpdateIndexDefs()
{
    m_indexDefs = session().indexDefs(m_tableName);
    m_indexDefsKnown = true;
}

db::IndexDef TTable::currentIndex()
{
    for (const db::IndexDef& x : IndexDefs()) {
        // An empty IndexName picks the index flagged primary; otherwise names match ignoring case,
        // so "byname" finds "ByName".
        if (m_indexName.isEmpty() ? x.primary : x.name.compare(m_indexName, Qt::CaseInsensitive) == 0)
            return x;
    }
    if (!m_indexName.isEmpty())
        throw EDatabaseError(
            QStringLiteral("Index '%1' not found in table '%2'").arg(m_indexName, m_tableName));
    // With an empty name and no primary index, an empty IndexDef has no fields, so TableRowSource
    // orders by rowid alone.
    return {}; // no primary index: the table's row order
}

void TTable::setIndexName(const QString& name)
{
    if (!Active()) {
        m_indexName = name;
        return;
    }
    // The new name is set first so that currentIndex resolves it; on an unknown name it is put
    // back before the error leaves, and the dataset is unchanged.
    const QString previous = m_indexName;
    m_indexName = name;
    db::IndexDef order;
    try {
        order = currentIndex();
    } catch (...) {
        m_indexName = previous;
        throw;
    }
    // The bookmark is taken before the reorder so the same record can be found again in the new
    // order.
    const TBookmark mark = GetBookmark();
    if (State() == dsEdit || State() == dsInsert)
        Post();
    // setOrder reloads, dropping the loaded rowids and cached pages; the cast holds because
    // createRowSource builds a TableRowSource.
    static_cast<TableRowSource*>(rowSource())->setOrder(order);
    rowSource()->fetchMore(64);
    // indexOfRowId loads on in the new order until the row comes; a null bookmark or a vanished
    // row falls back to the first row, or -1 for an empty table.
    const int row = mark.isNull() ? -1 : rowSource()->indexOfRowId(mark.value);
    setCurrentRow(row >= 0 ? row : (rowSource()->loadedCount() > 0 ? 0 : -1));
    notifyDataSetChanged();
}

void TTable::setIndexFieldNames(const QString& fields)
{
    if (fields.trimmed().isEmpty()) {
        setIndexName(QString());
        return;
    }
    for (const db::IndexDef& x : IndexDefs()) {
        if (x.fields.compare(fields, Qt::CaseInsensitive) == 0) {
            // A match on the primary index sets the empty name, so IndexName reads "" just as it
            // does for the primary index.
            setIndexName(x.primary ? QString() : x.name);
            return;
        }
    }
    throw EDatabaseError(QStringLiteral("No index for fields '%1' in table '%2'").arg(fields, m_tableName));
}

bool TTable::FindKey(const QVariantList& values)
{
    checkActive();
    const db::IndexDef x = currentIndex();
    const QStringList fields = x.fields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (fields.isEmpty())
        throw EDatabaseError(QStringLiteral("Table '%1' has no index to look keys up on").arg(m_tableName));
    // Only as many leading index fields as there are values: for an index on "Last;First" and one
    // value, the key is "Last" alone; values beyond the index fields are dropped.
    QStringList used = fields.mid(0, qMin(fields.size(), int(values.size())));
    // One field takes a bare value and several take a list, and the index's case rule carries into
    // the search.
    return Locate(used.join(QLatin1Char(';')),
        used.size() == 1 ? values.value(0) : QVariant(values.mid(0, used.size())),
        x.caseInsensitive ? loCaseInsensitive : 0);
}

bool TTable::Exists()
{
    return session().tableExists(m_tableName);
}

db::FieldDefs TTable::FieldDefs()
{
    return session().fieldDefs(m_tableName);
}

std::unique_ptr<RowSource> TTable::createRowSource()
{
    if (m_tableName.isEmpty())
        throw EDatabaseError(QStringLiteral("No table name given"));
    db::Session& s = session();
    // m_tableOpened tells afterClose to close the table; if a later step throws, the catch below
    // closes it at once.
    s.openTable(m_tableName, m_exclusive);
    m_tableOpened = true;
    try {
        UpdateIndexDefs();
        const db::FieldDefs all = s.fieldDefs(m_tableName);
        db::FieldDefs fields;
        QStringList columns;
        if (m_persistent.isEmpty()) {
            fields = all;
        } else {
            // Persistent fields keep the listed order but take the table's FieldDef, so the name
            // is spelled as the table has it.
            for (const QString& name : m_persistent) {
                auto it = std::find_if(all.begin(), all.end(),
                    [&](const db::FieldDef& f) { return f.name.compare(name, Qt::CaseInsensitive) == 0; });
                if (it == all.end())
                    throw EDatabaseError(
                        QStringLiteral("Field '%1' not found in table '%2'").arg(name, m_tableName));
                fields << *it;
            }
        }
        for (const db::FieldDef& f : fields)
            columns << f.name;
        return std::make_unique<TableRowSource>(s, m_tableName, fields, columns, currentIndex(), all);
    } catch (...) {
        s.closeTable(m_tableName);
        m_tableOpened = false;
        throw;
    }
}

void TTable::afterClose()
{
    if (m_tableOpened) {
        m_tableOpened = false;
        // The flag is cleared before closing, so a close that throws still leaves the table marked
        // as not held.
        try {
            session().closeTable(m_tableName);
        } catch (...) {
        }
    }
}

void TTable::VerifyTable()
{
    checkInactive("verify");
    session().verifyTable(m_tableName);
}

db::RepairResult TTable::RepairTable(bool forceIndexRebuild)
{
    checkInactive("repair");
    return session().repairTable(m_tableName, forceIndexRebuild);
}

void TTable::OptimizeTable()
{
    checkInactive("optimize");
    session().optimizeTable(m_tableName);
}

void TTable::UpgradeTable()
{
    checkInactive("upgrade");
    session().upgradeTable(m_tableName);
}

qint64 TTable::ImportTable(const QString& fileName, const db::TextImportOptions& options)
{
    const qint64 rows = session().importTable(m_tableName, fileName, options);
    // There is no checkInactive here: an open dataset is refreshed so that it shows the imported
    // rows.
    if (Active())
        Refresh();
    return rows;
}
