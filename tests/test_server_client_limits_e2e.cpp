// What one client may hold of the real server, in each threading model: a transaction left
// idle is rolled back after the idle time-out (the client is told at its next request, and
// the server logs it); requests that wait for another client's lock never hold back a
// request that does not need it; a statement that never ends is stopped after the statement
// time-out, and at once when its client goes away. Clients speak the wire protocol
// directly, so that several requests can be under way at once.
#include "WireServerTest.h"
#include "middleware/AstaFrame.h"
#include "middleware/AstaMessage.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace {

using K = TAstaMessageKind;

constexpr int waitMs = 30000;

const QString endless
    = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT count(*) FROM c";

using e2e::WireClient;

QString insertAudit(const QString& note)
{
    return QString("INSERT INTO Audit (EmployeeID, Note) VALUES ('lim', '%1')").arg(note);
}

class ClientLimits : public e2e::WireServerTest {
protected:
    QStringList switches() const override
    {
        return { "StatementTimeout=2000", "IdleTransactionTimeout=5000", "MaxTransactions=2" };
    }
};

class ClientLimitsLongStatements : public ClientLimits {
protected:
    QStringList switches() const override { return { "StatementTimeout=600000" }; }
};

class ClientLimitsEndlessStatements : public ClientLimits {
protected:
    QStringList switches() const override { return { "StatementTimeout=600000", "MaxLongStatements=2" }; }
};

class ClientLimitsTransactionStatements : public ClientLimits {
protected:
    QStringList switches() const override { return { "StatementTimeout=600000" }; }
};

const auto models = ::testing::Values(QString(), QString("Sessions=4"), QString("PersistentSessions"));
const auto modelName = [](const auto& info) {
    return info.param.isEmpty() ? std::string("SingleSession")
                                : QString(info.param).remove(u'=').toStdString();
};
INSTANTIATE_TEST_SUITE_P(Models, ClientLimits, models, modelName);
INSTANTIATE_TEST_SUITE_P(Models, ClientLimitsLongStatements, models, modelName);
INSTANTIATE_TEST_SUITE_P(Models, ClientLimitsEndlessStatements, models, modelName);
INSTANTIATE_TEST_SUITE_P(Models, ClientLimitsTransactionStatements,
    ::testing::Values(QString(), QString("Sessions=4")), modelName);

// A transaction that wrote and went idle: other writers get in once the idle time-out
// rolled it back; its rows are gone; its client's next request says why, once; the server
// logs it as a client error.
TEST_P(ClientLimits, IdleTransactionIsRolledBackAndItsClientIsTold)
{
    WireClient* holder = connectClient();
    WireClient* writer = connectClient();
    holder->sql(K::TransactionBegin, QString());
    ASSERT_EQ(holder->nextError(), QString());
    holder->sql(K::ExecSQL, insertAudit("idle-holder"));
    ASSERT_EQ(holder->nextError(), QString());

    // Writers are refused while it holds its write; it stays idle meanwhile.
    bool written = false;
    QString lastError;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            writer->sql(K::ExecSQL, insertAudit("after-idle"));
            lastError = writer->nextError();
            written = lastError.isEmpty();
            return written;
        },
        waitMs))
        << "other writers stay locked out; last error: " << qPrintable(lastError);

    holder->sql(K::Select, "SELECT count(*) FROM Employees");
    const QString told = holder->nextError();
    EXPECT_TRUE(told.contains("rolled back") && told.contains("idle")) << qPrintable(told);
    holder->sql(K::Select, "SELECT count(*) FROM Audit WHERE Note = 'idle-holder'");
    const auto rows = holder->next(waitMs);
    ASSERT_TRUE(rows && rows->Kind == K::ResultSet) << "told once only";
    ASSERT_EQ(rows->Result.Rows.size(), 1);
    EXPECT_EQ(rows->Result.Rows.at(0).at(0).toLongLong(), 0) << "the idle transaction's row is still there";
    EXPECT_TRUE(QTest::qWaitFor([&] { return serverLog().contains("idle for more than"); }, 10000))
        << "not logged as a client error";
}

// Ten writers wait for an idle holder's lock: a select of another table is answered before
// any of them, and each writer still ends with the engine's lock error.
TEST_P(ClientLimits, LockWaitersNeverHoldBackAnUnrelatedSelect)
{
    WireClient* holder = connectClient();
    std::vector<WireClient*> writers;
    for (int i = 0; i < 10; ++i)
        writers.push_back(connectClient());
    WireClient* reader = connectClient();
    holder->sql(K::ExecSQL, "BEGIN");
    ASSERT_EQ(holder->nextError(), QString());
    holder->sql(K::ExecSQL, insertAudit("holder"));
    ASSERT_EQ(holder->nextError(), QString());
    for (int i = 0; i < 10; ++i)
        writers[i]->sql(K::ExecSQL, insertAudit(QString("waiting-%1").arg(i)));
    QTest::qWait(200); // the writers' requests reach the server first
    reader->sql(K::Select, "SELECT EmployeeID FROM Employees");

    std::optional<TAstaMessage> selected;
    int writersAnswered = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (WireClient* w : writers) {
                if (auto r = w->poll()) {
                    w->replies.push_back(*r);
                    ++writersAnswered;
                }
            }
            return (selected = reader->poll()).has_value();
        },
        waitMs));
    EXPECT_EQ(selected->Kind, K::ResultSet) << qPrintable(selected->Text);
    EXPECT_EQ(writersAnswered, 0) << "the select waited for writers that wait for a lock";
    for (WireClient* w : writers) {
        const QString error = w->nextError();
        EXPECT_TRUE(error.isEmpty() || error.contains("lock", Qt::CaseInsensitive)) << qPrintable(error);
    }
}

