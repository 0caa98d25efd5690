#include "data/TableRowSource.h"
#include "data/TDataSet.h"
#include "db/EngineErrors.h"
#include "db/Session.h"
#include "db/Statement.h"
#include "db/Values.h"

TableRowSource::TableRowSource(db::Session& session, const QString& table, const db::FieldDefs& fieldDefs,
    const QStringList& columns, const db::IndexDef& order, const db::FieldDefs& tableFields)
    : m_session(session)
    , m_writer(session, table, fieldDefs, columns)
    , m_table(table)
    , m_pages(64)
{
    Q_UNUSED(tableFields);
    fields = fieldDefs;
    setOrder(order);
}

void TableRowSource::setOrder(const db::IndexDef& order)
{
    m_keys.clear();
    for (const QString& f : order.fields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        KeyColumn k;
        k.column = quoteIdentifier(f.trimmed());
        k.expr = k.column;
        if (order.caseInsensitive)
            k.expr += QStringLiteral(" COLLATE NOCASE");
        k.descending = order.descending;
        m_keys << k;
    }
    reload();
}

void TableRowSource::reload()
{
    ++m_reloads;
    m_rowids.clear();
    m_lastKey.clear();
    m_allLoaded = false;
    m_total = -1;
    m_pages.clear();
}

QString TableRowSource::orderBy(bool reverse) const
{
    QStringList parts;
    for (const KeyColumn& k : m_keys)
        parts << k.expr + ((k.descending != reverse) ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
    parts << (reverse ? QStringLiteral("rowid DESC") : QStringLiteral("rowid ASC"));
    return parts.join(QStringLiteral(", "));
}

// Rows after the last loaded one at `level`: equal on the keys before it, after on it
// (level == key count: equal on all keys, larger rowid). NULLs sort first.
QString TableRowSource::afterCondition(int level, QVariantList* params) const
{
    QStringList terms;
    for (int j = 0; j < level; ++j) {
        if (m_lastKey[j].isNull()) {
            terms << m_keys[j].column + QStringLiteral(" IS NULL");
        } else {
            terms << m_keys[j].expr + QStringLiteral(" = ?");
            *params << m_lastKey[j];
        }
    }
    if (level == m_keys.size()) {
        terms << QStringLiteral("rowid > ?");
        *params << m_lastKey.last();
    } else {
        const KeyColumn& k = m_keys[level];
        const QString bare = k.column;
        const QVariant v = m_lastKey[level];
        if (!k.descending) {
            if (v.isNull()) {
                terms << bare + QStringLiteral(" IS NOT NULL");
            } else {
                terms << k.expr + QStringLiteral(" > ?");
                *params << v;
            }
        } else {
            if (v.isNull())
                return {}; // nothing sorts after NULL in descending order
            terms << QStringLiteral("(%1 < ? OR %2 IS NULL)").arg(k.expr, bare);
            *params << v;
        }
    }
    return terms.join(QStringLiteral(" AND "));
}

void TableRowSource::cachePage(int page, const QList<QVariantList>& rows)
{
    m_pages.insert(page, new QList<QVariantList>(rows));
}

int TableRowSource::fetchMore(int count)
{
    return fetch(count, true);
}

int TableRowSource::loadAll()
{
    while (!m_allLoaded && fetch(8192, false) > 0) { }
    return loadedCount();
}

// Loads the next rows in order; without values only their rowids (for seeking far ahead).
int TableRowSource::fetch(int count, bool withValues)
{
    if (m_allLoaded || count <= 0)
        return 0;
    const int before = loadedCount();
    const QString select
        = QStringLiteral("SELECT %1 FROM %2")
              .arg(withValues ? m_writer.selectList() : QStringLiteral("rowid"), quoteIdentifier(m_table));
    const int levels = m_lastKey.isEmpty() ? 0 : m_keys.size() + 1;
    int wanted = count;
    QList<QVariantList> fresh;
    auto run = [&](const QString& where, const QVariantList& params) {
        auto st = m_session.prepare(select + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where)
            + QStringLiteral(" ORDER BY ") + orderBy() + QStringLiteral(" LIMIT ") + QString::number(wanted));
        st->bindAll(params);
        const size_t got = m_rowids.size();
        while (st->step()) {
            m_rowids.push_back(st->int64Value(0));
            if (withValues) {
                QVariantList row;
                row.reserve(fields.size());
                for (int i = 0; i < fields.size(); ++i)
                    row << st->value(i + 1);
                fresh << row;
            }
            --wanted;
        }
        st.reset();
        if (m_rowids.size() > got)
            m_lastKey = keyOf(m_rowids.back());
    };
    if (levels == 0) {
        run(QString(), {});
    } else {
        for (int level = m_keys.size(); level >= 0 && wanted > 0; --level) {
            // Rows found at one level share the key prefix of the levels after it, so the
            // newest row's key serves them as well as the one before.
            QVariantList params;
            const QString where = afterCondition(level, &params);
            if (!where.isEmpty())
                run(where, params);
        }
    }
    if (wanted > 0)
        m_allLoaded = true;
    // Cache what came, by page.
    for (int i = 0; i < fresh.size(); ++i) {
        const int index = before + i;
        const int page = index / pageRows;
        QList<QVariantList>* p = m_pages.object(page);
        if (!p) {
            if (index % pageRows != 0)
                continue; // a page seen partly before was evicted: read again by rowid on demand
            p = new QList<QVariantList>();
            m_pages.insert(page, p);
        }
        if (p->size() == index % pageRows)
            p->append(fresh[i]);
    }
    return loadedCount() - before;
}

