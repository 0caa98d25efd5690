// Re-index, backup, restore and import commands of the Data Manager.
#include "DataManagerFixture.h"
#include "FindChild.h"

#include "TfrmImportCSV.h"
#include "VelmoraFile.h"
#include "db/Session.h"

#include <QTimer>

using namespace datamanagertest;

namespace {

// Gives every test one employee, E1, with one Audit row, so re-index, backup and restore have data
// to keep.
class TfrmTablesMaintenance : public DataManager {
protected:
    void SetUp() override
    {
        DataManager::SetUp();
        folder.addEmployee("E1");
        folder.addAudit("E1");
    }
};

} // namespace

TEST_F(TfrmTablesMaintenance, ReindexWorksOnTheTableOfThePageAndReopensIt)
{
    TfrmTables& w = open(0, 2); // Employees page, Detail choice Audit
    // E1 comes after Administrator in primary order, so moving to it leaves record 1. RecNo 1
    // afterwards shows the table was reopened.
    dm->tblEmployees()->Locate("EmployeeID", "E1");
    w.Repair1Click();
    EXPECT_EQ(boxes.texts(), QStringList { "Re-Indexing successful." });
    EXPECT_TRUE(dm->tblEmployees()->Active());
    EXPECT_FALSE(dm->tblEmployees()->Exclusive());
    EXPECT_EQ(dm->tblEmployees()->RecNo(), 1);
    // Re-indexing also points the session's private directory at the temp folder.
    EXPECT_EQ(dm->DB()->Session().privateDir(), GetTempFolder());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(TfrmTablesMaintenance, ReindexOfATableOpenElsewhereNamesTheCause)
{
    TfrmTables& w = open(0, 0);
    // A second connection holds Audit open, so the exclusive open that re-indexing needs fails.
    // The table must come back active, not exclusive, with its row intact.
    folder.check->openTable("Audit");
    w.Repair1Click();
    EXPECT_EQ(boxes.texts(),
        QStringList {
            "Re-index failed: To re-index this table no one else can have it open. You must also have "
            "write access to the data folder." });
    EXPECT_TRUE(dm->tblAudit()->Active());
    EXPECT_FALSE(dm->tblAudit()->Exclusive());
    folder.check->closeTable("Audit");
    EXPECT_EQ(folder.count("Audit"), 1);
}

TEST_F(TfrmTablesMaintenance, BackupThenRestoreBringsTheRowsBackAndRebindsThePage)
{
    TfrmTables& w = open(0, 1);
    w.Backup1Click();
    ASSERT_EQ(archives(), 1);
    // Backup wrote exactly one zip into the Backup subfolder; its path becomes the restore
    // dialog's answer.
    const QString archive = QDir(folder.path() + "Backup").entryInfoList({ "*.zip" })[0].absoluteFilePath();
    // Emptying Audit makes the restore visible. The Yes answer accepts the restore's confirmation.
    folder.check->execute("DELETE FROM Audit");
    boxes.clear();
    boxes.setAnswer(ui::mrYes);
    answers << archive;
    w.Restoredata1Click();
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0].DefaultExt, "*.ZIP");
    EXPECT_EQ(dialogs[0].Filter, "ZIP Files|*.ZIP|All Files|*.*");
    EXPECT_EQ(dialogs[0].InitialDir, folder.path() + "Backup/");
    // The restore dialog starts in Backup, yet OpenDialog1 keeps the data folder as its start for
    // later dialogs.
    EXPECT_EQ(w.OpenDialog1.InitialDir, folder.path());
    EXPECT_EQ(folder.count("Audit"), 1);
    EXPECT_TRUE(dm->DB()->Connected());
    EXPECT_TRUE(dm->tblAudit()->Active());
    EXPECT_EQ(navigatorSource(), dm->dsAudit());
}

TEST_F(TfrmTablesMaintenance, CancellingTheRestoreDialogStillRebindsAndSqlCommandsSetTheirFilterAgain)
{
    TfrmTables& w = open(0, 0);
    // The navigator is unbound first, so the test can see that a cancelled restore rebinds it.
    child<TDBNavigator>(w, "DBNavigator1")->setDataSource(nullptr);
    answers << QString();
    w.Restoredata1Click();
    EXPECT_EQ(navigatorSource(), dm->dsAudit());
    EXPECT_TRUE(boxes.texts().isEmpty());
    answers << QString();
    w.ViewSQL1Click();
    // Restore set a ZIP filter; opening an SQL file must set the SQL filter and extension again.
    EXPECT_EQ(dialogs.last().Filter, "SQL Files|*.SQL|Text Files|*.TXT|All Files|*.*");
    EXPECT_EQ(dialogs.last().DefaultExt, "*.SQL");
}

TEST_F(TfrmTablesMaintenance, ClosingTheImportWizardWithoutImportingChangesNothing)
{
    TfrmTables& w = open(0, 0);
    // The chooser returns no file, so the wizard has nothing to import.
    TfrmImportCSV::setFileChooser([](QWidget*, const TfrmImportCSV::FileRequest&) { return QString(); });
    // A wizard still open after a while is closed, so the test cannot hang.
    QTimer guard;
    // After 3 seconds the timer closes whatever modal window is active. The modal wizard blocks
    // ImportCSVFile1Click until it closes.
    guard.setInterval(3000);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    guard.start();
    w.ImportCSVFile1Click();
    // The default chooser is restored so later tests see the real one.
    TfrmImportCSV::setFileChooser(nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(folder.count("Audit"), 1);
    EXPECT_EQ(gridSource(), dm->dsAudit());
    // The wizard was released when it closed.
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TfrmImportCSV*>(window), nullptr);
}
