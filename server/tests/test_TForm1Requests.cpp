// The server's request handlers through the middleware, in each threading model: selects,
// statements with their parameter lines, error replies with their prefixes, transactions,
// auto-increment and blob fetches, the shared settings (1700) and contact texts (1900).
#include "ClientContext.h"
#include "OfficeContract.h"
#include "ServerFormFixture.h"

#include "middleware/AstaThread.h"
#include "middleware/AstaWireReader.h"

#include <QFile>

using namespace servertest;

namespace {

class Requests : public ServerForm, public ::testing::WithParamInterface<QString> {
protected:
    void SetUp() override
    {
        ServerForm::SetUp();
        start(GetParam().isEmpty() ? QStringList() : QStringList { GetParam() });
    }
};

INSTANTIATE_TEST_SUITE_P(Models, Requests,
    ::testing::Values(QString(), QString("Sessions=2"), QString("PersistentSessions")), [](const auto& info) {
        return info.param.isEmpty() ? std::string("Single")
                                    : info.param.left(info.param.indexOf('=')).toStdString();
    });

TEST_P(Requests, SelectAndUpdateRunOnTheRequestsDatabase)
{
    TAstaClientSocket* client = connectClient();
    TAstaClientDataSet qry;
    qry.AstaClientSocket = client;
    qry.SQL = "SELECT EmployeeID, Name, Type FROM Employees ORDER BY EmployeeID";
    qry.Open();
    ASSERT_EQ(qry.RecordCount(), 2);
    EXPECT_EQ(qry.FieldByName("EmployeeID").AsString(), "ann");
    EXPECT_EQ(qry.FieldByName("EmployeeID").Size(), 15);
    EXPECT_EQ(qry.FieldByName("Type").AsInteger(), 1);
    // The module's query names its module and database: the global one, or a session's own.
    const QString tail = "->" + qry.SQL;
    EXPECT_TRUE(waitFor([&] {
        const QStringList log = requestLog();
        return std::any_of(log.begin(), log.end(),
            [&](const QString& l) { return l.startsWith("DataModule1.AstaDataBase") && l.endsWith(tail); });
    }));
    if (GetParam().isEmpty()) {
        EXPECT_TRUE(logHas("DataModule1." + core->session().AstaDB->DatabaseName() + tail));
    }

    TAstaClientDataSet upd;
    upd.AstaClientSocket = client;
    upd.SQL = "UPDATE Employees SET Name = ?, Type = ? WHERE EmployeeID = ?";
    upd.Params.Add("A", asta::ftString, QString("Ann Jones"));
    upd.Params.Add("B", asta::ftInteger, 5);
    upd.Params.Add("C", asta::ftString, QString("ann"));
    upd.ExecSQL();
    EXPECT_TRUE(logHas("Exec ParamList Call: " + upd.SQL));
    EXPECT_TRUE(logHas(" Param 0->A Ann Jones"));
    EXPECT_TRUE(logHas(" Param 1->B 5"));

    qry.Close();
    qry.SQL = "SELECT Name, Type FROM Employees WHERE EmployeeID = 'ann'";
    qry.Open();
    EXPECT_EQ(qry.FieldByName("Name").AsString(), "Ann Jones");
    EXPECT_EQ(qry.FieldByName("Type").AsInteger(), 5);
}

TEST_P(Requests, FailuresComeBackWithTheirPrefixesAndTheServerGoesOn)
{
    TAstaClientSocket* client = connectClient();
    TAstaClientDataSet qry;
    qry.AstaClientSocket = client;

    qry.SQL = "SELECT * FROM Nowhere";
    const QString selectError = errorOf([&] { qry.Open(); });
    ASSERT_FALSE(selectError.isEmpty());
    EXPECT_FALSE(selectError.startsWith("Exec SQL"));
    EXPECT_TRUE(selectError.contains("Nowhere")) << qPrintable(selectError);
    EXPECT_TRUE(logHas(selectError));

    qry.SQL = "UPDATE Employees SET NoSuchColumn = 1";
    const QString execError = errorOf([&] { qry.ExecSQL(); });
    EXPECT_TRUE(execError.startsWith("Exec SQL ")) << qPrintable(execError);
    EXPECT_TRUE(logHas(execError));

    // More items than the statement has parameters: the list-index error.
    qry.SQL = "UPDATE Employees SET Type = ? WHERE EmployeeID = 'ann'";
    qry.Params.Add("A", asta::ftInteger, 3);
    qry.Params.Add("B", asta::ftInteger, 4);
    EXPECT_TRUE(errorOf([&] { qry.ExecSQL(); }).startsWith("Exec SQL "));

    // A blob item logs its size in place of its value.
    qry.Params.Clear();
    qry.SQL = "UPDATE Employees SET Password = ? WHERE EmployeeID = 'nobody'";
    qry.Params.Add("P", asta::ftBlob, QByteArray(1000, 'x'));
    qry.ExecSQL();
    EXPECT_TRUE(logHas(" Param 0->P Size 1000"));

    // A result larger than a client accepts is refused as a whole.
    core->socket().MaxPayloadSize = 100;
    qry.Params.Clear();
    qry.SQL = "SELECT * FROM Employees a, Employees b";
    EXPECT_TRUE(errorOf([&] { qry.Open(); }).startsWith("The result of the select is larger than 100 bytes"));
    core->socket().MaxPayloadSize = asta::defaultMaxPayloadSize;

    // A second client is served throughout.
    TAstaClientDataSet other;
    other.AstaClientSocket = connectClient();
    other.SQL = "SELECT COUNT(*) AS N FROM Employees";
    other.Open();
    EXPECT_EQ(other.FieldByName("N").AsInteger(), 2);
}

TEST_P(Requests, TransactionsReportTheEnginesErrors)
{
    TAstaClientSocket* client = connectClient();
    client->StartTransaction("t1");
    EXPECT_TRUE(logHas("Start Transaction t1"));
    EXPECT_FALSE(errorOf([&] { client->StartTransaction("t2"); }).isEmpty());
    TAstaClientDataSet upd;
    upd.AstaClientSocket = client;
    upd.SQL = "DELETE FROM Employees WHERE EmployeeID = 'bob'";
    upd.ExecSQL();
    client->EndTransaction(false);
    EXPECT_TRUE(logHas("Transaction Rolled Back"));
    EXPECT_FALSE(errorOf([&] { client->EndTransaction(true); }).isEmpty());

    TAstaClientDataSet qry;
    qry.AstaClientSocket = client;
    qry.SQL = "SELECT EmployeeID FROM Employees";
    qry.Open();
    EXPECT_EQ(qry.RecordCount(), 2);
}

TEST_P(Requests, AutoIncrementAndBlobFetches)
{
    TAstaClientSocket* client = connectClient();
    EXPECT_EQ(client->GetAutoIncrementValue("Audit", "Note"), 0); // empty table: a null maximum
    EXPECT_EQ(client->GetAutoIncrementValue("Employees", "Type"), 2);
    EXPECT_FALSE(errorOf([&] { client->GetAutoIncrementValue("Nowhere", "X"); }).isEmpty());

    const QByteArray name = client->FetchBlob("Employees", "Name", "where\r\n EmployeeID = 'bob'");
    EXPECT_TRUE(logHas("Blob Request Select Employees.Name from Employees where EmployeeID = 'bob'"));
    EXPECT_TRUE(name.isEmpty()); // a text field is no blob: nothing is written
}

// Blob parameters reach the table byte for byte, and come back so through the blob fetch
// and a select: every byte value, the NUL and bytes that are no UTF-8 among them.
TEST_P(Requests, BlobParametersRoundTripByteForByte)
{
    {
        db::Session session;
        session.setDatabaseFolder(databaseFolder());
        session.open();
        db::TableDef def;
        def.fields = { { "ID", db::ftString, 10, true }, { "Data", db::ftBlob, 0, false },
            { "Picture", db::ftGraphic, 0, false } };
        def.indexes = { { "", "ID", true, true, false, false } };
        session.createTable("Pictures", def);
    }
    QByteArray all, reversed;
    for (int b = 0; b < 256; ++b) {
        all.append(char(b));
        reversed.prepend(char(b));
    }

    TAstaClientSocket* client = connectClient();
    TAstaClientDataSet ins;
    ins.AstaClientSocket = client;
    ins.SQL = "INSERT INTO Pictures (ID, Data, Picture) VALUES (?, ?, ?)";
    ins.Params.Add("A", asta::ftString, QString("p1"));
    ins.Params.Add("B", asta::ftBlob, all);
    ins.Params.Add("C", asta::ftGraphic, reversed);
    ins.ExecSQL();
    EXPECT_TRUE(logHas(" Param 1->B Size 256"));

    EXPECT_EQ(client->FetchBlob("Pictures", "Data", "where ID = 'p1'").toHex(), all.toHex());
    EXPECT_EQ(client->FetchBlob("Pictures", "Picture", "where ID = 'p1'").toHex(), reversed.toHex());

    TAstaClientDataSet qry;
    qry.AstaClientSocket = client;
    qry.SQL = "SELECT Data, Picture, length(Data) AS N FROM Pictures WHERE ID = 'p1'";
    qry.Open();
    ASSERT_EQ(qry.RecordCount(), 1);
    EXPECT_EQ(qry.FieldByName("N").AsInteger(), 256);
    EXPECT_EQ(qry.FieldByName("Data").Value().toByteArray().toHex(), all.toHex());
    EXPECT_EQ(qry.FieldByName("Picture").Value().toByteArray().toHex(), reversed.toHex());
}

TEST_P(Requests, SettingsListIsRecreatedWhenItsFileIsMissing)
{
    TAstaClientSocket* client = connectClient();
    const QString file = core->config().ServerSettingsFolder + "Kestrova.ini";
    core->config().CameraPort = "8123";
    for (int round = 0; round < 2; ++round) {
        QFile::remove(file);
        TAstaParamList request;
        request.Add("Settings", asta::ftString, QString());
        const TAstaParamList reply = client->SendCodedParamList(office::ServerSettingsParamList, request);
        ASSERT_EQ(reply.Count(), 1);
        const QString text = reply[0].AsString();
        EXPECT_TRUE(QFile::exists(file));
        EXPECT_TRUE(text.startsWith("[Options]\r\n")) << qPrintable(text);
        EXPECT_TRUE(text.contains("CameraPort=8123\r\n"));
        EXPECT_TRUE(text.endsWith("\r\n"));
    }
    // Another number goes back unchanged.
    TAstaParamList other;
    other.Add("X", asta::ftString, QString("kept"));
    EXPECT_EQ(client->SendCodedParamList(1234, other)[0].AsString(), "kept");
}

TEST_P(Requests, ContactTextsReachEveryClientTheSenderIncluded)
{
    TAstaClientSocket* a = connectClient();
    TAstaClientSocket* b = connectClient();
    QStringList gotA, gotB;
    a->OnServerBroadcast = [&](TAstaClientSocket*, const QString& s) { gotA.append(s); };
    b->OnServerBroadcast = [&](TAstaClientSocket*, const QString& s) { gotB.append(s); };
    a->SendCodedMessage(office::ContactMessage, QString());
    a->SendCodedMessage(1901, "not relayed");
    a->SendCodedMessage(office::ContactMessage, "ann|bob|call");
    // A last text marks the end: whatever else was relayed arrived ahead of it.
    a->SendCodedMessage(office::ContactMessage, "end");
    ASSERT_TRUE(waitFor([&] { return gotA.contains("end") && gotB.contains("end"); }));
    EXPECT_EQ(gotA, QStringList({ "ann|bob|call", "end" }));
    EXPECT_EQ(gotB, QStringList({ "ann|bob|call", "end" }));
}

} // namespace

