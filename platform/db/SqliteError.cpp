/*
 * Turns an SQLite failure into an engine error. engineCodeFor picks the engine code, first from
 * the exact extended result code and then from its primary code in the low byte. engineMessageFor
 * rephrases constraint and lock messages, using the names SQLite puts after the message's last ":
 * ". raiseSqlite reads the connection's message and extended code, prefixes an optional context
 * and throws. CHECK constraints named "size:Field" or "range:Field", the names that table creation
 * gives them, map to their own codes and texts.
 */
#include "db/SqliteError.h"
#include "db/EngineErrors.h"
#include <QStringList>
#include <sqlite3.h>

namespace db {

namespace {
// "CHECK constraint failed: size:Name" gives "size" and "Name".
bool constraintName(const QString& message, QString* kind, QString* field)
{
    // The constraint's name follows the last ": ", so an earlier ": " in the message does not cut
    // it.
    const int colon = message.lastIndexOf(QLatin1String(": "));
    if (colon < 0)
        return false;
    const QString name = message.mid(colon + 2).trimmed();
    // The first ':' of the name splits kind from field, so a field name holding ':' stays whole:
    // "range:A:B" gives "range" and "A:B".
    const int sep = name.indexOf(QLatin1Char(':'));
    if (sep < 0)
        return false;
    *kind = name.left(sep);
    *field = name.mid(sep + 1);
    return true;
}

// "NOT NULL constraint failed: Employees.Name" gives "Name".
QString constrainedColumns(const QString& message)
{
    // Without ": " the text is empty; split then yields one empty part, so the result is empty
    // rather than the whole message.
    const int colon = message.lastIndexOf(QLatin1String(": "));
    QString cols = colon < 0 ? QString() : message.mid(colon + 2).trimmed();
    // A failure over several columns comes as "T.A, T.B": each part loses its table prefix and the
    // parts are joined with ';', giving "A;B".
    QStringList parts = cols.split(QLatin1String(", "));
    for (QString& p : parts) {
        const int dot = p.lastIndexOf(QLatin1Char('.'));
        if (dot >= 0)
            p = p.mid(dot + 1);
    }
    return parts.join(QLatin1Char(';'));
}
}

int engineCodeFor(int rc, const QString& message)
{
    // Extended codes are matched exactly first, since they say more than their family; anything
    // unmatched falls to the primary-code switch below.
    switch (rc) {
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_UNIQUE:
        return ErrKeyViolation;
    case SQLITE_CONSTRAINT_NOTNULL:
        return ErrRequiredField;
    case SQLITE_CONSTRAINT_CHECK: {
        QString kind, field;
        if (constraintName(message, &kind, &field)) {
            if (kind == QLatin1String("size"))
                return ErrFieldTooLong;
            if (kind == QLatin1String("range"))
                return ErrFieldRange;
        }
        // A CHECK without a "kind:field" name, or with another kind such as "value:", counts as an
        // invalid value.
        return ErrInvalidValue;
    }
    case SQLITE_CORRUPT_INDEX:
        return ErrIndexCorrupt;
    case SQLITE_TOOBIG:
        return ErrFieldTooLong;
    case SQLITE_MISMATCH:
        return ErrInvalidValue;
    case SQLITE_IOERR_READ:
    case SQLITE_IOERR_SHORT_READ:
    case SQLITE_CANTOPEN:
        return ErrReadError;
    default:
        break;
    }
    // rc & 0xff is the primary result code, so every extended code not matched above lands on its
    // family here, e.g. any other SQLITE_IOERR_ variant becomes a write error.
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return ErrLocked;
    case SQLITE_CORRUPT:
        return ErrRecordsCorrupt;
    case SQLITE_NOTADB:
        return ErrHeaderCorrupt;
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_READONLY:
        return ErrWriteError;
    case SQLITE_CONSTRAINT:
        return ErrInvalidValue;
    case SQLITE_ERROR:
    case SQLITE_AUTH:
    case SQLITE_RANGE:
        // SQLite reports a missing table as a generic error; only the message text tells it apart.
        if (message.startsWith(QLatin1String("no such table")))
            return ErrTableNotFound;
        return ErrSql;
    default:
        return ErrEngine;
    }
}

QString engineMessageFor(int rc, const QString& message)
{
    switch (rc) {
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_UNIQUE:
        return QStringLiteral("Key violation: the index on '%1' already holds this value")
            .arg(constrainedColumns(message));
    case SQLITE_CONSTRAINT_NOTNULL:
        return QStringLiteral("Field '%1' requires a value").arg(constrainedColumns(message));
    case SQLITE_CONSTRAINT_CHECK: {
        QString kind, field;
        if (constraintName(message, &kind, &field)) {
            if (kind == QLatin1String("size"))
                return QStringLiteral("Value too long for field '%1'").arg(field);
            if (kind == QLatin1String("range"))
                return QStringLiteral("Value out of range for field '%1'").arg(field);
            return QStringLiteral("Invalid value for field '%1'").arg(field);
        }
        // A CHECK failure whose name cannot be parsed keeps SQLite's own message.
        break;
    }
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("Lock failure: the table is locked by another session (%1)").arg(message);
    default:
        break;
    }
    // Extended busy codes miss the exact cases above; matching on the primary code gives them the
    // same lock text.
    if ((rc & 0xff) == SQLITE_BUSY)
        return QStringLiteral("Lock failure: the table is locked by another session (%1)").arg(message);
    return message;
}

void raiseSqlite(sqlite3* db, int rc, const QString& context)
{
    // Without a connection only the generic text for rc is available; with one, its last message
    // is more specific.
    QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    if (db) {
        const int ext = sqlite3_extended_errcode(db);
        // The connection's extended code replaces rc only when it belongs to the same primary
        // code, so an extended code left from an earlier, different error is not used.
        if ((ext & 0xff) == (rc & 0xff))
            rc = ext;
    }
    const int code = engineCodeFor(rc, message);
    QString text = engineMessageFor(rc, message);
    if (!context.isEmpty())
        text = context + QLatin1String(": ") + text;
    raiseEngineError(code, text);
}

} // namespace db
