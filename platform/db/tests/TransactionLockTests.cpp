// What a transaction holds: nothing until it writes, then the tables it touched until it
// ends; and a holder learns when it keeps another session out.
#include "TestFolder.h"
#include <thread>

using namespace db;

namespace {

QString insertAudit(const QString& note)
{
    return QStringLiteral("INSERT INTO Audit (EmployeeID, Note) VALUES ('w', '%1')").arg(note);
}

// The ways a transaction begins: the session's call, and plain SQL.
const std::vector<std::function<void(Session&)>> beginnings = {
    [](Session& s) { s.startTransaction(); },
    [](Session& s) { s.execute("BEGIN"); },
    [](Session& s) { s.execute("  begin deferred transaction"); },
    [](Session& s) { s.execute("SAVEPOINT a"); },
};

} // namespace

// A transaction that only read a table keeps none of its writers out; its first write reads
// what they committed, and from then on the table is held until the transaction ends.
TEST_F(DbEngineTest, ATransactionHoldsNoTableUntilItWrites)
{
    createOffice();
    for (size_t way = 0; way < beginnings.size(); ++way) {
        SCOPED_TRACE(way);
        session->execute("DELETE FROM Audit");
        auto writer = newSession();
        beginnings[way](*session);
        EXPECT_TRUE(session->inTransaction());
        EXPECT_EQ(scalar(*session, "SELECT count(*) FROM Audit"), 0);
        EXPECT_EQ(scalar(*session, "SELECT count(*) FROM Employees"), 0);
        EXPECT_EQ(engineCode([&] { writer->execute(insertAudit("while-reading")); }), 0)
            << "a table the transaction only read kept its writer out";

        // The first write sees the row committed meanwhile.
        session->execute("INSERT INTO Audit (EmployeeID, Note) SELECT 'tx', count(*) FROM Audit");
        EXPECT_EQ(scalar(*session, "SELECT count(*) FROM Audit WHERE EmployeeID = 'tx' AND Note = '1'"), 1);
        EXPECT_EQ(engineCode([&] { writer->execute(insertAudit("after-write")); }), ErrLocked)
            << "a table the transaction wrote is held";
        EXPECT_EQ(engineCode([&] {
            writer->execute("INSERT INTO Employees (EmployeeID, Name, Type) VALUES "
                            "('e', 'E', 0)");
        }),
            0);
        session->execute("ROLLBACK");
        EXPECT_FALSE(session->inTransaction());
        EXPECT_EQ(scalar(*writer, "SELECT count(*) FROM Audit"), 1) << "the transaction's row is gone";
        writer->execute("DELETE FROM Employees");
    }
    // Ended before it wrote, by either end, it leaves nothing behind.
    for (const char* end : { "COMMIT", "END", "ROLLBACK" }) {
        session->startTransaction();
        EXPECT_EQ(scalar(*session, "SELECT count(*) FROM Audit"), 1);
        session->execute(end);
        EXPECT_FALSE(session->inTransaction()) << end;
        EXPECT_EQ(engineCode([&] { session->startTransaction(); }), 0);
        session->commit();
    }
}

