// Editing in the Data Manager's grid through its cell editor, with a second session writing
// the same table: the edit begins when the editor opens, so another session's update is
// never overwritten; a refused edit is shown and every later edit is stored; typing on a
// cell starts its edit, also on a freshly inserted row; a failed paste leaves nothing open.
#include "DataManagerGridFixture.h"
#include "ScopedLocale.h"

#include "data/TField.h"
#include "widgets/TDBNavigator.h"
#include "widgets/TFindDialog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QToolButton>
#include <optional>

using namespace datamanagertest;

namespace {

const char nameOfE3[] = "SELECT Name FROM Employees WHERE EmployeeID = 'E3'";

} // namespace

// Whichever way the editor opens, and for the first edit as for later ones, the post is
// checked against the row as it was when the editor opened.
TEST_F(DataManagerGrid, AnUpdateByAnotherSessionWhileTheEditorIsOpenIsKept)
{
    shownOn(1);
    const struct {
        Opening how;
        const char* name;
    } openings[]
        = { { Opening::DoubleClick, "double-click" }, { Opening::F2, "F2" }, { Opening::Typing, "typing" } };
    int refusals = 0;
    int round = 0;
    for (const auto& o : openings) {
        SCOPED_TRACE(o.name);
        ++round;
        QLineEdit* editor = openEditor(cell("EmployeeID", "E3", "Name"), o.how, "DMSecond");
        ASSERT_NE(editor, nullptr);
        const QString client = QStringLiteral("Client%1").arg(round);
        folder.check->execute("UPDATE Employees SET Name = ? WHERE EmployeeID = 'E3'", { client });
        typeAndEnter(editor, "DMSecond", o.how);
        ASSERT_TRUE(boxShown(++refusals));
        EXPECT_TRUE(boxes.texts().last().contains("changed by another user"))
            << boxes.texts().last().toStdString();
        EXPECT_EQ(stored(nameOfE3), client);
        EXPECT_EQ(cell("EmployeeID", "E3", "Name").data().toString(), client);
        EXPECT_EQ(dm->tblEmployees()->State(), dsBrowse);

        // The next edit begins on the row as it is now and is stored.
        const QString mine = QStringLiteral("DMThird%1").arg(round);
        ASSERT_TRUE(editCell(cell("EmployeeID", "E3", "Name"), mine, o.how));
        EXPECT_TRUE(storedBecomes(nameOfE3, mine)) << stored(nameOfE3).toStdString();
    }
    EXPECT_EQ(boxes.boxes().size(), refusals);
    EXPECT_FALSE(editorWarnings()) << warnings().join('\n').toStdString();
}

// The form page takes the same path: its edit begins with the first key typed, and the
// post after another session's update is refused; the next edit is stored.
TEST_F(DataManagerGrid, TheFormPageKeepsAnUpdateByAnotherSessionToo)
{
    TfrmTables& w = open(1, 2);
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    auto* box = child<QLineEdit>(w, "DBEdit19");
    QToolButton* post = child<TDBNavigator>(w, "DBNavigator1")->button(TDBNavigator::nbPost);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(dm->tblEmployees()->Locate("EmployeeID", "E3"));
        QTest::mouseClick(box, Qt::LeftButton);
        box->selectAll();
        QTest::keyClicks(box, "DMSecond");
        const QString client = QStringLiteral("Client%1").arg(round);
        folder.check->execute("UPDATE Employees SET Name = ? WHERE EmployeeID = 'E3'", { client });
        QTest::mouseClick(post, Qt::LeftButton);
        ASSERT_EQ(boxes.boxes().size(), round);
        EXPECT_TRUE(boxes.texts().last().contains("changed by another user"))
            << boxes.texts().last().toStdString();
        EXPECT_EQ(stored(nameOfE3), client);
        EXPECT_EQ(box->text(), client);

        QTest::mouseClick(box, Qt::LeftButton);
        box->selectAll();
        QTest::keyClicks(box, QStringLiteral("DMThird%1").arg(round));
        QTest::mouseClick(post, Qt::LeftButton);
        EXPECT_EQ(stored(nameOfE3), QStringLiteral("DMThird%1").arg(round));
    }
}

