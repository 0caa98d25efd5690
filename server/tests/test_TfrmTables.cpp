// The Data Manager window: menus, opening on the stored choice and page, command states,
// binding of grid and navigator, sorting by a column title, edits cancelled on switching,
// closing (settings and position) and the help commands.
#include "DataManagerFixture.h"
#include "FindChild.h"

#include "help/HelpSystem.h"
#include "ini/IniFile.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

using namespace datamanagertest;

namespace {

// Adds nothing to DataManager. The tests below use its open(), folder, dm, form, dialogs, answers
// and boxes under a name of their own.
class TfrmTablesWindow : public DataManager { };

} // namespace

TEST_F(TfrmTablesWindow, MenusCarryTheirCaptionsShortcutsAndOrder)
{
    TfrmTables& w = open();
    EXPECT_EQ(w.windowTitle(), "Data Manager");
    // HelpContext is read as a dynamic property, so the number has to be set on the window object
    // itself.
    EXPECT_EQ(w.property("HelpContext").toInt(), 1100);
    // Each list holds the menu's title first, then one caption per action, with "-" for a
    // separator. The comparison therefore checks order and separators as well as text.
    const std::pair<const char*, QStringList> menus[] = {
        { "File1",
            { "&File", "&Export to CSV", "I&mport CSV File", "-", "&New SQL File", "E&dit SQL File",
                "&Open SQL File", "E&xecute SQL File", "-", "&Re-index Table", "-", "&Close" } },
        { "Records1", { "&Search", "&Find", "&Replace" } },
        { "Records2",
            { "&Records", "&Copy", "&Paste", "C&ut", "-", "&Insert Record", "&Delete Selected Records",
                "Delete &All Records", "-", "&Backup Data", "&Restore data" } },
        { "Help1", { "&Help", "&Data Manager", "DB &Engine Manual" } },
    };
    for (const auto& [name, captions] : menus) {
        auto* menu = w.findChild<QMenu*>(name);
        // ASSERT_NE ends the test at the first menu that is missing, since the lines after it
        // dereference menu.
        ASSERT_NE(menu, nullptr) << name;
        QStringList got { menu->title() };
        for (QAction* a : menu->actions())
            got << (a->isSeparator() ? QStringLiteral("-") : a->text());
        EXPECT_EQ(got, captions) << name;
    }
    // Only these four actions have their shortcuts checked.
    const std::pair<const char*, QKeySequence> shortcuts[] = {
        { "Close1", QKeySequence(Qt::ALT | Qt::Key_X) },
        { "Find1", QKeySequence(Qt::CTRL | Qt::Key_F) },
        { "Replace1", QKeySequence(Qt::CTRL | Qt::Key_R) },
        { "DeleteRecord1", QKeySequence(Qt::CTRL | Qt::Key_D) },
    };
    for (const auto& [name, keys] : shortcuts)
        EXPECT_EQ(w.findChild<QAction*>(name)->shortcut(), keys) << name;
    // Each widget is looked up as a plain QObject, so only the object name is checked, not its
    // type.
    for (const char* name :
        { "DBNavigator1", "PageControl1", "rgTableList", "DBGrid1", "DBLookupComboBox21", "DBEdit38",
            "DBDateTimePicker6", "DBEdit4", "DBEdit21", "DBEdit19", "DBComboBox2", "DBEdit7", "DBComboBox1",
            "DBEdit31", "DBDateTimePicker1", "DBDateTimePicker2", "FindDialog1", "ReplaceDialog1" })
        EXPECT_NE(w.findChild<QObject*>(name), nullptr) << name;
    // isVisibleTo(&w) tells whether the button would show once the window shows, so it works on a
    // window not yet shown. Edit is hidden and Refresh is kept.
    EXPECT_FALSE(child<TDBNavigator>(w, "DBNavigator1")->button(TDBNavigator::nbEdit)->isVisibleTo(&w));
    EXPECT_TRUE(child<TDBNavigator>(w, "DBNavigator1")->button(TDBNavigator::nbRefresh)->isVisibleTo(&w));
}