namespace {

class SupplyQuery : public ServerForm { };

// What a session thread gets for each kind of request, and the log line of a select on a
// query made for one packet fetch (it has no owner).
TEST_F(SupplyQuery, SessionThreadsGetTheirModulesDatasets)
{
    start();
    TAstaThread session(std::make_shared<TAstaJobQueue>(), 0);
    OfficeRequests& requests = core->requests();
    requests.SessionStarted(&session, nullptr, {});
    const auto supply = [&](TCustomWinSocket* client, asta::TThreadDbAction action,
                            asta::TAstaSelectSQLOptions options = 0) {
        return requests.SupplyDataset(&session, client, action, options);
    };
    const std::shared_ptr<TDataModule1> module = supply(nullptr, asta::ttSelect)->module;
    ASSERT_TRUE(module);
    const TDataModule1& m = *module;
    EXPECT_NE(&m, &core->session());
    EXPECT_EQ(m.AstaDB->Directory(), databaseFolder());
    EXPECT_TRUE(m.AstaDB->Connected());

    struct Case {
        asta::TThreadDbAction action;
        asta::TAstaSelectSQLOptions options;
        const char* expected;
    };
    const Case cases[] = {
        { asta::ttSelect, 0, "query" },
        { asta::ttExecSQL, 0, "query" },
        { asta::ttTransactionEnd, 0, "database" },
        { asta::ttSelect, asta::soPackets, "own query" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const auto supplied = supply(nullptr, c.action, c.options);
        ASSERT_TRUE(supplied.has_value());
        EXPECT_EQ(supplied->database, m.AstaDB.get());
        if (QString(c.expected) == "own query") {
            EXPECT_NE(supplied->query, m.Query.get());
            EXPECT_EQ(supplied->query, supplied->ownQuery.get());
        } else {
            EXPECT_EQ(supplied->query, m.Query.get());
        }
    }

    // A client's transaction gets a module of the client's own on the session's folder, which
    // serves the client's requests until the transaction ends.
    TCustomWinSocket client;
    const auto begun = supply(&client, asta::ttTransactionStart);
    ASSERT_TRUE(begun.has_value());
    const std::shared_ptr<TDataModule1> clientModule = begun->module;
    EXPECT_NE(clientModule.get(), &m);
    EXPECT_EQ(clientModule->AstaDB->Directory(), databaseFolder());
    EXPECT_EQ(begun->database, clientModule->AstaDB.get());
    requests.TransactionBegin(&session, &client, {}, "t");
    EXPECT_EQ(supply(&client, asta::ttSelect)->module, clientModule);
    requests.TransactionEnd(&session, &client, {}, false);
    EXPECT_FALSE(client.Context() && client.Context()->transaction);

    TAstaResultSet result;
    result = requests.SubmitSQL(&session, nullptr, {}, "SELECT Name FROM Employees", asta::soPackets, {});
    EXPECT_EQ(TAstaWireReader(result.Encoded).resultSet().Rows.size(), 2);
    EXPECT_EQ(requestLog().last(), m.AstaDB->DatabaseName() + "->SELECT Name FROM Employees");

    // The session's module goes when the session ends; the module still in use stays alive.
    requests.SessionEnded(&session);
    EXPECT_FALSE(supply(nullptr, asta::ttSelect).has_value());
    EXPECT_TRUE(module->AstaDB->Connected());

    // A session whose module could not be made: the supply fails with its prefix.
    TAstaThread broken(std::make_shared<TAstaJobQueue>(), 1);
    EXPECT_FALSE(requests.SupplyDataset(&broken, nullptr, asta::ttSelect, 0).has_value());
    EXPECT_TRUE(requestLog().last().startsWith("DBSupplyQuery ")) << qPrintable(requestLog().last());
}

} // namespace
