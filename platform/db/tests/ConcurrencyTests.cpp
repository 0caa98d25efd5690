// Locks between sessions, sessions on threads, and the online backup.
#include "TestFolder.h"
#include <QElapsedTimer>
#include <QFile>
#include <atomic>
#include <thread>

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
