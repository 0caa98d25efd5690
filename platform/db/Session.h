#pragma once
// A session of the embedded engine: one SQLite connection that sees every table of its
// database folder by the table's plain name.
//
// A database is a folder; each table is the file <Table>.DAT in it. Table files are
// attached on demand (under the table's name) when SQL names a table, when a table is
// opened, or by maintenance calls; at the connection's attach limit the least recently
// used table that nothing uses is detached. A session is used by one thread at a time;
// sessions on different threads share only the files (and the engine's locks on them).
#include "db/FieldDef.h"
#include "db/IndexDef.h"
#include "db/RepairResult.h"
#include "db/TableDef.h"
#include "db/TextImportOptions.h"
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

struct sqlite3;

namespace db {

class Statement;
class SessionPrivate;

class Session {
public:
    // A new session. An empty name gives a unique generated one ("Session_<n>"), as
    // automatic session naming does; the name is registered so findSession finds it.
    explicit Session(const QString& name = QString());
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The engine's default session, named "Default", created on first use. For the GUI thread.
    static Session& defaultSession();
    // A live session by name (letter case ignored), or nullptr.
    static Session* findSession(const QString& name);

    QString sessionName() const;

    // The database folder. Changing it detaches every table (and ends a transaction by
    // rolling it back). open() checks that the folder exists: ErrFolderNotFound otherwise.
    void setDatabaseFolder(const QString& folder);
    QString databaseFolder() const;
    void open();
    void close(); // detaches every table, rolls back an open transaction
    bool isOpen() const;

    // The private folder: where the engine puts its own temporary files (repair and
    // import scratch files). Defaults to the system's temporary folder.
    void setPrivateDir(const QString& folder);
    QString privateDir() const;

    // An untrusted session runs SQL that comes from outside the server (a client's
    // request). Its SQL reaches only the rows of the folder's tables: no ATTACH, VACUUM,
    // virtual tables, extension or tokenizer functions, DDL, pragma writes or writes to
    // the engine's catalogue; SQLite's defensive mode is on, schema functions must be
    // innocuous and the SQL and value sizes are limited. The engine's own statements
    // (attaching tables on demand, reading the catalogue) are not affected.
    void setUntrusted(bool untrusted);
    bool isUntrusted() const;

    // Table passwords: a table with a password opens only when one of these matches.
    void addPassword(const QString& password);
    void removePassword(const QString& password);
    void removeAllPasswords();
    QStringList passwords() const;

    // Locks another session holds are tried again lockRetryCount() times, waiting
    // lockWaitTime() milliseconds before each try; then ErrLocked. Defaults 15 and 100.
    void setLockRetryCount(int count);
    int lockRetryCount() const;
    void setLockWaitTime(int milliseconds);
    int lockWaitTime() const;

    // While lock waits are handed back, a lock another session holds is not waited for on
    // this thread: the statement fails at once with ErrLocked, and the caller tries it again
    // later (keeping the lockRetryCount() x lockWaitTime() budget itself), so that the
    // thread serves others meanwhile. Off by default.
    void setLockWaitsHandedBack(bool on);
    bool lockWaitsHandedBack() const;

    // Why the session's latest statement was interrupted by its statement limit.
    enum class Interruption { None, TimedOut, Cancelled };
    // Until clearStatementLimit, a statement of the session that still runs when deadline
    // passes, or when cancelled (asked about every cancelCheckMs while a statement runs)
    // returns true, is interrupted: it fails with the engine's error and interruption()
    // says why. Setting a limit resets interruption() to None.
    void setStatementLimit(
        QDeadlineTimer deadline, std::function<bool()> cancelled = {}, int cancelCheckMs = 100);
    void clearStatementLimit();
    Interruption interruption() const;

    // Transactions on the whole session: ErrTransactionActive when one is active already,
    // ErrNoTransaction when commit or rollback finds none. A transaction (begun here or by a
    // plain BEGIN) holds no lock until it writes: its reads before its first write each run
    // on their own, as outside a transaction; its first write and everything after run in
    // SQLite's transaction, which holds what it read and wrote until the end.
    void startTransaction();
    void commit(bool forceFlush = true);
    void rollback();
    bool inTransaction() const;
    // True when, within the last withinMs, a lock that the running transaction's locks keep
    // out was refused to another session of this process on a table the transaction holds.
    bool holdsBackOthers(int withinMs) const;

    // SQL with plain table names. Parameters are positional (0-based in Statement::bind);
    // "?", "?NNN" and ":name" placeholders all count by position.
    std::unique_ptr<Statement> prepare(const QString& sql);
    // Prepares, binds, runs to the end; the number of rows changed.
    int execute(const QString& sql, const QVariantList& params = {});

    // Tables of the folder: the names of its *.DAT files without extension, sorted
    // (letter case ignored).
    QStringList tableNames() const;
    bool tableExists(const QString& table) const;
    // The table's file (the existing one whatever its letter case, else <folder>/<table>.DAT).
    QString tableFileName(const QString& table) const;
    void createTable(const QString& table, const TableDef& def); // ErrTableExists when present
    void dropTable(const QString& table); // exclusive: ErrExclusiveAccess when open elsewhere

    // Opening: attaches the table and checks it (file present, header, layout version,
    // password, index definitions, and for files up to 2 MB the full integrity check); raises
    // the engine error of what is wrong. Opens are counted; exclusive opens are refused
    // with ErrExclusiveAccess while another session has the table open (and other
    // sessions cannot open it while it is open exclusively).
    void openTable(const QString& table, bool exclusive = false);
    void closeTable(const QString& table);
    bool isTableOpen(const QString& table) const;

    // Metadata of a table (attaches it; checks as openTable does).
    FieldDefs fieldDefs(const QString& table);
    IndexDefs indexDefs(const QString& table);

    // Maintenance. Repair, optimise, upgrade, restore and drop take the table exclusively
    // for their duration (ErrExclusiveAccess when another session has it open, or when this
    // session still has it open: close it first).
    void verifyTable(const QString& table); // full check (shared); raises the damage code found
    // Rebuilds what can be rebuilt: indexes always when forceIndexRebuild, damaged records
    // by salvaging every readable row into a fresh copy that replaces the file's content.
    // Returns the rows saved and the rows known to be lost.
    RepairResult repairTable(const QString& table, bool forceIndexRebuild = true);
    // The layout a table is known to have (fields, indexes, password): a repair of its file
    // when the file's own catalogue cannot be read saves the readable rows into a table of
    // this layout. Letter case of the name is ignored.
    void setKnownLayout(const QString& table, const TableDef& def);
    void optimizeTable(const QString& table); // VACUUM
    void upgradeTable(const QString& table); // brings an older layout to currentTableVersion()
    int tableVersion(const QString& table); // the file's layout version (does not check it)
    static int currentTableVersion();

    // Online backup of one table's file (consistent while other sessions write), and its
    // reverse, which replaces the table's content from such a copy.
    void backupTable(const QString& table, const QString& destinationFile);
    void restoreTable(const QString& table, const QString& sourceFile);

    // Imports a delimited text file into the table in one transaction: every row or none
    // (ErrImport naming the line, or the engine error of the refused value). Returns the
    // number of rows imported.
    qint64 importTable(const QString& table, const QString& fileName, const TextImportOptions& options);

    // The SQLite connection, for the engine's own helpers.
    sqlite3* handle() const;
    SessionPrivate* d() const { return m_d.get(); }

private:
    std::unique_ptr<SessionPrivate> m_d;
};

} // namespace db
