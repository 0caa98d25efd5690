// The Data Manager while another session writes the same tables, driven through its menu
// commands, shortcuts, navigator, grid and form pages: the commands that walk a whole table
// see the table as it is stored when they start, the grid shows other sessions' rows when
// the person comes back to the window, typing on a form page never overwrites a change it
// did not show, a record left in the grid is posted and an edit lands on the record that was
// highlighted, a changed record is not deleted silently, and every command first ends an
// open cell edit (stored before a command acts, dropped on a switch or when closing).
// The table files are read through the test's own session after every step.
#include "DataManagerGridFixture.h"
#include "ScopedLocale.h"

#include "data/TField.h"
#include "widgets/TDBEdit.h"
#include "widgets/TDBNavigator.h"
#include "widgets/TFindDialog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <optional>

using namespace datamanagertest;

namespace {

QString nameOf(const char* id)
{
    return QStringLiteral("SELECT Name FROM Employees WHERE EmployeeID = '%1'").arg(QLatin1String(id));
}

class DataManagerOtherSessions : public DataManagerGrid, public testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        m_locale.emplace(QLocale(QString::fromLatin1(GetParam())));
        DataManagerGrid::SetUp();
        boxes.setAnswer(ui::mrYes);
    }
    void TearDown() override
    {
        m_away.reset();
        DataManagerGrid::TearDown();
        m_locale.reset();
    }
    // The person chooses a menu command.
    void choose(const char* action) { child<QAction>(form, action)->trigger(); }
    // The person works in another window and comes back to the Data Manager.
    void comeBack()
    {
        if (!m_away) {
            m_away = std::make_unique<QWidget>();
            m_away->resize(100, 100);
        }
        m_away->show();
        QApplication::setActiveWindow(m_away.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_away.get()));
        QApplication::setActiveWindow(form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    QStringList gridColumn(int column)
    {
        QStringList values;
        for (int row = 0; row < grid()->model()->rowCount(); ++row)
            values << grid()->model()->index(row, column).data().toString();
        return values;
    }
    // The grid's cell as the person finds it on the screen (the dataset is not moved).
    QModelIndex shownCell(const QString& id, const char* field)
    {
        const int column = dm->tblEmployees()->FieldByName(field)->Index();
        for (int row = 0; row < grid()->model()->rowCount(); ++row)
            if (grid()->model()->index(row, 0).data().toString() == id)
                return grid()->model()->index(row, column);
        ADD_FAILURE() << "no row " << id.toStdString();
        return {};
    }
    bool editorShown() const
    {
        for (const QLineEdit* e : grid()->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible())
                return true;
        return false;
    }
    QStringList employeeIds() { return folder.column("SELECT EmployeeID FROM Employees ORDER BY 1"); }
    void addEmployee(const char* id, const char* name = nullptr)
    {
        folder.check->execute("INSERT INTO Employees (EmployeeID, Name, Type) VALUES (?, ?, 1)",
            { id, name ? QString::fromLatin1(name) : QStringLiteral("Name of ") + id });
    }
    QToolButton* navigatorButton(TDBNavigator::Button b)
    {
        return child<TDBNavigator>(form, "DBNavigator1")->button(b);
    }
    bool changedBoxes(int count)
    {
        int n = 0;
        for (const QString& t : boxes.texts())
            n += t.contains("changed by another user") ? 1 : 0;
        return n == count;
    }

private:
    std::optional<testsupport::ScopedLocale> m_locale;
    std::unique_ptr<QWidget> m_away;
};

} // namespace