// The order key of a row: its index fields' stored values, then its rowid.
QVariantList TableRowSource::keyOf(qint64 rowid)
{
    QVariantList key;
    if (!m_keys.isEmpty()) {
        QStringList cols;
        for (const KeyColumn& k : m_keys)
            cols << k.column;
        auto st = m_session.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?")
                                        .arg(cols.join(QStringLiteral(", ")), quoteIdentifier(m_table)));
        st->bind(0, rowid);
        if (st->step()) {
            for (int j = 0; j < m_keys.size(); ++j)
                key << db::toStorage(st->value(j), db::ftUnknown);
        } else {
            for (int j = 0; j < m_keys.size(); ++j)
                key << QVariant();
        }
    }
    key << rowid;
    return key;
}

QVariantList TableRowSource::row(int index)
{
    if (index < 0 || index >= loadedCount())
        return {};
    const int page = index / pageRows;
    QList<QVariantList>* p = m_pages.object(page);
    if (!p || p->size() <= index % pageRows) {
        // Only the rows the page lacks are read: the others stay as they were read (and
        // shown), so that a record is compared with what the person saw.
        const int first = page * pageRows + (p ? int(p->size()) : 0);
        const int last = qMin(page * pageRows + pageRows, loadedCount());
        QList<qint64> ids;
        for (int i = first; i < last; ++i)
            ids << m_rowids[size_t(i)];
        const QList<QVariantList> rows = m_writer.read(ids);
        if (p)
            p->append(rows);
        else
            cachePage(page, rows);
        p = m_pages.object(page);
    }
    return p->value(index % pageRows);
}

int TableRowSource::findLoaded(qint64 id, size_t from) const
{
    for (size_t i = from; i < m_rowids.size(); ++i) {
        if (m_rowids[i] == id)
            return int(i);
    }
    return -1;
}

// Loads on in order until the row comes; -1 when the end comes first.
int TableRowSource::loadUntil(qint64 id)
{
    while (!m_allLoaded) {
        const int from = loadedCount();
        if (fetch(8192, false) == 0)
            break;
        if (const int i = findLoaded(id, size_t(from)); i >= 0)
            return i;
    }
    return -1;
}

bool TableRowSource::exists(qint64 rowid)
{
    auto st
        = m_session.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE rowid = ?").arg(quoteIdentifier(m_table)));
    st->bind(0, rowid);
    return st->step();
}

int TableRowSource::indexOfRowId(qint64 id)
{
    if (const int i = findLoaded(id, 0); i >= 0)
        return i;
    if (!exists(id))
        return -1;
    if (const int i = loadUntil(id); i >= 0)
        return i;
    // The row is there but not among the rows walked: another session wrote it after they
    // were loaded, at a place in the order before the last of them. Walk the order again.
    reload();
    return loadUntil(id);
}

int TableRowSource::totalCount()
{
    if (m_total < 0) {
        auto st = m_session.prepare(QStringLiteral("SELECT count(*) FROM %1").arg(quoteIdentifier(m_table)));
        st->step();
        m_total = int(st->int64Value(0));
    }
    return m_total;
}

int TableRowSource::insertRow(const QVariantList& values)
{
    const qint64 rowid = m_writer.insert(values);
    // The new row takes its place in index order.
    reload();
    return indexOfRowId(rowid);
}

