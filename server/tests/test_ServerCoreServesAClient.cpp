// End to end without a window: the server core under a QCoreApplication serves real
// clients (the middleware's client socket and client dataset) in each threading model:
// selects and statements with their request lines, error replies, the table list, the
// shared settings and the contact texts relayed to every client.
#include "CoreFixture.h"

#include "ErrorOf.h"
#include "OfficeContract.h"
#include "errors/Exceptions.h"
#include "middleware/AstaClientDataSet.h"

#include <QCoreApplication>
#include <QFile>
#include <mutex>

using namespace coretest;

namespace {

using testsupport::errorOf;

class ServerCoreServes : public CoreFixture, public ::testing::WithParamInterface<QString> { };

INSTANTIATE_TEST_SUITE_P(Models, ServerCoreServes,
    ::testing::Values(QString(), QString("Sessions=2"), QString("PersistentSessions")), [](const auto& info) {
        return info.param.isEmpty() ? std::string("SingleSession")
                                    : info.param.section('=', 0, 0).toStdString();
    });

TEST_P(ServerCoreServes, ARealClientWithoutAnyWindow)
{
    // No widget and no GUI application: the core needs neither.
    ASSERT_FALSE(QCoreApplication::instance()->inherits("QGuiApplication"));

    ServerCore& c
        = makeCore(GetParam().isEmpty() ? QStringList { "Port=0" } : QStringList { "Port=0", GetParam() });
    std::mutex linesMutex;
    QStringList lines;
    QObject::connect(
        &c.requests(), &OfficeRequests::requestLine, &c.requests(),
        [&](const QString& line) {
            std::lock_guard lock(linesMutex);
            lines << line;
        },
        Qt::DirectConnection);
    const auto logged = [&](const QString& line) {
        return waitFor([&] {
            std::lock_guard lock(linesMutex);
            return lines.contains(line);
        });
    };
    QStringList activity;
    QObject::connect(&c.requests(), &OfficeRequests::userActivity,
        [&](const QString& address, bool connected) { activity << address + (connected ? " in" : " out"); });
    ASSERT_TRUE(c.start());

    TAstaClientSocket* client = connectClient();
    EXPECT_TRUE(waitFor([&] { return activity.contains("127.0.0.1 in"); }));

    TAstaClientDataSet qry;
    qry.AstaClientSocket = client;
    qry.SQL = "UPDATE Employees SET Name = ? WHERE EmployeeID = ?";
    qry.Params.Add("Name", asta::ftString, QString("Ann Jones"));
    qry.Params.Add("ID", asta::ftString, QString("ann"));
    qry.ExecSQL();
    EXPECT_TRUE(logged("Exec ParamList Call: " + qry.SQL));
    qry.Params.Clear();
    qry.SQL = "SELECT EmployeeID, Name FROM Employees ORDER BY EmployeeID";
    qry.Open();
    ASSERT_EQ(qry.RecordCount(), 2);
    EXPECT_EQ(qry.FieldByName("Name").AsString(), "Ann Jones");
    qry.Close();
    EXPECT_EQ(
        folder.column("SELECT Name FROM Employees WHERE EmployeeID = 'ann'"), QStringList { "Ann Jones" });

    // Failures come back as error replies; the connection goes on.
    qry.SQL = "UPDATE Employees SET NoSuchColumn = 1";
    EXPECT_TRUE(errorOf([&] { qry.ExecSQL(); }).startsWith("Exec SQL "));
    QStringList tables;
    for (const auto& row : client->MetaDataRequest(asta::mdTables).Rows)
        tables << row.value(0).toString();
    EXPECT_EQ(tables, (QStringList { "Audit", "Employees" }));

    // The shared settings, written from the core's settings when the file is missing.
    QFile::remove(folder.file("Kestrova.ini"));
    TAstaParamList request;
    request.Add("Settings", asta::ftString, QString());
    const TAstaParamList reply = client->SendCodedParamList(office::ServerSettingsParamList, request);
    ASSERT_EQ(reply.Count(), 1);
    EXPECT_TRUE(reply[0].AsString().startsWith("[Options]\r\n")) << qPrintable(reply[0].AsString());
    EXPECT_TRUE(QFile::exists(folder.file("Kestrova.ini")));

    // A contact text reaches every client, the sender included.
    TAstaClientSocket* other = connectClient();
    QStringList gotSender, gotOther;
    client->OnServerBroadcast = [&](TAstaClientSocket*, const QString& s) { gotSender << s; };
    other->OnServerBroadcast = [&](TAstaClientSocket*, const QString& s) { gotOther << s; };
    const QString text = "ann;" + QString(office::Knock) + ";bob";
    client->SendCodedMessage(office::ContactMessage, text);
    ASSERT_TRUE(waitFor([&] { return !gotSender.isEmpty() && !gotOther.isEmpty(); }));
    EXPECT_EQ(gotSender, QStringList { text });
    EXPECT_EQ(gotOther, QStringList { text });

    client->Close();
    EXPECT_TRUE(waitFor([&] { return activity.contains("127.0.0.1 out"); }));
}

} // namespace
