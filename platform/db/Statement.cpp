/*
 * Wraps one prepared sqlite3_stmt of a session: it binds parameters, steps the statement and reads
 * result columns converted to the engine's field types. A statement made from a rewritten select
 * carries the literals it replaced. They are bound as the first parameters, bound again after
 * clearBindings, and hidden from sql() and parameterCount(). The column field definitions and a
 * caller's memo are both stamped with SQLite's recompilation count, so a statement compiled again
 * for a changed table derives them anew. On destruction the statement unpins its tables and hands
 * the prepared handle, its still-current fields and its memo to the session's cache.
 */
#include "db/Statement.h"
#include "db/EngineErrors.h"
#include "db/Session.h"
#include "db/SessionPrivate.h"
#include "db/SqliteError.h"
#include "db/Values.h"
#include "fieldtypes/WireText.h"
#include <sqlite3.h>

namespace db {

Statement::Statement(Session* session, sqlite3_stmt* stmt, QString sql, QStringList tables)
    : m_session(session)
    , m_stmt(stmt)
    , m_sql(std::move(sql))
    , m_tables(std::move(tables))
{
}

Statement::Statement(Session* session, sqlite3_stmt* stmt, QString sql, QStringList tables, QString original,
    QList<QByteArray> literals)
    : m_session(session)
    , m_stmt(stmt)
    , m_sql(std::move(sql))
    , m_tables(std::move(tables))
    , m_original(std::move(original))
    , m_literals(std::move(literals))
{
    // Bound at construction so the statement can run at once; clearBindings binds them again, so
    // they never stay NULL.
    bindLiterals();
}

void Statement::bindLiterals()
{
    // SQLite numbers parameters from 1, so literal i binds to parameter i + 1.
    for (qsizetype i = 0; i < m_literals.size(); ++i) {
        const QByteArray& text = std::as_const(m_literals)[i];
        // Never a null pointer: that would bind NULL instead of an empty text. Not copied: the
        // texts live as long as the statement, and its bindings are cleared when it is kept.
        sqlite3_bind_text(
            m_stmt, int(i) + 1, text.isNull() ? "" : text.constData(), int(text.size()), SQLITE_STATIC);
    }
}

Statement::~Statement()
{
    // The tables stop counting as open with the statement gone; the prepared handle itself is not
    // finalised but passed to the session's cache below.
    m_session->d()->unpin(m_tables);
    // Kept for its text: the session's next statement of the same text is not prepared anew.
    const bool fieldsCurrent = m_fieldsKnown && m_fieldsCompiled == compilations();
    // memo() drops a memo stamped with an earlier compilation, so only a current one reaches the
    // cache.
    std::shared_ptr<const StatementMemo> kept = memo();
    m_session->d()->keep(std::move(m_sql), m_stmt, std::move(m_tables),
        fieldsCurrent ? std::move(m_fields) : QList<FieldDef>(), std::move(kept));
}

int Statement::compilations() const
{
    // With a reset flag of 0 the counter is not cleared, so it only grows, and any difference from
    // a stamped value means SQLite compiled the statement again.
    return sqlite3_stmt_status(m_stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
}

std::shared_ptr<const StatementMemo> Statement::memo() const
{
    // m_memo is mutable so that this const accessor can drop a stale memo.
    if (m_memo && m_memo->m_compiled != compilations())
        m_memo.reset(); // derived from the statement's form before its tables changed
    return m_memo;
}

void Statement::setMemo(std::shared_ptr<StatementMemo> memo) const
{
    // Stamped with the current compilation so that memo() can later tell whether it still holds.
    if (memo)
        memo->m_compiled = compilations();
    m_memo = std::move(memo);
}

QString Statement::sql() const
{
    // For a rewritten select SQLite's text shows "?" where the literals were, so the caller's own
    // text is given instead.
    return m_literals.isEmpty() ? QString::fromUtf8(sqlite3_sql(m_stmt)) : m_original;
}

int Statement::parameterCount() const
{
    // The rewritten literals are not the caller's parameters (such a text has none).
    return sqlite3_bind_parameter_count(m_stmt) - int(m_literals.size());
}

QString Statement::parameterName(int index) const
{
    // SQLite gives null for a nameless "?" and a name starting with '?' for "?NNN"; any other name
    // keeps its one-character prefix, which is dropped.
    const char* name = sqlite3_bind_parameter_name(m_stmt, index + 1);
    if (!name || name[0] == '?')
        return {};
    return QString::fromUtf8(name + 1);
}

void Statement::bind(int index, const QVariant& value)
{
    // Indexes count from 0 over the caller's parameters only, e.g. with 3 parameters index 3
    // raises; index + 1 below is SQLite's numbering.
    if (index < 0 || index >= parameterCount())
        raiseEngineError(ErrSql,
            QStringLiteral("List index out of bounds (%1): the statement has %2 parameters")
                .arg(index)
                .arg(parameterCount()));
    tablefile::bindValue(m_stmt, index + 1, value);
}

void Statement::bindAll(const QVariantList& values)
{
    // Binds in order from parameter 0; a list longer than parameterCount raises in bind, and a
    // shorter one leaves the remaining parameters as they were.
    for (int i = 0; i < values.size(); ++i)
        bind(i, values[i]);
}

void Statement::clearBindings()
{
    // sqlite3_clear_bindings sets every parameter to NULL, the literals included, so they are
    // bound again at once.
    sqlite3_clear_bindings(m_stmt);
    bindLiterals();
}

bool Statement::step()
{
    // A transaction takes SQLite's at its first write (SessionTransaction.cpp).
    SessionPrivate::FirstStep first = SessionPrivate::FirstStep::Run;
    // A statement not stepped since its last reset is on its first step. The session decides
    // before it runs: Done ends the statement unrun, with no row and no changes.
    if (!sqlite3_stmt_busy(m_stmt)) {
        first = m_session->d()->beforeFirstStep(m_stmt);
        if (first == SessionPrivate::FirstStep::Done) {
            m_changes = 0;
            return false;
        }
    }
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    sqlite3* db = sqlite3_db_handle(m_stmt);
    if (rc == SQLITE_DONE) {
        // sqlite3_changes reports the connection's last insert, update or delete, which a
        // read-only statement did not make, so it would carry another statement's count.
        m_changes = isReadOnly() ? 0 : sqlite3_changes(db);
        return false;
    }
    // Code and message are read before sqlite3_reset, which reports the error again and can change
    // the connection's error state.
    const int ext = sqlite3_extended_errcode(db);
    const QString message = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_reset(m_stmt);
    // When this step began the session's write, the session is told that this first write failed.
    if (first == SessionPrivate::FirstStep::Began)
        m_session->d()->afterFailedFirstWrite();
    // As in raiseSqlite, the extended code is used only when it shares rc's primary code.
    const int code = (ext & 0xff) == (rc & 0xff) ? ext : rc;
    raiseEngineError(engineCodeFor(code, message), engineMessageFor(code, message));
}

int Statement::run()
{
    // Steps to the end, discarding rows; the reset makes it ready to run again with its bindings
    // kept, and m_changes was set by step at SQLITE_DONE.
    while (step()) { }
    sqlite3_reset(m_stmt);
    return m_changes;
}

void Statement::reset()
{
    sqlite3_reset(m_stmt);
}

bool Statement::isReadOnly() const
{
    return sqlite3_stmt_readonly(m_stmt) != 0;
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

QString Statement::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, column));
}