TEST_F(TfrmTablesWindow, OpensOnTheStoredChoiceAndPage)
{
    folder.addEmployee("E1");
    folder.addAudit("E1", "first");
    folder.addAudit("E1", "second");
    // lastTable and lastTab are the stored values passed to open(); the other fields are what the
    // window must show for them.
    struct Case {
        int lastTable, lastTab;
        int choice, page;
        const char* grid; // data source of the grid (nullptr: unbound)
        const char* navigator;
        bool copyEnabled, sqlDialogShown;
    };
    // Cut follows the page alone, while Copy here is on only for page 0 or for "SQL File". In the
    // last case lastTab 5 has no page, so ActivePageIndex is -1, yet the Audit choice still binds
    // grid and navigator.
    const Case cases[] = {
        { 0, 0, 0, 0, "dsAudit", "dsAudit", true, false },
        { 1, 0, 1, 0, "dsEmployees", "dsEmployees", true, false },
        { 2, 0, 0, 0, "dsAudit", "dsAudit", true, false }, // a stored "SQL File" opens on Audit
        { 7, 0, 2, 0, nullptr, nullptr, true, true }, // beyond the list: "SQL File", dialog cancelled
        { 0, 1, 0, 1, "dsAudit", "dsAudit", false, false },
        { 1, 2, 1, 2, "dsEmployees", "dsEmployees", false, false },
        { 0, 5, 0, -1, "dsAudit", "dsAudit", false, false }, // no page
    };
    module();
    // Matches pointers against the module's own data sources. It returns an empty string for null,
    // to compare with a nullptr column.
    const auto nameOf = [this](TDataSource* s) -> QString {
        if (!s)
            return QString();
        if (s == dm->dsAudit())
            return "dsAudit";
        if (s == dm->dsEmployees())
            return "dsEmployees";
        return "other";
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lastTable << "/" << c.lastTab);
        // Cleared on each pass so the count covers only this opening. form.reset() at the end
        // makes the next open() build a new window while dm stays.
        dialogs.clear();
        TfrmTables& w = open(c.lastTable, c.lastTab);
        EXPECT_EQ(child<TRadioGroup>(w, "rgTableList")->ItemIndex(), c.choice);
        EXPECT_EQ(w.ActivePageIndex(), c.page);
        EXPECT_EQ(nameOf(gridSource()), QString::fromLatin1(c.grid ? c.grid : ""));
        EXPECT_EQ(nameOf(navigatorSource()), QString::fromLatin1(c.navigator ? c.navigator : ""));
        EXPECT_EQ(child<QAction>(w, "Copy1")->isEnabled(), c.copyEnabled);
        EXPECT_EQ(child<QAction>(w, "Cut1")->isEnabled(), c.page == 0);
        // Re-index is off only while "SQL File", choice 2, is chosen.
        EXPECT_EQ(child<QAction>(w, "Repair1")->isEnabled(), c.choice != 2);
        EXPECT_EQ(dialogs.size(), c.sqlDialogShown ? 1 : 0);
        if (c.grid) {
            EXPECT_TRUE(child<TDBGrid>(w, "DBGrid1")->dataSet()->Active());
            // RecNo 1 shows the bound data set opened on its first record.
            EXPECT_EQ(child<TDBGrid>(w, "DBGrid1")->dataSet()->RecNo(), 1);
        }
        if (c.page == 1) {
            // Also holds for case 0/1, where Audit is chosen, so Employees is opened for page 1
            // whatever the table choice.
            EXPECT_TRUE(dm->tblEmployees()->Active()); // the look-up list
        }
        form.reset();
    }
}

