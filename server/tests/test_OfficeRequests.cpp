// The request handlers served without a window or socket: a session module on a throw-away
// office folder, the handlers called directly, and the lines they announce.
#include "OfficeContract.h"
#include "OfficeFixture.h"
#include "OfficeRequests.h"
#include "TDataModule1.h"
#include "middleware/AstaWireReader.h"
#include "middleware/CustomWinSocket.h"
#include "middleware/SocketErrors.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Each test gets a new office folder holding employees ann and bob, a data module whose database
// opens that folder, and a handler bound to that module as its session.
class OfficeRequestsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.addEmployee("ann");
        folder.addEmployee("bob");
        // The directory is set before Open so that Open reads the throw-away folder's tables.
        module.AstaDB->setDirectory(folder.path());
        module.AstaDB->Open();
        // Requests made with no client socket run against this module.
        requests.setSession(&module);
    }

    // Collects the first argument of each requestLine emission in order, so last() is the line
    // logged most recently.
    QStringList lines() const
    {
        QStringList all;
        for (const QList<QVariant>& args : spy)
            all << args.at(0).toString();
        return all;
    }
    // Lists the employee IDs in ID order. It runs a select through SubmitSQL and decodes the
    // encoded result with the wire reader, so each call also adds a logged line.
    QStringList names()
    {
        const TAstaResultSet result
            = requests.SubmitSQL(nullptr, nullptr, {}, "SELECT EmployeeID FROM Employees ORDER BY 1", 0, {});
        QStringList ids;
        for (const auto& row : TAstaWireReader(result.Encoded).resultSet().Rows)
            ids << row.at(0).toString();
        return ids;
    }

    OfficeFolder folder;
    TDataModule1 module;
    // Members are built in declaration order, so the handler exists before the spy connects to its
    // signal.
    OfficeRequests requests { nullptr };
    QSignalSpy spy { &requests, &OfficeRequests::requestLine };
};

TEST_F(OfficeRequestsTest, SelectAnswersTheRowsAndLogsTheStatement)
{
    EXPECT_EQ(names(), (QStringList { "ann", "bob" }));
    EXPECT_EQ(lines().last(),
        "DataModule1." + module.AstaDB->DatabaseName() + "->SELECT EmployeeID FROM Employees ORDER BY 1");
}

TEST_F(OfficeRequestsTest, StatementWithParamsRunsAndFailuresCarryTheirPrefix)
{
    TAstaParamList params;
    // Parameters bind by name in the statement. The log shows each one as index, name and value,
    // as in " Param 0->id cy".
    params.Add("id", asta::ftString).setValue(QString("cy"));
    params.Add("name", asta::ftString).setValue(QString("Cy"));
    const TAstaExecResult ok = requests.ExecSQLParamList(nullptr, nullptr, {},
        "INSERT INTO Employees (EmployeeID, Name, Type) VALUES (:id, :name, 1)", params);
    EXPECT_TRUE(ok.Result);
    EXPECT_EQ(folder.column("SELECT Name FROM Employees WHERE EmployeeID = 'cy'"), QStringList { "Cy" });
    EXPECT_TRUE(lines().contains(" Param 0->id cy"));

    // The folder has no table Nope, so the exec fails. It returns a Result of false instead of
    // throwing out of the test.
    const TAstaExecResult failed
        = requests.ExecSQLParamList(nullptr, nullptr, {}, "UPDATE Nope SET x = 1", {});
    EXPECT_FALSE(failed.Result);
    EXPECT_TRUE(lines().last().startsWith("Exec SQL ")) << qPrintable(lines().last());

    // A select that fails answers no rows and logs the plain message.
    const TAstaResultSet none = requests.SubmitSQL(nullptr, nullptr, {}, "SELECT * FROM Nope", 0, {});
    EXPECT_TRUE(none.Rows.isEmpty());
    EXPECT_TRUE(lines().last().contains("Nope")) << qPrintable(lines().last());
}

TEST_F(OfficeRequestsTest, TransactionRollsBackAndCommits)
{
    // The transaction is the client's: it runs in a module of the client's own.
    TCustomWinSocket client;
    // Rollback runs first because the two employees it keeps are what the commit pass then
    // deletes: 2 rows remain after rollback, 0 after commit.
    for (const bool commit : { false, true }) {
        requests.TransactionBegin(nullptr, &client, {}, "t");
        ASSERT_TRUE(requests.ExecSQLParamList(nullptr, &client, {}, "DELETE FROM Employees", {}).Result);
        requests.TransactionEnd(nullptr, &client, {}, commit);
        // names() uses no client socket, so it reads the tables as the session module sees them
        // once the client's transaction has ended.
        EXPECT_EQ(names().size(), commit ? 0 : 2) << commit;
        EXPECT_TRUE(lines().contains(commit ? "Transaction Committed" : "Transaction Rolled Back"));
    }
}

TEST_F(OfficeRequestsTest, ServerSettingsListCarriesTheSettingsFile)
{
    // setConfig comes before the request because the reply is read from the config's settings
    // file. The file's LF line ends come back as CRLF.
    requests.setConfig(&folder.config);
    folder.writeFile(TConfig::SettingsFileName, "[Server]\nCameraPort=8123\n");

    TAstaParamList request;
    request.Add("settings", asta::ftMemo);
    const TAstaParamList reply = requests.CodedParamList(nullptr, office::ServerSettingsParamList, request);
    EXPECT_EQ(reply[0].AsString(), "[Server]\r\nCameraPort=8123\r\n");
    // Other numbers leave the list as it came.
    EXPECT_EQ(requests.CodedParamList(nullptr, 1701, request)[0].AsString(), "");
}

TEST_F(OfficeRequestsTest, AMissingSettingsFileThatCannotBeWrittenIsAnnounced)
{
    // A plain file where the settings folder should be: nothing can be written there.
    folder.writeFile("blocker", {});
    // The trailing slash routes the folder path through a plain file, so the settings file cannot
    // be created there.
    folder.config.ServerSettingsFolder = folder.file("blocker") + "/";
    requests.setConfig(&folder.config);
    QSignalSpy notWritten(&requests, &OfficeRequests::settingsNotWritten);

    TAstaParamList request;
    request.Add("settings", asta::ftMemo);
    EXPECT_EQ(requests.CodedParamList(nullptr, office::ServerSettingsParamList, request)[0].AsString(), "");
    ASSERT_EQ(notWritten.size(), 1);
    // The announcement carries a non-empty text.
    EXPECT_FALSE(notWritten.at(0).at(0).toString().isEmpty());
}

TEST_F(OfficeRequestsTest, SocketErrorsAreAnnouncedExceptAnAbortedConnection)
{
    QSignalSpy errors(&requests, &OfficeRequests::socketError);
    // Both calls return 0. The aborted connection is dropped silently and only the other code is
    // announced, with its number.
    EXPECT_EQ(requests.ClientError(nullptr, asta::eeGeneral, asta::WSAECONNABORTED), 0);
    EXPECT_EQ(requests.ClientError(nullptr, asta::eeReceive, 10054), 0);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0][0].toInt(), 10054);
}

} // namespace