// The office module opened Employees at start-up; a client's row written afterwards is in
// the export, the search and Delete All, on the form page and in the grid, and the grid
// shows other sessions' rows when the person comes back to the window or presses Refresh.
TEST_P(DataManagerOtherSessions, WholeTableCommandsWorkOnTheTableAsStored)
{
    module(); // the server started: Employees is open with the rows of then
    addEmployee("E7", "Seven");
    TfrmTables& w = shownAt(1, 2);

    // Export to CSV on the Employees page, then on the Detail page.
    answers << folder.file("page.csv");
    choose("ExporttoCSV1");
    EXPECT_TRUE(folder.readFile("page.csv").contains("\"E7\",\"Seven\""))
        << folder.readFile("page.csv").data();
    addEmployee("E8", "Eight");
    child<QTabWidget>(w, "PageControl1")->setCurrentIndex(0);
    EXPECT_TRUE(gridColumn(0).contains("E8")) << gridColumn(0).join(' ').toStdString();
    addEmployee("E9", "Nine");
    answers << folder.file("grid.csv");
    choose("ExporttoCSV1");
    const QByteArray csv = folder.readFile("grid.csv");
    EXPECT_EQ(csv.count("\r\n"), 7) << csv.data(); // Administrator, E1 to E3, E7 to E9
    EXPECT_TRUE(csv.contains("\"E9\",\"Nine\"")) << csv.data();

    // The grid: the rows another session inserts and deletes show when the person comes
    // back to the window, and when Refresh is pressed.
    addEmployee("E10");
    folder.check->execute("DELETE FROM Employees WHERE EmployeeID = 'E1'");
    comeBack();
    EXPECT_TRUE(gridColumn(0).contains("E10")) << gridColumn(0).join(' ').toStdString();
    EXPECT_FALSE(gridColumn(0).contains("E1"));
    addEmployee("E11");
    QTest::mouseClick(navigatorButton(TDBNavigator::nbRefresh), Qt::LeftButton);
    EXPECT_TRUE(gridColumn(0).contains("E11")) << gridColumn(0).join(' ').toStdString();

    // Find (Ctrl+F) on the form page finds a name another session wrote just before.
    child<QTabWidget>(w, "PageControl1")->setCurrentIndex(2);
    addEmployee("E12", "Zacharias");
    QTest::mouseClick(child<TDBEdit>(w, "DBEdit19"), Qt::LeftButton);
    QTest::keyClick(child<TDBEdit>(w, "DBEdit19"), Qt::Key_F, Qt::ControlModifier);
    auto* find = child<TFindDialog>(w, "FindDialog1");
    ASSERT_TRUE(find->isVisible());
    find->findChild<QLineEdit*>("edtFindText")->setText("zach");
    QTest::mouseClick(find->findChild<QPushButton*>("btnFindNext"), Qt::LeftButton);
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('\n').toStdString();
    EXPECT_EQ(dm->tblEmployees()->FieldByName("EmployeeID")->AsString(), "E12");
    find->close();

    // Copy puts the ticked records on the clipboard as they are stored now.
    child<QTabWidget>(w, "PageControl1")->setCurrentIndex(0);
    cell("EmployeeID", "E2", "Name");
    grid()->setCurrentRowSelected(true);
    folder.check->execute("UPDATE Employees SET Name = 'Renamed' WHERE EmployeeID = 'E2'");
    choose("Copy1");
    EXPECT_EQ(QGuiApplication::clipboard()->text().section(',', 0, 1), "\"E2\",\"Renamed\"")
        << QGuiApplication::clipboard()->text().toStdString();
    child<QTabWidget>(w, "PageControl1")->setCurrentIndex(2);

    // Delete All Records on the form page empties the table as it is stored.
    addEmployee("E13");
    boxes.clear();
    choose("DeleteAllRecords1");
    ASSERT_FALSE(boxes.texts().isEmpty());
    EXPECT_TRUE(boxes.texts()[0].contains("Delete all records in the")) << boxes.texts()[0].toStdString();
    EXPECT_EQ(folder.count("Employees"), 0) << employeeIds().join(' ').toStdString();
    EXPECT_TRUE(dm->tblEmployees()->IsEmpty());
}

