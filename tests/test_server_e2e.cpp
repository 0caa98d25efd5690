// The real server program, end to end: KestrovaHub copied into a temporary program folder
// with an office database made by kestrova-initdb, started offscreen on a free loopback
// port with temporary home and XDG folders, in each threading model, and used through the
// middleware's client socket and client dataset.
#include "ErrorOf.h"
#include "OfficeContract.h"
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

using testsupport::errorOf;
using testsupport::waitFor;

class ServerEndToEnd : public e2e::ServerProgramTest {
protected:
    void TearDown() override
    {
        clients.clear();
        e2e::ServerProgramTest::TearDown();
    }

    // A client connected and logged in; the server may still be starting.
    TAstaClientSocket* connectClient()
    {
        auto c = std::make_unique<TAstaClientSocket>();
        e2e::setUpClient(*c, port, "e2e", 15000);
        EXPECT_TRUE(e2e::connectAndLogIn(*c, server)) << "the server did not accept a connection";
        clients.push_back(std::move(c));
        return clients.back().get();
    }

    std::vector<std::unique_ptr<TAstaClientSocket>> clients;
};

INSTANTIATE_TEST_SUITE_P(Models, ServerEndToEnd,
    ::testing::Values(QString(), QString("Sessions=8"), QString("PersistentSessions")), [](const auto& info) {
        return info.param.isEmpty() ? std::string("SingleSession")
                                    : info.param.section('=', 0, 0).toStdString();
    });

TEST_P(ServerEndToEnd, ServesSqlSettingsAndContactTexts)
{
    TAstaClientSocket* client = connectClient();
    ASSERT_TRUE(client->Active());

    // Statements and selects on the office database.
    TAstaClientDataSet qry;
    qry.AstaClientSocket = client;
    qry.SQL = "INSERT INTO Employees (EmployeeID, Name, Type, Level) VALUES (?, ?, ?, ?)";
    qry.Params.Add("EmployeeID", asta::ftString, QString("e2e"));
    qry.Params.Add("Name", asta::ftString, QString("End To End"));
    qry.Params.Add("Type", asta::ftWord, 3);
    qry.Params.Add("Level", asta::ftString, QString("U"));
    qry.ExecSQL();
    qry.Params.Clear();
    qry.SQL = "UPDATE Employees SET Name = 'Renamed' WHERE EmployeeID = 'e2e'";
    qry.ExecSQL();
    qry.SQL = "SELECT EmployeeID, Name, Type FROM Employees WHERE EmployeeID = 'e2e'";
    qry.Open();
    ASSERT_EQ(qry.RecordCount(), 1);
    EXPECT_EQ(qry.FieldByName("Name").AsString(), "Renamed");
    EXPECT_EQ(qry.FieldByName("Type").AsInteger(), 3);
    qry.Close();

    // Failures come back as error replies; the connection and the server go on.
    qry.SQL = "UPDATE Employees SET NoSuchColumn = 1";
    EXPECT_TRUE(errorOf([&] { qry.ExecSQL(); }).startsWith("Exec SQL "));
    qry.SQL = "SELECT * FROM Nowhere";
    const QString selectError = errorOf([&] { qry.Open(); });
    EXPECT_FALSE(selectError.isEmpty());
    EXPECT_FALSE(selectError.startsWith("Exec SQL"));
    EXPECT_TRUE(
        errorOf([&] { client->MetaDataRequest(asta::mdFields, "Nowhere"); }).startsWith("MetaData Error: "));

    // The table list of the requests' database.
    const TAstaResultSet tables = client->MetaDataRequest(asta::mdTables);
    QStringList names;
    for (const auto& row : tables.Rows)
        names.append(row.value(0).toString());
    EXPECT_EQ(names, (QStringList { "Audit", "Employees" }));

    // The shared settings text, written from the server's settings when the file is missing.
    const QString settingsFile = programFolder + "Kestrova.ini";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        QFile::remove(settingsFile);
        TAstaParamList request;
        request.Add("Settings", asta::ftString, QString());
        const TAstaParamList reply = client->SendCodedParamList(office::ServerSettingsParamList, request);
        ASSERT_EQ(reply.Count(), 1);
        EXPECT_TRUE(reply[0].AsString().startsWith("[Options]\r\nUseLocalIPs=0\r\nCameraPort=8805\r\n"))
            << qPrintable(reply[0].AsString());
        EXPECT_TRUE(QFile::exists(settingsFile));
    }

    // A contact text reaches both clients, the sender included.
    TAstaClientSocket* other = connectClient();
    QStringList gotSender, gotOther;
    client->OnServerBroadcast = [&](TAstaClientSocket*, const QString& s) { gotSender.append(s); };
    other->OnServerBroadcast = [&](TAstaClientSocket*, const QString& s) { gotOther.append(s); };
    client->SendCodedMessage(office::ContactMessage, "e2e|ann|Call");
    ASSERT_TRUE(waitFor([&] { return !gotSender.isEmpty() && !gotOther.isEmpty(); }));
    EXPECT_EQ(gotSender, QStringList { "e2e|ann|Call" });
    EXPECT_EQ(gotOther, QStringList { "e2e|ann|Call" });

    EXPECT_EQ(server.state(), QProcess::Running);
}

} // namespace
