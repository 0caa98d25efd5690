// SQL files in the Data Manager: opening a query file in the grid, executing a statement
// file, the text rules that keep the two apart, and the editor commands.
#include "DataManagerFixture.h"
#include "FindChild.h"
#include "ScopedEnv.h"

#include "crash/KestrovaApplication.h"
#include "shell/Shell.h"

using namespace datamanagertest;

namespace {

class TfrmTablesSql : public DataManager {
protected:
    void SetUp() override
    {
        DataManager::SetUp();
        folder.addEmployee("E1");
        folder.addAudit("E1", "a");
        folder.addAudit("E1", "b");
    }
};

} // namespace

TEST_F(TfrmTablesSql, OpensASelectInTheGridAndRefusesFilesThatMentionAWritingStatement)
{
    TfrmTables& w = open(1, 0);
    answers << writeSql("emp.sql", "SELECT * FROM Employees");
    w.ViewSQL1Click();
    EXPECT_EQ(child<TRadioGroup>(w, "rgTableList")->ItemIndex(), 2);
    EXPECT_EQ(gridSource(), dm->dsQry1());
    EXPECT_EQ(navigatorSource(), dm->dsQry1());
    EXPECT_EQ(dm->qry1()->RecordCount(), 2);
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0].Title, "Select SQL file to open");
    EXPECT_EQ(dialogs[0].Filter, "SQL Files|*.SQL|Text Files|*.TXT|All Files|*.*");
    EXPECT_EQ(dialogs[0].InitialDir, folder.path());
    EXPECT_FALSE(child<QAction>(w, "Repair1")->isEnabled());

    const QString refused[] = {
        "SELECT EmployeeID, LastUpdated FROM Employees",
        "-- do not delete\nSELECT * FROM Audit",
        "select * from Audit where Note = 'insert'",
    };
    for (const QString& text : refused) {
        SCOPED_TRACE(text.toStdString());
        boxes.clear();
        answers << writeSql("refused.sql", text);
        w.OpenSQLFile();
        EXPECT_EQ(boxes.texts(), QStringList { "Execute queries can only be executed not opened." });
        EXPECT_FALSE(dm->qry1()->Active());
        EXPECT_EQ(dm->qry1()->SQL(), text);
        EXPECT_EQ(gridSource(), dm->dsQry1()); // the grid's binding is unchanged
    }
}

TEST_F(TfrmTablesSql, OpenSqlFileFromATablePageWithSqlFileChosenKeepsTheNavigatorOnTheTable)
{
    TfrmTables& w = open(2, 0);
    answers << QString(); // "SQL File" chosen, the dialog cancelled
    w.setTableChoice(2);
    EXPECT_EQ(gridSource(), nullptr);
    child<QTabWidget>(w, "PageControl1")->setCurrentIndex(1);
    EXPECT_EQ(navigatorSource(), dm->dsAudit());
    answers << writeSql("emp.sql", "SELECT * FROM Employees");
    w.ViewSQL1Click();
    EXPECT_EQ(w.ActivePageIndex(), 0);
    EXPECT_EQ(gridSource(), dm->dsQry1());
    EXPECT_EQ(navigatorSource(), dm->dsAudit());
    EXPECT_TRUE(child<QAction>(w, "Repair1")->isEnabled());
    boxes.clear();
    w.Repair1Click();
    EXPECT_EQ(boxes.texts(), QStringList { "Cannot re-index this dataset." });
    // Commands of the navigator do not reach the Audit table the window does not show.
    w.DeleteAllRecords1Click();
    EXPECT_EQ(folder.count("Audit"), 2);
}

TEST_F(TfrmTablesSql, ExecutesAStatementFileSilentlyAndRefusesOneThatMentionsSelect)
{
    TfrmTables& w = open(0, 0);
    answers << writeSql("del.sql", "DELETE FROM Audit WHERE Note = 'a'");
    w.ExecuteSQLFile1Click();
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('\n').toStdString();
    EXPECT_EQ(folder.count("Audit"), 1);
    EXPECT_EQ(dialogs.last().Title, "Select SQL file to execute");

    answers << writeSql("del2.sql", "DELETE FROM Audit WHERE Note = 'SeLeCt'");
    w.ExecuteSQLFile1Click();
    EXPECT_EQ(boxes.texts(), QStringList { "SELECT Queries cannot be executed only opened." });
    EXPECT_EQ(folder.count("Audit"), 1);

    // A cancelled dialog does nothing; an unreadable file is an error for the handler.
    answers << QString();
    w.ExecuteSQLFile1Click();
    answers << folder.file("missing.sql");
    EXPECT_THROW(w.ExecuteSQLFile1Click(), EFOpenError);
}

