// engine_bench: prints one line per figure, "name: value unit".
//   import_engine / import_sqlite3_cli: rows per second importing a 1,000,000-row Audit
//     CSV, through the engine's text import and through the sqlite3 tool's .import into
//     a plain table; import_ratio compares them (goal >= 0.8).
//   point_select_median: a select by EmployeeID on a 100,000-row Employees table through
//     a session's prepared statement (goal < 20 us); point_select_query_median the same
//     through a TQuery opened and closed each time. Each runs its selects once untimed
//     first (warm-up: statement, page cache). For reference, the same select through
//     SQLite alone on the same table file, with SQLite's default cache as the engine
//     has it, in both locking anchors: point_select_sqlite_autocommit_median (each
//     select takes and drops the file's shared lock and checks the file for changes) and
//     point_select_sqlite_held_lock_median (one read transaction held open over all).
//   grid_first_rows / grid_rss: opening the million-row table in the grid model, time to
//     the first rows and the resident memory of a process that did only that (goals
//     < 100 ms, < 100 MB).
#include "data/TDataSetTableModel.h"
#include "data/TDataSource.h"
#include "data/TDatabase.h"
#include "data/TQuery.h"
#include "data/TTable.h"
#include "db/Session.h"
#include "db/Statement.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sqlite3.h>
#include <vector>