// Esc closes the editor without storing, and the record's edit ends with it: another
// session's later update is not refused by a stale edit.
TEST_F(DataManagerGrid, EscInTheCellEditorEndsTheEdit)
{
    shownOn(1);
    QLineEdit* editor = openEditor(cell("EmployeeID", "E2", "Name"), Opening::F2);
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "dropped");
    QTest::keyClick(editor, Qt::Key_Escape);
    ASSERT_TRUE(testsupport::waitFor([&] { return dm->tblEmployees()->State() == dsBrowse; }, 5000));
    EXPECT_EQ(stored("SELECT Name FROM Employees WHERE EmployeeID = 'E2'"), "Name of E2");
    ASSERT_TRUE(editCell(cell("EmployeeID", "E2", "Name"), "kept"));
    EXPECT_TRUE(storedBecomes("SELECT Name FROM Employees WHERE EmployeeID = 'E2'", "kept"));
    EXPECT_TRUE(boxes.boxes().isEmpty()) << boxes.texts().join('\n').toStdString();
}

// After each kind of refusal (a value too long, a text that is no date, a key violation)
// the next edits are stored. Dates are typed as the locale writes them.
class DataManagerGridRefusals : public DataManagerGrid, public testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        m_locale.emplace(QLocale(QString::fromLatin1(GetParam())));
        DataManagerGrid::SetUp();
        for (const char* note : { "n1", "n2", "n3" })
            folder.check->execute("INSERT INTO Audit (EmployeeID, IPAddress, TimeStamp, Note) VALUES "
                                  "('E1', '10.0.0.1', '2024-05-01 08:30:00', ?)",
                { note });
    }
    void TearDown() override
    {
        DataManagerGrid::TearDown();
        m_locale.reset();
    }

private:
    std::optional<testsupport::ScopedLocale> m_locale;
};

