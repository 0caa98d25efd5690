// Verify, repair, optimise, upgrade, backup and restore of one table file. Repair, optimise,
// upgrade and restore hold the table exclusively (the lock file) and work on a connection
// of their own to the file; other sessions that still have the file attached see the new
// content on their next use (SQLite's change counter), and this session attaches it again.
#include "db/EngineErrors.h"
#include "db/PageSalvage.h"
#include "db/Session.h"
#include "db/SessionPrivate.h"
#include "db/SqliteError.h"
#include "db/TableMaintenanceSalvage.h"
#include "errors/Exceptions.h"
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <limits>
#include <optional>
#include <sqlite3.h>

#include "db/DbLogging.h"

namespace db {

using namespace tablefile;

namespace {

// A connection of its own to one file.
struct FileConnection {
    sqlite3* db = nullptr;
    FileConnection(const QString& path, int flags, SessionPrivate* d)
    {
        const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
        if (rc != SQLITE_OK) {
            const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
            sqlite3_close(db);
            db = nullptr;
            raiseEngineError(ErrReadError, QStringLiteral("Cannot open '%1' (%2)").arg(path, message));
        }
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_handler(db, &SessionPrivate::busyHandler, d);
    }
    ~FileConnection() { sqlite3_close_v2(db); }
    FileConnection(const FileConnection&) = delete;
    FileConnection& operator=(const FileConnection&) = delete;
};

// Copies every page of one database into another (the destination keeps its inode, so
// other connections to it stay valid).
void backupDatabase(sqlite3* dest, const char* destSchema, sqlite3* src, const char* srcSchema,
    SessionPrivate* d, const QString& what)
{
    sqlite3_backup* backup = sqlite3_backup_init(dest, destSchema, src, srcSchema);
    if (!backup)
        raiseSqlite(dest, sqlite3_errcode(dest), what);
    int rc;
    // A copy is worth more patience than a statement: busy writers get in between.
    QElapsedTimer timer;
    timer.start();
    const qint64 budget = qMax<qint64>(qint64(d->retryCount) * d->waitTime, 2000);
    while ((rc = sqlite3_backup_step(backup, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        if (timer.elapsed() > budget)
            break;
        QThread::usleep(500);
    }
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        raiseSqlite(nullptr, rc, what);
}

QStringList existingColumns(sqlite3* db, const QString& table)
{
    QStringList cols;
    for (const QVariantList& row :
        query(db, QStringLiteral("PRAGMA main.table_info(%1)").arg(quoteId(table))))
        cols << row.value(1).toString().toLower();
    return cols;
}

// Copies every readable row of the table in `src` into a new table file at `target`,
// built with the current layout from the catalogue. With schemaLost, SQLite cannot find
// the table in `src` (its schema is unreadable): the rows are read from the file's leaf
// pages alone, and a file that yields none is not repairable (`unrepairable` is raised).
RepairResult salvage(sqlite3* src, const TableMeta& meta, const QString& target, SessionPrivate* d,
    bool schemaLost = false, const EDBISAMEngineError* unrepairable = nullptr)
{
    const QString srcFile = QString::fromUtf8(sqlite3_db_filename(src, "main"));
    QFile::remove(target);
    FileConnection out(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, d);
    TableDef def { meta.fields, meta.indexes, QString() };
    exec(out.db, QStringLiteral("PRAGMA main.journal_mode = OFF"));
    exec(out.db, QStringLiteral("BEGIN"));
    for (const QString& sql :
        createTableStatements(QStringLiteral("main"), meta.table, def, meta.passwordSalt, meta.passwordHash))
        exec(out.db, sql);
    // Unique indexes before the rows: a damaged key that repeats another is refused row by
    // row (and counted lost) rather than failing the whole rebuild at the end.
    IndexDefs unique, others;
    for (const IndexDef& x : meta.indexes)
        (x.primary || x.unique ? unique : others) << x;
    for (const QString& sql : createIndexStatements(QStringLiteral("main"), meta.table, unique))
        exec(out.db, sql);

    const QStringList have = schemaLost ? QStringList() : existingColumns(src, meta.table);
    QStringList selectCols, insertCols, marks;
    for (const FieldDef& f : meta.fields) {
        selectCols << (have.contains(f.name.toLower()) ? quoteId(f.name) : QStringLiteral("NULL"));
        insertCols << quoteId(f.name);
        marks << QStringLiteral("?");
    }
    const QString t = quoteId(meta.table);
    sqlite3_stmt* ins = nullptr;
    const QByteArray insSql
        = QStringLiteral("INSERT OR IGNORE INTO main.%1 (rowid, %2) VALUES (?, %3)")
              .arg(t, insertCols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")))
              .toUtf8();
    if (sqlite3_prepare_v2(out.db, insSql.constData(), -1, &ins, nullptr) != SQLITE_OK)
        raiseSqlite(out.db, sqlite3_errcode(out.db));
    RepairResult result;
    // The rows the table held: its leaf pages' cells, the rows read, the rows indexed.
    const qint64 root = schemaLost ? 0
                                   : query(src,
                                       QStringLiteral("SELECT rootpage FROM main.sqlite_master WHERE type = "
                                                      "'table' AND name = ? COLLATE NOCASE"),
                                       { meta.table })
                                         .value(0)
                                         .value(0)
                                         .toLongLong();
    TreeCensus census;
    if (root > 0)
        census = readTree(srcFile, root, int(meta.fields.size()));
    qint64 held = census.cells;
    qint64 mayHaveHeld = 0;
    std::vector<qint64> saved, known;
    {
        RowSalvage rows(schemaLost ? nullptr : src, out.db, ins, selectCols.join(QStringLiteral(", ")), t);
        rows.run(meta.table, meta.indexes, held);
        // Rows on leaf pages SQLite no longer reaches (a page above them damaged, or the
        // schema): read from the pages themselves.
        qint64 fromPages = 0, fresh = 0;
        PageScan scan;
        if (root <= 0 || !census.rootRead || !census.gaps.empty() || rows.damaged) {
            scan = scanLeafPages(
                srcFile, meta.fields, census.reached, [&](qint64 rowid, const QVariantList& values) {
                    if (!rows.seen.contains(rowid)) // a row SQLite did not give already
                        ++fresh;
                    fromPages += rows.add(rowid, values) ? 1 : 0;
                });
        }
        // Counted apart: a damaged cell's row read under another rowid is in both sets.
        held = qMax<qint64>(held + fresh, qMax(rows.listed.size(), rows.seen.size()));
        result.saved = rows.copied;
        if (rows.damaged || fromPages)
            qCInfo(lcDb) << "damaged pages skipped in" << meta.table << "," << fromPages
                         << "rows read from pages no longer reached";
        saved.assign(rows.written().begin(), rows.written().end());
        for (const QSet<qint64>* set : { &rows.listed, &rows.seen })
            for (qint64 rowid : *set)
                if (!rows.written().contains(rowid))
                    known.push_back(rowid);
        // Without the table's tree, every page that is no page of another kind may have
        // been one of its leaves.
        if (root <= 0 || !census.rootRead)
            mayHaveHeld = scan.doubtfulCells + scan.unreadablePages * scan.leafCapacity;
    }
    sqlite3_finalize(ins);
    if (schemaLost && result.saved == 0 && unrepairable)
        throw *unrepairable;
    for (const QString& sql : createIndexStatements(QStringLiteral("main"), meta.table, others))
        exec(out.db, sql);
    exec(out.db, QStringLiteral("COMMIT"));
    result.lost = qMax<qint64>(0, held - result.saved);
    std::sort(saved.begin(), saved.end());
    std::sort(known.begin(), known.end());
    known.erase(std::unique(known.begin(), known.end()), known.end());
    if (root > 0 && census.rootRead)
        mayHaveHeld = census.mayHaveHeld(saved, known);
    result.lostAtMost = result.lost + mayHaveHeld;
    result.rebuilt = true;
    qCInfo(lcDb) << "salvaged" << result.saved << "rows of" << meta.table << "," << result.lost << "lost,"
                 << result.lostAtMost << "at most";
    return result;
}

// True when the file's schema lists the table (and can be read).
bool tableFound(sqlite3* db, const QString& table)
{
    try {
        return !query(db,
            QStringLiteral(
                "SELECT rootpage FROM main.sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"),
            { table })
                    .isEmpty();
    } catch (const EDBISAMEngineError&) {
        return false;
    }
}

// The catalogue of a table of the given layout, with a fresh password check value.
TableMeta metaOfLayout(const QString& table, const TableDef& def)
{
    TableMeta meta;
    meta.table = table;
    meta.fields = def.fields;
    meta.indexes = def.indexes;
    makePasswordCheck(def.password, &meta.passwordSalt, &meta.passwordHash);
    meta.version = currentVersion;
    return meta;
}

// Replaces the file's content with the rebuilt copy.
void replaceContent(const QString& file, const QString& rebuilt, SessionPrivate* d)
{
    try {
        FileConnection dest(file, SQLITE_OPEN_READWRITE, d);
        FileConnection src(rebuilt, SQLITE_OPEN_READONLY, d);
        backupDatabase(dest.db, "main", src.db, "main", d, QStringLiteral("Rebuilding '%1'").arg(file));
        return;
    } catch (const EDBISAMEngineError& e) {
        if (e.errorCode() == ErrLocked)
            throw;
        qCWarning(lcDb) << "page copy failed, rewriting the file:" << e.message();
    }
    // The old content is beyond SQLite's reading: write the new file over it, with
    // counters that differ from anything a connection may have cached.
    QFile in(rebuilt);
    QFile out(file);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::ReadWrite))
        raiseEngineError(ErrWriteError, QStringLiteral("Cannot rewrite '%1'").arg(file));
    QByteArray data = in.readAll();
    const quint32 stamp = quint32(QDateTime::currentMSecsSinceEpoch());
    for (int at : { 24, 92, 40 }) {
        data[at] = char(stamp >> 24);
        data[at + 1] = char(stamp >> 16);
        data[at + 2] = char(stamp >> 8);
        data[at + 3] = char(stamp);
    }
    out.resize(0);
    if (out.write(data) != data.size() || !out.flush())
        raiseEngineError(ErrWriteError, QStringLiteral("Cannot rewrite '%1'").arg(file));
    out.close();
    QFile::remove(file + QLatin1String("-journal"));
}

// Salvages every readable row of c's table into a scratch copy, closes c and puts the copy
// in place of the file's content.
RepairResult rebuildFromSalvage(FileConnection& c, const TableMeta& meta, const QString& file,
    SessionPrivate* d, const QString& purpose, bool schemaLost = false,
    const EDBISAMEngineError* unrepairable = nullptr)
{
    const QString scratch = d->scratchFile(purpose);
    RepairResult result;
    try {
        result = salvage(c.db, meta, scratch, d, schemaLost, unrepairable);
        sqlite3_close_v2(c.db);
        c.db = nullptr;
        replaceContent(file, scratch, d);
    } catch (...) {
        QFile::remove(scratch);
        throw;
    }
    QFile::remove(scratch);
    return result;
}
}

// Maintenance needs the table out of this session's own use, and exclusively.
struct MaintenanceGuard {
    TableLock lock;
    QString file;
    MaintenanceGuard(SessionPrivate* d, const QString& table)
        : lock(d->resolveTableFile(table))
    {
        d->ensureOpen();
        file = d->resolveTableFile(table);
        if (file.isEmpty())
            raiseEngineError(ErrTableNotFound, QStringLiteral("Table '%1' does not exist").arg(table));
        if (AttachedTable* at = d->find(table)) {
            if (at->inUse())
                raiseEngineError(ErrExclusiveAccess,
                    QStringLiteral("Table '%1' is open in this session: close it first").arg(table));
            d->detach(*at);
        }
        if (!lock.lockExclusive())
            raiseEngineError(ErrExclusiveAccess,
                QStringLiteral(
                    "Table '%1' is open in another session or the folder is not writable: exclusive "
                    "access denied")
                    .arg(table));
    }
};

void Session::verifyTable(const QString& table)
{
    m_d->ensureOpen();
    const QString file = m_d->resolveTableFile(table);
    if (file.isEmpty())
        raiseEngineError(ErrTableNotFound, QStringLiteral("Table '%1' does not exist").arg(table));
    checkFileHeader(file, table);
    FileConnection c(file, SQLITE_OPEN_READWRITE, m_d.get());
    const TableMeta meta = readMeta(c.db, QStringLiteral("main"), table);
    if (meta.version != currentVersion)
        raiseEngineError(ErrTableVersion, QStringLiteral("Table '%1' is not the correct version").arg(table));
    checkIndexes(c.db, QStringLiteral("main"), meta);
    QString message;
    if (const int code = integrityCode(c.db, QStringLiteral("main"), false, &message))
        raiseEngineError(code, QStringLiteral("Table '%1' is damaged: %2").arg(table, message));
}

RepairResult Session::repairTable(const QString& table, bool forceIndexRebuild)
{
    MaintenanceGuard guard(m_d.get(), table);
    try {
        checkFileHeader(guard.file, table);
    } catch (const EDBISAMEngineError& e) {
        if (e.errorCode() == ErrTableNotFound)
            throw;
        qCInfo(lcDb) << "repairing the header of" << table << ":" << e.message();
        fixFileHeader(guard.file);
    }
    TableMeta meta;
    bool rebuild = false;
    {
        FileConnection c(guard.file, SQLITE_OPEN_READWRITE, m_d.get());
        bool catalogueLost = false;
        std::optional<EDBISAMEngineError> schemaLost; // SQLite cannot find the table at all
        try {
            meta = readMeta(c.db, QStringLiteral("main"), table);
        } catch (const EDBISAMEngineError& e) {
            // An unreadable catalogue is repairable only for a table whose layout is known;
            // where SQLite cannot find the table either, its rows are read from the pages.
            const auto known = m_d->knownLayouts.constFind(table.toLower());
            if (e.errorCode() != ErrHeaderCorrupt || known == m_d->knownLayouts.constEnd())
                throw;
            qCWarning(lcDb) << "rebuilding" << table << "from its known layout:" << e.message();
            meta = metaOfLayout(table, *known);
            catalogueLost = true;
            if (!tableFound(c.db, table))
                schemaLost = e;
        }
        if (!passwordMatches(meta, m_d->passwords))
            raiseEngineError(
                ErrWrongPassword, QStringLiteral("Wrong or missing password for table '%1'").arg(table));
        // Index definitions that name missing fields are dropped from the catalogue.
        IndexDefs valid;
        for (const IndexDef& x : meta.indexes) {
            bool ok = true;
            for (const QString& f : x.fields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
                ok = ok && meta.fieldIndex(f.trimmed()) >= 0;
            if (ok)
                valid << x;
        }
        meta.indexes = valid;
        if (catalogueLost)
            return rebuildFromSalvage(c, meta, guard.file, m_d.get(), QStringLiteral("repair"),
                schemaLost.has_value(), schemaLost ? &*schemaLost : nullptr);
        QString message;
        int code = integrityCode(c.db, QStringLiteral("main"), false, &message);
        rebuild = meta.version != currentVersion || (code && code != ErrIndexCorrupt);
        if (!rebuild) {
            try {
                exec(c.db, QStringLiteral("BEGIN IMMEDIATE"));
                for (const QVariantList& row : query(c.db,
                         QStringLiteral(
                             "SELECT name FROM main.sqlite_master WHERE type = 'index' AND name LIKE "
                             "'kx\\_%' ESCAPE '\\'")))
                    exec(c.db, QStringLiteral("DROP INDEX main.%1").arg(quoteId(row[0].toString())));
                exec(c.db, QStringLiteral("DELETE FROM main.kestrova_indexes"));
                for (int i = 0; i < meta.indexes.size(); ++i) {
                    const IndexDef& x = meta.indexes[i];
                    QStringList o;
                    if (x.primary)
                        o << QStringLiteral("primary");
                    if (x.unique)
                        o << QStringLiteral("unique");
                    if (x.descending)
                        o << QStringLiteral("descending");
                    if (x.caseInsensitive)
                        o << QStringLiteral("nocase");
                    query(c.db, QStringLiteral("INSERT INTO main.kestrova_indexes VALUES (?, ?, ?, ?)"),
                        { i, x.name, x.fields, o.join(QLatin1Char(';')) });
                }
                if (forceIndexRebuild || code)
                    for (const QString& sql :
                        createIndexStatements(QStringLiteral("main"), meta.table, meta.indexes))
                        exec(c.db, sql);
                exec(c.db, QStringLiteral("COMMIT"));
            } catch (const EDBISAMEngineError& e) {
                if (!sqlite3_get_autocommit(c.db))
                    sqlite3_exec(c.db, "ROLLBACK", nullptr, nullptr, nullptr);
                if (e.errorCode() == ErrLocked || e.errorCode() == ErrKeyViolation)
                    throw;
                rebuild = true;
            }
            if (!rebuild)
                rebuild = integrityCode(c.db, QStringLiteral("main"), false, &message) != 0;
        }
        if (rebuild)
            return rebuildFromSalvage(c, meta, guard.file, m_d.get(), QStringLiteral("repair"));
        RepairResult kept;
        kept.saved = query(c.db, QStringLiteral("SELECT count(*) FROM main.%1").arg(quoteId(meta.table)))
                         .value(0)
                         .value(0)
                         .toLongLong();
        return kept;
    }
}

void Session::optimizeTable(const QString& table)
{
    MaintenanceGuard guard(m_d.get(), table);
    FileConnection c(guard.file, SQLITE_OPEN_READWRITE, m_d.get());
    exec(c.db, QStringLiteral("VACUUM"));
}

void Session::upgradeTable(const QString& table)
{
    MaintenanceGuard guard(m_d.get(), table);
    FileConnection c(guard.file, SQLITE_OPEN_READWRITE, m_d.get());
    const TableMeta meta = readMeta(c.db, QStringLiteral("main"), table);
    if (!passwordMatches(meta, m_d->passwords))
        raiseEngineError(
            ErrWrongPassword, QStringLiteral("Wrong or missing password for table '%1'").arg(table));
    if (meta.version == currentVersion)
        return;
    if (meta.version > currentVersion)
        raiseEngineError(ErrTableVersion,
            QStringLiteral("Table '%1' was written by a newer engine (layout %2)")
                .arg(table)
                .arg(meta.version));
    rebuildFromSalvage(c, meta, guard.file, m_d.get(), QStringLiteral("upgrade"));
}

int Session::tableVersion(const QString& table)
{
    m_d->ensureOpen();
    const QString file = m_d->resolveTableFile(table);
    if (file.isEmpty())
        raiseEngineError(ErrTableNotFound, QStringLiteral("Table '%1' does not exist").arg(table));
    FileConnection c(file, SQLITE_OPEN_READONLY, m_d.get());
    return query(c.db, QStringLiteral("PRAGMA main.user_version")).value(0).value(0).toInt();
}

void Session::backupTable(const QString& table, const QString& destinationFile)
{
    AttachedTable& at = m_d->attach(table, true);
    const QString schema = at.schema;
    m_d->pin({ schema.toLower() });
    try {
        QFile::remove(destinationFile);
        QFile::remove(destinationFile + QLatin1String("-journal"));
        FileConnection dest(destinationFile, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, m_d.get());
        backupDatabase(dest.db, "main", m_d->db, schema.toUtf8().constData(), m_d.get(),
            QStringLiteral("Backing up table '%1'").arg(table));
    } catch (...) {
        m_d->unpin({ schema.toLower() });
        throw;
    }
    m_d->unpin({ schema.toLower() });
}

void Session::restoreTable(const QString& table, const QString& sourceFile)
{
    {
        FileConnection src(sourceFile, SQLITE_OPEN_READONLY, m_d.get());
        readMeta(src.db, QStringLiteral("main"), table); // must be a table file
    }
    if (!tableExists(table)) {
        m_d->ensureOpen();
        if (!QFile::copy(sourceFile, tableFileName(table)))
            raiseEngineError(ErrWriteError, QStringLiteral("Cannot write table '%1'").arg(table));
        return;
    }
    MaintenanceGuard guard(m_d.get(), table);
    replaceContent(guard.file, sourceFile, m_d.get());
}

} // namespace db
