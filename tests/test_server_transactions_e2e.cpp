// Clients' transactions against the real server program, in each threading model: a
// transaction belongs to the client that began it. Two real client connections work on
// the Audit table; then the server is killed with SIGKILL and the table file is read
// with SQLite: every row the server acknowledged outside a rolled-back transaction must
// be there, and no row of a transaction that was rolled back or abandoned.
#include "ServerFolder.h"
#include "TestSupport.h"
#include "errors/Exceptions.h"
#include "middleware/AstaClientDataSet.h"
#include "middleware/AstaClientSocket.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>

namespace {

// How a client begins and ends its transaction: the middleware's requests, or plain SQL
// sent as a statement or as a select.
struct TransactionForm {
    const char* name;
    std::function<void(TAstaClientSocket*)> begin;
    std::function<void(TAstaClientSocket*, bool commit)> end;
};

void exec(TAstaClientSocket* client, const QString& sql)
{
    TAstaClientDataSet q;
    q.AstaClientSocket = client;
    q.SQL = sql;
    q.ExecSQL();
}

void select(TAstaClientSocket* client, const QString& sql)
{
    TAstaClientDataSet q;
    q.AstaClientSocket = client;
    q.SQL = sql;
    q.Open();
}

const std::vector<TransactionForm>& transactionForms()
{
    static const std::vector<TransactionForm> forms {
        { "TransactionBegin", [](TAstaClientSocket* c) { c->StartTransaction("t"); },
            [](TAstaClientSocket* c, bool commit) { c->EndTransaction(commit); } },
        { "ExecBegin", [](TAstaClientSocket* c) { exec(c, "BEGIN"); },
            [](TAstaClientSocket* c, bool commit) { exec(c, commit ? "COMMIT" : "ROLLBACK"); } },
        { "SelectBegin", [](TAstaClientSocket* c) { select(c, "  /* open */ begin deferred transaction"); },
            [](TAstaClientSocket* c, bool commit) { select(c, commit ? "END" : "ROLLBACK TRANSACTION"); } },
        { "Savepoint", [](TAstaClientSocket* c) { exec(c, "SAVEPOINT outer_sp"); },
            [](TAstaClientSocket* c, bool commit) { exec(c, commit ? "RELEASE outer_sp" : "ROLLBACK"); } },
    };
    return forms;
}

class ServerTransactions : public e2e::ServerProgramTest {
protected:
    void TearDown() override
    {
        clients.clear();
        killServer();
    }

    // Our own child, by its PID: no chance to write anything more.
    void killServer()
    {
        if (server.state() != QProcess::NotRunning) {
            server.kill();
            server.waitForFinished(10000);
        }
    }

    TAstaClientSocket* connectClient()
    {
        auto c = std::make_unique<TAstaClientSocket>();
        e2e::setUpClient(*c, port, "tx", 20000);
        EXPECT_TRUE(e2e::connectAndLogIn(*c, server)) << "the server did not accept a connection";
        clients.push_back(std::move(c));
        return clients.back().get();
    }

    void disconnectClient(TAstaClientSocket* client)
    {
        client->setActive(false);
        std::erase_if(clients, [&](const auto& c) { return c.get() == client; });
    }

    // Inserts an Audit row with this note: the error text, or empty when acknowledged.
    static QString insert(TAstaClientSocket* client, const QString& note)
    {
        try {
            exec(client, QString("INSERT INTO Audit (EmployeeID, Note) VALUES ('tx', '%1')").arg(note));
        } catch (const EDatabaseError& e) {
            return e.message();
        }
        return QString();
    }

    // The table file holds no transaction that has written and not ended.
    bool waitForNoOpenWrite()
    {
        return QTest::qWaitFor([&] { return !QFile::exists(programFolder + "Audit.DAT-journal"); }, 10000);
    }

    // The notes of the Audit file as SQLite reads it (a hot journal is rolled back first).
    QStringList notesOnDisk()
    {
        QStringList notes;
        sqlite3* db = nullptr;
        const QByteArray file = QFile::encodeName(programFolder + "Audit.DAT");
        EXPECT_EQ(sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(
            sqlite3_prepare_v2(db, "SELECT Note FROM Audit ORDER BY rowid", -1, &stmt, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        while (stmt && sqlite3_step(stmt) == SQLITE_ROW)
            notes.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))));
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return notes;
    }