// Past the bound on open transactions a begin is refused with a reply that says so, and the
// bound counts transactions that run: one that ends makes room.
TEST_P(ClientLimits, TransactionsPastTheBoundAreRefusedUntilOneEnds)
{
    std::vector<WireClient*> holders;
    for (int i = 0; i < 3; ++i)
        holders.push_back(connectClient());
    for (int i = 0; i < 2; ++i) {
        holders[i]->sql(K::ExecSQL, i == 0 ? "BEGIN" : "SAVEPOINT s");
        EXPECT_EQ(holders[i]->nextError(), QString());
    }
    holders[2]->sql(K::TransactionBegin, QString());
    const QString refused = holders[2]->nextError();
    EXPECT_TRUE(refused.contains("Too many transactions")) << qPrintable(refused);
    holders[2]->sql(K::ExecSQL, "BEGIN");
    EXPECT_TRUE(holders[2]->nextError().contains("Too many transactions"));

    holders[0]->sql(K::ExecSQL, "COMMIT");
    EXPECT_EQ(holders[0]->nextError(), QString());
    holders[2]->sql(K::TransactionBegin, QString());
    EXPECT_EQ(holders[2]->nextError(), QString());
    holders[2]->sql(K::ExecSQL, insertAudit("third"));
    EXPECT_EQ(holders[2]->nextError(), QString());
}

// A statement that never ends is stopped after the statement time-out with a reply that
// says so; the server then serves the same client again.
TEST_P(ClientLimits, EndlessStatementIsStoppedAfterTheTimeOut)
{
    WireClient* a = connectClient();
    WireClient* b = connectClient();
    a->sql(K::Select, endless);
    b->sql(K::ExecSQL,
        "INSERT INTO Audit (EmployeeID, Note) "
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT 'lim', count(*) FROM c");
    for (WireClient* c : { a, b }) {
        const QString error = c->nextError();
        EXPECT_TRUE(error.contains("stopped") && error.contains("ran for more than 2 s"))
            << qPrintable(error);
    }
    a->sql(K::Select, "SELECT count(*) FROM Employees");
    const auto reply = a->next(waitMs);
    ASSERT_TRUE(reply && reply->Kind == K::ResultSet);
}

// Endless statements whose clients went away stop at once (long before their time-out): a
// new client is served, whichever session it lands on.
TEST_P(ClientLimitsLongStatements, EndlessStatementStopsWhenItsClientDisconnects)
{
    for (int i = 0; i < 4; ++i)
        connectClient();
    for (auto& c : clients)
        c->sql(K::Select, endless);
    QTest::qWait(300); // the statements run
    clients.clear();
    WireClient late(port);
    ASSERT_TRUE(late.loggedIn);
    late.sql(K::Select, "SELECT count(*) FROM Employees");
    const auto reply = late.next(waitMs);
    ASSERT_TRUE(reply.has_value()) << "the departed clients' statements still run";
    EXPECT_EQ(reply->Kind, K::ResultSet);
}

// Clients whose statements never end hold back no other client: an ordinary client's
// log-in and select are answered at once, and statements past the bound on long ones get
// an error reply that says so, at once, while the others run on.
TEST_P(ClientLimitsEndlessStatements, EndlessStatementsHoldBackNoOtherClient)
{
    const bool pooled = !GetParam().isEmpty();
    const int attackers = pooled ? 8 : 3;
    for (int i = 0; i < attackers; ++i)
        connectClient()->sql(K::Select, endless);
    QTest::qWait(1000); // they run, or were refused

    WireClient ordinary(port);
    ASSERT_TRUE(ordinary.loggedIn);
    ordinary.sql(K::Select, "SELECT count(*) FROM Employees");
    const auto reply = ordinary.next(10000);
    ASSERT_TRUE(reply.has_value()) << "an ordinary select waited behind endless statements";
    EXPECT_EQ(reply->Kind, K::ResultSet) << qPrintable(reply->Text);

    // Each client has its own session in the persistent model: none is refused there.
    int refused = 0;
    for (auto& c : clients) {
        if (const auto r = c->poll()) {
            EXPECT_EQ(r->Kind, K::ErrorReply);
            EXPECT_TRUE(r->Text.contains("as many long statements as it may (2)")) << qPrintable(r->Text);
            ++refused;
        }
    }
    EXPECT_EQ(refused, GetParam() == "PersistentSessions" ? 0 : attackers - 2);
}

} // namespace

// Statements inside clients' own transactions that never end hold back no other client
// either: an ordinary client's log-in and select are answered at once; each transaction's
// client is served again after its statement.
TEST_P(ClientLimitsTransactionStatements, EndlessStatementsInTransactionsHoldBackNoOtherClient)
{
    // One for each pooled session, so that none is left free for the ordinary client.
    const int holders = GetParam().isEmpty() ? 3 : 4;
    for (int i = 0; i < holders; ++i) {
        WireClient* c = connectClient();
        c->sql(K::TransactionBegin, QString());
        ASSERT_EQ(c->nextError(), QString());
        c->sql(K::Select, endless);
    }
    QTest::qWait(1000); // they run

    QElapsedTimer waited;
    waited.start();
    WireClient ordinary(port);
    ASSERT_TRUE(ordinary.loggedIn);
    EXPECT_LT(waited.elapsed(), 2000) << "the log-in waited behind statements in transactions";
    ordinary.sql(K::Select, "SELECT count(*) FROM Employees");
    const auto reply = ordinary.next(2000);
    ASSERT_TRUE(reply.has_value()) << "an ordinary select waited behind statements in transactions";
    EXPECT_EQ(reply->Kind, K::ResultSet) << qPrintable(reply->Text);
    for (auto& c : clients)
        EXPECT_FALSE(c->poll().has_value()) << "an endless statement in a transaction was answered";
}
