// Find, replace and delete in the Data Manager.
#include "DataManagerFixture.h"
#include "FindChild.h"

#include "widgets/TDBEdit.h"
#include "widgets/TFindDialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace datamanagertest;

namespace {

// Adds E1 to E4 with Type 1 after the fixture's Administrator. "smith" appears in three letter
// cases, and Bob has none, so searches can be told apart by case and direction.
class TfrmTablesSearch : public DataManager {
protected:
    void SetUp() override
    {
        DataManager::SetUp();
        // In primary order: Administrator, E1 .. E4.
        const char* names[] = { "Ann Smith", "Bob", "carl SMITHers", "Dora smith" };
        for (int i = 0; i < 4; ++i)
            folder.check->execute("INSERT INTO Employees (EmployeeID, Name, Type) VALUES (?, ?, 1)",
                { QString("E%1").arg(i + 1), QString::fromLatin1(names[i]) });
    }
    // Reads a field of the current Employees record. The default, EmployeeID, tells where the
    // cursor stands.
    QString current(const char* field = "EmployeeID")
    {
        return dm->tblEmployees()->FieldByName(field)->AsString();
    }
    // Shows the window with the focus in an editor of a form page.
    void focusEditor(QWidget* editor)
    {
        // The window is shown and activated, the editor focused, and pending events processed, so
        // the focus is delivered before Find reads which editor has it.
        form->show();
        QApplication::setActiveWindow(form.get());
        editor->setFocus();
        QApplication::processEvents();
    }
    // Sets the dialog's text and options and runs the Find handler as a Find Next press would. The
    // default searches down ignoring case; 0 searches up.
    void findNext(const QString& text, int options = TFindDialog::frDown)
    {
        child<TFindDialog>(form, "FindDialog1")->setFindText(text);
        child<TFindDialog>(form, "FindDialog1")->setOptions(options);
        form->FindDialog1Find();
    }
};

} // namespace

TEST_F(TfrmTablesSearch, FindWalksTheMatchesOfTheFocusedEditorsField)
{
    TfrmTables& w = open(0, 2);
    focusEditor(child<TDBEdit>(w, "DBEdit19"));
    ASSERT_EQ(QApplication::focusWidget(), child<TDBEdit>(w, "DBEdit19"));
    w.Find1Click();
    EXPECT_TRUE(child<TFindDialog>(w, "FindDialog1")->isVisible());
    QStringList found;
    // Four presses for three matches: E1 Ann Smith, E3 carl SMITHers, E4 Dora smith. The fourth
    // press finds nothing and shows one box.
    for (int i = 0; i < 4; ++i) {
        findNext("smi");
        found << current();
    }
    // Three matches in any letter case; after the last one the search stays on it.
    EXPECT_EQ(found, QStringList({ "E1", "E3", "E4", "E4" }));
    EXPECT_EQ(boxes.texts(), QStringList { "No matches found." });

    // Match case: only the lower-case occurrence.
    w.Find1Click();
    findNext("smi", TFindDialog::frDown | TFindDialog::frMatchCase);
    EXPECT_EQ(current(), "E4");
    // Up right after Find stops at once.
    w.Find1Click();
    boxes.clear();
    // Options 0 searches upward from the first record, so Bob at E2 is never reached and the
    // cursor stays on Administrator.
    findNext("Bob", 0);
    EXPECT_EQ(boxes.texts(), QStringList { "No matches found." });
    EXPECT_EQ(current(), "Administrator");
    // Also when the first record holds the text: the search reads the table again first,
    // and that keeps it at the beginning.
    w.Find1Click();
    boxes.clear();
    findNext("Admin", 0);
    EXPECT_EQ(boxes.texts(), QStringList { "No matches found." });
    EXPECT_EQ(current(), "Administrator");
}