    // Kills the server; then the table file holds every row of kept and none of undone.
    void expectOnDiskAfterKill(const QStringList& kept, const QStringList& undone)
    {
        killServer();
        const QStringList onDisk = notesOnDisk();
        for (const QString& row : kept)
            EXPECT_TRUE(onDisk.contains(row)) << "acknowledged row lost: " << qPrintable(row);
        for (const QString& row : undone)
            EXPECT_FALSE(onDisk.contains(row)) << "undone row kept: " << qPrintable(row);
    }

    std::vector<std::unique_ptr<TAstaClientSocket>> clients;
};

INSTANTIATE_TEST_SUITE_P(Models, ServerTransactions,
    ::testing::Values(QString(), QString("Sessions=1"), QString("Sessions=2"), QString("PersistentSessions")),
    [](const auto& info) {
        return info.param.isEmpty() ? std::string("SingleSession")
                                    : QString(info.param).remove(u'=').toStdString();
    });

// A client that begins a transaction, writes and goes away: its rows are rolled back, the
// other client's statements never ran inside its transaction, and all the other client's
// acknowledged rows survive a kill of the server.
TEST_P(ServerTransactions, AbandonedTransactionIsRolledBackAndNeverTakesOtherClientsRows)
{
    TAstaClientSocket* b = connectClient();
    ASSERT_TRUE(b->Active());
    QStringList acknowledged;
    QStringList abandoned;
    for (const TransactionForm& form : transactionForms()) {
        SCOPED_TRACE(form.name);
        TAstaClientSocket* a = connectClient();
        ASSERT_TRUE(a->Active());
        ASSERT_NO_THROW(form.begin(a));
        const QString aRow = QString("A-%1").arg(form.name);
        ASSERT_EQ(insert(a, aRow), QString());
        abandoned << aRow;

        // While A's transaction holds its write, B's insert waits and fails with the
        // engine's lock error, or runs outside A's transaction.
        const QString waiting = QString("W-%1").arg(form.name);
        const QString error = insert(b, waiting);
        if (error.isEmpty())
            acknowledged << waiting;
        else
            EXPECT_TRUE(error.contains("lock", Qt::CaseInsensitive)) << qPrintable(error);

        disconnectClient(a);
        EXPECT_TRUE(waitForNoOpenWrite()) << "the departed client's transaction is still open";
        const QString after = QString("B-%1").arg(form.name);
        EXPECT_EQ(insert(b, after), QString());
        acknowledged << after;
    }
    // B can begin and commit a transaction of its own.
    ASSERT_NO_THROW(b->StartTransaction("b"));
    EXPECT_EQ(insert(b, "B-committed"), QString());
    ASSERT_NO_THROW(b->EndTransaction(true));
    acknowledged << "B-committed";

    expectOnDiskAfterKill(acknowledged, abandoned);
}

// One client's rollback undoes only its own rows; its commit keeps them; the engine's
// errors for a transaction ended twice or begun twice still reach the client.
TEST_P(ServerTransactions, RollbackUndoesOnlyTheOwnersRows)
{
    TAstaClientSocket* b = connectClient();
    TAstaClientSocket* a = connectClient();
    ASSERT_TRUE(a->Active() && b->Active());
    QStringList kept;
    QStringList rolledBack;
    for (const TransactionForm& form : transactionForms()) {
        SCOPED_TRACE(form.name);
        ASSERT_NO_THROW(form.begin(a));
        const QString bRow = QString("B-%1").arg(form.name);
        EXPECT_EQ(insert(b, bRow), QString()); // A has not written yet: nothing to wait for
        kept << bRow;
        rolledBack << QString("A-rolled-%1").arg(form.name);
        EXPECT_EQ(insert(a, rolledBack.last()), QString());
        ASSERT_NO_THROW(form.end(a, false));

        ASSERT_NO_THROW(form.begin(a));
        kept << QString("A-kept-%1").arg(form.name);
        EXPECT_EQ(insert(a, kept.last()), QString());
        ASSERT_NO_THROW(form.end(a, true));
        // Committed: B writes at once.
        kept << QString("B-after-%1").arg(form.name);
        EXPECT_EQ(insert(b, kept.last()), QString());
    }

    EXPECT_THROW(a->EndTransaction(true), EDatabaseError);
    ASSERT_NO_THROW(a->StartTransaction("first"));
    EXPECT_THROW(a->StartTransaction("second"), EDatabaseError);
    kept << "A-after-second-begin";
    EXPECT_EQ(insert(a, kept.last()), QString());
    ASSERT_NO_THROW(a->EndTransaction(true));

    expectOnDiskAfterKill(kept, rolledBack);
}

} // namespace
