// What a client's transaction holds of the real server's tables, in each threading model: a
// transaction that only read a table keeps none of its writers out, and its first write sees
// what they committed; a transaction kept busy by its client is rolled back once it has run
// past its time-out while another client waits for a table it holds (its client is told,
// its rows are gone, the server logs it), and one that holds nobody back runs on.
#include "WireServerTest.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using K = TAstaMessageKind;
using e2e::WireClient;

constexpr int waitMs = 30000;

QString insertAudit(const QString& note)
{
    return QString("INSERT INTO Audit (EmployeeID, Note) VALUES ('hold', '%1')").arg(note);
}

class TransactionHolds : public e2e::WireServerTest {
protected:
    QStringList switches() const override
    {
        return { "TransactionHoldTimeout=2000", "IdleTransactionTimeout=600000" };
    }
    // The single value of a select's answer; -1 when the answer is not a result.
    static qint64 scalar(WireClient* client, const QString& sql)
    {
        client->sql(K::Select, sql);
        const auto reply = client->next(waitMs);
        if (!reply || reply->Kind != K::ResultSet || reply->Result.Rows.size() != 1)
            return -1;
        return reply->Result.Rows.at(0).at(0).toLongLong();
    }
    // Begins a transaction by the protocol's request (0) or by plain SQL (1: BEGIN as a
    // statement, 2: as a select, 3: a savepoint).
    static QString begin(WireClient* client, int way)
    {
        if (way == 0)
            client->sql(K::TransactionBegin, QString());
        else
            client->sql(way == 2 ? K::Select : K::ExecSQL, way == 3 ? "SAVEPOINT s" : "BEGIN");
        return client->nextError();
    }
    // Reads Audit in each way a client can: a select, an auto-increment fetch and a blob fetch.
    static void readAudit(WireClient* client)
    {
        EXPECT_EQ(scalar(client, "SELECT count(*) FROM Audit"), 0);
        TAstaMessage fetch;
        fetch.Kind = K::AutoIncFetch;
        fetch.TableName = "Audit";
        fetch.FieldName = "Note";
        client->send(fetch);
        EXPECT_EQ(client->nextError(), QString());
        fetch.Kind = K::BlobFetch;
        fetch.Where = "WHERE Note = 'none'";
        client->send(fetch);
        EXPECT_EQ(client->nextError(), QString());
    }
};

INSTANTIATE_TEST_SUITE_P(Models, TransactionHolds,
    ::testing::Values(QString(), QString("Sessions=4"), QString("PersistentSessions")), [](const auto& info) {
        return info.param.isEmpty() ? std::string("SingleSession")
                                    : QString(info.param).remove(u'=').toStdString();
    });

// A transaction that read Audit (by select, auto-increment and blob fetch) and stays open
// keeps no writer of Audit out, however it began; its first write reads what they
// committed; from then on Audit is held until it ends.
TEST_P(TransactionHolds, ATransactionThatOnlyReadATableKeepsNoWriterOut)
{
    WireClient* holder = connectClient();
    WireClient* writer = connectClient();
    for (int way = 0; way < 4; ++way) {
        SCOPED_TRACE(way);
        writer->sql(K::ExecSQL, "DELETE FROM Audit");
        ASSERT_EQ(writer->nextError(), QString());
        ASSERT_EQ(begin(holder, way), QString());
        readAudit(holder);

        writer->sql(K::ExecSQL, insertAudit("while-read"));
        EXPECT_EQ(writer->nextError(), QString()) << "a transaction that only read Audit kept its writer out";

        holder->sql(K::ExecSQL, "INSERT INTO Audit (EmployeeID, Note) SELECT 'tx', count(*) FROM Audit");
        ASSERT_EQ(holder->nextError(), QString());
        EXPECT_EQ(scalar(holder, "SELECT count(*) FROM Audit WHERE EmployeeID = 'tx' AND Note = '1'"), 1)
            << "the first write did not see the row committed before it";
        writer->sql(K::ExecSQL, insertAudit("after-write"));
        EXPECT_TRUE(writer->nextError().contains("lock", Qt::CaseInsensitive)) << "a written table is held";

        holder->sql(K::TransactionEnd, QString()); // rolled back
        EXPECT_EQ(holder->nextError(), QString());
        EXPECT_EQ(scalar(writer, "SELECT count(*) FROM Audit"), 1);
    }
}

// A transaction whose client keeps it busy with small selects, and that holds Audit while
// another client keeps trying to write it: once it has run past TransactionHoldTimeout it is
// rolled back, the writer gets in, the holder's next request says why (once), its row is
// gone and the server logs it as a client error.
TEST_P(TransactionHolds, ABusyTransactionThatKeepsAWriterOutIsRolledBackAfterItsTimeOut)
{
    WireClient* holder = connectClient();
    WireClient* writer = connectClient();
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way);
        ASSERT_EQ(begin(holder, way), QString());
        holder->sql(K::ExecSQL, insertAudit("kept-alive"));
        ASSERT_EQ(holder->nextError(), QString());
        QElapsedTimer held;
        held.start();

        QString told;
        bool written = false;
        while (!written && told.isEmpty() && held.elapsed() < waitMs) {
            holder->sql(K::Select, "SELECT 1");
            told = holder->nextError(); // empty while the transaction runs
            writer->sql(K::ExecSQL, insertAudit("writer"));
            written = writer->nextError().isEmpty();
        }
        EXPECT_LT(held.elapsed(), waitMs) << "the writer never got in";
        EXPECT_GE(held.elapsed(), 1500) << "rolled back before its time-out";
        if (told.isEmpty()) {
            holder->sql(K::Select, "SELECT 1");
            told = holder->nextError();
        }
        EXPECT_TRUE(told.contains("rolled back") && told.contains("waited")) << qPrintable(told);
        EXPECT_EQ(scalar(holder, "SELECT count(*) FROM Audit WHERE Note = 'kept-alive'"), 0)
            << "told once only";
        writer->sql(K::ExecSQL, insertAudit("writer"));
        EXPECT_EQ(writer->nextError(), QString());
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return serverLog().contains("waited for a table it held"); }, 10000))
        << "not logged as a client error";
}

// A busy transaction past its time-out that holds nobody back runs on and commits; writers of
// other tables get in meanwhile.
TEST_P(TransactionHolds, ATransactionThatHoldsNobodyBackRunsPastItsTimeOut)
{
    WireClient* holder = connectClient();
    WireClient* other = connectClient();
    ASSERT_EQ(begin(holder, 0), QString());
    holder->sql(K::ExecSQL, insertAudit("long"));
    ASSERT_EQ(holder->nextError(), QString());
    QElapsedTimer held;
    held.start();
    while (held.elapsed() < 3500) {
        holder->sql(K::Select, "SELECT count(*) FROM Audit");
        ASSERT_EQ(holder->nextError(), QString());
        other->sql(K::ExecSQL, "UPDATE Employees SET Name = Name WHERE EmployeeID = 'nobody'");
        ASSERT_EQ(other->nextError(), QString());
        QTest::qWait(250);
    }
    TAstaMessage commit;
    commit.Kind = K::TransactionEnd;
    commit.Flag = true;
    holder->send(commit);
    EXPECT_EQ(holder->nextError(), QString());
    EXPECT_EQ(scalar(other, "SELECT count(*) FROM Audit WHERE Note = 'long'"), 1);
}

} // namespace
