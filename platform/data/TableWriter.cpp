/*
 * Writes and reads one table's rows by rowid through a field list and a parallel column list,
 * where an empty column name marks a field with no column that is selected as NULL and never
 * written. selectList puts rowid first, so field i sits at result column i+1 in every read. Edits
 * are checked against an image of the stored row: readForEdit records it, update changes the row
 * only while the image still matches, and removeAsShown compares values and then deletes under the
 * image it just read. read returns rows in the order of the rowids asked for.
 */
#include "data/TableWriter.h"
#include "db/EngineErrors.h"
#include "db/Session.h"
#include "db/Statement.h"
#include "db/Values.h"
#include <QHash>

QString quoteIdentifier(const QString& name)
{
    // Embedded quotes are doubled before wrapping: a"b becomes "a""b", so the whole name stays one
    // identifier.
    QString s = name;
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

TableWriter::TableWriter(
    db::Session& session, const QString& table, const db::FieldDefs& fields, const QStringList& columns)
    : m_session(session)
    , m_table(table)
    , m_fields(fields)
    , m_columns(columns)
{
}

QString TableWriter::selectList() const
{
    // Rowid comes first; every reader here takes field i from column i+1.
    QStringList cols { QStringLiteral("rowid") };
    for (const QString& c : m_columns)
        cols << (c.isEmpty() ? QStringLiteral("NULL") : quoteIdentifier(c));
    return cols.join(QStringLiteral(", "));
}

qint64 TableWriter::insert(const QVariantList& values)
{
    QStringList cols, marks;
    QVariantList params;
    for (int i = 0; i < m_fields.size(); ++i) {
        // Null values and columnless fields are left out so the column's default applies; when
        // none remain, DEFAULT VALUES inserts a row of defaults.
        if (m_columns[i].isEmpty() || values.value(i).isNull())
            continue;
        cols << quoteIdentifier(m_columns[i]);
        marks << QStringLiteral("?");
        params << db::toStorage(values[i], m_fields[i].type);
    }
    const QString sql = cols.isEmpty()
        ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoteIdentifier(m_table))
        : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
              .arg(quoteIdentifier(m_table), cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    auto st = m_session.prepare(sql);
    st->bindAll(params);
    st->run();
    return st->lastInsertRowId();
}

// Every stored value of the row's columns, quoted as SQL literals (text, numbers, blobs in
// hex, NULL), joined and read as bytes: the same row gives the same bytes, any change to a
// value (letter case, type, a NULL) gives others, and no text is decoded on the way.
QString TableWriter::imageExpression() const
{
    QStringList parts;
    for (const QString& c : m_columns) {
        if (!c.isEmpty())
            parts << QStringLiteral("quote(%1)").arg(quoteIdentifier(c));
    }
    // With no columns the image is an empty blob, which every row matches.
    if (parts.isEmpty())
        return QStringLiteral("CAST('' AS BLOB)");
    return QStringLiteral("CAST(%1 AS BLOB)").arg(parts.join(QStringLiteral(" || ',' || ")));
}

void TableWriter::update(qint64 rowid, const QVariantList& values, const QVariantList& original)
{
    QStringList sets;
    QVariantList params;
    for (int i = 0; i < m_fields.size(); ++i) {
        // Only fields that differ from the original are written, so a column another session
        // changed but this edit did not is left as it is.
        if (m_columns[i].isEmpty() || values.value(i) == original.value(i))
            continue;
        sets << quoteIdentifier(m_columns[i]) + QStringLiteral(" = ?");
        params << db::toStorage(values[i], m_fields[i].type);
    }
    // Computed before any return: the image check applies only to the row readForEdit last read
    // and only while its image is non-null.
    const bool checked = m_editRowId == rowid && !m_editImage.isNull();
    if (sets.isEmpty()) {
        endEdit();
        return;
    }
    QString where = QStringLiteral("rowid = ?");
    params << rowid;
    if (checked) {
        where += QStringLiteral(" AND ") + imageExpression() + QStringLiteral(" = ?");
        params << m_editImage;
    }
    auto st = m_session.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                                    .arg(quoteIdentifier(m_table), sets.join(QStringLiteral(", ")), where));
    st->bindAll(params);
    // run gives the number of changed rows; zero means the rowid or the image failed to match.
    if (st->run() > 0) {
        endEdit();
        return;
    }
    st.reset();
    // With a checked update, a row that still reads back has a different image and was changed; in
    // every other case the error reports a deletion.
    if (checked && !read({ rowid }).value(0).isEmpty())
        db::raiseEngineError(db::ErrRecordChanged, QStringLiteral("Record has been changed by another user"));
    db::raiseEngineError(db::ErrEngine, QStringLiteral("The record was deleted by another user"));
}

