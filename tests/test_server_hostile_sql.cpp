// The real server under a client's hostile SQL, in each threading model: statements with
// nothing to run, and statements that reach for files outside the database folder, code
// pointers or the engine's catalogue. Each gets an error reply; nothing outside the folder
// is opened, created or changed; the tables stay whole; the server goes on answering.
#include "ServerFolder.h"
#include "TestSupport.h"
#include "errors/Exceptions.h"
#include "middleware/AstaClientDataSet.h"
#include "middleware/AstaClientSocket.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

class HostileSql : public e2e::ServerProgramTest {
protected:
    // Another folder next to the program's, with table files of its own.
    void prepareFolders() override
    {
        other = temp.path() + "/other";
        ASSERT_TRUE(QDir().mkpath(other));
        ASSERT_TRUE(QFile::copy(programFolder + "Employees.DAT", other + "/Employees.DAT"));
        ASSERT_TRUE(QFile::copy(programFolder + "Audit.DAT", other + "/Secret.DAT"));
    }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(e2e::ServerProgramTest::SetUp());
        e2e::setUpClient(client, port, "hostile", 15000);
        ASSERT_TRUE(e2e::connectAndLogIn(client, server));
        qry.AstaClientSocket = &client;
    }

    void TearDown() override
    {
        client.setActive(false);
        e2e::ServerProgramTest::TearDown();
    }

    // The error reply of a select or a statement (empty when it succeeded).
    QString errorOf(const QString& sql, bool select)
    {
        qry.Close();
        qry.SQL = sql;
        try {
            if (select)
                qry.Open();
            else
                qry.ExecSQL();
        } catch (const EDatabaseError& e) {
            return e.message();
        }
        qry.Close();
        return QString();
    }

    int employees()
    {
        qry.Close();
        qry.SQL = "SELECT EmployeeID FROM Employees";
        qry.Open();
        const int n = qry.RecordCount();
        qry.Close();
        return n;
    }

    QString other;
    TAstaClientSocket client;
    TAstaClientDataSet qry;
};

INSTANTIATE_TEST_SUITE_P(Models, HostileSql,
    ::testing::Values(QString(), QString("Sessions=2"), QString("PersistentSessions")), [](const auto& info) {
        return info.param.isEmpty() ? std::string("SingleSession")
                                    : info.param.section('=', 0, 0).toStdString();
    });

TEST_P(HostileSql, StatementWithNothingToRunGetsAnErrorReply)
{
    const int before = employees();
    for (const char* sql : { "", "   ", ";", "-- x", "/* x */" }) {
        for (bool select : { true, false }) {
            SCOPED_TRACE(std::string(sql) + (select ? " (select)" : " (exec)"));
            EXPECT_FALSE(errorOf(sql, select).isEmpty());
            ASSERT_EQ(server.state(), QProcess::Running);
        }
    }
    EXPECT_EQ(employees(), before);
}

TEST_P(HostileSql, SqlReachesNothingOutsideTheOfficeTables)
{
    const QString copy = temp.path() + "/copy.DAT";
    const QStringList hostile = {
        "SELECT fts3_tokenizer('simple')",
        "SELECT fts3_tokenizer('evil', X'4141414141414141')",
        "CREATE VIRTUAL TABLE v USING fts3(tokenize=evil)",
        QString("VACUUM Employees INTO '%1'").arg(copy),
        QString("ATTACH '%1/Secret.DAT' AS s").arg(other),
        "SELECT * FROM \"../other/Secret\"",
        "SELECT * FROM \"../other/Employees\"",
        "INSERT INTO \"../other/Employees\" (EmployeeID, Name, Type) VALUES ('x', 'x', 0)",
        QString("SELECT * FROM \"%1/Secret\"").arg(other),
        "SELECT load_extension('/lib/x86_64-linux-gnu/libc.so.6')",
        "ALTER TABLE Audit.kestrova_fields RENAME TO x",
        "PRAGMA Employees.user_version = 1",
        "PRAGMA Audit.journal_mode = OFF",
        "PRAGMA Audit.synchronous = OFF",
        "UPDATE Employees.kestrova_meta SET value = '' WHERE key = 'password_hash'",
        "CREATE INDEX Employees.kx_bad ON Employees (Name)",
    };
    const auto outsideBefore = testsupport::fileHashes(other);
    const int before = employees();
    for (const QString& sql : hostile) {
        for (bool select : { true, false }) {
            SCOPED_TRACE(qPrintable(sql + (select ? " (select)" : " (exec)")));
            EXPECT_FALSE(errorOf(sql, select).isEmpty());
            ASSERT_EQ(server.state(), QProcess::Running);
        }
    }
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_EQ(testsupport::fileHashes(other), outsideBefore);
    EXPECT_EQ(QDir(other).entryList(QDir::Files), (QStringList { "Employees.DAT", "Secret.DAT" }));

    // The requests' own tables are still the program folder's, whole and writable.
    EXPECT_EQ(employees(), before);
    EXPECT_EQ(errorOf("INSERT INTO Audit (EmployeeID, Note) VALUES ('hostile', 'still here')", false), "");
    EXPECT_EQ(errorOf("SELECT * FROM Audit WHERE EmployeeID = 'hostile'", true), "");
    qry.Close();
    qry.SQL = "PRAGMA Audit.journal_mode";
    qry.Open();
    EXPECT_EQ(qry.FieldByName("journal_mode").AsString().toLower(), "delete");
    qry.Close();

    // After a restart the tables open as before (catalogue, layout and indexes intact).
    server.terminate();
    ASSERT_TRUE(server.waitForFinished(10000));
    client.setActive(false);
    server.start(e2e::serverProgram(programFolder), server.arguments());
    ASSERT_TRUE(server.waitForStarted(10000));
    ASSERT_TRUE(e2e::connectAndLogIn(client, server));
    EXPECT_EQ(employees(), before);
    EXPECT_EQ(errorOf("SELECT Note FROM Audit WHERE EmployeeID = 'hostile'", true), "");
}

} // namespace