// A change another session makes after the form page showed the record and before the
// person types is not overwritten: the typing is refused with the box of an overtaken edit,
// the box shows the stored value, and typing on it then is stored.
TEST_P(DataManagerOtherSessions, TypingOnAFormPageNeverOverwritesAChangeItDidNotShow)
{
    folder.check->execute("INSERT INTO Audit (EmployeeID, IPAddress, TimeStamp, Note) VALUES "
                          "('E1', '10.0.0.1', '2024-05-01 08:30:00', 'first')");
    const struct {
        int page;
        const char* box;
        const char* update;
        QString read;
    } pages[] = {
        { 1, "DBEdit4", "UPDATE Audit SET Note = ?", QStringLiteral("SELECT Note FROM Audit") },
        { 2, "DBEdit19", "UPDATE Employees SET Name = ? WHERE EmployeeID = 'E2'", nameOf("E2") },
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.box);
        boxes.clear();
        TfrmTables& w = shownAt(0, p.page);
        if (p.page == 2) {
            ASSERT_TRUE(dm->tblEmployees()->Locate("EmployeeID", "E2"));
        }
        auto* box = child<TDBEdit>(w, p.box);
        const QString before = box->text();
        folder.check->execute(p.update, { QStringLiteral("client") });
        QTest::mouseClick(box, Qt::LeftButton);
        QTest::keyClick(box, Qt::Key_End);
        QTest::keyClicks(box, "X");
        ASSERT_TRUE(boxShown(1));
        EXPECT_TRUE(changedBoxes(1)) << boxes.texts().join('\n').toStdString();
        EXPECT_EQ(boxes.boxes()[0].owner, &w);
        EXPECT_EQ(box->text(), "client") << before.toStdString();
        QTest::mouseClick(navigatorButton(TDBNavigator::nbPost), Qt::LeftButton);
        EXPECT_EQ(stored(p.read), "client");

        // Typing now begins on the stored value and is stored.
        QTest::keyClick(box, Qt::Key_End);
        QTest::keyClicks(box, "Y");
        QTest::mouseClick(navigatorButton(TDBNavigator::nbPost), Qt::LeftButton);
        EXPECT_EQ(stored(p.read), "clientY");
        EXPECT_EQ(boxes.boxes().size(), 1) << boxes.texts().join('\n').toStdString();
        form.reset();
    }

    // The grid alike: the key typed on a cell would replace a value it never showed.
    boxes.clear();
    shownOn(1);
    const QModelIndex e3 = cell("EmployeeID", "E3", "Name");
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, grid()->visualRect(e3).center());
    folder.check->execute("UPDATE Employees SET Name = 'client3' WHERE EmployeeID = 'E3'");
    QTest::keyClick(grid(), Qt::Key_Z);
    ASSERT_TRUE(boxShown(1));
    EXPECT_TRUE(changedBoxes(1)) << boxes.texts().join('\n').toStdString();
    EXPECT_EQ(stored(nameOf("E3")), "client3");
    EXPECT_EQ(e3.data().toString(), "client3");
    EXPECT_EQ(dm->tblEmployees()->State(), dsBrowse);
    ASSERT_TRUE(editCell(e3, "Zed", Opening::Typing));
    EXPECT_TRUE(storedBecomes(nameOf("E3"), "Zed"));
    EXPECT_EQ(boxes.boxes().size(), 1) << boxes.texts().join('\n').toStdString();

    // A record another session deleted after it was shown: the edit cannot begin, in the
    // grid (F2) as on the form page (typing), and nothing is written.
    boxes.clear();
    folder.check->execute("DELETE FROM Employees WHERE EmployeeID IN ('E2', 'E3')");
    EXPECT_EQ(openEditor(shownCell("E3", "Name"), Opening::F2), nullptr);
    ASSERT_TRUE(boxShown(1));
    EXPECT_TRUE(boxes.texts()[0].contains("deleted by another user")) << boxes.texts()[0].toStdString();
    EXPECT_FALSE(gridColumn(0).contains("E3"));
    TfrmTables& w = *form;
    child<QTabWidget>(w, "PageControl1")->setCurrentIndex(2);
    ASSERT_TRUE(dm->tblEmployees()->Locate("EmployeeID", "E1"));
    folder.check->execute("DELETE FROM Employees WHERE EmployeeID = 'E1'");
    auto* box = child<TDBEdit>(w, "DBEdit19");
    QTest::mouseClick(box, Qt::LeftButton);
    QTest::keyClicks(box, "X");
    ASSERT_TRUE(boxShown(2));
    EXPECT_TRUE(boxes.texts()[1].contains("deleted by another user")) << boxes.texts()[1].toStdString();
    EXPECT_EQ(dm->tblEmployees()->State(), dsBrowse);
    EXPECT_EQ(box->text(), dm->tblEmployees()->FieldByName("Name")->AsString());
    QTest::mouseClick(navigatorButton(TDBNavigator::nbPost), Qt::LeftButton);
    EXPECT_EQ(employeeIds(), (QStringList { "Administrator" }));
    EXPECT_EQ(boxes.boxes().size(), 2) << boxes.texts().join('\n').toStdString();
}

