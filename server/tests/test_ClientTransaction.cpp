// A client's transaction left idle, served without a window or socket: it is rolled back
// after the idle time-out, announced for the log of client errors, and the client's next
// request is told once; and one kept busy while it keeps another session out, past its hold
// time-out.
#include "ClientTransaction.h"
#include "OfficeFixture.h"
#include "OfficeRequests.h"
#include "TDataModule1.h"
#include "errors/Exceptions.h"
#include "middleware/AstaWireReader.h"
#include "middleware/CustomWinSocket.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class ClientTransactionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.addEmployee("ann");
        folder.addEmployee("bob");
        module.AstaDB->setDirectory(folder.path());
        module.AstaDB->Open();
        requests.setSession(&module);
    }
    bool supplied(TCustomWinSocket* client)
    {
        return requests.SupplyDataset(nullptr, client, asta::ttSelect, 0).has_value();
    }
    int employees()
    {
        const TAstaResultSet result
            = requests.SubmitSQL(nullptr, nullptr, {}, "SELECT EmployeeID FROM Employees", 0, {});
        return int(TAstaWireReader(result.Encoded).resultSet().Rows.size());
    }

    OfficeFolder folder;
    TDataModule1 module;
    OfficeRequests requests { nullptr };
    QSignalSpy lines { &requests, &OfficeRequests::requestLine };
    QSignalSpy clientErrors { &requests, &OfficeRequests::clientError };
};

TEST_F(ClientTransactionTest, IdleTransactionIsRolledBackAnnouncedAndToldOnce)
{
    requests.ParseCommandLine({ "IdleTransactionTimeout=200" });
    TCustomWinSocket client;
    requests.TransactionBegin(nullptr, &client, {}, "t");
    ASSERT_TRUE(requests.ExecSQLParamList(nullptr, &client, {}, "DELETE FROM Employees", {}).Result);
    EXPECT_EQ(requests.openTransactions(), 1);

    ASSERT_TRUE(QTest::qWaitFor([&] { return clientErrors.size() == 1; }, 10000));
    EXPECT_TRUE(
        clientErrors.at(0).at(0).toString().contains("rolled back because it was idle for more than 0.2 s"))
        << qPrintable(clientErrors.at(0).at(0).toString());
    EXPECT_EQ(requests.openTransactions(), 0);
    EXPECT_EQ(employees(), 2);

    // The next request is answered with the reason instead; the one after it is served.
    EXPECT_FALSE(supplied(&client));
    EXPECT_TRUE(lines.last().at(0).toString().contains("rolled back"))
        << qPrintable(lines.last().at(0).toString());
    EXPECT_TRUE(supplied(&client));
}

// A transaction kept busy that keeps another session out of a table it wrote is rolled back
// once it has run for TransactionHoldTimeout, announced, and its client told once; without
// anyone kept out it runs on.
TEST_F(ClientTransactionTest, ABusyTransactionThatKeepsAnotherSessionOutIsRolledBackPastItsHoldTimeOut)
{
    requests.ParseCommandLine({ "TransactionHoldTimeout=300", "IdleTransactionTimeout=60000" });
    TCustomWinSocket client;
    requests.TransactionBegin(nullptr, &client, {}, "t");
    ASSERT_TRUE(requests.ExecSQLParamList(nullptr, &client, {}, "DELETE FROM Employees", {}).Result);
    QTest::qWait(700);
    EXPECT_TRUE(clientErrors.isEmpty()) << "ended while it kept nobody out";
    EXPECT_TRUE(supplied(&client));

    const std::unique_ptr<db::Session> other = folder.openSession();
    other->setLockRetryCount(1);
    other->setLockWaitTime(10);
    EXPECT_THROW(other->execute("UPDATE Employees SET Name = 'x'"), EDBISAMEngineError);
    ASSERT_TRUE(QTest::qWaitFor([&] { return clientErrors.size() == 1; }, 10000));
    EXPECT_TRUE(clientErrors.at(0).at(0).toString().contains(
        "rolled back because it ran for more than 0.3 s while another client waited"))
        << qPrintable(clientErrors.at(0).at(0).toString());
    EXPECT_EQ(employees(), 2);
    EXPECT_FALSE(supplied(&client));
    EXPECT_TRUE(supplied(&client));
    EXPECT_EQ(other->execute("UPDATE Employees SET Name = 'x'"), 2);
}

TEST_F(ClientTransactionTest, ATransactionInUseIsNotIdle)
{
    requests.ParseCommandLine({ "IdleTransactionTimeout=2000" });
    TCustomWinSocket client;
    requests.TransactionBegin(nullptr, &client, {}, "t");
    // Requests closer together than the time-out keep it, for several time-outs in all.
    for (int i = 0; i < 25; ++i) {
        ASSERT_TRUE(requests
                        .ExecSQLParamList(
                            nullptr, &client, {}, QString("UPDATE Employees SET Name = 'n%1'").arg(i), {})
                        .Result);
        QTest::qWait(100);
    }
    EXPECT_TRUE(clientErrors.isEmpty());
    requests.TransactionEnd(nullptr, &client, {}, true);
    EXPECT_EQ(requests.openTransactions(), 0);
    EXPECT_TRUE(lines.last().at(0).toString().contains("Committed"));
}

} // namespace