TEST_F(TfrmTablesWindow, CancellingTheSqlFileChoiceLeavesGridUnboundAndTableCommandsOff)
{
    TfrmTables& w = open(1, 0);
    child<TRadioGroup>(w, "rgTableList")->setItemIndex(2);
    w.rgTableListClick(); // the dialog is cancelled
    EXPECT_EQ(gridSource(), nullptr);
    EXPECT_EQ(navigatorSource(), nullptr);
    for (QAction* a : { child<QAction>(w, "Repair1"), child<QAction>(w, "Replace1"),
             child<QAction>(w, "Paste1"), child<QAction>(w, "Cut1"), child<QAction>(w, "InsertRecord1"),
             child<QAction>(w, "DeleteRecord1"), child<QAction>(w, "DeleteAllRecords1") })
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    // Copy stays on with no data source bound at all.
    EXPECT_TRUE(child<QAction>(w, "Copy1")->isEnabled());
    // A page change and back keeps Re-index off while "SQL File" is chosen.
    child<QTabWidget>(w, "PageControl1")->setCurrentIndex(1);
    // Re-index comes back on page 1 and goes off again on page 0, so its state depends on the page
    // as well as the choice.
    EXPECT_TRUE(child<QAction>(w, "Repair1")->isEnabled());
    child<QTabWidget>(w, "PageControl1")->setCurrentIndex(0);
    EXPECT_FALSE(child<QAction>(w, "Repair1")->isEnabled());
    // Insert Record there does not act on the Audit table the navigator was left on.
    const int before = folder.count("Audit");
    w.InsertRecord1Click();
    EXPECT_EQ(dm->tblAudit()->State(), dsBrowse);
    // tblAudit stays in browse and gains no row, so Insert Record does nothing while nothing is
    // bound.
    EXPECT_EQ(folder.count("Audit"), before);
}

TEST_F(TfrmTablesWindow, ColumnTitleSortsByTheFieldsOwnIndexAndMovesTheMarker)
{
    // Employees with an index on Name of its own.
    auto def = OfficeSchema::employeesDef();
    // The ByName index is added to the definition before the table is dropped and recreated, so a
    // title click on Name finds it.
    def.indexes.append({ QStringLiteral("ByName"), QStringLiteral("Name") });
    folder.check->dropTable("Employees");
    folder.check->createTable("Employees", def);
    folder.check->execute(
        "INSERT INTO Employees (EmployeeID, Name, Type) VALUES ('B', 'zed', 1), ('C', 'amy', 1)");
    TfrmTables& w = open(1, 0);
    TTable& t = *dm->tblEmployees();
    const int nameColumn = t.FieldByName("Name")->Index();
    const int typeColumn = t.FieldByName("Type")->Index();
    w.DBGrid1TitleClick(nameColumn);
    EXPECT_EQ(t.IndexName(), "ByName");
    t.First();
    // Ordered by Name, a row named "Administrator", present besides the two inserted, comes before
    // "amy", and "zed" sorts last.
    EXPECT_EQ(t.FieldByName("Name")->AsString(), "Administrator");
    t.Next();
    EXPECT_EQ(t.FieldByName("Name")->AsString(), "amy");
    EXPECT_EQ(child<TDBGrid>(w, "DBGrid1")->sortMarker(), nameColumn);
    // Type has no index: primary order, and the marker moves all the same.
    w.DBGrid1TitleClick(typeColumn);
    // An empty index name means the primary order.
    EXPECT_EQ(t.IndexName(), "");
    EXPECT_EQ(child<TDBGrid>(w, "DBGrid1")->sortMarker(), typeColumn);
    // Both the grid's own marker and the header's sort indicator must point at the clicked column.
    EXPECT_EQ(child<TDBGrid>(w, "DBGrid1")->horizontalHeader()->sortIndicatorSection(), typeColumn);
    // Closing returns the tables to their primary order.
    w.DBGrid1TitleClick(nameColumn);
    w.Close1Click();
    // Name was sorted last, yet after Close1Click the index name is empty again.
    EXPECT_EQ(t.IndexName(), "");
}