bool TableRowSource::beginEdit(int index)
{
    const QVariantList fresh = m_writer.readForEdit(m_rowids.at(size_t(index)));
    if (fresh.isEmpty())
        return false;
    // The record shows the row as stored now.
    replaceCached(index, fresh);
    return true;
}

void TableRowSource::replaceCached(int index, const QVariantList& fresh)
{
    QList<QVariantList>* p = m_pages.object(index / pageRows);
    if (p && p->size() > index % pageRows)
        (*p)[index % pageRows] = fresh;
}

bool TableRowSource::storedAsShown(int index, const QVariantList& shown)
{
    QVariantList fresh;
    if (m_writer.storedAsShown(m_rowids.at(size_t(index)), shown, &fresh))
        return true;
    replaceCached(index, fresh);
    return false;
}

int TableRowSource::updateRow(int index, const QVariantList& values, const QVariantList& original)
{
    const qint64 rowid = m_rowids.at(size_t(index));
    try {
        m_writer.update(rowid, values, original);
    } catch (...) {
        // Another session may have changed the row: it reads as stored now.
        replaceCached(index, m_writer.read({ rowid }).value(0));
        throw;
    }
    bool keyChanged = false;
    for (const KeyColumn& k : m_keys) {
        const QString name = k.column;
        for (int i = 0; i < fields.size(); ++i) {
            if (quoteIdentifier(m_writer.columns()[i]).compare(name, Qt::CaseInsensitive) == 0
                && values.value(i) != original.value(i))
                keyChanged = true;
        }
    }
    if (keyChanged) {
        reload();
        return indexOfRowId(rowid);
    }
    replaceCached(index, m_writer.read({ rowid }).value(0));
    return index;
}

void TableRowSource::deleteRow(int index, const QVariantList& shown)
{
    QVariantList fresh;
    if (!m_writer.removeAsShown(m_rowids.at(size_t(index)), shown, &fresh)) {
        replaceCached(index, fresh);
        db::raiseEngineError(db::ErrRecordChanged, QStringLiteral("Record has been changed by another user"));
    }
    m_rowids.erase(m_rowids.begin() + index);
    if (m_total > 0)
        --m_total;
    // The rows after the deleted one move up by one; their cached values move with them
    // (a page whose next page is not cached ends one row short, read on demand).
    const int firstPage = index / pageRows;
    const int lastPage = (loadedCount()) / pageRows;
    for (int page = firstPage; page <= lastPage; ++page) {
        QList<QVariantList>* p = m_pages.object(page);
        if (!p)
            continue;
        const int at = page == firstPage ? index % pageRows : 0;
        if (at < p->size())
            p->removeAt(at);
        else
            p->clear();
        QList<QVariantList>* next = m_pages.object(page + 1);
        if (next && !next->isEmpty() && p->size() == pageRows - 1)
            p->append(next->first());
    }
}

int TableRowSource::locate(const QList<int>& fieldIndexes, const QVariantList& values, int options)
{
    QStringList terms;
    QVariantList params;
    for (int i = 0; i < fieldIndexes.size(); ++i) {
        const db::FieldDef& f = fields[fieldIndexes[i]];
        const QString col = quoteIdentifier(m_writer.columns()[fieldIndexes[i]]);
        const QVariant v = values.value(i);
        if (v.isNull()) {
            terms << col + QStringLiteral(" IS NULL");
            continue;
        }
        const QVariant stored = db::toStorage(v, f.type);
        const bool text = stored.metaType().id() == QMetaType::QString;
        const QString collate
            = (options & loCaseInsensitive) && text ? QStringLiteral(" COLLATE NOCASE") : QString();
        if ((options & loPartialKey) && text) {
            terms << QStringLiteral("substr(%1, 1, length(?))%2 = ?").arg(col, collate);
            params << stored << stored;
        } else {
            terms << col + collate + QStringLiteral(" = ?");
            params << stored;
        }
    }
    auto st = m_session.prepare(
        QStringLiteral("SELECT rowid FROM %1 WHERE %2 ORDER BY %3 LIMIT 1")
            .arg(quoteIdentifier(m_table), terms.join(QStringLiteral(" AND ")), orderBy()));
    st->bindAll(params);
    if (!st->step())
        return -1;
    const qint64 rowid = st->int64Value(0);
    st.reset();
    return indexOfRowId(rowid);
}
