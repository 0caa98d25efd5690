#include "db/SessionPrivate.h"
#include "db/EngineErrors.h"
#include "db/LingeringLockVfs.h"
#include "db/SqliteError.h"
#include "db/TableHold.h"
#include "errors/Exceptions.h"
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QThread>
#include <QUuid>
#include <algorithm>
#include <initializer_list>
#include <sqlite3.h>
#include <sys/stat.h>

#include "db/DbLogging.h"

namespace db {

using namespace tablefile;

namespace {
// SQLite counts every allocation under one process-wide mutex unless told not to: sessions
// on several threads would queue on it for each statement they prepare. Table files are
// opened through LingeringLockVfs, which saves the file calls of each read transaction's
// start (it must be the default before any file is opened).
void configureEngine()
{
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); // refused (harmlessly) once SQLite runs
        if (sqlite3_initialize() != SQLITE_OK)
            return false;
        LingeringLockVfs::install(); // without it: SQLite's own "unix" VFS
        return true;
    }();
    Q_UNUSED(configured);
}

bool isOneOf(const char* name, std::initializer_list<const char*> names)
{
    if (!name)
        return false;
    for (const char* n : names) {
        if (sqlite3_stricmp(name, n) == 0)
            return true;
    }
    return false;
}

// What SQL from outside the server may not do: anything that reaches past the rows of the
// folder's tables (files elsewhere, code pointers, extensions), changes a table's
// structure or the engine's catalogue, or changes how the files are written. Also asked
// while a statement runs (VACUUM attaches its target then).
bool untrustedDenies(int action, const char* a, const char* b)
{
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
    case SQLITE_RECURSIVE:
        return false;
    case SQLITE_READ:
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        // Raw pages and page statistics bypass the tables (and the catalogue's protection).
        if (a && (qstrnicmp(a, "sqlite_dbpage", 13) == 0 || sqlite3_stricmp(a, "dbstat") == 0))
            return true;
        // The catalogue is the engine's: never written from outside, whatever the path.
        return action != SQLITE_READ && a && qstrnicmp(a, "kestrova_", 9) == 0;
    case SQLITE_FUNCTION:
        return isOneOf(b, { "fts3_tokenizer", "load_extension" });
    case SQLITE_PRAGMA: {
        // With an argument only those that read about a table or check it; without one,
        // reading a setting is harmless too.
        const bool aboutTable = isOneOf(a,
            { "table_info", "table_xinfo", "index_list", "index_info", "index_xinfo", "foreign_key_list",
                "foreign_key_check", "integrity_check", "quick_check" });
        if (aboutTable || b)
            return !aboutTable;
        return !isOneOf(a,
            { "table_list", "user_version", "schema_version", "application_id", "data_version", "page_size",
                "page_count", "freelist_count", "encoding", "journal_mode", "synchronous", "foreign_keys",
                "collation_list", "function_list", "pragma_list", "database_list", "compile_options" });
    }
    default: // ATTACH, DETACH, every CREATE, DROP and ALTER, virtual tables, ANALYZE, REINDEX
        return true;
    }
}

// Limits for SQL from outside the server (SQLite's defaults allow gigabytes).
constexpr std::pair<int, int> untrustedLimits[] = {
    { SQLITE_LIMIT_LENGTH, 16 * 1024 * 1024 },
    { SQLITE_LIMIT_SQL_LENGTH, 1000000 },
    { SQLITE_LIMIT_COLUMN, 200 },
    { SQLITE_LIMIT_EXPR_DEPTH, 200 },
    { SQLITE_LIMIT_COMPOUND_SELECT, 50 },
    { SQLITE_LIMIT_VDBE_OP, 250000 },
    { SQLITE_LIMIT_FUNCTION_ARG, 32 },
    { SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 1000 },
    { SQLITE_LIMIT_VARIABLE_NUMBER, 10000 },
    { SQLITE_LIMIT_TRIGGER_DEPTH, 10 },
};
} // namespace

bool isPlainTableName(const QString& table)
{
    return !table.isEmpty() && !table.contains(QLatin1Char('/')) && !table.contains(QLatin1Char('\\'))
        && !table.contains(QLatin1String("..")) && !table.contains(QChar(0))
        && !(table.size() >= 2 && table.at(1) == QLatin1Char(':'));
}