TEST_F(TfrmTablesWindow, AnEditIsCancelledOnSwitchingWhileAnInsertLastsUntilClosing)
{
    folder.addEmployee("E1");
    TfrmTables& w = open(1, 0);
    TTable& t = *dm->tblEmployees();
    t.Edit();
    t.FieldByName("Name")->setAsString("Changed");
    child<QTabWidget>(w, "PageControl1")->setCurrentIndex(2);
    // Moving to page 2 cancels the edit: the stored Name stays as the fixture wrote it.
    EXPECT_EQ(t.State(), dsBrowse);
    EXPECT_EQ(
        folder.column("SELECT Name FROM Employees WHERE EmployeeID = 'E1'"), QStringList { "Name of E1" });
    w.InsertRecord1Click();
    EXPECT_EQ(t.State(), dsInsert);
    child<QTabWidget>(w, "PageControl1")->setCurrentIndex(0);
    // Unlike an edit, the insert survives the page change.
    EXPECT_EQ(t.State(), dsInsert);
    w.Close1Click();
    EXPECT_EQ(t.State(), dsBrowse);
    // A count of 2, E1 plus the new record, shows that closing posted the insert rather than
    // cancelling it.
    EXPECT_EQ(folder.count("Employees"), 2);
}

TEST_F(TfrmTablesWindow, ClosingStoresChoiceAndPageAndKeepsTheClientsKeys)
{
    // ShowTips and IPAddr are keys the window does not own, and they must survive its rewrite of
    // the file.
    folder.writeFile("local.ini", "[Defaults]\nShowTips=1\nIPAddr=10.1.2.3\nLastTable=0\n");
    TfrmTables& w = open(0, 0);
    answers << QString(); // the SQL file dialog is cancelled
    child<TRadioGroup>(w, "rgTableList")->setItemIndex(2);
    w.rgTableListClick();
    w.Close1Click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    TIniFile ini(folder.file("local.ini"));
    // LastTable is stored as 2, "SQL File", even though its dialog was cancelled.
    EXPECT_EQ(ini.ReadInteger("Defaults", "LastTable", -1), 2);
    EXPECT_EQ(ini.ReadInteger("Defaults", "LastTableTab", -1), 0);
    EXPECT_EQ(ini.ReadString("Defaults", "ShowTips", ""), "1");
    EXPECT_EQ(ini.ReadString("Defaults", "IPAddr", ""), "10.1.2.3");
    // The frmTables section is written on closing, beside the Defaults keys.
    EXPECT_TRUE(ini.SectionExists("frmTables"));
    EXPECT_EQ(gridSource(), nullptr);
    form.reset();
    // The next opening starts on "Audit".
    TfrmTables& again = open(folder.config.LastTable, folder.config.LastTableTab);
    // A stored 2 opens on Audit, as in the {2, 0} case of OpensOnTheStoredChoiceAndPage.
    EXPECT_EQ(child<TRadioGroup>(again, "rgTableList")->ItemIndex(), 0);
}

TEST_F(TfrmTablesWindow, HelpCommandsOpenTheDataManagerTopicAndTheEngineManual)
{
    const QString helpSource = QStringLiteral(KESTROVA_HELP_SOURCE);
    // The help tree from the build is linked into the test folder as "help", where both commands
    // look for it.
    ASSERT_TRUE(QFile::link(QFileInfo(helpSource).canonicalFilePath(), folder.path() + "help"));
    QList<QUrl> opened;
    // The hook records each URL and returns true, so no real viewer is started.
    HelpSystem::setViewerHook([&](const QUrl& url) {
        opened << url;
        return true;
    });
    TfrmTables& w = open();
    w.DataViews1Click();
    w.DBEngineManual1Click();
    // Removed right after the two commands, before an ASSERT can end the test and leave it set.
    HelpSystem::setViewerHook(nullptr);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_TRUE(opened[0].toLocalFile().contains("/help/Rodava/")) << opened[0].toString().toStdString();
    EXPECT_TRUE(opened[1].toLocalFile().endsWith("/help/mand500/index.html"))
        << opened[1].toString().toStdString();
    // The help file is set to Rodava.chm in the test folder, while the topic itself opened from
    // the linked tree.
    EXPECT_EQ(HelpSystem::helpFile(), folder.path() + "Rodava.chm");
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('\n').toStdString();
    // Resets the global help file so later tests do not see this folder's path.
    HelpSystem::setHelpFile(QString());
}