TEST_P(DataManagerGridRefusals, EveryEditAfterARefusedOneIsStored)
{
    TfrmTables& w = shownOn(0);
    const auto note = [&](const char* rowid) {
        return stored(QStringLiteral("SELECT Note FROM Audit WHERE rowid = %1").arg(rowid));
    };
    ASSERT_TRUE(editCell(cell("Note", "n3", "Note"), "ctrl ok"));
    ASSERT_TRUE(storedBecomes("SELECT Note FROM Audit WHERE rowid = 3", "ctrl ok"));

    ASSERT_TRUE(editCell(cell("Note", "n2", "Note"), QString(50, u'x')));
    ASSERT_TRUE(boxShown(1));
    EXPECT_TRUE(boxes.texts()[0].contains("Value too long for field 'Note'"))
        << boxes.texts()[0].toStdString();
    EXPECT_EQ(boxes.boxes()[0].owner, &w);
    EXPECT_EQ(note("2"), "n2");
    ASSERT_TRUE(editCell(cell("Note", "ctrl ok", "Note"), "after error 2", Opening::Typing));
    EXPECT_TRUE(storedBecomes("SELECT Note FROM Audit WHERE rowid = 3", "after error 2"))
        << note("3").toStdString();

    // A date the locale cannot read, then one it writes.
    ASSERT_TRUE(editCell(cell("Note", "n1", "TimeStamp"), "31/31/2024 25:61"));
    ASSERT_TRUE(boxShown(2));
    EXPECT_TRUE(boxes.texts()[1].contains("not a valid date")) << boxes.texts()[1].toStdString();
    const QString typed = TField::textOf(QDateTime(QDate(2023, 12, 24), QTime(18, 5, 7)), db::ftDateTime);
    ASSERT_TRUE(editCell(cell("Note", "n1", "TimeStamp"), typed, Opening::DoubleClick));
    EXPECT_TRUE(storedBecomes("SELECT TimeStamp FROM Audit WHERE rowid = 1", "2023-12-24 18:05:07"))
        << typed.toStdString();
    ASSERT_TRUE(editCell(cell("Note", "n2", "Note"), "after error 3", Opening::Typing));
    EXPECT_TRUE(storedBecomes("SELECT Note FROM Audit WHERE rowid = 2", "after error 3"));

    // A key violation on Employees, then an edit of another row and of the same one.
    w.setTableChoice(1);
    ASSERT_TRUE(editCell(cell("EmployeeID", "E2", "EmployeeID"), "E1"));
    ASSERT_TRUE(boxShown(3));
    EXPECT_TRUE(boxes.texts()[2].contains("Key violation")) << boxes.texts()[2].toStdString();
    EXPECT_EQ(folder.count("Employees", "EmployeeID = 'E2'"), 1);
    ASSERT_TRUE(editCell(cell("EmployeeID", "E3", "Name"), "after key", Opening::Typing));
    EXPECT_TRUE(storedBecomes(nameOfE3, "after key"));
    ASSERT_TRUE(editCell(cell("EmployeeID", "E2", "Name"), "same row"));
    EXPECT_TRUE(storedBecomes("SELECT Name FROM Employees WHERE EmployeeID = 'E2'", "same row"));

    EXPECT_EQ(boxes.boxes().size(), 3) << boxes.texts().join('\n').toStdString();
    EXPECT_EQ(logged.size(), 3); // the request log has each refusal
    EXPECT_FALSE(editorWarnings()) << warnings().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Locales, DataManagerGridRefusals, testing::Values("en_US", "de_DE", "C"),
    [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// Keys go where a person's keys go (the focused widget): after a click on a cell, typing
// edits it; after Enter stored it, the arrows move on and typing edits the next cell; after
// Insert Record, typing fills the new row's cells.
TEST_F(DataManagerGrid, TypingOnTheCurrentCellStartsItsEdit)
{
    TfrmTables& w = shownOn(1);
    const QModelIndex e1 = cell("EmployeeID", "E1", "Name");
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, grid()->visualRect(e1).center());
    typeKeys("Typed one");
    pressKey(Qt::Key_Return);
    EXPECT_TRUE(storedBecomes("SELECT Name FROM Employees WHERE EmployeeID = 'E1'", "Typed one"));
    pressKey(Qt::Key_Down);
    typeKeys("Typed two");
    pressKey(Qt::Key_Return);
    EXPECT_TRUE(storedBecomes("SELECT Name FROM Employees WHERE EmployeeID = 'E2'", "Typed two"));

    child<QAction>(w, "InsertRecord1")->trigger();
    ASSERT_EQ(dm->tblEmployees()->State(), dsInsert);
    typeKeys("Ten");
    pressKey(Qt::Key_Return);
    pressKey(Qt::Key_Left);
    typeKeys("E10");
    pressKey(Qt::Key_Return);
    pressKey(Qt::Key_Right);
    pressKey(Qt::Key_Right);
    typeKeys("4");
    pressKey(Qt::Key_Return);
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return dm->tblEmployees()->FieldByName("Type")->AsString() == "4"; }, 5000));
    QTest::mouseClick(child<TDBNavigator>(w, "DBNavigator1")->button(TDBNavigator::nbPost), Qt::LeftButton);
    EXPECT_TRUE(boxes.boxes().isEmpty()) << boxes.texts().join('\n').toStdString();
    EXPECT_EQ(folder.column("SELECT Name || '/' || Type FROM Employees WHERE EmployeeID = 'E10'"),
        QStringList { "Ten/4" });
}