// A record inserted in the grid is posted when the person moves off it, and the next edit
// lands on the record the grid highlights; a record that cannot be posted says why and the
// grid stays on it.
TEST_P(DataManagerOtherSessions, LeavingAnInsertedRowPostsItAndEditsLandOnTheHighlightedRecord)
{
    addEmployee("E4");
    addEmployee("E5");
    TfrmTables& w = shownOn(1);
    TTable& ds = *dm->tblEmployees();
    const QModelIndex e2 = cell("EmployeeID", "E2", "EmployeeID");
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, grid()->visualRect(e2).center());
    choose("InsertRecord1");
    ASSERT_EQ(ds.State(), dsInsert);
    typeKeys("E25");
    pressKey(Qt::Key_Return);
    pressKey(Qt::Key_Right);
    typeKeys("New");
    pressKey(Qt::Key_Return);
    pressKey(Qt::Key_Right);
    typeKeys("2");
    pressKey(Qt::Key_Return);
    pressKey(Qt::Key_Down);
    EXPECT_EQ(folder.column("SELECT Name || '/' || Type FROM Employees WHERE EmployeeID = 'E25'"),
        QStringList { "New/2" });
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_FALSE(navigatorButton(TDBNavigator::nbPost)->isEnabled());
    pressKey(Qt::Key_Down);

    // F2 on the highlighted row edits that record.
    const QString highlighted = grid()->model()->index(grid()->currentIndex().row(), 0).data().toString();
    const QModelIndex at
        = grid()->model()->index(grid()->currentIndex().row(), ds.FieldByName("Name")->Index());
    grid()->setCurrentIndex(at);
    pressKey(Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    typeKeys("W");
    pressKey(Qt::Key_Return);
    EXPECT_TRUE(storedBecomes(nameOf(highlighted.toLatin1()), "W")) << highlighted.toStdString();
    EXPECT_EQ(folder.count("Employees", "Name = 'W'"), 1);

    // A double-click on another row while a record is being inserted: the insert is posted
    // and the edit is for the record clicked.
    choose("InsertRecord1");
    pressKey(Qt::Key_Home);
    typeKeys("E26");
    pressKey(Qt::Key_Return);
    pressKey(Qt::Key_Right);
    typeKeys("Other");
    pressKey(Qt::Key_Return);
    pressKey(Qt::Key_Right);
    typeKeys("1");
    pressKey(Qt::Key_Return);
    ASSERT_EQ(ds.State(), dsInsert);
    ASSERT_TRUE(editCell(shownCell("E5", "Name"), "Five", Opening::DoubleClick));
    EXPECT_TRUE(storedBecomes(nameOf("E5"), "Five"));
    EXPECT_EQ(stored(nameOf("E26")), "Other");

    // A new record that cannot be posted (no key) shows why and stays.
    choose("InsertRecord1");
    pressKey(Qt::Key_Home);
    pressKey(Qt::Key_Right);
    typeKeys("Keyless");
    pressKey(Qt::Key_Return);
    const int insertRow = ds.RecNo() - 1;
    pressKey(Qt::Key_Down);
    ASSERT_TRUE(boxShown(1));
    EXPECT_TRUE(boxes.texts()[0].contains("requires a value")) << boxes.texts()[0].toStdString();
    EXPECT_EQ(ds.State(), dsInsert);
    EXPECT_TRUE(testsupport::waitFor([&] { return grid()->currentIndex().row() == insertRow; }, 5000));
    EXPECT_EQ(folder.count("Employees", "Name = 'Keyless'"), 0);
    EXPECT_FALSE(editorWarnings()) << warnings().join('\n').toStdString();
    Q_UNUSED(w);
}