// As a person does it: click into the Name box, open the dialog with its shortcut, type,
// press the dialog's buttons. The dialog's own boxes hold the focus meanwhile.
TEST_F(TfrmTablesSearch, TheShownDialogsSearchAndReplaceInTheEditorClickedLast)
{
    TfrmTables& w = open(0, 2);
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QTest::mouseClick(child<TDBEdit>(w, "DBEdit19"), Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), child<TDBEdit>(w, "DBEdit19"));
    // Activates the dialog, waits until it is active, then selects all of the box so the typed
    // text replaces what was there.
    const auto type = [](TFindDialog* d, const char* box, const QString& text) {
        // The dialog is a window of its own: typing there moves the application's focus.
        QApplication::setActiveWindow(d);
        ASSERT_TRUE(QTest::qWaitForWindowActive(d));
        auto* edit = d->findChild<QLineEdit*>(box);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    };
    const auto press = [](TFindDialog* d, const char* button) {
        QTest::mouseClick(d->findChild<QPushButton*>(button), Qt::LeftButton);
    };

    // Ctrl+F pressed in the Name editor opens the Find dialog.
    QTest::keyClick(child<TDBEdit>(w, "DBEdit19"), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(child<TFindDialog>(w, "FindDialog1")->isVisible());
    type(child<TFindDialog>(w, "FindDialog1"), "edtFindText", "smi");
    // The focus now lies in the dialog's window, yet the searches below still use the Name field
    // of the editor clicked last.
    ASSERT_EQ(QApplication::focusWidget()->window(), child<TFindDialog>(w, "FindDialog1"));
    press(child<TFindDialog>(w, "FindDialog1"), "btnFindNext");
    EXPECT_EQ(current(), "E1");
    press(child<TFindDialog>(w, "FindDialog1"), "btnFindNext");
    EXPECT_EQ(current(), "E3");
    // Both presses found a match, so no box appeared.
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('\n').toStdString();
    child<TFindDialog>(w, "FindDialog1")->close();

    // Replace on the same page: one record, then all of them.
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QTest::mouseClick(child<TDBEdit>(w, "DBEdit19"), Qt::LeftButton);
    // The editor is clicked again before Ctrl+R opens the Replace dialog on the same field.
    QTest::keyClick(child<TDBEdit>(w, "DBEdit19"), Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(child<TFindDialog>(w, "ReplaceDialog1")->isVisible());
    type(child<TFindDialog>(w, "ReplaceDialog1"), "edtFindText", "smith");
    type(child<TFindDialog>(w, "ReplaceDialog1"), "edtReplaceText", "Smyth");
    // Replace changes E1's Name, writing the replacement as typed. Replace All then also reaches
    // E4's lower-case "smith".
    press(child<TFindDialog>(w, "ReplaceDialog1"), "btnReplace");
    EXPECT_EQ(
        folder.column("SELECT Name FROM Employees WHERE EmployeeID = 'E1'"), QStringList { "Ann Smyth" });
    press(child<TFindDialog>(w, "ReplaceDialog1"), "btnReplaceAll");
    EXPECT_EQ(
        folder.column("SELECT Name FROM Employees WHERE EmployeeID = 'E4'"), QStringList { "Dora Smyth" });
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('\n').toStdString();
}

TEST_F(TfrmTablesSearch, AFailedSearchLeavesTheCursorWhereItBegan)
{
    TfrmTables& w = open(1, 0);
    // Selecting the grid's Name column makes Name the field searched on this grid page.
    child<TDBGrid>(w, "DBGrid1")->setSelectedIndex(dm->tblEmployees()->FieldByName("Name")->Index());
    dm->tblEmployees()->Locate("EmployeeID", "E2");
    w.FindAgain = false;
    findNext("nobody");
    EXPECT_EQ(boxes.texts(), QStringList { "No matches found." });
    EXPECT_EQ(current(), "E2");
    // Without a field to search in (a form page, no editor focused) nothing moves.
    child<QTabWidget>(w, "PageControl1")->setCurrentIndex(2);
    boxes.clear();
    findNext("Bob");
    EXPECT_EQ(current(), "E2");
    EXPECT_EQ(boxes.boxes().size(), 1);
}

TEST_F(TfrmTablesSearch, ReplaceBacksUpFirstAndReplacesOneOccurrencePerPress)
{
    // E2's name holds two lower-case occurrences, so each Replace press can be seen changing only
    // one.
    folder.check->execute("UPDATE Employees SET Name = 'smith smith' WHERE EmployeeID = 'E2'");
    TfrmTables& w = open(1, 0);
    child<TDBGrid>(w, "DBGrid1")->setSelectedIndex(dm->tblEmployees()->FieldByName("Name")->Index());
    w.Replace1Click();
    // The archive count is checked right after the dialog opens: the backup exists before any text
    // changes.
    EXPECT_EQ(archives(), 1); // before anything is replaced
    EXPECT_TRUE(child<TFindDialog>(w, "ReplaceDialog1")->isVisible());
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('\n').toStdString();
    dm->tblEmployees()->Locate("EmployeeID", "E2");
    // frMatchCase is not among the options, so "SMITH" still matches "smith".
    child<TFindDialog>(w, "ReplaceDialog1")->setFindText("SMITH");
    child<TFindDialog>(w, "ReplaceDialog1")->setReplaceText("Jones");
    child<TFindDialog>(w, "ReplaceDialog1")
        ->setOptions(child<TFindDialog>(w, "ReplaceDialog1")->options() | TFindDialog::frReplace);
    w.ReplaceDialog1Replace();
    EXPECT_EQ(
        folder.column("SELECT Name FROM Employees WHERE EmployeeID = 'E2'"), QStringList { "Jones smith" });
    // The second press replaces the second occurrence on the same record.
    w.ReplaceDialog1Replace();
    EXPECT_EQ(
        folder.column("SELECT Name FROM Employees WHERE EmployeeID = 'E2'"), QStringList { "Jones Jones" });
    EXPECT_TRUE(w.FindAgain);
    // The dialog's Find Next moves on first and ignores letter case.
    child<TFindDialog>(w, "ReplaceDialog1")->setFindText("SMITHERS");
    // From E2, Find Next moves on and matches carl SMITHers at E3 despite the different case.
    w.ReplaceDialog1Find();
    EXPECT_EQ(current(), "E3");
}

TEST_F(TfrmTablesSearch, ReplaceAllUsesTheTypedCaseAndTakesQuotesAsText)
{
    TfrmTables& w = open(1, 0);
    child<TDBGrid>(w, "DBGrid1")->setSelectedIndex(dm->tblEmployees()->FieldByName("Name")->Index());
    // One Replace All run: the text to find, its replacement, E1 to E4's names afterwards, and
    // whether the no-match box is expected.
    struct Case {
        const char* find;
        const char* replacement;
        QStringList names; // E1..E4 afterwards
        bool message;
    };
    // The cases run in sequence on the same data, so each case's expected names include earlier
    // changes. Lowercase "smith" changes only Dora smith; the quoted "Rob" is stored with its
    // quotes; "nothing" changes nothing and shows the box.
    const Case cases[] = {
        { "smith", "Smyth", { "Ann Smith", "Bob", "carl SMITHers", "Dora Smyth" }, false },
        { "Bob", "\"Rob\"", { "Ann Smith", "\"Rob\"", "carl SMITHers", "Dora Smyth" }, false },
        { "nothing", "x", { "Ann Smith", "\"Rob\"", "carl SMITHers", "Dora Smyth" }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.find);
        boxes.clear();
        child<TFindDialog>(w, "ReplaceDialog1")->setFindText(c.find);
        child<TFindDialog>(w, "ReplaceDialog1")->setReplaceText(c.replacement);
        child<TFindDialog>(w, "ReplaceDialog1")->setOptions(TFindDialog::frDown | TFindDialog::frReplaceAll);
        w.ReplaceDialog1Replace();
        // The query orders by Name, so the expected names are sorted the same way. Administrator
        // is excluded.
        EXPECT_EQ(
            folder.column("SELECT Name FROM Employees WHERE EmployeeID <> 'Administrator' ORDER BY 1"), [&] {
                QStringList sorted = c.names;
                sorted.sort();
                return sorted;
            }());
        EXPECT_EQ(boxes.texts(), c.message ? QStringList { "No matches found." } : QStringList());
        // FindAgain is true after a run that replaced something and false after one that found
        // nothing.
        EXPECT_EQ(w.FindAgain, !c.message);
    }
    // The dataset shows the new values.
    dm->tblEmployees()->Locate("EmployeeID", "E4");
    EXPECT_EQ(current("Name"), "Dora Smyth");
}

TEST_F(TfrmTablesSearch, ReplaceAllOnAnEmptyTableFindsNothing)
{
    TfrmTables& w = open(0, 0);
    // This fixture adds no Audit rows, so Replace All on Note has nothing to search and must
    // report no matches.
    child<TDBGrid>(w, "DBGrid1")->setSelectedIndex(dm->tblAudit()->FieldByName("Note")->Index());
    child<TFindDialog>(w, "ReplaceDialog1")->setFindText("in");
    child<TFindDialog>(w, "ReplaceDialog1")->setOptions(TFindDialog::frDown | TFindDialog::frReplaceAll);
    w.ReplaceDialog1Replace();
    EXPECT_EQ(boxes.texts(), QStringList { "No matches found." });
}

TEST_F(TfrmTablesSearch, DeleteSelectedRecordsDeletesExactlyTheTickedRows)
{
    TfrmTables& w = open(1, 1);
    // Page 1 is not the detail view, so the command refuses; page 0 is then chosen.
    w.DeleteRecord1Click();
    EXPECT_EQ(boxes.texts(), QStringList { "This operation can only be performed in detail view." });
    child<QTabWidget>(w, "PageControl1")->setCurrentIndex(0);
    boxes.clear();
    w.DeleteRecord1Click();
    EXPECT_EQ(boxes.texts(),
        QStringList { "No records are selected. Select records by checking to box to the left of the desired "
                      "records." });
    // Grid rows count from 0 in primary order: rows 1, 3 and 4 are E1, E3 and E4, leaving
    // Administrator and E2.
    for (int row : { 1, 3, 4 })
        child<TDBGrid>(w, "DBGrid1")->toggleRow(row);
    boxes.clear();
    // The first confirmation is answered No. Nothing is deleted and exactly one Yes/No box titled
    // Confirmation appears.
    boxes.queueAnswers({ ui::mrNo });
    w.DeleteRecord1Click();
    EXPECT_EQ(folder.count("Employees"), 5);
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes()[0].title, "Confirmation");
    EXPECT_EQ(boxes.boxes()[0].buttons, ui::btYes | ui::btNo);
    boxes.setAnswer(ui::mrYes);
    w.DeleteRecord1Click();
    EXPECT_EQ(
        folder.column("SELECT EmployeeID FROM Employees ORDER BY 1"), QStringList({ "Administrator", "E2" }));
    EXPECT_EQ(current(), "Administrator");
    // After deleting, the cursor is on Administrator, no ticks remain, and this command made no
    // backup.
    EXPECT_EQ(child<TDBGrid>(w, "DBGrid1")->SelectedCount(), 0);
    EXPECT_EQ(archives(), 0);
}

