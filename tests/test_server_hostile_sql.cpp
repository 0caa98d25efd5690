// The real server under a client's hostile SQL, in each threading model: statements with
// nothing to run, and statements that reach for files outside the database folder, code
// pointers or the engine's catalogue. Each gets an error reply; nothing outside the folder
// is opened, created or changed; the tables stay whole; the server goes on answering.
#include "ServerFolder.h"
#include "TestSupport.h"
#include "errors/Exceptions.h"
#include "middleware/AstaClientDataSet.h"
#include "middleware/AstaClientSocket.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

class HostileSql : public ::testing::TestWithParam<QString> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        programFolder = temp.path() + "/program/";
        ASSERT_NO_FATAL_FAILURE(e2e::installServer(programFolder));
        // Another folder next to the program's, with table files of its own.
        other = temp.path() + "/other";
        ASSERT_TRUE(QDir().mkpath(other));
        ASSERT_TRUE(QFile::copy(programFolder + "Employees.DAT", other + "/Employees.DAT"));
        ASSERT_TRUE(QFile::copy(programFolder + "Audit.DAT", other + "/Secret.DAT"));

        port = testsupport::freePort();
        e2e::startServer(server, programFolder, temp.path() + "/home", port, GetParam());
        ASSERT_TRUE(server.waitForStarted(10000));

        client.Address = "127.0.0.1";
        client.Port = port;
        client.UserName = "hostile";
        client.ReplyTimeout = 15000;
        client.OnError = [](TAstaClientSocket*, asta::TErrorEvent, int& code, auto&&...) { code = 0; };
        ASSERT_TRUE(e2e::connectAndLogIn(client, server));
        qry.AstaClientSocket = &client;
    }

    void TearDown() override
    {
        client.setActive(false);
        if (server.state() != QProcess::NotRunning) {
            server.terminate(); // our own child, by its PID
            if (!server.waitForFinished(10000)) {
                server.kill();
                server.waitForFinished(5000);
            }
        }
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

    QTemporaryDir temp;
    QString programFolder;
    QString other;
    QProcess server;
    quint16 port = 0;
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
    server.start(programFolder + "KestrovaHub", server.arguments());
    ASSERT_TRUE(server.waitForStarted(10000));
    ASSERT_TRUE(e2e::connectAndLogIn(client, server));
    EXPECT_EQ(employees(), before);
    EXPECT_EQ(errorOf("SELECT Note FROM Audit WHERE EmployeeID = 'hostile'", true), "");
}

} // namespace
