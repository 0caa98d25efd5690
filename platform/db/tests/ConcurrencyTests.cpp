// Locks between sessions, sessions on threads, and the online backup.
#include "TestFolder.h"
#include <QElapsedTimer>
#include <QFile>
#include <atomic>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace db;

TEST_F(DbEngineTest, LockRetriesRunOutWithTheLockError)
{
    createOffice();
    auto writer = newSession();
    writer->startTransaction();
    writer->execute("INSERT INTO Employees (EmployeeID, Name, Type) VALUES ('w', 'W', 0)");

    auto client = newSession();
    client->setLockRetryCount(4);
    client->setLockWaitTime(40);
    QElapsedTimer timer;
    timer.start();
    int code = engineCode(
        [&] { client->execute("INSERT INTO Employees (EmployeeID, Name, Type) VALUES ('c', 'C', 0)"); });
    EXPECT_EQ(code, ErrLocked);
    EXPECT_GE(timer.elapsed(), 4 * 40 * 8 / 10); // it did wait through the retries
    writer->commit();

    // A lock released within the retries is waited for.
    writer->startTransaction();
    writer->execute("UPDATE Employees SET Name = 'W2'");
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(60)); // while the client retries
        writer->commit();
    });
    client->setLockRetryCount(15);
    client->setLockWaitTime(20);
    code = engineCode(
        [&] { client->execute("INSERT INTO Employees (EmployeeID, Name, Type) VALUES ('c', 'C', 0)"); });
    release.join();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(scalar(*client, "SELECT count(*) FROM Employees"), 2);
}

TEST_F(DbEngineTest, SessionsOnThreadsShareOnlyTheFiles)
{
    createOffice();
    constexpr int threads = 4;
    constexpr int rows = 150;
    std::atomic<int> failures { 0 };
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            try {
                Session s;
                s.setDatabaseFolder(dir.path());
                s.addPassword("pinwork");
                s.setLockRetryCount(1000);
                s.setLockWaitTime(5);
                auto st = s.prepare("INSERT INTO Audit (EmployeeID, Note) VALUES (?, ?)");
                for (int i = 0; i < rows; ++i) {
                    st->bindAll({ QStringLiteral("T%1").arg(t), QString::number(i) });
                    st->run();
                }
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
                ++failures;
            }
        });
    }
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(scalar(*session, "SELECT count(*) FROM Audit"), threads * rows);
}