namespace {

constexpr int importRows = 1000000;
constexpr int employeeRows = 100000;

db::TableDef auditDef()
{
    db::TableDef def;
    def.fields = {
        { "EmployeeID", db::ftString, 15, false },
        { "IPAddress", db::ftString, 15, false },
        { "TimeStamp", db::ftDateTime, 0, false },
        { "Note", db::ftString, 40, false },
    };
    def.password = "pinwork";
    return def;
}

db::TableDef employeesDef()
{
    db::TableDef def;
    def.fields = {
        { "EmployeeID", db::ftString, 15, true },
        { "Name", db::ftString, 25, true },
        { "Type", db::ftWord, 0, true },
        { "Password", db::ftString, 10, false },
        { "Level", db::ftString, 1, false },
        { "IPAddress", db::ftString, 15, false },
        { "LastIn", db::ftDateTime, 0, false },
        { "LastOut", db::ftDateTime, 0, false },
    };
    def.indexes = { { "", "EmployeeID", true, true, false, false } };
    def.password = "pinwork";
    return def;
}

void writeAuditCsv(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray chunk;
    chunk.reserve(1 << 20);
    for (int i = 0; i < importRows; ++i) {
        chunk += "EMP" + QByteArray::number(i % 5000) + ",10.1." + QByteArray::number(i % 250) + "."
            + QByteArray::number(i % 199) + ",2024-" + QByteArray::number(1 + i % 12).rightJustified(2, '0')
            + "-" + QByteArray::number(1 + i % 28).rightJustified(2, '0')
            + " 08:" + QByteArray::number(i % 60).rightJustified(2, '0') + ":00,EMP"
            + QByteArray::number(i % 5000) + " rejects " + QByteArray::number(i % 10) + "\n";
        if (chunk.size() > (1 << 20) - 200) {
            f.write(chunk);
            chunk.clear();
        }
    }
    f.write(chunk);
}

double medianOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

qint64 residentKb()
{
    QFile f("/proc/self/status");
    f.open(QIODevice::ReadOnly);
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// The median time of select over keys, after one untimed pass over them (warm-up).
double medianSelectUs(const std::vector<QString>& keys, const std::function<void(const QString&)>& select)
{
    for (const QString& key : keys)
        select(key);
    std::vector<double> times;
    times.reserve(keys.size());
    for (const QString& key : keys) {
        QElapsedTimer t;
        t.start();
        select(key);
        times.push_back(t.nsecsElapsed() / 1e3);
    }
    return medianOf(times);
}

// The point select through SQLite alone on the table file, in autocommit and with a read
// transaction held open over all selects; false when SQLite cannot read it.
bool printSqliteReference(const QString& file, const std::vector<QString>& keys)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite3: %s\n", sqlite3_errmsg(db));
        sqlite3_close(db);
        return false;
    }
    // The engine leaves each table file with SQLite's default cache; so does the reference.
    sqlite3_exec(db, "PRAGMA cache_size = -2000", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v3(
            db, "SELECT * FROM Employees WHERE EmployeeID = ?", -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr)
        != SQLITE_OK) {
        std::fprintf(stderr, "sqlite3: %s\n", sqlite3_errmsg(db));
        sqlite3_close(db);
        return false;
    }
    QByteArray sink;
    const auto select = [&](const QString& key) {
        const QByteArray k = key.toUtf8();
        sqlite3_bind_text(st, 1, k.constData(), int(k.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW)
            sink = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        sqlite3_reset(st);
    };
    std::printf("point_select_sqlite_autocommit_median: %.2f us\n", medianSelectUs(keys, select));
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    select(keys.front()); // the transaction's shared lock is taken at its first read
    std::printf("point_select_sqlite_held_lock_median: %.2f us\n", medianSelectUs(keys, select));
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return !sink.isEmpty();
}

// The grid figures, in a process of their own so that the memory is the grid's alone.
int gridChild(const QString& folder)
{
    db::Session session;
    session.addPassword("pinwork");
    TDatabase database(&session);
    database.setDirectory(folder);
    QElapsedTimer timer;
    timer.start();
    TTable table(&database);
    table.setTableName("Audit");
    table.Open();
    TDataSource source;
    source.setDataSet(&table);
    TDataSetTableModel model(&source);
    QString sink;
    for (int r = 0; r < std::min(50, model.rowCount()); ++r)
        for (int c = 0; c < model.columnCount(); ++c)
            sink += model.data(model.index(r, c)).toString();
    const double ms = timer.nsecsElapsed() / 1e6;
    // Scroll through a few thousand rows, as a user paging down would.
    for (int i = 0; i < 20 && model.canFetchMore(QModelIndex()); ++i)
        model.fetchMore(QModelIndex());
    for (int r = 0; r < model.rowCount(); r += 97)
        sink += model.data(model.index(r, 3)).toString();
    std::printf("grid_first_rows: %.1f ms\n", ms);
    std::printf("grid_rss: %.1f MB\n", residentKb() / 1024.0);
    return sink.isEmpty() ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--grid")
        return gridChild(QString::fromLocal8Bit(argv[2]));

    QTemporaryDir dir;
    const QString folder = dir.path();
    const QString csv = dir.filePath("audit.csv");
    writeAuditCsv(csv);

    db::Session session;
    session.setDatabaseFolder(folder);
    session.addPassword("pinwork");
    session.open();

    // (1) Import.
    session.createTable("Audit", auditDef());
    db::TextImportOptions options;
    options.fields = QStringList { "EmployeeID", "IPAddress", "TimeStamp", "Note" };
    QElapsedTimer timer;
    timer.start();
    const qint64 imported = session.importTable("Audit", csv, options);
    const double engineSeconds = timer.nsecsElapsed() / 1e9;
    if (imported != importRows) {
        std::fprintf(stderr, "imported %lld rows\n", static_cast<long long>(imported));
        return 1;
    }
    QProcess cli;
    const QString plain = dir.filePath("plain.db");
    timer.restart();
    cli.start("sqlite3",
        { plain, "CREATE TABLE audit(EmployeeID TEXT, IPAddress TEXT, TimeStamp TEXT, Note TEXT);",
            ".import --csv " + csv + " audit" });
    cli.waitForFinished(-1);
    const double cliSeconds = timer.nsecsElapsed() / 1e9;
    if (cli.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3: %s\n", cli.readAllStandardError().constData());
        return 1;
    }
    const double engineRate = importRows / engineSeconds;
    const double cliRate = importRows / cliSeconds;
    std::printf("import_engine: %.0f rows/s\n", engineRate);
    std::printf("import_sqlite3_cli: %.0f rows/s\n", cliRate);
    std::printf("import_ratio: %.2f\n", engineRate / cliRate);
    std::fflush(stdout);

    // (2) Point select.
    session.createTable("Employees", employeesDef());
    {
        session.startTransaction();
        auto ins = session.prepare(
            "INSERT INTO Employees (EmployeeID, Name, Type, IPAddress, LastIn) VALUES (?, ?, ?, ?, ?)");
        for (int i = 0; i < employeeRows; ++i) {
            ins->bindAll({ QStringLiteral("EMP%1").arg(i), QStringLiteral("Employee %1").arg(i), i % 8,
                QStringLiteral("10.0.%1.%2").arg(i / 250 % 250).arg(i % 250), "2024-01-01 08:00:00" });
            ins->run();
        }
        ins.reset();
        session.commit();
    }
    auto* rng = QRandomGenerator::global();
    std::vector<QString> keys;
    for (int i = 0; i < 20000; ++i)
        keys.push_back(QStringLiteral("EMP%1").arg(rng->bounded(employeeRows)));
    {
        auto st = session.prepare("SELECT * FROM Employees WHERE EmployeeID = ?");
        QString sink;
        const double us = medianSelectUs(keys, [&](const QString& key) {
            st->bind(0, key);
            if (st->step())
                sink = st->value(1).toString();
            st->reset();
        });
        std::printf("point_select_median: %.2f us\n", us);
    }
    {
        TDatabase database(&session);
        database.setDirectory(folder);
        TQuery q(&database);
        const std::vector<QString> some(keys.begin(), keys.begin() + 5000);
        const double us = medianSelectUs(some, [&](const QString& key) {
            q.setSQL("SELECT * FROM Employees WHERE EmployeeID = ?");
            q.Params(0).setAsString(key);
            q.Open();
            const QString name = q.FieldByName("Name")->AsString();
            q.Close();
        });
        std::printf("point_select_query_median: %.2f us\n", us);
    }
    std::fflush(stdout);
    session.close();
    // The reference reads the table file once the session has let it go.
    if (!printSqliteReference(QDir(folder).filePath("Employees.DAT"), keys))
        return 1;
    std::fflush(stdout);

    // (3) Grid over the million-row table, in a fresh process.
    QProcess grid;
    grid.setProcessChannelMode(QProcess::ForwardedChannels);
    grid.start(QCoreApplication::applicationFilePath(), { "--grid", folder });
    grid.waitForFinished(-1);
    return grid.exitCode();
}