void checkTableName(const QString& table)
{
    if (!isPlainTableName(table))
        raiseEngineError(ErrSql, QStringLiteral("Invalid table name '%1'").arg(table));
}

void SessionPrivate::setUntrusted(bool on)
{
    if (on == untrusted)
        return;
    clearStatementCache();
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, on ? 1 : 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, on ? 0 : 1, nullptr);
    for (const auto& [limit, value] : untrustedLimits) {
        if (on)
            trustedLimits[limit] = sqlite3_limit(db, limit, value);
        else
            sqlite3_limit(db, limit, trustedLimits.value(limit, -1));
    }
    untrusted = on;
}

SessionPrivate::SessionPrivate(Session* session)
    : q(session)
    , privateDir(QDir::tempPath())
{
    configureEngine();
    // An anonymous temporary main database: every table is an attached file.
    const int rc
        = sqlite3_open_v2("", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close(db);
        db = nullptr;
        raiseEngineError(
            ErrEngine, QStringLiteral("Cannot start a database session (%1)").arg(sqlite3_errstr(rc)));
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_handler(db, &SessionPrivate::busyHandler, this);
    sqlite3_set_authorizer(db, &SessionPrivate::authorizer, this);
    // Neither the tokenizer registration (it calls through a pointer given in SQL) nor
    // extension loading is anything the engine uses.
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    attachLimit = sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, -1);
}

SessionPrivate::~SessionPrivate()
{
    clearStatementCache();
    try {
        detachAll();
    } catch (...) {
    }
    sqlite3_close_v2(db);
}

int SessionPrivate::busyHandler(void* self, int count)
{
    // The lock is tried again for retryCount x waitTime in all, polled every few
    // milliseconds so that a busy writer's short gaps are not missed.
    auto* d = static_cast<SessionPrivate*>(self);
    if (d->handBackLockWaits)
        return 0; // the caller tries again later, off this thread
    if (count == 0)
        d->busyTimer.start();
    const qint64 budget = qint64(d->retryCount) * d->waitTime;
    if (d->busyTimer.elapsed() >= budget)
        return 0;
    QThread::usleep(ulong(qBound(200, d->waitTime * 1000 / 10, 2000)));
    return 1;
}

int SessionPrivate::authorizer(
    void* self, int action, const char* a, const char* b, const char* dbName, const char*)
{
    auto* d = static_cast<SessionPrivate*>(self);
    if (d->untrusted && d->internal == 0 && untrustedDenies(action, a, b))
        return SQLITE_DENY;
    switch (action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
        return d->collecting ? SQLITE_DENY : SQLITE_OK; // only the engine attaches
    case SQLITE_READ:
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        if (d->collecting && a && qstrncmp(a, "kestrova_", 9) == 0) // the catalogue is the engine's
            return SQLITE_DENY;
        if (d->collecting && dbName && qstrcmp(dbName, "main") != 0 && qstrcmp(dbName, "temp") != 0) {
            // Called for every column read: the table of the previous call is not added again.
            if (d->lastCollected != dbName) {
                d->lastCollected = dbName;
                d->collecting->insert(QString::fromUtf8(dbName).toLower());
            }
        } else if (d->collecting && !dbName && a) // "SELECT count(*) FROM t" names no database
            d->collecting->insert(QString::fromUtf8(a).toLower());
        return SQLITE_OK;
    default:
        return SQLITE_OK;
    }
}

void SessionPrivate::ensureOpen()
{
    if (open)
        return;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        raiseEngineError(
            ErrFolderNotFound, QStringLiteral("The database folder '%1' does not exist").arg(folder));
    watch = FolderWatch::forFolder(folder);
    open = true;
}

QString SessionPrivate::resolveTableFile(const QString& table) const
{
    if (!isPlainTableName(table))
        return {};
    const QString exact = QDir(folder).filePath(table + QLatin1String(".DAT"));
    if (QFileInfo::exists(exact))
        return exact;
    const QDir dir(folder);
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files)) {
        if (info.suffix().compare(QLatin1String("DAT"), Qt::CaseInsensitive) == 0
            && info.completeBaseName().compare(table, Qt::CaseInsensitive) == 0)
            return info.absoluteFilePath();
    }
    return {};
}

AttachedTable* SessionPrivate::find(const QString& table) const
{
    // Statements name their tables in lower case already: no lowered copy for them.
    auto it = tables.find(table);
    if (it == tables.end())
        it = tables.find(table.toLower());
    return it == tables.end() ? nullptr : it->second.get();
}