// Typing on the current cell of a freshly inserted row fills it, and the row posts.
TEST_F(DataManagerGrid, TypingFillsAFreshlyInsertedRow)
{
    TfrmTables& w = shownOn(1);
    child<QAction>(w, "InsertRecord1")->trigger();
    TTable& ds = *dm->tblEmployees();
    ASSERT_EQ(ds.State(), dsInsert);
    const int row = ds.RecNo() - 1;
    // A value the new row refuses is shown; the row stays to be filled in.
    ASSERT_TRUE(editCell(grid()->model()->index(row, 0), QString(16, u'K'), Opening::Typing));
    ASSERT_TRUE(boxShown(1));
    EXPECT_TRUE(boxes.texts()[0].contains("Value too long")) << boxes.texts()[0].toStdString();
    EXPECT_EQ(ds.State(), dsInsert);
    boxes.clear();
    const struct {
        const char* field;
        const char* text;
    } cells[] = { { "EmployeeID", "E9" }, { "Name", "Nine" }, { "Type", "3" } };
    for (const auto& c : cells) {
        SCOPED_TRACE(c.field);
        ASSERT_TRUE(
            editCell(grid()->model()->index(row, ds.FieldByName(c.field)->Index()), c.text, Opening::Typing));
        ASSERT_TRUE(
            testsupport::waitFor([&] { return ds.FieldByName(c.field)->AsString() == c.text; }, 5000));
        EXPECT_EQ(ds.State(), dsInsert);
    }
    QTest::mouseClick(child<TDBNavigator>(w, "DBNavigator1")->button(TDBNavigator::nbPost), Qt::LeftButton);
    EXPECT_TRUE(boxes.boxes().isEmpty()) << boxes.texts().join('\n').toStdString();
    EXPECT_EQ(folder.column("SELECT Name || '/' || Type FROM Employees WHERE EmployeeID = 'E9'"),
        QStringList { "Nine/3" });
}

// A paste the table refuses is dropped without a word and leaves no record open: the next
// edit of another row is stored, and the other lines of the paste are stored.
TEST_F(DataManagerGrid, AFailedPasteLeavesNoInsertOpen)
{
    TfrmTables& w = shownOn(1);
    cell("EmployeeID", "E1", "Name");
    grid()->setCurrentRowSelected(true);
    child<QAction>(w, "Copy1")->trigger();
    const QString e1 = QGuiApplication::clipboard()->text();
    ASSERT_TRUE(e1.startsWith("\"E1\"")) << e1.toStdString();

    const QStringList clipboards = {
        e1, // a key violation
        "\r\n", // a blank line: Employees needs its key, name and type
        e1 + "\"E5\",\"Five\",\"2\"\r\n", // one line refused, the next one stored
    };
    int round = 0;
    for (const QString& text : clipboards) {
        SCOPED_TRACE(text.toStdString());
        QGuiApplication::clipboard()->setText(text);
        child<QAction>(w, "Paste1")->trigger();
        EXPECT_TRUE(boxes.boxes().isEmpty()) << boxes.texts().join('\n').toStdString();
        EXPECT_EQ(dm->tblEmployees()->State(), dsBrowse);
        const QString name = QStringLiteral("after paste %1").arg(++round);
        ASSERT_TRUE(editCell(cell("EmployeeID", "E2", "Name"), name));
        EXPECT_TRUE(storedBecomes("SELECT Name FROM Employees WHERE EmployeeID = 'E2'", name));
    }
    EXPECT_EQ(folder.column("SELECT EmployeeID FROM Employees WHERE EmployeeID LIKE 'E_' ORDER BY 1"),
        (QStringList { "E1", "E2", "E3", "E5" }));
    EXPECT_TRUE(boxes.boxes().isEmpty()) << boxes.texts().join('\n').toStdString();
}

