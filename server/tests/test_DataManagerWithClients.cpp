// The Data Manager of a running server while a client writes the Employees table over the
// wire: the office module opened the table at start-up, and the rows the client inserts
// later are in the export, are emptied by Delete All Records and show in the grid when the
// person comes back to the window. The table file is read through the test's own session.
#include "DataManagerFixture.h"
#include "ScopedEnv.h"
#include "ScopedLocale.h"
#include "ServerCore.h"
#include "TestClients.h"
#include "TestSupport.h"

#include "middleware/AstaClientDataSet.h"
#include "middleware/AstaClientSocket.h"

#include <QTemporaryDir>
#include <QTest>
#include <optional>

using namespace datamanagertest;

namespace {

class DataManagerWithClients : public DataManager, public testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        m_locale.emplace(QLocale(QString::fromLatin1(GetParam())));
        DataManager::SetUp();
        ASSERT_TRUE(home.isValid());
        boxes.setAnswer(ui::mrYes);
        TConfig::setProgramFolder(folder.path());
        core = std::make_unique<ServerCore>(QStringList { "Port=0", "Sessions=2" }, folder.path());
        ASSERT_TRUE(core->start());
        client = testclients::connectClient(clients, core->socket().ListeningPort(), 15000);
    }
    void TearDown() override
    {
        form.reset();
        clients.clear();
        core.reset();
        TConfig::setProgramFolder(QString());
        DataManager::TearDown();
        m_locale.reset();
    }
    // The client inserts an employee over the wire.
    void clientInserts(const char* id)
    {
        TAstaClientDataSet qry;
        qry.AstaClientSocket = client;
        qry.SQL
            = QStringLiteral("INSERT INTO Employees (EmployeeID, Name, Type) VALUES ('%1', 'Client %1', 1)")
                  .arg(QLatin1String(id));
        qry.ExecSQL();
        ASSERT_EQ(folder.count("Employees", "EmployeeID = ?", { QString::fromLatin1(id) }), 1);
    }

    QTemporaryDir home;
    testsupport::ScopedEnv data { "XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")) };
    testsupport::ScopedEnv config { "XDG_CONFIG_HOME",
        QFile::encodeName(home.path() + QStringLiteral("/config")) };
    std::unique_ptr<ServerCore> core;
    std::vector<std::unique_ptr<TAstaClientSocket>> clients;
    TAstaClientSocket* client = nullptr;

private:
    std::optional<testsupport::ScopedLocale> m_locale;
};

} // namespace

TEST_P(DataManagerWithClients, AClientsRowsAreInTheEmployeesPagesCommands)
{
    folder.addEmployee("E1");
    module(); // the server's start-up opened Employees
    TfrmTables& w = shownAt(1, 2);
    clientInserts("C1");

    answers << folder.file("employees.csv");
    child<QAction>(w, "ExporttoCSV1")->trigger();
    EXPECT_TRUE(folder.readFile("employees.csv").contains("\"C1\",\"Client C1\""))
        << folder.readFile("employees.csv").data();

    clientInserts("C2");
    child<QAction>(w, "DeleteAllRecords1")->trigger();
    EXPECT_EQ(folder.count("Employees"), 0);
    EXPECT_TRUE(dm->tblEmployees()->IsEmpty());

    // The grid shows the client's row once the person comes back to the window.
    child<QTabWidget>(w, "PageControl1")->setCurrentIndex(0);
    clientInserts("C3");
    QWidget away;
    away.show();
    QApplication::setActiveWindow(&away);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&away));
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    auto* grid = child<TDBGrid>(w, "DBGrid1");
    ASSERT_EQ(grid->model()->rowCount(), 1);
    EXPECT_EQ(grid->model()->index(0, 0).data().toString(), "C3");
}

INSTANTIATE_TEST_SUITE_P(Locales, DataManagerWithClients, testing::Values("en_US", "de_DE"),
    [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