// A record another session changed after the person saw it is not deleted, whichever
// command deletes it: it is kept, shows its new values and the person is told with the box
// of an overtaken edit; the other records are deleted.
TEST_P(DataManagerOtherSessions, ARecordChangedByAnotherSessionIsNotDeletedSilently)
{
    addEmployee("E4");
    addEmployee("E5");
    TfrmTables& w = shownOn(1);
    const auto tick = [&](const char* id) {
        const QModelIndex at = cell("EmployeeID", id, "EmployeeID");
        QHeaderView* header = grid()->verticalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
            QPoint(header->width() / 2,
                header->sectionViewportPosition(at.row()) + header->sectionSize(at.row()) / 2));
    };

    // Ctrl+D with two ticked rows, one of them changed after it was ticked.
    tick("E2");
    tick("E3");
    ASSERT_EQ(grid()->SelectedCount(), 2);
    folder.check->execute("UPDATE Employees SET Name = 'client' WHERE EmployeeID = 'E2'");
    QTest::keyClick(grid(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_TRUE(boxes.texts().value(0).contains("Delete selected records?"))
        << boxes.texts().join('\n').toStdString();
    EXPECT_TRUE(changedBoxes(1)) << boxes.texts().join('\n').toStdString();
    EXPECT_EQ(employeeIds(), (QStringList { "Administrator", "E1", "E2", "E4", "E5" }));
    EXPECT_EQ(stored(nameOf("E2")), "client");
    EXPECT_EQ(cell("EmployeeID", "E2", "Name").data().toString(), "client");

    // Cut: the changed record stays and is not on the clipboard.
    boxes.clear();
    grid()->clearSelection();
    tick("E4");
    tick("E5");
    folder.check->execute("UPDATE Employees SET Name = 'client5' WHERE EmployeeID = 'E5'");
    choose("Cut1");
    EXPECT_TRUE(changedBoxes(1)) << boxes.texts().join('\n').toStdString();
    EXPECT_EQ(employeeIds(), (QStringList { "Administrator", "E1", "E2", "E5" }));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("\"E4\""));
    EXPECT_FALSE(QGuiApplication::clipboard()->text().contains("E5"));

    // The navigator's Delete on the form page, the record changed after it was shown.
    boxes.clear();
    boxes.setAnswer(ui::mrOK);
    child<QTabWidget>(w, "PageControl1")->setCurrentIndex(2);
    ASSERT_TRUE(dm->tblEmployees()->Locate("EmployeeID", "E1"));
    folder.check->execute("UPDATE Employees SET Type = 6 WHERE EmployeeID = 'E1'");
    QTest::mouseClick(navigatorButton(TDBNavigator::nbDelete), Qt::LeftButton);
    EXPECT_TRUE(changedBoxes(1)) << boxes.texts().join('\n').toStdString();
    EXPECT_EQ(folder.count("Employees", "EmployeeID = 'E1' AND Type = 6"), 1);
    EXPECT_EQ(dm->tblEmployees()->FieldByName("Type")->AsString(), "6");
    // Seen now, it is deleted.
    QTest::mouseClick(navigatorButton(TDBNavigator::nbDelete), Qt::LeftButton);
    EXPECT_EQ(folder.count("Employees", "EmployeeID = 'E1'"), 0);
}