void SessionPrivate::makeRoom()
{
    while (int(tables.size()) >= attachLimit) {
        std::vector<AttachedTable*> candidates;
        for (auto& [key, at] : tables) {
            if (!at->inUse())
                candidates.push_back(at.get());
        }
        std::sort(candidates.begin(), candidates.end(),
            [](const AttachedTable* a, const AttachedTable* b) { return a->lastUse < b->lastUse; });
        bool freed = false;
        for (AttachedTable* at : candidates) {
            try {
                detach(*at); // refused for a table the running transaction uses
                freed = true;
                break;
            } catch (const EDBISAMEngineError&) {
            }
        }
        if (!freed)
            raiseEngineError(ErrTooManyTables,
                QStringLiteral("Too many tables in use at once in session '%1' (at most %2)")
                    .arg(name)
                    .arg(attachLimit));
    }
}

AttachedTable& SessionPrivate::attach(const QString& table, bool doCheck)
{
    checkTableName(table); // before anything is opened: no path reaches out of the folder
    ensureOpen();
    AttachedTable* existing = find(table);
    if (existing && dropIfReplaced(*existing))
        existing = nullptr;
    if (AttachedTable* at = existing) {
        at->lastUse = ++clock;
        if (doCheck && !at->checked)
            check(*at);
        return *at;
    }
    const QString file = resolveTableFile(table);
    if (file.isEmpty())
        raiseEngineError(ErrTableNotFound, QStringLiteral("Table '%1' does not exist").arg(table));
    if (doCheck)
        checkFileHeader(file, table);
    makeRoom();
    // Taken before the file is looked at: a change from then on is noticed.
    const quint64 generation = watch ? watch->generation() : 0;
    const QString schema = QFileInfo(file).completeBaseName();
    {
        const auto own = engineSql();
        query(QStringLiteral("ATTACH DATABASE ? AS %1").arg(quoteId(schema)), { file });
    }
    auto at = std::make_unique<AttachedTable>();
    at->schema = schema;
    at->file = file;
    at->lastUse = ++clock;
    at->lock = std::make_unique<TableLock>(file);
    at->shared = SharedTableLock::forFile(TableLock::lockFileFor(file));
    at->path = file.toLocal8Bit();
    at->seen = generation;
    struct stat info;
    if (::stat(at->path.constData(), &info) == 0) {
        at->device = quint64(info.st_dev);
        at->inode = quint64(info.st_ino);
    }
    AttachedTable& ref = *at;
    tables[schema.toLower()] = std::move(at);
    if (doCheck) {
        try {
            check(ref);
        } catch (...) {
            try {
                detach(ref);
            } catch (...) {
            }
            throw;
        }
    }
    return ref;
}

void SessionPrivate::check(AttachedTable& at)
{
    // The checks are the engine's own SQL (catalogue reads, pragmas).
    const auto own = engineSql();
    // Hold the table as open while checking, so an exclusive holder is respected.
    TableHold pinned(*this, at, &AttachedTable::pins);
    clearStatementCache(); // cached statements may hold fields of the meta read before
    at.meta = readMeta(db, at.schema, at.schema);
    if (!passwordMatches(at.meta, passwords))
        raiseEngineError(
            ErrWrongPassword, QStringLiteral("Wrong or missing password for table '%1'").arg(at.meta.table));
    if (at.meta.version != currentVersion)
        raiseEngineError(ErrTableVersion,
            QStringLiteral("Table '%1' is not the correct version (layout %2, the engine's is %3)")
                .arg(at.meta.table)
                .arg(at.meta.version)
                .arg(currentVersion));
    checkIndexes(db, at.schema, at.meta);
    if (QFileInfo(at.file).size() <= verifyLimit) {
        QString message;
        const int code = integrityCode(db, at.schema, false, &message);
        if (code)
            raiseEngineError(code, QStringLiteral("Table '%1' is damaged: %2").arg(at.meta.table, message));
    }
    at.checked = true;
    pinned.release();
}

void SessionPrivate::reload(AttachedTable& at)
{
    const auto own = engineSql();
    clearStatementCache();
    at.meta = readMeta(db, at.schema, at.schema);
    at.checked = false;
}