void TableWriter::endEdit() noexcept
{
    m_editRowId = -1;
    m_editImage.clear();
}

QVariantList TableWriter::readForEdit(qint64 rowid)
{
    // The edit state is set before the read; if the row is missing, the image stays null and a
    // later update runs unchecked.
    m_editRowId = rowid;
    m_editImage = QByteArray();
    auto st = m_session.prepare(QStringLiteral("SELECT %1, %2 FROM %3 WHERE rowid = ?")
                                    .arg(selectList(), imageExpression(), quoteIdentifier(m_table)));
    st->bind(0, rowid);
    QVariantList row;
    if (!st->step())
        return row;
    row.reserve(m_fields.size());
    for (int i = 0; i < m_fields.size(); ++i)
        row << st->value(i + 1);
    const QByteArray image = st->value(m_fields.size() + 1).toByteArray();
    // A null result becomes an empty non-null array so that update still treats the edit as
    // checked.
    m_editImage = image.isNull() ? QByteArray("") : image;
    return row;
}

void TableWriter::remove(qint64 rowid)
{
    m_session.execute(
        QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(quoteIdentifier(m_table)), { rowid });
}

bool TableWriter::sameValues(const QVariantList& stored, const QVariantList& shown) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        // Columnless fields are skipped, since they always read as NULL.
        if (!m_columns[i].isEmpty() && stored.value(i) != shown.value(i))
            return false;
    }
    return true;
}

bool TableWriter::storedAsShown(qint64 rowid, const QVariantList& shown, QVariantList* fresh)
{
    const QVariantList now = read({ rowid }).value(0);
    // A vanished row counts as shown, so the caller goes on; only a row that differs fills fresh.
    if (now.isEmpty() || sameValues(now, shown))
        return true;
    if (fresh)
        *fresh = now;
    return false;
}

// The row is read with the image of its stored values, compared with what was shown, and
// deleted only while its image is still the one read: a change by another session between
// the read and the delete leaves the row.
bool TableWriter::removeAsShown(qint64 rowid, const QVariantList& shown, QVariantList* fresh)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        QVariantList now;
        QByteArray image;
        {
            auto st = m_session.prepare(QStringLiteral("SELECT %1, %2 FROM %3 WHERE rowid = ?")
                                            .arg(selectList(), imageExpression(), quoteIdentifier(m_table)));
            st->bind(0, rowid);
            // The row is already gone: the delete counts as done.
            if (!st->step())
                return true;
            for (int i = 0; i < m_fields.size(); ++i)
                now << st->value(i + 1);
            image = st->value(m_fields.size() + 1).toByteArray();
            if (image.isNull())
                image = QByteArray("");
        }
        if (!sameValues(now, shown)) {
            if (fresh)
                *fresh = now;
            return false;
        }
        auto del = m_session.prepare(QStringLiteral("DELETE FROM %1 WHERE rowid = ? AND %2 = ?")
                                         .arg(quoteIdentifier(m_table), imageExpression()));
        // Zero deleted rows means the image changed after the read, so the next attempt reads the
        // row again, up to three times.
        del->bindAll({ rowid, image });
        if (del->run() > 0)
            return true;
    }
    // Changed again between every read and delete: the row as it is now is shown.
    if (fresh)
        *fresh = read({ rowid }).value(0);
    return false;
}

QList<QVariantList> TableWriter::read(const QList<qint64>& rowids)
{
    QList<QVariantList> out;
    // No statement runs for an empty list.
    if (rowids.isEmpty())
        return out;
    QStringList ids;
    for (qint64 id : rowids)
        ids << QString::number(id);
    auto st = m_session.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE rowid IN (%3)")
                                    .arg(selectList(), quoteIdentifier(m_table), ids.join(QLatin1Char(','))));
    QHash<qint64, QVariantList> byId;
    while (st->step()) {
        QVariantList row;
        row.reserve(m_fields.size());
        for (int i = 0; i < m_fields.size(); ++i)
            row << st->value(i + 1);
        // Rows come back in the engine's order; the hash restores the order asked for, a missing
        // rowid yields an empty list in its place, and a repeated rowid repeats its row.
        byId.insert(st->int64Value(0), row);
    }
    for (qint64 id : rowids)
        out << byId.value(id);
    return out;
}