QString Statement::columnTable(int column) const
{
    // An expression column has no database name, so it reports no table. An attached table reports
    // its stored table name, or its schema name when none is stored.
    const char* schema = sqlite3_column_database_name(m_stmt, column);
    if (!schema)
        return {};
    if (AttachedTable* at = m_session->d()->find(QString::fromUtf8(schema)))
        return at->meta.table.isEmpty() ? at->schema : at->meta.table;
    // A schema that is not one of the session's attached tables gives SQLite's own table name.
    return QString::fromUtf8(sqlite3_column_table_name(m_stmt, column));
}

QString Statement::columnOrigin(int column) const
{
    const char* origin = sqlite3_column_origin_name(m_stmt, column);
    return origin ? QString::fromUtf8(origin) : QString();
}

void Statement::ensureFields() const
{
    // A changed table structure makes SQLite compile the statement again as it steps: its
    // columns are read again then.
    const int compiled = compilations();
    // Cached fields hold until SQLite compiles the statement again, which changes the counter.
    if (m_fieldsKnown && m_fieldsCompiled == compiled)
        return;
    m_fieldsCompiled = compiled;
    const int n = columnCount();
    m_fields.clear();
    // The columns mostly come from one table: it is looked up once.
    QByteArray lastSchema;
    AttachedTable* lastTable = nullptr;
    for (int c = 0; c < n; ++c) {
        FieldDef f;
        f.name = columnName(c);
        f.type = ftUnknown;
        const char* schema = sqlite3_column_database_name(m_stmt, c);
        const char* origin = sqlite3_column_origin_name(m_stmt, c);
        // The session is searched again only when a column's schema differs from the previous
        // column's; e.g. columns from schemas A, A, B, A take three searches.
        if (schema && (lastSchema.isNull() || lastSchema != schema)) {
            lastSchema = schema;
            lastTable = m_session->d()->find(QString::fromUtf8(schema));
        }
        // An expression column has a null schema and gets no table, even though lastTable still
        // holds an earlier column's.
        AttachedTable* at = schema ? lastTable : nullptr;
        if (at && origin) {
            // fieldIndex matches case-insensitively, like SQLite's column names.
            const int i = at->meta.fieldIndex(QString::fromUtf8(origin));
            if (i >= 0) {
                f.type = at->meta.fields[i].type;
                f.size = at->meta.fields[i].size;
                f.required = at->meta.fields[i].required;
            }
        }
        // Without a field definition the declared type decides, tested in this order: "BIGINT"
        // holds "INT" and is an integer, and "VARCHAR" holds "CHAR" and is a string. An expression
        // has no declared type (empty text) and stays ftUnknown.
        if (f.type == ftUnknown) {
            const QString decl = QString::fromUtf8(sqlite3_column_decltype(m_stmt, c)).toUpper();
            if (decl.contains(QLatin1String("INT")))
                f.type = ftInteger;
            else if (decl.contains(QLatin1String("REAL")) || decl.contains(QLatin1String("FLOA"))
                || decl.contains(QLatin1String("DOUB")))
                f.type = ftFloat;
            else if (decl.contains(QLatin1String("BLOB")))
                f.type = ftBlob;
            else if (decl.contains(QLatin1String("TEXT")) || decl.contains(QLatin1String("CHAR")))
                f.type = ftString;
        }
        m_fields << f;
    }
    m_fieldsKnown = true;
}

