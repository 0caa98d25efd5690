// SQLite's read locks between statements: writers of this process and of other processes
// get in, and readers see their writes and roll back what a crashed writer left.
#include "TestFolder.h"
#include "db/LingeringLockVfs.h"
#include <QElapsedTimer>
#include <QFileInfo>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <latch>
#include <spawn.h>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace db;

namespace {

// Another process: this test program started again with KESTROVA_DB_OTHER=<role> and
// KESTROVA_DB_FILE=<table file> works on the file with plain SQLite (no engine, SQLite's
// own VFS) before main and exits with 0 when it did its part.
int runOtherProcess(const char* role, const char* file)
{
    sqlite3* db = nullptr;
    if (!file || sqlite3_open_v2(file, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return 10;
    sqlite3_busy_timeout(db, 10000); // tried again until this process's locks let it in
    auto exec
        = [db](const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; };
    if (std::strcmp(role, "crash") == 0) {
        // A writer that dies in its transaction after pages went to the file.
        if (!exec("PRAGMA journal_mode = DELETE") || !exec("PRAGMA cache_size = 10")
            || !exec("BEGIN EXCLUSIVE") || !exec("UPDATE Employees SET Name = 'crashed ' || EmployeeID"))
            return 11;
        int spills = 0, highest = 0;
        sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_SPILL, &spills, &highest, 0);
        return spills > 0 ? 0 : 12;
    }
    if (std::strcmp(role, "exclusive-now") == 0) {
        // A writer that does not wait: 0 when it got the file, 20 when a lock kept it out.
        sqlite3_busy_timeout(db, 0);
        const int rc = sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
        return rc == SQLITE_OK ? 0 : rc == SQLITE_BUSY ? 20 : 15;
    }
    if (std::strcmp(role, "write") == 0)
        return exec("UPDATE Employees SET Name = 'other process' WHERE EmployeeID = 'E0007'") ? 0 : 13;
    if (std::strcmp(role, "five-updates") == 0) {
        // Five updates, each with a 5 s busy time-out: the exit code is how many failed.
        sqlite3_busy_timeout(db, 5000);
        int failed = 0;
        for (int i = 1; i <= 5; ++i) {
            const std::string sql
                = "UPDATE Employees SET Type = " + std::to_string(i) + " WHERE EmployeeID = 'E0009'";
            failed += exec(sql.c_str()) ? 0 : 1;
        }
        return failed;
    }
    return 14;
}

const struct OtherProcess {
    OtherProcess()
    {
        if (const char* role = std::getenv("KESTROVA_DB_OTHER"))
            _exit(runOtherProcess(role, std::getenv("KESTROVA_DB_FILE")));
    }
} otherProcess;

pid_t startOtherProcess(const QString& role, const QString& file)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.push_back("KESTROVA_DB_OTHER=" + role.toStdString());
    env.push_back("KESTROVA_DB_FILE=" + file.toStdString());
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    char exe[] = "/proc/self/exe";
    char* argv[] = { exe, nullptr };
    pid_t pid = -1;
    return posix_spawn(&pid, exe, nullptr, nullptr, argv, envp.data()) == 0 ? pid : -1;
}

// The exit code of a finished process (-1 when it did not exit by itself).
int exitCode(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

class ReadLockTest : public DbEngineTest {
protected:
    static constexpr int rows = 2000;

    void SetUp() override
    {
        DbEngineTest::SetUp();
        createOffice();
        session->startTransaction();
        auto st = session->prepare("INSERT INTO Employees (EmployeeID, Name, Type) VALUES (?, ?, 0)");
        for (int i = 0; i < rows; ++i) {
            st->bindAll(
                { QStringLiteral("E%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("Name %1").arg(i) });
            st->run();
        }
        session->commit();
    }

    QString name(Session& s, const QString& id)
    {
        auto st = s.prepare(QStringLiteral("SELECT Name FROM Employees WHERE EmployeeID = '%1'").arg(id));
        return st->step() ? st->value(0).toString() : QString();
    }
};

} // namespace

TEST_F(ReadLockTest, AnotherProcessesCrashedWriteIsRolledBackBeforeOurSessionsRead)
{
    const QString sql = "SELECT count(*) FROM Employees WHERE Name LIKE 'crashed%'";
    auto other = newSession();
    EXPECT_EQ(scalar(*session, sql), 0);
    EXPECT_EQ(scalar(*other, sql), 0);
    EXPECT_EQ(name(*other, "E0042"), "Name 42");

    // The writer waits for our read locks to go, writes pages into the file and dies.
    const pid_t writer = startOtherProcess("crash", path("Employees.DAT"));
    ASSERT_GT(writer, 0);
    ASSERT_EQ(exitCode(writer), 0);
    ASSERT_GT(QFileInfo(path("Employees.DAT-journal")).size(), 0) << "no hot journal was left";

    // The sessions that read before (their page caches and cached statements still there)
    // roll the journal back before they read.
    EXPECT_EQ(scalar(*other, sql), 0);
    EXPECT_FALSE(QFileInfo::exists(path("Employees.DAT-journal")));
    EXPECT_EQ(name(*other, "E0042"), "Name 42");
    EXPECT_EQ(scalar(*session, sql), 0);
    EXPECT_EQ(scalar(*session, "SELECT count(*) FROM Employees"), rows);
    auto fresh = newSession();
    EXPECT_EQ(name(*fresh, "E1999"), "Name 1999");
    EXPECT_EQ(engineCode([&] { fresh->verifyTable("Employees"); }), 0);
}

TEST_F(ReadLockTest, AnotherProcessesWriterGetsInWhileWeKeepReading)
{
    // One session reads without a pause; the other process's update still gets its turn.
    session->setLockRetryCount(200);
    session->setLockWaitTime(10);
    EXPECT_EQ(name(*session, "E0007"), "Name 7");
    const pid_t writer = startOtherProcess("write", path("Employees.DAT"));
    ASSERT_GT(writer, 0);
    int status = 0;
    pid_t done = 0;
    int reads = 0;
    QElapsedTimer timer;
    timer.start();
    while ((done = waitpid(writer, &status, WNOHANG)) == 0 && timer.elapsed() < 30000) {
        ASSERT_EQ(engineCode([&] { name(*session, "E0007"); }), 0);
        ++reads;
    }
    ASSERT_EQ(done, writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process's update failed";
    EXPECT_GT(reads, 0);
    EXPECT_EQ(name(*session, "E0007"), "other process");
}

namespace {
struct Order {
    const char* what;
    std::vector<char> steps; // r: the reader reads, w: the writer writes, t: readers on threads read
};
} // namespace

// A writer with no lock retries at all writes at once after readers (their sessions still
// open), and every reader's next statement sees the write.
TEST_F(ReadLockTest, WritersAreNotHeldBackByIdleReadersAndReadersSeeTheirWrites)
{
    const std::vector<Order> orders = {
        { "reader then writer", { 'r', 'w', 'r' } },
        { "writer then reader", { 'w', 'r', 'w', 'r' } },
        { "writer's transaction around a read", { 'b', 'r', 'c', 'r' } },
        { "two readers on threads, then writer", { 't', 'w', 't' } },
    };
    int written = 0;
    for (const Order& order : orders) {
        SCOPED_TRACE(order.what);
        auto reader = newSession();
        auto writer = newSession();
        writer->setLockRetryCount(0);
        auto count = [&](Session& s) { return scalar(s, "SELECT count(*) FROM Employees WHERE Type = 1"); };
        auto write = [&] {
            const int code = engineCode([&] {
                writer->execute(QStringLiteral("UPDATE Employees SET Type = 1 WHERE EmployeeID = 'E%1'")
                                    .arg(written, 4, 10, QLatin1Char('0')));
            });
            EXPECT_EQ(code, 0);
            return code == 0;
        };

        // Readers on threads: each reads, waits for the write, reads again.
        std::latch readOnce(2), writeDone(1);
        std::vector<std::thread> threads;
        std::atomic<int> seenOnThreads { 0 };
        bool threadsStarted = false;
        int committed = written; // rows the readers must see
        for (char step : order.steps) {
            switch (step) {
            case 'r':
                EXPECT_EQ(count(*reader), committed);
                break;
            case 'w':
                if (write())
                    committed = ++written;
                break;
            case 'b':
                writer->startTransaction();
                if (write())
                    ++written;
                break;
            case 'c':
                EXPECT_EQ(engineCode([&] { writer->commit(); }), 0);
                committed = written;
                break;
            case 't':
                if (!threadsStarted) {
                    threadsStarted = true;
                    for (int t = 0; t < 2; ++t) {
                        threads.emplace_back([&, expected = committed] {
                            auto own = newSession();
                            const qint64 before = count(*own);
                            readOnce.count_down();
                            writeDone.wait();
                            if (before == expected)
                                seenOnThreads += int(count(*own));
                        });
                    }
                    readOnce.wait();
                } else {
                    writeDone.count_down();
                    for (std::thread& t : threads)
                        t.join();
                    EXPECT_EQ(seenOnThreads.load(), 2 * committed);
                }
                break;
            }
        }
        if (threadsStarted && !threads.empty() && threads.front().joinable()) {
            writeDone.count_down();
            for (std::thread& t : threads)
                t.join();
        }
    }
}

TEST_F(ReadLockTest, OpeningTheTableInAnotherSessionKeepsTheLockOfAStatementUnderWay)
{
    // A statement in the middle of its rows holds the table's read lock.
    auto reading = session->prepare("SELECT Name FROM Employees ORDER BY EmployeeID");
    ASSERT_TRUE(reading->step());
    // Another session opens the table (its header is checked first), reads and goes idle
    // until its own lock has lapsed.
    auto other = newSession();
    EXPECT_EQ(name(*other, "E0042"), "Name 42");
    std::this_thread::sleep_for(std::chrono::milliseconds(4 * LingeringLockVfs::lingerMs + 100));

    // Another process still cannot take the file while the statement reads on.
    const pid_t writer = startOtherProcess("exclusive-now", path("Employees.DAT"));
    ASSERT_GT(writer, 0);
    EXPECT_EQ(exitCode(writer), 20) << "another process took the file under a statement that reads it";
    int more = 1;
    while (reading->step())
        ++more;
    EXPECT_EQ(more, rows);
}

// Sessions on several threads read without a pause, so that their read locks overlap;
// another process's writer that waits up to 5 s still gets each of its updates in.
TEST_F(ReadLockTest, AnotherProcessesWriterGetsInWhileSessionsOnThreadsKeepReading)
{
    for (const int readers : { 3, 8 }) {
        SCOPED_TRACE(readers);
        std::atomic<bool> stop { false };
        std::atomic<int> reads { 0 }, failures { 0 };
        std::latch started(readers);
        std::vector<std::thread> threads;
        for (int t = 0; t < readers; ++t) {
            threads.emplace_back([&] {
                auto own = newSession();
                own->setLockRetryCount(15); // the defaults: readers wait while the writer writes
                own->setLockWaitTime(100);
                name(*own, "E0009");
                started.count_down();
                while (!stop.load()) {
                    if (engineCode([&] { name(*own, "E0009"); }) != 0)
                        ++failures;
                    ++reads;
                }
            });
        }
        started.wait();
        const pid_t writer = startOtherProcess("five-updates", path("Employees.DAT"));
        ASSERT_GT(writer, 0);
        const int failed = exitCode(writer);
        stop = true;
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(failed, 0) << "updates of the other process that timed out";
        EXPECT_EQ(failures.load(), 0);
        EXPECT_GT(reads.load(), readers);
        EXPECT_EQ(scalar(*session, "SELECT Type FROM Employees WHERE EmployeeID = 'E0009'"), 5);
    }
}
