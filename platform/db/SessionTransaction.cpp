// A session's transaction. SQLite's own transaction keeps the SHARED lock of every table it
// has read until it ends, so a transaction that only looked at a table would keep that
// table's writers out for as long as it stays open. Here a transaction, begun by
// startTransaction or by a plain BEGIN or SAVEPOINT, takes SQLite's transaction only at its
// first statement that writes: until then each of its reads runs on its own and holds no
// lock past the statement, a COMMIT or ROLLBACK has nothing to end, and its savepoints are
// kept to be made then. The statement that writes first (or releases or rolls back to a
// savepoint) begins SQLite's transaction, with the savepoints, and runs inside it, so what
// it reads and writes is one consistent state of its tables. When that statement fails (a
// lock another session holds, a refused value), the transaction goes back to holding
// nothing.
#include "db/EngineErrors.h"
#include "db/LingeringLockVfs.h"
#include "db/SessionPrivate.h"
#include "db/SqliteError.h"
#include "errors/Exceptions.h"

#include <QByteArray>
#include <cstring>
#include <sqlite3.h>

namespace db {

namespace {

// Savepoints kept for a transaction that has not written; one more begins SQLite's.
constexpr qsizetype maxDeferred = 64;

enum class Verb { None, Begin, BeginLocking, Savepoint, Commit, Rollback, Other };

// The first keyword of a statement, upper-cased (blanks and comments before it skipped).
QByteArray keywordAt(const char*& p)
{
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f')
            ++p;
        if (p[0] == '-' && p[1] == '-') {
            while (*p && *p != '\n')
                ++p;
        } else if (p[0] == '/' && p[1] == '*') {
            const char* end = std::strstr(p + 2, "*/");
            p = end ? end + 2 : p + std::strlen(p);
        } else {
            break;
        }
    }
    QByteArray word;
    while ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z'))
        word += char(*p++ & ~0x20);
    return word;
}

// What a transaction-control statement does to the transaction.
Verb verbOf(sqlite3_stmt* stmt)
{
    const char* p = sqlite3_sql(stmt);
    if (!p)
        return Verb::None;
    const QByteArray first = keywordAt(p);
    if (first == "BEGIN") {
        const QByteArray mode = keywordAt(p);
        return mode == "IMMEDIATE" || mode == "EXCLUSIVE" ? Verb::BeginLocking : Verb::Begin;
    }
    if (first == "COMMIT" || first == "END")
        return Verb::Commit;
    if (first == "ROLLBACK") {
        QByteArray next = keywordAt(p);
        if (next == "TRANSACTION")
            next = keywordAt(p);
        return next == "TO" ? Verb::Other : Verb::Rollback;
    }
    if (first == "SAVEPOINT")
        return Verb::Savepoint;
    if (first == "RELEASE")
        return Verb::Other;
    return Verb::None;
}

// Ends the begun transaction with sql; one that never wrote has nothing in SQLite to end.
void endTransaction(SessionPrivate& d, const QString& sql)
{
    if (!d.inTransaction())
        raiseEngineError(ErrNoTransaction, QStringLiteral("The database has no active transaction"));
    if (!d.deferred.isEmpty()) {
        d.deferred.clear();
        return;
    }
    d.exec(sql);
}

} // namespace

bool SessionPrivate::inTransaction() const
{
    return !deferred.isEmpty() || (db && !sqlite3_get_autocommit(db));
}

void SessionPrivate::beginDeferred()
{
    if (deferred.isEmpty())
        return;
    replayed = std::move(deferred);
    deferred.clear();
    try {
        for (const QByteArray& sql : std::as_const(replayed))
            exec(QString::fromUtf8(sql));
    } catch (...) {
        if (db && !sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        deferred = replayed;
        throw;
    }
}

SessionPrivate::FirstStep SessionPrivate::beforeFirstStep(sqlite3_stmt* stmt)
{
    if (!db || (deferred.isEmpty() && !sqlite3_get_autocommit(db)))
        return FirstStep::Run; // no transaction waits, and SQLite's runs: nothing to decide
    const Verb verb = verbOf(stmt);
    if (!deferred.isEmpty()) {
        if (verb == Verb::Commit || verb == Verb::Rollback) {
            deferred.clear(); // nothing was written: nothing to end
            return FirstStep::Done;
        }
        if (verb == Verb::Savepoint && deferred.size() < maxDeferred) {
            deferred.append(sqlite3_sql(stmt)); // taken when the transaction writes
            return FirstStep::Done;
        }
        // A write, or a statement SQLite must see inside the transaction (a release or
        // rollback to a savepoint, or a BEGIN that it refuses there).
        if (verb != Verb::None || !sqlite3_stmt_readonly(stmt)) {
            beginDeferred();
            return FirstStep::Began;
        }
        return FirstStep::Run;
    }
    if (verb == Verb::Begin || verb == Verb::Savepoint) {
        deferred.append(sqlite3_sql(stmt));
        return FirstStep::Done;
    }
    return FirstStep::Run;
}

void SessionPrivate::afterFailedFirstWrite() noexcept
{
    // The transaction had written nothing before this statement, and the statement's own
    // changes are undone by its failure: it goes back to holding nothing.
    if (db && !sqlite3_get_autocommit(db))
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    deferred = replayed;
}

void Session::startTransaction()
{
    m_d->ensureOpen();
    if (inTransaction())
        raiseEngineError(
            ErrTransactionActive, QStringLiteral("The database already has an active transaction"));
    m_d->deferred = { QByteArrayLiteral("BEGIN") };
}

void Session::commit(bool forceFlush)
{
    Q_UNUSED(forceFlush); // every commit is flushed: synchronous=FULL on every table file
    endTransaction(*m_d, QStringLiteral("COMMIT"));
}

void Session::rollback()
{
    endTransaction(*m_d, QStringLiteral("ROLLBACK"));
}

bool Session::inTransaction() const
{
    return m_d->inTransaction();
}

bool Session::holdsBackOthers(int withinMs) const
{
    sqlite3* db = m_d->db;
    if (!db || sqlite3_get_autocommit(db))
        return false;
    for (const auto& [key, at] : m_d->tables) {
        const QByteArray schema = at->schema.toUtf8();
        if (sqlite3_txn_state(db, schema.constData()) <= SQLITE_TXN_NONE)
            continue;
        sqlite3_file* file = nullptr;
        if (sqlite3_file_control(db, schema.constData(), SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK
            && LingeringLockVfs::othersRefused(file, withinMs))
            return true;
    }
    return false;
}

} // namespace db