TEST_F(DbEngineTest, OnlineBackupIsConsistentWhileAnotherSessionWrites)
{
    createOffice();
    std::atomic<bool> stop { false };
    std::atomic<int> written { 0 };
    std::thread writer([&] {
        Session s;
        s.setDatabaseFolder(dir.path());
        s.addPassword("pinwork");
        s.setLockRetryCount(500);
        s.setLockWaitTime(1);
        try {
            while (!stop) {
                // Each transaction writes a pair of rows: a consistent copy holds whole pairs.
                s.startTransaction();
                s.execute("INSERT INTO Audit (EmployeeID, Note) VALUES ('a', 'first')");
                s.execute("INSERT INTO Audit (EmployeeID, Note) VALUES ('a', 'second')");
                s.commit();
                ++written;
                written.notify_all();
                std::this_thread::sleep_for(std::chrono::microseconds(200)); // room for the backup
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            written = 1000;
            written.notify_all();
        }
    });
    for (int seen = written; seen < 20; seen = written)
        written.wait(seen);
    session->setLockRetryCount(15);
    session->setLockWaitTime(20);
    QTemporaryDir copyDir;
    const QString copy = copyDir.filePath("Audit.DAT");
    const int code = engineCode([&] { session->backupTable("Audit", copy); });
    stop = true;
    writer.join();
    ASSERT_EQ(code, 0);

    Session reader;
    reader.setDatabaseFolder(copyDir.path());
    reader.addPassword("pinwork");
    EXPECT_EQ(engineCode([&] { reader.verifyTable("Audit"); }), 0);
    const qint64 rows = scalar(reader, "SELECT count(*) FROM Audit");
    EXPECT_GE(rows, 40);
    EXPECT_EQ(rows % 2, 0);

    // The copy restores over the table.
    session->restoreTable("Audit", copy);
    EXPECT_EQ(scalar(*session, "SELECT count(*) FROM Audit"), rows);
}

TEST_F(DbEngineTest, ATableFileReplacedBehindAnIdleSessionIsReadAfresh)
{
    createOffice();
    session->execute("INSERT INTO Audit (Note) VALUES ('before')");
    QTemporaryDir saved;
    session->backupTable("Audit", saved.filePath("Audit.DAT"));
    session->execute("INSERT INTO Audit (Note) VALUES ('after')");
    auto reader = newSession();
    EXPECT_EQ(scalar(*reader, "SELECT count(*) FROM Audit"), 2);
    // A restore that writes a new file in place of the old one (as an archive extract does).
    ASSERT_TRUE(QFile::remove(path("Audit.DAT")));
    ASSERT_TRUE(QFile::copy(saved.filePath("Audit.DAT"), path("Audit.DAT")));
    EXPECT_EQ(scalar(*reader, "SELECT count(*) FROM Audit"), 1);
}

namespace {
// A child process that takes the table's lock file exclusively (as another process's
// engine does for maintenance), tells the parent whether it got it within two seconds,
// and keeps it until the parent writes to `release`.
pid_t holdExclusivelyInAChild(const QByteArray& lockFile, int report[2], int release[2])
{
    const pid_t child = fork();
    if (child != 0)
        return child;
    const int fd = ::open(lockFile.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    char got = 0;
    for (int i = 0; i < 2000 && fd >= 0 && !got; ++i) {
        got = ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 1 : 0;
        if (!got)
            ::usleep(1000);
    }
    if (::write(report[1], &got, 1) != 1)
        _exit(3);
    char go = 0;
    if (::read(release[0], &go, 1) != 1)
        _exit(4);
    _exit(got ? 0 : 1);
}
} // namespace

TEST_F(DbEngineTest, AnotherProcessesExclusiveLockIsRespectedAndOursLetsItIn)
{
    createOffice();
    // Statements run and done: this process's shared lock on the table lingers a moment.
    const QString sql = "SELECT count(*) FROM Employees";
    EXPECT_EQ(scalar(*session, sql), 0);
    auto other = newSession();
    EXPECT_EQ(scalar(*other, sql), 0);

    int report[2], release[2];
    ASSERT_EQ(::pipe(report), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = holdExclusivelyInAChild(path("Employees.LCK").toLocal8Bit(), report, release);
    ASSERT_GT(child, 0);
    char got = 0;
    ASSERT_EQ(::read(report[0], &got, 1), 1);
    EXPECT_EQ(got, 1) << "the other process never got the table: our idle lock was kept";

    // While the other process holds it: every statement on the table is refused, a cached
    // one too, also in a session that never used the table; other tables are free.
    if (got) {
        EXPECT_EQ(engineCode([&] { scalar(*session, sql); }), ErrExclusiveAccess);
        EXPECT_EQ(engineCode([&] { scalar(*other, sql); }), ErrExclusiveAccess);
        EXPECT_EQ(engineCode([&] { session->execute("DELETE FROM Employees"); }), ErrExclusiveAccess);
        auto fresh = newSession();
        EXPECT_EQ(engineCode([&] { scalar(*fresh, sql); }), ErrExclusiveAccess);
        EXPECT_EQ(scalar(*session, "SELECT count(*) FROM Audit"), 0);
    }
    const char go = 1;
    ASSERT_EQ(::write(release[1], &go, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (int fd : { report[0], report[1], release[0], release[1] })
        ::close(fd);

    // Free again: the table is used, then taken exclusively in this process at once.
    EXPECT_EQ(scalar(*session, sql), 0);
    EXPECT_EQ(scalar(*other, sql), 0);
    EXPECT_EQ(engineCode([&] { other->optimizeTable("Employees"); }), 0);
}

TEST_F(DbEngineTest, ATableFileRenamedOverByAnotherProcessIsReadAfresh)
{
    createOffice();
    session->execute("INSERT INTO Audit (Note) VALUES ('before')");
    QTemporaryDir saved;
    session->backupTable("Audit", saved.filePath("Audit.DAT"));
    session->execute("INSERT INTO Audit (Note) VALUES ('after')");
    const QString sql = "SELECT count(*) FROM Audit";
    auto reader = newSession();
    EXPECT_EQ(scalar(*reader, sql), 2);
    EXPECT_EQ(scalar(*reader, sql), 2); // the statement is now cached

    // The other process writes the file beside the table and renames it over (as an archive
    // restore does), with no lock of the engine's.
    const QByteArray from = saved.filePath("Audit.DAT").toLocal8Bit();
    const QByteArray to = path("Audit.DAT").toLocal8Bit();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(::rename(from.constData(), to.constData()) == 0 ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_EQ(scalar(*reader, sql), 1);
    EXPECT_EQ(scalar(*session, sql), 1);
    session->execute("INSERT INTO Audit (Note) VALUES ('again')");
    EXPECT_EQ(scalar(*reader, sql), 2);
}