TEST_F(TfrmTablesSearch, DeleteAllRecordsAsksOnceBacksUpAndRunsTheAuditRule)
{
    // E1 and E3 get Audit rows, so deleting all employees asks the linked-rows question twice.
    folder.addAudit("E1");
    folder.addAudit("E3");
    TfrmTables& w = open(1, 2);
    // Answering No to the first question leaves all five employees and makes no backup.
    boxes.setAnswer(ui::mrNo);
    w.DeleteAllRecords1Click();
    EXPECT_EQ(boxes.texts(), QStringList { "Delete all records in the Employees table?" });
    EXPECT_EQ(folder.count("Employees"), 5);
    EXPECT_EQ(archives(), 0);

    boxes.clear();
    boxes.setAnswer(ui::mrYes);
    w.DeleteAllRecords1Click();
    // Yes removes every employee, Administrator included, and the Audit rule removes the linked
    // rows.
    EXPECT_EQ(folder.count("Employees"), 0);
    EXPECT_EQ(folder.count("Audit"), 0);
    EXPECT_GE(archives(), 1);
    // The question, then the linked-rows question once for each employee with Audit rows.
    EXPECT_EQ(boxes.boxes().size(), 3) << boxes.texts().join('\n').toStdString();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The keyboard alone, with no pause between keys: Alt+U, Alt+C and Alt+D change the Find
// dialog's choices before Enter reads them, so every search runs as the dialog shows.
TEST_F(TfrmTablesSearch, FindsDirectionAndCaseTakeEffectBeforeTheNextKey)
{
    TfrmTables& w = open(0, 2);
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QTest::mouseClick(child<TDBEdit>(w, "DBEdit19"), Qt::LeftButton);
    QTest::keyClick(child<TDBEdit>(w, "DBEdit19"), Qt::Key_F, Qt::ControlModifier);
    auto* find = child<TFindDialog>(w, "FindDialog1");
    ASSERT_TRUE(find->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowActive(find));
    QTest::keyClicks(find->findChild<QLineEdit*>("edtFindText"), "smi");
    const auto key
        = [find](Qt::Key k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(find->windowHandle(), k, m); };
    key(Qt::Key_Return);
    // Two Returns find E1, then E3.
    key(Qt::Key_Return);
    ASSERT_EQ(current(), "E3");
    // Alt+U switches to Up. From E3, the previous match upward is E1, since Bob holds no "smi".
    key(Qt::Key_U, Qt::AltModifier);
    key(Qt::Key_Return);
    EXPECT_EQ(current(), "E1"); // upward, from carl SMITHers back to Ann Smith
    key(Qt::Key_C, Qt::AltModifier);
    // Alt+C turns Match case on and Alt+D switches back to Down. From E1, E3's "SMI" is skipped by
    // case and E4's "smi" is found.
    key(Qt::Key_D, Qt::AltModifier);
    key(Qt::Key_Return);
    EXPECT_EQ(current(), "E4"); // downward, past carl SMITHers to Dora smith
    EXPECT_EQ(find->options() & (TFindDialog::frDown | TFindDialog::frMatchCase),
        TFindDialog::frDown | TFindDialog::frMatchCase);
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('\n').toStdString();
}