// Field sizes count characters, as the table does: a character outside the basic plane (an
// emoji, two UTF-16 units) counts once in the grid, on the form page and in a paste.
TEST_F(DataManagerGrid, FieldSizesCountCharactersOnEveryEditPath)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString sixteen = emoji.repeated(13) + " ok"; // 16 characters, 29 UTF-16 units
    folder.check->execute("UPDATE Employees SET Name = ? WHERE EmployeeID IN ('E1', 'E2')", { sixteen });
    const auto name = [&](const char* id) {
        return stored(QStringLiteral("SELECT Name FROM Employees WHERE EmployeeID = '%1'").arg(id));
    };
    TfrmTables& w = shownOn(1);

    // The grid: one letter more is taken; up to 25 characters are, the 26th is refused.
    QLineEdit* editor = openEditor(cell("EmployeeID", "E1", "Name"), Opening::F2);
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_End);
    typeAndEnter(editor, "!", Opening::F2);
    EXPECT_TRUE(storedBecomes("SELECT Name FROM Employees WHERE EmployeeID = 'E1'", sixteen + "!"));
    editor = openEditor(cell("EmployeeID", "E1", "Name"), Opening::F2);
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_End);
    typeAndEnter(editor, "abcdefgh", Opening::F2);
    EXPECT_TRUE(storedBecomes("SELECT Name FROM Employees WHERE EmployeeID = 'E1'", sixteen + "!abcdefgh"));
    editor = openEditor(cell("EmployeeID", "E1", "Name"), Opening::F2);
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_End);
    typeAndEnter(editor, "i", Opening::F2);
    ASSERT_TRUE(boxShown(1));
    EXPECT_TRUE(boxes.texts()[0].contains("at most 25 characters")) << boxes.texts()[0].toStdString();
    EXPECT_EQ(name("E1"), sixteen + "!abcdefgh");

    // The form page: typing into the Name box and posting.
    boxes.clear();
    child<QTabWidget>(w, "PageControl1")->setCurrentIndex(2);
    ASSERT_TRUE(dm->tblEmployees()->Locate("EmployeeID", "E2"));
    auto* box = child<QLineEdit>(w, "DBEdit19");
    QTest::mouseClick(box, Qt::LeftButton);
    QTest::keyClick(box, Qt::Key_End);
    QTest::keyClicks(box, "?");
    EXPECT_EQ(box->text(), sixteen + "?");
    QTest::mouseClick(child<TDBNavigator>(w, "DBNavigator1")->button(TDBNavigator::nbPost), Qt::LeftButton);
    EXPECT_EQ(name("E2"), sixteen + "?");

    // A paste.
    child<QTabWidget>(w, "PageControl1")->setCurrentIndex(0);
    QGuiApplication::clipboard()->setText("\"E7\",\"" + emoji.repeated(24) + "!\",\"1\"\r\n");
    child<QAction>(w, "Paste1")->trigger();
    EXPECT_EQ(name("E7"), emoji.repeated(24) + "!");
    EXPECT_TRUE(boxes.boxes().isEmpty()) << boxes.texts().join('\n').toStdString();
}

// Replace on the Detail page works on the grid's selected field; a replacement the table
// refuses is shown in the dialog and leaves no edit open, so the next grid edit is stored.
TEST_F(DataManagerGrid, ARefusedReplaceLeavesNoEditOpen)
{
    TfrmTables& w = shownOn(1);
    auto* dialog = child<TFindDialog>(w, "ReplaceDialog1");
    const struct {
        const char* field;
        const char* find;
        QString replacement;
        const char* message;
    } cases[] = {
        { "EmployeeID", "E1", "E2", "Key violation" },
        { "Name", "E1", QString(30, u'x'), "Value too long" },
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        boxes.clear();
        const QModelIndex at = cell("EmployeeID", "E1", c.field);
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, grid()->visualRect(at).center());
        child<QAction>(w, "Replace1")->trigger();
        ASSERT_TRUE(dialog->isVisible());
        QApplication::setActiveWindow(dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        for (const auto& [box, text] : { std::pair { "edtFindText", QString::fromLatin1(c.find) },
                 std::pair { "edtReplaceText", c.replacement } }) {
            auto* edit = dialog->findChild<QLineEdit*>(box);
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, text);
        }
        QTest::mouseClick(dialog->findChild<QPushButton*>("btnReplace"), Qt::LeftButton);
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_TRUE(boxes.texts()[0].contains(c.message)) << boxes.texts()[0].toStdString();
        EXPECT_EQ(boxes.boxes()[0].owner, dialog);
        EXPECT_EQ(dm->tblEmployees()->State(), dsBrowse);
        dialog->close();
        QApplication::setActiveWindow(&w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

        const QString name = QStringLiteral("after replace %1").arg(++round);
        ASSERT_TRUE(editCell(cell("EmployeeID", "E3", "Name"), name));
        EXPECT_TRUE(storedBecomes(nameOfE3, name));
        EXPECT_EQ(boxes.boxes().size(), 1) << boxes.texts().join('\n').toStdString();
    }
    EXPECT_EQ(
        folder.column("SELECT Name FROM Employees WHERE EmployeeID = 'E1'"), QStringList { "Name of E1" });
}