// A cell edit open when a command is chosen is stored first (a refusal is shown and the
// command does not act); a switch of the table or the page and closing the window drop it.
TEST_P(DataManagerOtherSessions, AnOpenCellEditEndsTheSameWayBeforeEveryCommand)
{
    TfrmTables& w = shownOn(1);
    const auto typeIntoE2 = [&](const QString& text) {
        QLineEdit* editor = openEditor(cell("EmployeeID", "E2", "Name"), Opening::F2);
        EXPECT_NE(editor, nullptr);
        if (editor)
            QTest::keyClicks(editor, text);
        return editor;
    };
    const struct {
        const char* command;
        std::function<void()> give;
    } commands[] = {
        { "Paste",
            [&] {
                QGuiApplication::clipboard()->setText("\"E8\",\"Eight\",\"1\"\r\n");
                choose("Paste1");
            } },
        { "Replace (Ctrl+R)",
            [&] {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::ControlModifier);
                auto* dialog = child<TFindDialog>(w, "ReplaceDialog1");
                EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
                dialog->close();
                // The window manager gives the Data Manager back the focus.
                QApplication::setActiveWindow(&w);
                EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
            } },
        { "Re-index", [&] { choose("Repair1"); } },
        { "Export",
            [&] {
                answers << folder.file("x.csv");
                choose("ExporttoCSV1");
            } },
    };
    int round = 0;
    for (const auto& c : commands) {
        SCOPED_TRACE(c.command);
        const QString text = QStringLiteral("typed %1").arg(++round);
        ASSERT_NE(typeIntoE2(text), nullptr);
        boxes.clear();
        c.give();
        EXPECT_EQ(stored(nameOf("E2")), text);
        EXPECT_EQ(dm->tblEmployees()->State(), dsBrowse);
        EXPECT_FALSE(editorShown());
        for (const QString& t : boxes.texts())
            EXPECT_FALSE(t.contains("Error") || t.contains("failed")) << t.toStdString();
    }
    EXPECT_EQ(stored(nameOf("E8")), "Eight");
    EXPECT_TRUE(folder.readFile("x.csv").contains("\"E2\",\"typed 4\""));

    // A refused edit is shown, and the command then does not act.
    boxes.clear();
    ASSERT_NE(typeIntoE2(QString(30, u'x')), nullptr);
    QGuiApplication::clipboard()->setText("\"E9\",\"Nine\",\"1\"\r\n");
    choose("Paste1");
    ASSERT_EQ(boxes.boxes().size(), 1) << boxes.texts().join('\n').toStdString();
    EXPECT_TRUE(boxes.texts()[0].contains("Value too long")) << boxes.texts()[0].toStdString();
    EXPECT_EQ(stored(nameOf("E2")), "typed 4");
    EXPECT_EQ(folder.count("Employees", "EmployeeID = 'E9'"), 0);

    // The navigator's Post stores the open editor's text, its Cancel drops it.
    ASSERT_NE(typeIntoE2("posted"), nullptr);
    QTest::mouseClick(navigatorButton(TDBNavigator::nbPost), Qt::LeftButton);
    EXPECT_EQ(stored(nameOf("E2")), "posted");
    EXPECT_FALSE(editorShown());
    ASSERT_NE(typeIntoE2(" cancelled"), nullptr);
    QTest::mouseClick(navigatorButton(TDBNavigator::nbCancel), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(editorShown());
    EXPECT_EQ(dm->tblEmployees()->State(), dsBrowse);
    EXPECT_EQ(stored(nameOf("E2")), "posted");
    EXPECT_EQ(boxes.boxes().size(), 1) << boxes.texts().join('\n').toStdString();

    // Switching the table, the page, and closing drop the typed text.
    const struct {
        const char* how;
        std::function<void()> act;
    } switches[] = {
        { "table choice",
            [&] {
                QRadioButton* audit = child<TRadioGroup>(w, "rgTableList")->button(0);
                QTest::mouseClick(audit, Qt::LeftButton, {}, QPoint(6, audit->height() / 2));
            } },
        { "page", [&] { child<QTabWidget>(w, "PageControl1")->setCurrentIndex(2); } },
        { "close (Alt+X)",
            [&] {
                // Typed into the Data Manager, which has the focus.
                QApplication::setActiveWindow(&w);
                EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_X, Qt::AltModifier);
            } },
    };
    for (const auto& s : switches) {
        SCOPED_TRACE(s.how);
        boxes.clear();
        child<QTabWidget>(w, "PageControl1")->setCurrentIndex(0);
        w.setTableChoice(1);
        ASSERT_NE(typeIntoE2(" dropped"), nullptr);
        s.act();
        QApplication::processEvents();
        EXPECT_EQ(stored(nameOf("E2")), "posted");
        EXPECT_EQ(dm->tblEmployees()->State(), dsBrowse);
        EXPECT_TRUE(boxes.boxes().isEmpty()) << boxes.texts().join('\n').toStdString();
    }
    EXPECT_FALSE(w.isVisible()) << warnings().join(QLatin1Char(10)).toStdString();

    // The form page alike: its edit is posted before a command and dropped on a switch.
    TfrmTables& again = shownAt(1, 2);
    ASSERT_TRUE(dm->tblEmployees()->Locate("EmployeeID", "E3"));
    auto* box = child<TDBEdit>(again, "DBEdit19");
    QTest::mouseClick(box, Qt::LeftButton);
    QTest::keyClick(box, Qt::Key_End);
    QTest::keyClicks(box, " form");
    choose("Repair1");
    EXPECT_EQ(stored(nameOf("E3")), "Name of E3 form");
    QTest::keyClicks(box, "!");
    child<QTabWidget>(again, "PageControl1")->setCurrentIndex(0);
    EXPECT_EQ(stored(nameOf("E3")), "Name of E3 form");
    EXPECT_EQ(dm->tblEmployees()->State(), dsBrowse);
}

INSTANTIATE_TEST_SUITE_P(Locales, DataManagerOtherSessions, testing::Values("en_US", "de_DE"),
    [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
