/*
 * Holds a query result in memory. The constructor steps the statement to its end, storing each
 * row's values and, for a live result, its rowid. It creates a TableWriter only when a rowid
 * column is given. Without a writer, ids are row positions and every write falls back to
 * RowSource's read-only defaults. With a writer, each write goes to the table first, and the
 * stored row is read back into m_rows, so the cached row matches what the table holds.
 */
#include "data/QueryRowSource.h"
#include "data/TDataSet.h"
#include "data/TQueryColumns.h"
#include "db/EngineErrors.h"
#include "db/Statement.h"
#include "db/Values.h"

QueryRowSource::QueryRowSource(db::Session& session, db::Statement& st, int rowidColumn, const QString& table)
{
    // The first step compiles the statement again where a table's structure changed since it
    // was cached: its columns are read after it.
    bool more = st.step();
    TQueryColumns columns(st, rowidColumn);
    for (; more; more = st.step()) {
        QVariantList row;
        columns.read(st, row);
        m_rows.push_back(std::move(row));
        // m_rowids stays parallel to m_rows: index i in each refers to the same row.
        if (rowidColumn >= 0)
            m_rowids.push_back(st.int64Value(rowidColumn));
    }
    fields = columns.fields();
    for (int i = 0; i < fields.size(); ++i) {
        // Integers of expressions read as 32-bit integers when they fit, as counts do.
        if (!columns.integerExpression(i))
            continue;
        for (QVariantList& row : m_rows)
            row[i] = db::fromStorage(row[i], fields[i].type);
    }
    // Without a rowid column there is no writer, so canModify reports false.
    if (rowidColumn >= 0)
        m_writer = std::make_unique<TableWriter>(session, table, fields, columns.origins());
}

void QueryRowSource::reload()
{
    // A result keeps its rows until it is opened again.
}

int QueryRowSource::indexOfRowId(qint64 id)
{
    // Ids of a read-only result are positions: with 10 rows, id 9 gives 9 and id 10 gives -1.
    if (!m_writer)
        return id >= 0 && id < loadedCount() ? int(id) : -1;
    // Linear search over rows that are all loaded; nothing here reloads, so reloads() stays
    // unchanged.
    for (size_t i = 0; i < m_rowids.size(); ++i) {
        if (m_rowids[i] == id)
            return int(i);
    }
    return -1;
}

int QueryRowSource::insertRow(const QVariantList& values)
{
    if (!m_writer)
        return RowSource::insertRow(values);
    // The new row is always appended at the end. The row read back replaces the given values,
    // which are kept only when the read returns nothing.
    const qint64 rowid = m_writer->insert(values);
    const QList<QVariantList> rows = m_writer->read({ rowid });
    m_rows.push_back(rows.value(0, values));
    m_rowids.push_back(rowid);
    return loadedCount() - 1;
}

bool QueryRowSource::beginEdit(int index)
{
    if (!m_writer)
        return true;
    // The stored row replaces the cached one, so the edit starts from current values; an empty
    // read means the row is gone.
    const QVariantList fresh = m_writer->readForEdit(m_rowids.at(size_t(index)));
    if (fresh.isEmpty())
        return false;
    m_rows[size_t(index)] = fresh;
    return true;
}

int QueryRowSource::updateRow(int index, const QVariantList& values, const QVariantList& original)
{
    if (!m_writer)
        return RowSource::updateRow(index, values, original);
    const qint64 rowid = m_rowids.at(size_t(index));
    try {
        m_writer->update(rowid, values, original);
    } catch (...) {
        // Show the row as another session left it.
        const QVariantList now = m_writer->read({ rowid }).value(0);
        // An empty read (the row was deleted) keeps the old cached values before the exception is
        // rethrown.
        if (!now.isEmpty())
            m_rows[size_t(index)] = now;
        throw;
    }
    // After a successful update, the stored row is read back, or the written values are kept if
    // the row is gone. The row keeps its index.
    const QList<QVariantList> rows = m_writer->read({ rowid });
    m_rows[size_t(index)] = rows.value(0).isEmpty() ? values : rows.value(0);
    return index;
}

bool QueryRowSource::storedAsShown(int index, const QVariantList& shown)
{
    if (!m_writer)
        return true;
    QVariantList fresh;
    if (m_writer->storedAsShown(m_rowids.at(size_t(index)), shown, &fresh))
        return true;
    // The stored values, when the writer returned any, replace the cached row so the dataset shows
    // the change.
    if (!fresh.isEmpty())
        m_rows[size_t(index)] = fresh;
    return false;
}

void QueryRowSource::deleteRow(int index, const QVariantList& shown)
{
    if (!m_writer)
        return RowSource::deleteRow(index, shown);
    QVariantList fresh;
    // When the stored row differs from shown, nothing is erased. The row reads as stored and
    // ErrRecordChanged is raised.
    if (!m_writer->removeAsShown(m_rowids.at(size_t(index)), shown, &fresh)) {
        if (!fresh.isEmpty())
            m_rows[size_t(index)] = fresh;
        db::raiseEngineError(db::ErrRecordChanged, QStringLiteral("Record has been changed by another user"));
    }
    // Erasing at the same index in both vectors keeps them parallel.
    m_rows.erase(m_rows.begin() + index);
    m_rowids.erase(m_rowids.begin() + index);
}

int QueryRowSource::locate(const QList<int>& fieldIndexes, const QVariantList& values, int options)
{
    // loCaseInsensitive and loPartialKey affect only string columns.
    const Qt::CaseSensitivity cs = (options & loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (size_t r = 0; r < m_rows.size(); ++r) {
        bool match = true;
        for (int i = 0; i < fieldIndexes.size() && match; ++i) {
            const QVariant& have = m_rows[r][fieldIndexes[i]];
            // value(i) is null when fewer values than fields are passed, so a missing value
            // matches only a null field.
            const QVariant want = values.value(i);
            if (want.isNull() || have.isNull()) {
                match = want.isNull() && have.isNull();
            } else if (have.metaType().id() == QMetaType::QString) {
                const QString h = have.toString();
                const QString w = want.toString();
                // With loPartialKey, the stored text only has to start with the wanted text: "Smi"
                // finds "Smith".
                match = (options & loPartialKey) ? h.startsWith(w, cs) : h.compare(w, cs) == 0;
            } else {
                // Other types compare in the field's storage form, so values of different QVariant
                // types compare by what would be stored.
                match = db::toStorage(have, fields[fieldIndexes[i]].type)
                    == db::toStorage(want, fields[fieldIndexes[i]].type);
            }
        }
        if (match)
            return int(r);
    }
    return -1;
}
