// The limits a session puts on a client's statements: lock waits handed back to the
// caller, and statements interrupted at a deadline or when the caller says so.
#include "TestFolder.h"
#include <QElapsedTimer>
#include <atomic>
#include <thread>

using namespace db;

namespace {

const QString endless
    = QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT count(*) FROM c");

TEST_F(DbEngineTest, HandedBackLockWaitsFailAtOnceAndTheSessionWaitsAgainAfterwards)
{
    createOffice();
    auto writer = newSession();
    writer->startTransaction();
    writer->execute("INSERT INTO Audit (Note) VALUES ('held')");

    auto client = newSession();
    client->setLockRetryCount(100);
    client->setLockWaitTime(100); // a budget of 10 s that a handed-back wait never spends
    client->setLockWaitsHandedBack(true);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(engineCode([&] { client->execute("INSERT INTO Audit (Note) VALUES ('c')"); }), ErrLocked);
    EXPECT_LT(timer.elapsed(), 5000);

    // Without hand-back the session waits through its retries: a lock released meanwhile
    // lets it in.
    client->setLockWaitsHandedBack(false);
    client->setLockRetryCount(15);
    client->setLockWaitTime(200); // room for a loaded machine to run the releasing thread
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        writer->commit();
    });
    EXPECT_EQ(engineCode([&] { client->execute("INSERT INTO Audit (Note) VALUES ('c')"); }), 0);
    release.join();
}

TEST_F(DbEngineTest, StatementLimitInterruptsAndSaysWhy)
{
    createOffice();
    // The deadline.
    session->setStatementLimit(QDeadlineTimer(100));
    EXPECT_NE(engineCode([&] { session->execute(endless); }), 0);
    EXPECT_EQ(session->interruption(), Session::Interruption::TimedOut);

    // The caller's check, asked while the statement runs.
    std::atomic<int> asked { 0 };
    session->setStatementLimit(
        QDeadlineTimer(QDeadlineTimer::Forever), [&] { return ++asked >= 3; }, 10);
    EXPECT_EQ(session->interruption(), Session::Interruption::None);
    EXPECT_NE(engineCode([&] { session->execute(endless); }), 0);
    EXPECT_EQ(session->interruption(), Session::Interruption::Cancelled);
    EXPECT_EQ(asked.load(), 3);

    // Cleared: statements run to their end, and the session works as before.
    session->clearStatementLimit();
    EXPECT_EQ(scalar(*session,
                  "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c LIMIT 300000) "
                  "SELECT count(*) FROM c"),
        300000);
    EXPECT_EQ(engineCode([&] { session->execute("INSERT INTO Audit (Note) VALUES ('after')"); }), 0);
}

} // namespace