// Every statement of the file runs, in order; semicolons in literals, quoted names and
// comments do not end one, and the last needs no semicolon. The first failure stops the
// file with a box that names its number; the statements before it stay done.
TEST_F(TfrmTablesSql, ExecutesEveryStatementOfTheFileAndNamesTheOneThatFails)
{
    QStringList logged; // the request log
    KestrovaApplication::setExceptionHandler([&](const std::exception& e) { logged << e.what(); });
    TfrmTables& w = open(1, 0);
    QString six;
    for (int i = 1; i <= 6; ++i)
        six += QStringLiteral(
            "INSERT INTO Employees (EmployeeID, Name, Type) VALUES ('S%1', 'Six %1', 1);\r\n")
                   .arg(i);
    answers << writeSql("six.sql", six);
    child<QAction>(w, "ExecuteSQLFile1")->trigger();
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('\n').toStdString();
    EXPECT_EQ(folder.count("Employees", "EmployeeID LIKE 'S%'"), 6);
    EXPECT_EQ(dm->qry1()->SQL(), six); // the query keeps the file's text

    answers << writeSql("mixed.sql",
        "-- notes; with a semicolon\n"
        "UPDATE Audit SET Note = 'a;b' WHERE Note = 'a'; /* one; */\n"
        "INSERT INTO \"Audit\" (EmployeeID, Note) VALUES ('E1', 'it''s; fine');\n\n"
        "DELETE FROM Audit WHERE Note = 'b'");
    child<QAction>(w, "ExecuteSQLFile1")->trigger();
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('\n').toStdString();
    EXPECT_EQ(folder.column("SELECT Note FROM Audit ORDER BY Note"), (QStringList { "a;b", "it's; fine" }));

    answers << writeSql("fails.sql",
        "INSERT INTO Employees (EmployeeID, Name, Type) VALUES ('F1', 'One', 1);\n"
        "INSERT INTO Employees (EmployeeID, Name, Type) VALUES ('F2', 'Two', 1);\n"
        "INSERT INTO Employees (EmployeeID, Name, Type) VALUES ('E1', 'Again', 1);\n"
        "INSERT INTO Employees (EmployeeID, Name, Type) VALUES ('F4', 'Four', 1);\n");
    child<QAction>(w, "ExecuteSQLFile1")->trigger();
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_TRUE(boxes.texts()[0].startsWith("Statement 3 of 4 failed")) << boxes.texts()[0].toStdString();
    EXPECT_TRUE(boxes.texts()[0].contains("Key violation")) << boxes.texts()[0].toStdString();
    EXPECT_EQ(boxes.boxes()[0].owner, &w);
    EXPECT_EQ(folder.column("SELECT EmployeeID FROM Employees WHERE EmployeeID LIKE 'F%' ORDER BY 1"),
        (QStringList { "F1", "F2" }));
    EXPECT_EQ(logged.size(), 1);
    KestrovaApplication::setExceptionHandler(nullptr);
}

// A file that creates a trigger stops with the true reason, not with a claim that the
// table it names does not exist; the statements before it stay done.
TEST_F(TfrmTablesSql, ATriggerIsRefusedWithItsReason)
{
    KestrovaApplication::setExceptionHandler([](const std::exception&) {});
    TfrmTables& w = open(1, 0);
    answers << writeSql("trigger.sql",
        "UPDATE Audit SET Note = 'c' WHERE Note = 'a';\n"
        "CREATE TRIGGER StampNote AFTER INSERT ON Audit\n"
        "BEGIN\n"
        "  UPDATE Audit SET Note = 'stamped' WHERE rowid = new.rowid;\n"
        "END;\n");
    child<QAction>(w, "ExecuteSQLFile1")->trigger();
    ASSERT_EQ(boxes.texts().size(), 1);
    const QString text = boxes.texts()[0];
    EXPECT_TRUE(text.startsWith("Statement 2 of 2 failed")) << text.toStdString();
    EXPECT_TRUE(text.contains("Triggers are not supported")) << text.toStdString();
    EXPECT_FALSE(text.contains("does not exist")) << text.toStdString();
    EXPECT_EQ(folder.column("SELECT Note FROM Audit ORDER BY Note"), (QStringList { "b", "c" }));
    folder.addAudit("E1", "d");
    EXPECT_EQ(folder.count("Audit", "Note = 'd'"), 1);
    KestrovaApplication::setExceptionHandler(nullptr);
}

TEST_F(TfrmTablesSql, NewAndEditStartTheTextEditor)
{
    QList<shell::OpenRequest> started;
    shell::setOpenHook([&](const shell::OpenRequest& r) {
        started << r;
        return true;
    });
    testsupport::ScopedEnv visual("VISUAL", "kestrova-test-editor");
    TfrmTables& w = open(0, 0);
    w.NewSQLFile1Click();
    const QString file = writeSql("my file.sql", "SELECT 1");
    answers << file;
    w.EditSQLFile1Click();
    answers << QString();
    w.EditSQLFile1Click();
    shell::setOpenHook(nullptr);
    ASSERT_EQ(started.size(), 2);
    EXPECT_EQ(started[0].program, "kestrova-test-editor");
    EXPECT_TRUE(started[0].arguments.isEmpty());
    EXPECT_EQ(started[1].arguments, QStringList { file });
}