void SessionPrivate::detach(AttachedTable& at)
{
    clearStatementCache();
    const QString key = at.schema.toLower();
    {
        const auto own = engineSql();
        exec(QStringLiteral("DETACH DATABASE %1").arg(quoteId(at.schema)));
    }
    at.lock->unlock();
    if (at.sharing)
        at.shared->release();
    at.sharing = false;
    tables.erase(key);
}

bool SessionPrivate::isReplaced(const AttachedTable& at) const
{
    if (at.inUse() || at.inode == 0)
        return false;
    const quint64 generation = watch ? watch->generation() : 0;
    if (generation != 0 && generation == at.seen && watch->valid())
        return false; // nothing created, deleted or renamed in the folder since
    struct stat info;
    const bool replaced = ::stat(at.path.constData(), &info) != 0 || quint64(info.st_dev) != at.device
        || quint64(info.st_ino) != at.inode;
    if (!replaced)
        at.seen = generation;
    return replaced;
}

bool SessionPrivate::dropIfReplaced(AttachedTable& at)
{
    if (!isReplaced(at))
        return false;
    try {
        detach(at);
    } catch (const EDBISAMEngineError&) {
        return false; // part of the running transaction: it stays as it is
    }
    return true;
}

void SessionPrivate::detachAll()
{
    deferred.clear();
    if (db && !sqlite3_get_autocommit(db)) {
        try {
            exec(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
    }
    while (!tables.empty())
        detach(*tables.begin()->second);
}

void SessionPrivate::updateLock(AttachedTable& at)
{
    // Shared use counts on the process's lock (no system call while another session of the
    // process holds it, or while it lingers); exclusive use takes this session's own.
    TableLock& lock = *at.lock;
    const bool exclusive = at.exclusiveOpens > 0 || at.maintenance > 0;
    const bool shared = !exclusive && (at.pins > 0 || at.opens > 0);
    if (!shared && at.sharing) {
        at.sharing = false;
        at.shared->release();
    }
    if (exclusive) {
        if (!lock.lockExclusive())
            raiseEngineError(ErrExclusiveAccess,
                QStringLiteral(
                    "Table '%1' is open in another session or the folder is not writable: exclusive "
                    "access denied")
                    .arg(at.schema));
        return;
    }
    lock.unlock();
    if (shared && !at.sharing) {
        if (!at.shared->acquire(retryCount, waitTime))
            raiseEngineError(ErrExclusiveAccess,
                QStringLiteral("Table '%1' is in exclusive use by another session").arg(at.schema));
        at.sharing = true;
    }
}

void SessionPrivate::pin(const QStringList& schemas)
{
    QList<AttachedTable*> done;
    try {
        for (const QString& s : schemas) {
            AttachedTable* at = find(s);
            if (!at)
                continue;
            at->lastUse = ++clock;
            ++at->pins;
            done << at;
            if (at->pins == 1)
                updateLock(*at);
        }
    } catch (...) {
        for (AttachedTable* at : done)
            --at->pins;
        for (AttachedTable* at : done) {
            try {
                updateLock(*at);
            } catch (...) {
            }
        }
        throw;
    }
}

void SessionPrivate::unpin(const QStringList& schemas) noexcept
{
    for (const QString& s : schemas) {
        AttachedTable* at = find(s);
        if (!at || at->pins == 0)
            continue;
        if (--at->pins == 0) {
            try {
                updateLock(*at);
            } catch (...) {
            }
        }
    }
}

void SessionPrivate::withExclusive(const QString& table, const std::function<void(AttachedTable&)>& fn)
{
    clearStatementCache();
    AttachedTable& at = attach(table, false);
    TableHold held(*this, at, &AttachedTable::maintenance);
    fn(at); // may detach the table (a drop): the hold then has nothing to lower
    held.release();
}

namespace {

// True when the statement creates a trigger (after blanks and comments).
bool createsTrigger(const QString& sql)
{
    static const QRegularExpression create(
        QStringLiteral(R"(^(?:\s|--[^\n]*\n|/\*.*?\*/)*CREATE\s+(?:TEMP\s+|TEMPORARY\s+)?TRIGGER\b)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return create.match(sql).hasMatch();
}

} // namespace

sqlite3_stmt* SessionPrivate::prepare(const QString& sql, QStringList* schemas)
{
    ensureOpen();
    const QByteArray text = sql.toUtf8();
    QStringList attachedNow;
    for (int attempt = 0; attempt < 64; ++attempt) {
        QSet<QString> used;
        collecting = &used;
        lastCollected.clear();
        sqlite3_stmt* stmt = nullptr;
        const int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr);
        collecting = nullptr;
        if (rc == SQLITE_OK && !stmt) // only blanks, comments or ';': nothing to run
            raiseEngineError(ErrSql, QStringLiteral("The SQL text holds no statement"));
        if (rc == SQLITE_OK) {
            QList<AttachedTable*> replaced;
            for (const QString& schema : used) {
                AttachedTable* at = find(schema);
                if (at && isReplaced(*at))
                    replaced << at;
            }
            if (!replaced.isEmpty()) { // prepared against a file that is gone: again, on the new one
                sqlite3_finalize(stmt);
                bool dropped = false;
                for (AttachedTable* at : replaced)
                    dropped = dropIfReplaced(*at) || dropped;
                if (dropped)
                    continue;
                stmt = nullptr;
                if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK)
                    raiseSqlite(db, sqlite3_errcode(db));
            }
            if (schemas)
                *schemas = QStringList(used.begin(), used.end());
            return stmt;
        }
        const QString message = QString::fromUtf8(sqlite3_errmsg(db));
        static const QLatin1String noTable("no such table: ");
        if (message.startsWith(noTable)) {
            QString missing = message.mid(noTable.size()).trimmed();
            const int dot = missing.indexOf(QLatin1Char('.'));
            if (dot > 0) {
                const QString schema = missing.left(dot);
                if (schema.compare(QLatin1String("main"), Qt::CaseInsensitive) != 0
                    && schema.compare(missing.mid(dot + 1), Qt::CaseInsensitive) != 0)
                    raiseEngineError(
                        ErrTableNotFound, QStringLiteral("Table '%1' does not exist").arg(missing));
                missing = missing.mid(dot + 1);
            }
            if (find(missing) || attachedNow.contains(missing.toLower())) {
                // The table is there, in a file of its own: SQLite looked for it in the
                // session's own database, where a trigger created without TEMP is kept.
                if (createsTrigger(sql))
                    raiseEngineError(ErrSql,
                        QStringLiteral("Triggers are not supported: table '%1' is a file of its own, "
                                       "and a trigger on it cannot be kept")
                            .arg(missing));
                raiseEngineError(ErrTableNotFound, QStringLiteral("Table '%1' does not exist").arg(missing));
            }
            attach(missing, true);
            attachedNow << missing.toLower();
            continue;
        }
        raiseSqlite(db, rc);
    }
    raiseEngineError(ErrSql, QStringLiteral("Too many tables in one statement"));
}

QList<QVariantList> SessionPrivate::query(const QString& sql, const QVariantList& params)
{
    return tablefile::query(db, sql, params);
}

void SessionPrivate::exec(const QString& sql)
{
    tablefile::exec(db, sql);
}

QString SessionPrivate::scratchFile(const QString& purpose) const
{
    QDir().mkpath(privateDir);
    return QDir(privateDir)
        .filePath(QStringLiteral("kestrova-%1-%2.tmp")
                      .arg(purpose, QUuid::createUuid().toString(QUuid::WithoutBraces)));
}

void SessionPrivate::copyInto(AttachedTable& at, const QString& sourceFile)
{
    clearStatementCache();
    sqlite3* src = nullptr;
    int rc = sqlite3_open_v2(sourceFile.toUtf8().constData(), &src, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close(src);
        raiseEngineError(ErrReadError, QStringLiteral("Cannot read '%1'").arg(sourceFile));
    }
    const QByteArray schema = at.schema.toUtf8();
    sqlite3_backup* backup = sqlite3_backup_init(db, schema.constData(), src, "main");
    if (!backup) {
        sqlite3_close(src);
        raiseSqlite(db, sqlite3_errcode(db), QStringLiteral("Replacing table '%1'").arg(at.schema));
    }
    int tries = 0;
    while ((rc = sqlite3_backup_step(backup, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        if (++tries > retryCount)
            break;
        QThread::msleep(ulong(waitTime));
    }
    sqlite3_backup_finish(backup);
    sqlite3_close(src);
    if (rc != SQLITE_DONE)
        raiseSqlite(nullptr, rc, QStringLiteral("Replacing table '%1'").arg(at.schema));
}

} // namespace db