FieldDef Statement::columnField(int column) const
{
    ensureFields();
    // QList::value gives a default FieldDef for a column out of range.
    return m_fields.value(column);
}

TFieldType Statement::valueType(int column) const
{
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return ftInteger;
    case SQLITE_FLOAT:
        return ftFloat;
    case SQLITE_BLOB:
        return ftBlob;
    case SQLITE_TEXT:
        return ftString;
    default:
        return ftUnknown;
    }
}

TFieldType Statement::columnType(int column) const
{
    ensureFields();
    return column >= 0 && column < m_fields.size() ? m_fields.at(column).type : ftUnknown;
}

QVariant Statement::value(int column, ValueForm form) const
{
    // The field type comes from the column's definition and the storage class from the current
    // value; they can differ, since SQLite stores any value in any column.
    const TFieldType type = columnType(column);
    // The common cases straight from the engine's value, as fromStorage gives them.
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_TEXT:
        // Every byte is OR-ed in, so high stays below 0x80 only when all bytes are ASCII; e.g.
        // "Müller" holds a byte of 0x80 or more and goes through textValue.
        if (type == ftString || type == ftMemo || type == ftFmtMemo) {
            if (form == ValueForm::Wire) {
                // Plain ASCII is its own UTF-8 and UTF-16 alike: passed on as stored.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
                const int size = sqlite3_column_bytes(m_stmt, column);
                uchar high = 0;
                for (int i = 0; i < size; ++i)
                    high |= uchar(text[i]);
                if (high < 0x80)
                    return QVariant::fromValue(fieldtypes::WireText { QByteArray(text, size) });
            }
            return textValue(column);
        }
        // Text stored in a field of another type, such as a date, falls through to the conversions
        // below.
        break;
    case SQLITE_INTEGER:
        switch (type) {
        case ftSmallint:
        case ftInteger:
        case ftAutoInc:
            // The 64-bit value is narrowed: for ftWord quint16 keeps the low 16 bits, e.g. 70000
            // gives 4464.
            return int(sqlite3_column_int64(m_stmt, column));
        case ftWord:
            return QVariant::fromValue<quint16>(quint16(sqlite3_column_int64(m_stmt, column)));
        case ftLargeint:
            return qint64(sqlite3_column_int64(m_stmt, column));
        case ftBoolean:
            return sqlite3_column_int64(m_stmt, column) != 0;
        default:
            break;
        }
        break;
    default:
        break;
    }
    const bool dateTime = type == ftDate || type == ftTime || type == ftDateTime;
    // Wire date-times are built from the stored text without passing through the local time zone.
    if (dateTime && form == ValueForm::Wire) {
        if (sqlite3_column_type(m_stmt, column) == SQLITE_TEXT) {
            // Read from the engine's own text, without a QString in between.
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
            return wallClockFromStorage(QByteArrayView(text, sqlite3_column_bytes(m_stmt, column)));
        }
        return wallClockFromStorage(tablefile::columnValue(m_stmt, column));
    }
    const QVariant raw = tablefile::columnValue(m_stmt, column);
    // An expression of unknown type is passed on in its storage form: qint64, double, QString or
    // QByteArray.
    if (type == ftUnknown)
        return raw;
    return fromStorage(raw, type);
}

qint64 Statement::int64Value(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

QString Statement::textValue(int column) const
{
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    // sqlite3_column_text gives null for a NULL value, which yields a null QString.
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, column)) : QString();
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

int Statement::changes() const
{
    return m_changes;
}

qint64 Statement::lastInsertRowId() const
{
    // The connection's last inserted rowid, which may come from another statement on the same
    // connection.
    return sqlite3_last_insert_rowid(sqlite3_db_handle(m_stmt));
}

} // namespace db
