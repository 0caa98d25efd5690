#pragma once
// The inside of a session (internal): the SQLite connection, the attached table files and
// their open counts and locks.
#include "db/FolderWatch.h"
#include "db/Session.h"
#include "db/SharedTableLock.h"
#include "db/Statement.h"
#include "db/TableFile.h"
#include "db/TableLock.h"
#include <QElapsedTimer>
#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <deque>
#include <functional>
#include <map>
#include <memory>

struct sqlite3_stmt;

namespace db {

// A table name that names a file in the folder itself: no path separator, no "..", no
// absolute path or drive prefix.
bool isPlainTableName(const QString& table);
// Raises ErrSql for a name that is not plain.
void checkTableName(const QString& table);

struct AttachedTable {
    QString schema; // the attach name: the table's plain name
    QString file;
    TableMeta meta;
    bool checked = false; // meta read and the open checks passed
    qint64 lastUse = 0;
    int pins = 0; // live statements using the table
    int opens = 0; // openTable calls not yet closed
    int exclusiveOpens = 0;
    int maintenance = 0; // maintenance calls running (exclusive)
    std::unique_ptr<TableLock> lock; // this session's own: exclusive use only
    std::shared_ptr<SharedTableLock> shared; // the process's shared lock on the same file
    bool sharing = false; // this session counts as a user of `shared`
    QByteArray path; // file, encoded for the system calls
    quint64 device = 0; // the file's identity when attached: a file replaced since (a
    quint64 inode = 0; // restore) is attached again
    mutable quint64 seen = 0; // the folder's generation when the file was last looked at

    bool inUse() const { return pins > 0 || opens > 0 || exclusiveOpens > 0 || maintenance > 0; }
};

// A finished statement kept for its SQL text to be run again without preparing it anew.
struct CachedStatement {
    QString sql;
    sqlite3_stmt* stmt = nullptr;
    QStringList schemas;
    QList<FieldDef> fields; // its result columns' fields when they were asked for (else empty)
    std::shared_ptr<const StatementMemo> memo; // what its user derived from its columns (or null)
};

class SessionPrivate {
public:
    explicit SessionPrivate(Session* session);
    ~SessionPrivate();

    Session* q;
    sqlite3* db = nullptr;
    QString name;
    QString folder;
    QString privateDir;
    QStringList passwords;
    QHash<QString, TableDef> knownLayouts; // by lower-case table name
    int retryCount = 15;
    int waitTime = 100;
    bool open = false;
    std::shared_ptr<FolderWatch> watch; // the open folder's, where it can be watched
    int attachLimit = 10;
    qint64 verifyLimit = 2 * 1024 * 1024; // files up to this size get the full check on open
    int internal = 0; // >0 while the engine runs its own SQL (catalogue access allowed)
    bool untrusted = false; // SQL from outside the server: see Session::setUntrusted
    QHash<int, int> trustedLimits; // the connection's limits before it became untrusted
    QSet<QString>* collecting = nullptr; // schemas used by the statement being prepared
    QByteArray lastCollected; // the schema the authorizer added last
    qint64 clock = 0;
    QElapsedTimer busyTimer;
    bool handBackLockWaits = false; // see Session::setLockWaitsHandedBack
    // A transaction was begun and takes SQLite's at its first write (SessionTransaction.cpp):
    // the statements that begin it then (BEGIN, savepoints); empty when none waits.
    QList<QByteArray> deferred;
    QList<QByteArray> replayed; // those of the latest begin, for a first write that fails
    // The statement limit (Session::setStatementLimit); limited while limitSet.
    bool limitSet = false;
    QDeadlineTimer limitDeadline;
    std::function<bool()> limitCancelled;
    int limitCheckMs = 100;
    QElapsedTimer limitChecked; // since cancelled was last asked
    Session::Interruption interruption = Session::Interruption::None;
    std::map<QString, std::unique_ptr<AttachedTable>> tables; // by lower-case schema name
    static constexpr int statementCacheSize = 16;
    std::deque<CachedStatement> statementCache; // most recently used last

    // Marks the SQL run until the returned guard ends as the engine's own.
    [[nodiscard]] auto engineSql()
    {
        ++internal;
        return qScopeGuard([this] { --internal; });
    }
    void ensureOpen();
    void setUntrusted(bool on);
    QString resolveTableFile(const QString& table) const;
    AttachedTable* find(const QString& table) const;
    // Attaches the table file (checked: runs the open checks once).
    AttachedTable& attach(const QString& table, bool check);
    void check(AttachedTable& at);
    void detach(AttachedTable& at);
    void detachAll();
    // True when an idle table's file was replaced since it was attached; detaches it then.
    bool dropIfReplaced(AttachedTable& at);
    // Looks at the file only when something in the folder changed since it last did.
    bool isReplaced(const AttachedTable& at) const;
    void makeRoom();
    void updateLock(AttachedTable& at);
    void pin(const QStringList& schemas);
    void unpin(const QStringList& schemas) noexcept;
    // Runs fn with the table held exclusively by this session.
    void withExclusive(const QString& table, const std::function<void(AttachedTable&)>& fn);
    // Prepares SQL, attaching the tables it names; *schemas gets the tables it uses.
    sqlite3_stmt* prepare(const QString& sql, QStringList* schemas);
    // A cached statement of that text whose tables are all still attached as they were, or null.
    // fields gets the result columns' fields when they are known (else it is left empty).
    // memo gets what the statement's user derived from its columns (or null).
    sqlite3_stmt* takeCached(const QString& sql, QStringList* schemas, QList<FieldDef>* fields = nullptr,
        std::shared_ptr<const StatementMemo>* memo = nullptr);
    // Keeps a statement that is done with (reset, bindings cleared) for its text; finalizes
    // the least recently used beyond the cache's size.
    void keep(QString sql, sqlite3_stmt* stmt, QStringList schemas, QList<FieldDef> fields = {},
        std::shared_ptr<const StatementMemo> memo = {}) noexcept;
    // Finalizes every cached statement (before tables are detached, reloaded or replaced).
    void clearStatementCache() noexcept;
    void exec(const QString& sql);

    // The transaction (SessionTransaction.cpp): begun, whether or not SQLite's has begun.
    bool inTransaction() const;
    // Begins SQLite's transaction of a begun transaction that has not written yet.
    void beginDeferred();
    // Before a statement's first step: Run it; Done: it was a BEGIN, SAVEPOINT, COMMIT or
    // ROLLBACK that only changed the deferred transaction (not run); Began: SQLite's
    // transaction was begun for it (afterFailedFirstWrite undoes that when it fails).
    enum class FirstStep { Run, Done, Began };
    FirstStep beforeFirstStep(sqlite3_stmt* stmt);
    void afterFailedFirstWrite() noexcept;
    QList<QVariantList> query(const QString& sql, const QVariantList& params = {});
    // Re-reads an attached table's catalogue after maintenance changed it.
    void reload(AttachedTable& at);
    // Replaces the content of an attached table's file with that of another database file
    // (SQLite's backup, so other sessions' connections stay valid).
    void copyInto(AttachedTable& at, const QString& sourceFile);
    QString scratchFile(const QString& purpose) const;

    static int busyHandler(void* self, int count);
    static int progressHandler(void* self);
    static int authorizer(
        void* self, int action, const char* a, const char* b, const char* dbName, const char* trigger);
};

} // namespace db
