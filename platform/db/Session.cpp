/*
 * Implements Session, the named handle through which tables are created, opened, queried and
 * dropped, each held as one file in a folder. Sessions register under their lower-cased name in a
 * process-wide map guarded by a mutex. The working state lives in SessionPrivate, which attaches
 * table files, counts opens and pins, and caches compiled statements. Changing the folder or
 * closing the session detaches every table. prepare compiles SQL, reusing a cached compilation
 * when it can, and pins the tables the SQL names before wrapping the result in a Statement.
 */
#include "db/Session.h"
#include "db/EngineErrors.h"
#include "db/SessionPrivate.h"
#include "db/SqlLiterals.h"
#include "db/SqliteError.h"
#include "db/Statement.h"
#include "db/TableHold.h"
#include "errors/Exceptions.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <atomic>
#include <sqlite3.h>

namespace db {

using namespace tablefile;

namespace {
// Both live to the very end of the program (never destroyed), so that sessions held by
// other globals can still unregister while the program exits.
QMutex& registryMutex()
{
    static auto* mutex = new QMutex;
    return *mutex;
}
QHash<QString, Session*>& registry()
{
    static auto* sessions = new QHash<QString, Session*>;
    return *sessions;
}
// Numbers the automatic session names; it only grows, so the counter never hands out a freed
// number again.
std::atomic<int> sessionCounter { 0 };
}

Session::Session(const QString& name)
    : m_d(std::make_unique<SessionPrivate>(this))
{
    QMutexLocker lock(&registryMutex());
    QString n = name;
    // An empty name gets the first Session_N not yet registered, compared without case like every
    // lookup. A given name that is already taken replaces the earlier entry.
    if (n.isEmpty()) {
        do
            n = QStringLiteral("Session_%1").arg(++sessionCounter);
        while (registry().contains(n.toLower()));
    }
    m_d->name = n;
    registry().insert(n.toLower(), this);
}

Session::~Session()
{
    QMutexLocker lock(&registryMutex());
    // Removes the entry only while it still points here, so a later session registered under the
    // same name keeps its entry.
    if (registry().value(m_d->name.toLower()) == this)
        registry().remove(m_d->name.toLower());
}

Session& Session::defaultSession()
{
    // Never destroyed: globals that use it may outlive any static object.
    static auto* session = new Session(QStringLiteral("Default"));
    return *session;
}

Session* Session::findSession(const QString& name)
{
    QMutexLocker lock(&registryMutex());
    return registry().value(name.toLower());
}

QString Session::sessionName() const
{
    return m_d->name;
}

void Session::setDatabaseFolder(const QString& folder)
{
    QString f = folder;
    // Trailing slashes are trimmed so that "x/" and "x" compare equal; a lone "/" is kept.
    while (f.size() > 1 && f.endsWith(QLatin1Char('/')))
        f.chop(1);
    // Setting the same folder again changes nothing. A new folder detaches every table, marks the
    // session closed and resets the watcher, so the next use opens under the new folder.
    if (f == m_d->folder)
        return;
    m_d->detachAll();
    m_d->folder = f;
    m_d->open = false;
    m_d->watch.reset();
}

QString Session::databaseFolder() const
{
    return m_d->folder;
}

void Session::open()
{
    m_d->ensureOpen();
}

void Session::close()
{
    m_d->detachAll();
    m_d->open = false;
}

bool Session::isOpen() const
{
    return m_d->open;
}

void Session::setPrivateDir(const QString& folder)
{
    // An empty folder falls back to the system's temporary directory.
    m_d->privateDir = folder.isEmpty() ? QDir::tempPath() : folder;
}
QString Session::privateDir() const
{
    return m_d->privateDir;
}

void Session::setUntrusted(bool untrusted)
{
    m_d->setUntrusted(untrusted);
}
bool Session::isUntrusted() const
{
    return m_d->untrusted;
}

void Session::addPassword(const QString& password)
{
    // Passwords are kept in the order added, with no duplicates.
    if (!m_d->passwords.contains(password))
        m_d->passwords << password;
}
void Session::removePassword(const QString& password)
{
    m_d->passwords.removeAll(password);
}
void Session::removeAllPasswords()
{
    m_d->passwords.clear();
}
QStringList Session::passwords() const
{
    return m_d->passwords;
}

void Session::setKnownLayout(const QString& table, const TableDef& def)
{
    // Keyed by the lower-cased table name.
    m_d->knownLayouts.insert(table.toLower(), def);
}

void Session::setLockRetryCount(int count)
{
    // Negative values are clamped to 0, here and in setLockWaitTime.
    m_d->retryCount = qMax(0, count);
}
int Session::lockRetryCount() const
{
    return m_d->retryCount;
}
void Session::setLockWaitTime(int milliseconds)
{
    m_d->waitTime = qMax(0, milliseconds);
}
int Session::lockWaitTime() const
{
    return m_d->waitTime;
}

std::unique_ptr<Statement> Session::prepare(const QString& sql)
{
    QStringList schemas;
    QList<FieldDef> fields; // known from an earlier use of a cached statement
    std::shared_ptr<const StatementMemo> memo; // likewise
    // A select with its values in the WHERE clause runs as the same select with parameters:
    // one text for every value, compiled once (SqlLiterals.h). The original text is
    // prepared when the rewritten one does not prepare, so errors read as they are written.
    std::optional<ParameterisedSql> rewritten = parameteriseWhereLiterals(sql);
    sqlite3_stmt* stmt = nullptr;
    if (rewritten) {
        // The cache is looked up under the rewritten text first. When compiling the rewrite fails
        // with ErrSql, the rewrite is dropped and the text as written is taken from the cache or
        // compiled; any other error propagates.
        stmt = m_d->takeCached(rewritten->text, &schemas, &fields, &memo);
        if (!stmt) {
            try {
                stmt = m_d->prepare(rewritten->text, &schemas);
            } catch (const EDBISAMEngineError& e) {
                // Only SQL the rewrite may have made unreadable is tried as written; a locked
                // or missing table fails the same way either way (and is not waited for twice).
                if (e.errorCode() != ErrSql)
                    throw;
                rewritten.reset();
            }
        }
    }
    if (!stmt)
        stmt = m_d->takeCached(sql, &schemas, &fields, &memo);
    if (!stmt)
        stmt = m_d->prepare(sql, &schemas);
    try {
        // Pinning may throw; no Statement owns the compiled handle yet, so it is finalized here.
        m_d->pin(schemas);
    } catch (...) {
        sqlite3_finalize(stmt);
        throw;
    }
    // A rewritten statement keeps the rewritten text, the original text and the values taken out
    // of it.
    std::unique_ptr<Statement> statement(rewritten ? new Statement(this, stmt, std::move(rewritten->text),
                                             schemas, sql, std::move(rewritten->values))
                                                   : new Statement(this, stmt, sql, schemas));
    // Field definitions carried by the cached compilation are reused and stamped with the current
    // compilations() count.
    if (!fields.isEmpty()) {
        statement->m_fields = std::move(fields);
        statement->m_fieldsKnown = true;
        statement->m_fieldsCompiled = statement->compilations();
    }
    statement->m_memo = std::move(memo); // counts only for the compilation it was made from
    return statement;
}

int Session::execute(const QString& sql, const QVariantList& params)
{
    auto stmt = prepare(sql);
    stmt->bindAll(params);
    return stmt->run();
}

QStringList Session::tableNames() const
{
    QStringList names;
    const QDir dir(m_d->folder);
    // Any file whose suffix is DAT in any case names a table; completeBaseName keeps dots inside
    // the name.
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files)) {
        if (info.suffix().compare(QLatin1String("DAT"), Qt::CaseInsensitive) == 0)
            names << info.completeBaseName();
    }
    std::sort(names.begin(), names.end(),
        [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

bool Session::tableExists(const QString& table) const
{
    return !m_d->resolveTableFile(table).isEmpty();
}

QString Session::tableFileName(const QString& table) const
{
    checkTableName(table);
    const QString existing = m_d->resolveTableFile(table);
    return existing.isEmpty() ? QDir(m_d->folder).filePath(table + QLatin1String(".DAT")) : existing;
}

void Session::createTable(const QString& table, const TableDef& def)
{
    m_d->ensureOpen();
    checkTableName(table);
    // Everything is checked before a file is created: empty, duplicate (ignoring case) or untyped
    // fields, index fields not among the table's (';'-separated, trimmed), and more than one
    // primary index.
    if (tableExists(table))
        raiseEngineError(ErrTableExists, QStringLiteral("Table '%1' already exists").arg(table));
    if (def.fields.isEmpty())
        raiseEngineError(ErrSql, QStringLiteral("Invalid table definition for '%1'").arg(table));
    QStringList seen;
    for (const FieldDef& f : def.fields) {
        if (f.name.isEmpty() || seen.contains(f.name.toLower()) || f.type == ftUnknown)
            raiseEngineError(ErrSql, QStringLiteral("Invalid field '%1' in table '%2'").arg(f.name, table));
        seen << f.name.toLower();
    }
    int primaries = 0;
    for (const IndexDef& x : def.indexes) {
        primaries += x.primary ? 1 : 0;
        for (const QString& f : x.fields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            if (!seen.contains(f.trimmed().toLower()))
                raiseEngineError(
                    ErrFieldNotFound, QStringLiteral("Index '%1' names unknown field '%2'").arg(x.name, f));
        }
    }
    if (primaries > 1)
        raiseEngineError(ErrSql, QStringLiteral("Table '%1' can have one primary index only").arg(table));

    const QString file = QDir(m_d->folder).filePath(table + QLatin1String(".DAT"));
    // Build the file under a temporary name, then move it into place whole.
    const QString building = file + QLatin1String(".new");
    QFile::remove(building);
    {
        sqlite3* fresh = nullptr;
        int rc = sqlite3_open_v2(
            building.toUtf8().constData(), &fresh, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK) {
            // sqlite3_open_v2 can return a handle even when it fails, so the handle is closed
            // before the error is raised.
            sqlite3_close(fresh);
            raiseEngineError(
                ErrWriteError, QStringLiteral("Cannot create table '%1' in '%2'").arg(table, m_d->folder));
        }
        try {
            tablefile::exec(fresh, QStringLiteral("BEGIN"));
            for (const QString& sql : createStatements(QStringLiteral("main"), table, def))
                tablefile::exec(fresh, sql);
            tablefile::exec(fresh, QStringLiteral("COMMIT"));
        } catch (...) {
            sqlite3_close(fresh);
            QFile::remove(building);
            throw;
        }
        sqlite3_close(fresh);
    }
    // A failed rename is reported as the table existing, which covers a file that appeared after
    // the check above.
    if (!QFile::rename(building, file)) {
        QFile::remove(building);
        raiseEngineError(ErrTableExists, QStringLiteral("Table '%1' already exists").arg(table));
    }
}

void Session::dropTable(const QString& table)
{
    QString file;
    // Runs under exclusive access; a table this session has open or pinned is refused before
    // anything is detached.
    m_d->withExclusive(table, [&](AttachedTable& at) {
        if (at.opens > 0 || at.pins > 0)
            raiseEngineError(ErrExclusiveAccess, QStringLiteral("Table '%1' is in use").arg(table));
        file = at.file;
        at.maintenance = 0;
        m_d->detach(at);
    });
    if (!QFile::remove(file))
        raiseEngineError(ErrWriteError, QStringLiteral("Cannot delete the file of table '%1'").arg(table));
    // The journal is removed without checking the result, as there may be none.
    QFile::remove(file + QLatin1String("-journal"));
}

void Session::openTable(const QString& table, bool exclusive)
{
    AttachedTable& at = m_d->attach(table, true);
    // TableHold counts the open on the counter chosen by exclusive, and keep() makes the count
    // outlast this scope, so each openTable needs a matching closeTable.
    TableHold opened(*m_d, at, exclusive ? &AttachedTable::exclusiveOpens : &AttachedTable::opens);
    opened.keep(); // the open lasts until closeTable
}

void Session::closeTable(const QString& table)
{
    AttachedTable* at = m_d->find(table);
    if (!at)
        return;
    // Exclusive opens are released before shared ones; updateLock then runs with the new counts.
    if (at->exclusiveOpens > 0)
        --at->exclusiveOpens;
    else if (at->opens > 0)
        --at->opens;
    m_d->updateLock(*at);
}

bool Session::isTableOpen(const QString& table) const
{
    AttachedTable* at = m_d->find(table);
    return at && (at->opens > 0 || at->exclusiveOpens > 0);
}

FieldDefs Session::fieldDefs(const QString& table)
{
    return m_d->attach(table, true).meta.fields;
}

IndexDefs Session::indexDefs(const QString& table)
{
    return m_d->attach(table, true).meta.indexes;
}

int Session::currentTableVersion()
{
    return tablefile::currentVersion;
}

sqlite3* Session::handle() const
{
    return m_d->db;
}

} // namespace db
