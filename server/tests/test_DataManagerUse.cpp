// The Data Manager driven through its widgets as the person at the server uses it: Esc
// cancels the edit in progress and never closes the window, refused commands are shown in
// a box in the window where they were given, and the window's layout details.
#include "DataManagerFixture.h"
#include "FindChild.h"
#include "TestSupport.h"

#include "crash/KestrovaApplication.h"
#include "widgets/TDBEdit.h"
#include "widgets/TFindDialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace datamanagertest;

namespace {

class DataManagerUse : public DataManager {
protected:
    void SetUp() override
    {
        DataManager::SetUp();
        KestrovaApplication::setExceptionHandler(
            [this](const std::exception& e) { logged << QString::fromUtf8(e.what()); });
        folder.check->execute("INSERT INTO Employees (EmployeeID, Name, Type) VALUES ('E1', 'Bob', 1)");
    }
    void TearDown() override
    {
        KestrovaApplication::setExceptionHandler(nullptr);
        DataManager::TearDown();
    }
    void typeInto(QWidget* editor, const QString& text)
    {
        QTest::mouseClick(editor, Qt::LeftButton);
        QTest::keyClicks(editor, text);
    }
    QString name() { return dm->tblEmployees()->FieldByName("Name")->AsString(); }

    QStringList logged; // what reached the application's exception handler (the request log)
};

} // namespace

TEST_F(DataManagerUse, EscCancelsTheEditInProgressAndNeverClosesTheWindow)
{
    TfrmTables& w = shownAt(0, 2);
    ASSERT_TRUE(dm->tblEmployees()->Locate("EmployeeID", "E1"));
    TDataSet& ds = *dm->tblEmployees();
    const int rows = ds.RecordCount();

    // An edit of a record: Esc puts back the stored value.
    typeInto(child<TDBEdit>(w, "DBEdit19"), " typed");
    ASSERT_EQ(ds.State(), dsEdit);
    QTest::keyClick(child<TDBEdit>(w, "DBEdit19"), Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(child<TDBEdit>(w, "DBEdit19")->text(), "Bob");

    // An insert: Esc drops the new record, the window stays.
    child<QAction>(w, "InsertRecord1")->trigger();
    typeInto(child<TDBEdit>(w, "DBEdit21"), "E7");
    QTest::keyClick(child<TDBEdit>(w, "DBEdit21"), Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.RecordCount(), rows);

    // Nothing in progress: Esc does nothing at all.
    QTest::keyClick(child<TDBEdit>(w, "DBEdit19"), Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(folder.column("SELECT Name FROM Employees WHERE EmployeeID = 'E1'"), QStringList { "Bob" });
}

TEST_F(DataManagerUse, ARefusedPostIsShownInTheWindowAndTheTypedRecordStays)
{
    TfrmTables& w = shownAt(0, 2);
    child<QAction>(w, "InsertRecord1")->trigger();
    typeInto(child<TDBEdit>(w, "DBEdit21"), "E7");
    QTest::mouseClick(child<TDBNavigator>(w, "DBNavigator1")->button(TDBNavigator::nbPost), Qt::LeftButton);
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_TRUE(boxes.texts()[0].contains("Field 'Name' requires a value")) << boxes.texts()[0].toStdString();
    EXPECT_EQ(boxes.boxes()[0].owner, &w);
    EXPECT_EQ(logged.size(), 1); // the request log still has its line
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(dm->tblEmployees()->State(), dsInsert);
    EXPECT_EQ(child<TDBEdit>(w, "DBEdit21")->text(), "E7");

    // A cell edit in the grid that the engine refuses is shown the same way.
    boxes.clear();
    dm->tblEmployees()->Cancel();
    child<QTabWidget>(w, "PageControl1")->setCurrentIndex(0);
    w.setTableChoice(1);
    ASSERT_TRUE(dm->tblEmployees()->Locate("EmployeeID", "E1"));
    const QModelIndex cell
        = child<TDBGrid>(w, "DBGrid1")
              ->model()
              ->index(dm->tblEmployees()->currentRow(), dm->tblEmployees()->FieldByName("Name")->Index());
    child<TDBGrid>(w, "DBGrid1")->setFocus();
    child<TDBGrid>(w, "DBGrid1")->setCurrentIndex(cell);
    QTest::keyClick(child<TDBGrid>(w, "DBGrid1"), Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QString(60, u'x'));
    QTest::keyClick(editor, Qt::Key_Return);
    // The item delegate commits through a queued call; the refusal shows once the editor closed.
    ASSERT_TRUE(testsupport::waitFor([&] { return !boxes.boxes().isEmpty(); }, 5000));
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_TRUE(boxes.texts()[0].contains("Value too long for field 'Name'"))
        << boxes.texts()[0].toStdString();
    EXPECT_EQ(folder.column("SELECT Name FROM Employees WHERE EmployeeID = 'E1'"), QStringList { "Bob" });
}

TEST_F(DataManagerUse, ARefusedReplaceAllIsShownInTheReplaceDialog)
{
    TfrmTables& w = shownAt(0, 2);
    QTest::mouseClick(child<TDBEdit>(w, "DBEdit19"), Qt::LeftButton);
    QTest::keyClick(child<TDBEdit>(w, "DBEdit19"), Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(child<TFindDialog>(w, "ReplaceDialog1")->isVisible());
    child<TFindDialog>(w, "ReplaceDialog1")->findChild<QLineEdit*>("edtFindText")->setText("Bob");
    child<TFindDialog>(w, "ReplaceDialog1")
        ->findChild<QLineEdit*>("edtReplaceText")
        ->setText(QString(60, u'x'));
    QTest::mouseClick(
        child<TFindDialog>(w, "ReplaceDialog1")->findChild<QPushButton*>("btnReplaceAll"), Qt::LeftButton);
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_TRUE(boxes.texts()[0].contains("Value too long for field 'Name'"))
        << boxes.texts()[0].toStdString();
    EXPECT_EQ(boxes.boxes()[0].owner, child<TFindDialog>(w, "ReplaceDialog1"));
    EXPECT_EQ(logged.size(), 1);
    EXPECT_EQ(folder.column("SELECT Name FROM Employees WHERE EmployeeID = 'E1'"), QStringList { "Bob" });
}

// A stored page beyond the three pages shows none of them, also once the window is shown.
TEST_F(DataManagerUse, AStoredPageBeyondTheListShowsNoPage)
{
    for (int tab : { 3, 5, 65535 }) {
        SCOPED_TRACE(tab);
        TfrmTables& w = shownAt(0, tab);
        EXPECT_EQ(w.ActivePageIndex(), -1);
        EXPECT_FALSE(child<QWidget>(w, "tabDetail")->isVisible());
        EXPECT_FALSE(child<QWidget>(w, "tabAudit")->isVisible());
        EXPECT_FALSE(child<QWidget>(w, "tabEmployees")->isVisible());
        EXPECT_FALSE(child<QAction>(w, "Copy1")->isEnabled());
        form.reset();
    }
}