// Savepoints made before the first write mean what they say once it comes: a rollback to one
// undoes what came after it, and releasing the one that began the transaction commits it.
TEST_F(DbEngineTest, SavepointsBeforeTheFirstWriteKeepTheirMeaning)
{
    createOffice();
    auto other = newSession();
    session->execute("SAVEPOINT a");
    session->execute("SAVEPOINT b");
    EXPECT_EQ(scalar(*session, "SELECT count(*) FROM Audit"), 0);
    EXPECT_EQ(engineCode([&] { other->execute(insertAudit("other")); }), 0);
    session->execute(insertAudit("undone"));
    session->execute("ROLLBACK TO b");
    session->execute(insertAudit("kept"));
    EXPECT_TRUE(session->inTransaction());
    session->execute("RELEASE a");
    EXPECT_FALSE(session->inTransaction());
    EXPECT_EQ(scalar(*other, "SELECT count(*) FROM Audit WHERE Note IN ('other', 'kept')"), 2);
    EXPECT_EQ(scalar(*other, "SELECT count(*) FROM Audit WHERE Note = 'undone'"), 0);

    // Released before anything was written; an unknown one is an error that ends nothing.
    session->execute("BEGIN");
    session->execute("SAVEPOINT s");
    session->execute("RELEASE s");
    EXPECT_EQ(engineCode([&] { session->execute("RELEASE nothing"); }), ErrSql);
    EXPECT_TRUE(session->inTransaction());
    session->execute(insertAudit("late"));
    session->execute("COMMIT");
    EXPECT_EQ(scalar(*other, "SELECT count(*) FROM Audit WHERE Note = 'late'"), 1);
}

// A first write that fails (a lock another session holds) leaves the transaction running
// and holding nothing: the other session commits, and the write then goes through.
TEST_F(DbEngineTest, AFailedFirstWriteLeavesTheTransactionHoldingNothing)
{
    createOffice();
    auto writer = newSession();
    writer->startTransaction();
    writer->execute(insertAudit("first"));
    session->startTransaction();
    EXPECT_EQ(engineCode([&] { session->execute(insertAudit("blocked")); }), ErrLocked);
    EXPECT_TRUE(session->inTransaction());
    EXPECT_EQ(engineCode([&] { writer->commit(); }), 0) << "the failed write left a lock behind";
    session->execute("INSERT INTO Audit (EmployeeID, Note) SELECT 'tx', count(*) FROM Audit");
    session->commit();
    EXPECT_EQ(scalar(*writer, "SELECT count(*) FROM Audit WHERE EmployeeID = 'tx' AND Note = '1'"), 1);
}

// A holder learns that it keeps another session out, for the table it holds, by the kind of
// its lock, and only for a while after the last refusal.
TEST_F(DbEngineTest, AHolderLearnsWhenItKeepsAnotherSessionOut)
{
    createOffice();
    session->createTable("Other", { { { "N", ftInteger, 0, false } }, {}, {} });
    auto holder = newSession(); // writes Audit
    auto reader = newSession(); // wrote Other, then read Audit
    auto bystander = newSession(); // wrote Employees only
    auto other = newSession();
    holder->startTransaction();
    holder->execute(insertAudit("held"));
    EXPECT_FALSE(holder->holdsBackOthers(60000));

    EXPECT_EQ(engineCode([&] { other->execute(insertAudit("kept-out")); }), ErrLocked);
    EXPECT_TRUE(holder->holdsBackOthers(60000));
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_FALSE(holder->holdsBackOthers(100)) << "the refusal is old";
    holder->rollback();
    EXPECT_FALSE(holder->holdsBackOthers(60000)) << "an ended transaction holds nothing";

    bystander->startTransaction();
    bystander->execute("INSERT INTO Employees (EmployeeID, Name, Type) VALUES ('b', 'B', 0)");
    reader->startTransaction();
    reader->execute("INSERT INTO Other VALUES (1)");
    EXPECT_EQ(engineCode([&] { reader->execute("SELECT count(*) FROM Audit"); }), 0);
    EXPECT_FALSE(reader->holdsBackOthers(60000));
    // A writer of Audit gets its write lock, but not the commit that the reader's read keeps out.
    EXPECT_EQ(engineCode([&] { other->execute(insertAudit("commit-kept-out")); }), ErrLocked);
    EXPECT_TRUE(reader->holdsBackOthers(60000));
    EXPECT_FALSE(bystander->holdsBackOthers(60000)) << "it holds nothing of Audit";
    reader->rollback();
    bystander->rollback();
    EXPECT_EQ(engineCode([&] { other->execute(insertAudit("in")); }), 0);
}
