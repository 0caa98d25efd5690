// The data-aware widgets over a small table: the grid (lazy rows, current record, ticked
// rows kept as bookmarks, title clicks and markers), the navigator, the edit controls,
// the look-up combo and the file and find dialogs.
#include "data/TDataSetTableModel.h"
#include "data/TDataSource.h"
#include "data/TDatabase.h"
#include "data/TTable.h"
#include "db/Session.h"
#include "db/Statement.h"
#include "widgets/TDBComboBox.h"
#include "widgets/TDBDateTimePicker.h"
#include "widgets/TDBEdit.h"
#include "widgets/TDBGrid.h"
#include "widgets/TDBLookupComboBox.h"
#include "widgets/TDBNavigator.h"
#include "widgets/TFileDialog.h"
#include "widgets/TFindDialog.h"

#include "MessageBoxRecorder.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Each test gets a fresh temporary folder holding a People table with rows P000000 to P000004. A
// TDatabase over that session, a TTable on People and a TDataSource on the table complete the
// setup. Message boxes are answered by the recorder.
class Widgets : public ::testing::Test {
protected:
    void SetUp() override
    {
        using namespace db;
        // The tables live in the temporary folder, so nothing one test writes is seen by the next.
        session.setDatabaseFolder(dir.path());
        session.open();
        TableDef people;
        people.fields = { { "ID", ftString, 10, true }, { "Name", ftString, 20, false },
            { "Born", ftDateTime, 0, false }, { "Level", ftString, 1, false } };
        people.indexes = { { "", "ID", true, true } };
        session.createTable("People", people);
        // The rows are inserted through the session before the TTable is set up, so Open in each
        // test reads them.
        addRows(5);
        database.setSession(&session);
        database.setDirectory(dir.path());
        table.setDatabase(&database);
        table.setTableName("People");
        source.setDataSet(&table);
    }
    // Inserts count rows numbered from from. The numbers are padded to six digits, so string order
    // equals number order: i = 3 gives "P000003", which sorts after "P000002". All rows go in one
    // transaction.
    void addRows(int count, int from = 0)
    {
        session.startTransaction();
        for (int i = from; i < from + count; ++i)
            session.execute("INSERT INTO People (ID, Name) VALUES (?, ?)",
                { QString("P%1").arg(i, 6, 10, QChar('0')), QString("Name %1").arg(i) });
        session.commit();
    }
    // The ID of the table's current record.
    QString id() const { return table.FieldByName("ID")->AsString(); }

    // Members are destroyed in reverse order, so the source, table, database and session are gone
    // before dir removes the folder. Because session is declared before database, it exists when
    // database is built with &session.
    QTemporaryDir dir;
    db::Session session;
    TDatabase database { &session };
    TTable table;
    TDataSource source;
    MessageBoxRecorder boxes;
};

} // namespace

// The table gets 20005 rows, so loading them all would be visible in the model's row count.
TEST_F(Widgets, GridLoadsLazilyAndFollowsTheCurrentRecord)
{
    addRows(20000, 5);
    table.Open();
    TDBGrid grid;
    grid.resize(400, 300);
    grid.setDataSource(&source);
    grid.show();
    // Fewer than 2000 rows in the model out of 20005 shows the rows are fetched as needed.
    EXPECT_LT(grid.model()->rowCount(), 2000);
    EXPECT_EQ(grid.model()->columnCount(), 4);
    EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal).toString(), "Name");
    // Moving the record moves the grid: P000003 is row 3.
    table.Locate("ID", "P000003");
    EXPECT_EQ(grid.currentIndex().row(), 3);
    // The reverse direction: choosing row 1 in the grid makes P000001 the current record and Name
    // the selected field.
    grid.setCurrentIndex(grid.model()->index(1, 1));
    EXPECT_EQ(id(), "P000001");
    EXPECT_EQ(grid.SelectedField()->FieldName(), "Name");
    // The current column survives reloading the rows.
    table.Refresh();
    EXPECT_EQ(grid.SelectedIndex(), 1);
    // Without a data source the model is empty.
    grid.setDataSource(nullptr);
    EXPECT_EQ(grid.model()->rowCount(), 0);
}

// Ticks are kept per record, not per row number. The test checks this by deleting rows above and
// on ticked rows and watching the count and the markers.
TEST_F(Widgets, TickedRowsAreBookmarksThatSurviveReloadsAndDropDeletedRecords)
{
    table.Open();
    TDBGrid grid;
    grid.setDataSource(&source);
    grid.toggleRow(1);
    grid.toggleRow(3);
    grid.toggleRow(4);
    // Toggling row 4 twice leaves only rows 1 and 3 ticked, hence the count 2.
    grid.toggleRow(4); // unticked again
    ASSERT_EQ(grid.SelectedCount(), 2);
    // Row 1 shows the ticked marker in the indicator column and row 2 the unticked one.
    EXPECT_EQ(grid.model()->headerData(1, Qt::Vertical).toString(), QString("\u2611"));
    EXPECT_EQ(grid.model()->headerData(2, Qt::Vertical).toString(), QString("\u2610"));
    // Deleting the first row moves the others up; the ticks follow their records.
    table.First();
    table.Delete();
    EXPECT_EQ(grid.SelectedCount(), 2);
    EXPECT_EQ(grid.model()->headerData(0, Qt::Vertical).toString(), QString("\u2611"));
    EXPECT_EQ(grid.model()->headerData(2, Qt::Vertical).toString(), QString("\u2611"));
    // Deleting the ticked P000003 drops its bookmark, leaving one tick.
    table.Locate("ID", "P000003");
    EXPECT_TRUE(grid.CurrentRowSelected());
    table.Delete();
    EXPECT_EQ(grid.SelectedCount(), 1);
    // A click in the indicator column ticks that row.
    emit grid.verticalHeader()->sectionClicked(2);
    EXPECT_EQ(grid.SelectedCount(), 2);
}

// A title click only emits titleClick with the column. The sort indicator changes only when
// setSortMarker or ClearSortMarkers is called.
TEST_F(Widgets, TitleClicksAreReportedAndTheMarkersAreTheOwnersToSet)
{
    table.Open();
    TDBGrid grid;
    grid.setDataSource(&source);
    grid.show();
    QSignalSpy spy(&grid, &TDBGrid::titleClick);
    QHeaderView* header = grid.horizontalHeader();
    // The click lands 5 pixels inside the left edge of section 2, so the signal carries column 2.
    QTest::mouseClick(
        header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(2) + 5, 5));
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy[0][0].toInt(), 2);
    // -1 means no column carries a marker.
    EXPECT_EQ(grid.sortMarker(), -1);
    EXPECT_FALSE(header->isSortIndicatorShown());
    grid.setSortMarker(2);
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), 2);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    grid.ClearSortMarkers();
    EXPECT_EQ(grid.sortMarker(), -1);
    EXPECT_FALSE(header->isSortIndicatorShown());
}

// Button states follow the dataset's state: Post is off while browsing and on while inserting.
// Delete asks first; the recorder gives the answer.
TEST_F(Widgets, NavigatorMovesEditsAndAsksBeforeDeleting)
{
    table.Open();
    TDBNavigator nav;
    nav.setDataSource(&source);
    EXPECT_FALSE(nav.button(TDBNavigator::nbPost)->isEnabled());
    nav.BtnClick(TDBNavigator::nbLast);
    // Last goes to P000004, the highest ID, and Prior goes back one to P000003.
    EXPECT_EQ(id(), "P000004");
    nav.BtnClick(TDBNavigator::nbPrior);
    EXPECT_EQ(id(), "P000003");
    nav.BtnClick(TDBNavigator::nbInsert);
    EXPECT_EQ(table.State(), dsInsert);
    EXPECT_TRUE(nav.button(TDBNavigator::nbPost)->isEnabled());
    // While inserting, Post is enabled and Next is disabled.
    EXPECT_FALSE(nav.button(TDBNavigator::nbNext)->isEnabled());
    table.FieldByName("ID")->setAsString("P9");
    nav.BtnClick(TDBNavigator::nbPost);
    // The post stored the row (an update that leaves its values as they are finds it).
    EXPECT_EQ(session.execute("UPDATE People SET Level = Level WHERE ID = 'P9'"), 1);
    // The confirmation is answered Cancel, so the 6 records (5 plus P9) stay. The OK answer below
    // deletes one.
    boxes.setAnswer(ui::mrCancel);
    nav.BtnClick(TDBNavigator::nbDelete);
    EXPECT_EQ(table.RecordCount(), 6);
    boxes.setAnswer(ui::mrOK);
    nav.BtnClick(TDBNavigator::nbDelete);
    EXPECT_EQ(table.RecordCount(), 5);
    // Detaching the source disables the buttons, those that move and those that edit.
    nav.setDataSource(nullptr);
    EXPECT_FALSE(nav.button(TDBNavigator::nbFirst)->isEnabled());
    EXPECT_FALSE(nav.button(TDBNavigator::nbInsert)->isEnabled());
}

// Three controls on one source show the current record's fields. Typing, choosing an item or
// setting a date puts the table in edit state and writes the field. Cancel brings the shown values
// back.
TEST_F(Widgets, EditControlsShowTheFieldAndTypingEditsTheRecord)
{
    table.Open();
    TDBEdit edit;
    edit.setDataField("Name");
    edit.setDataSource(&source);
    TDBComboBox combo;
    combo.addItems({ "0", "1" });
    combo.setDataField("Level");
    combo.setDataSource(&source);
    TDBDateTimePicker picker;
    picker.setDataField("Born");
    picker.setDataSource(&source);
    EXPECT_EQ(edit.text(), "Name 0");
    EXPECT_EQ(edit.property("DataField").toString(), "Name");
    // Born was never set in the fixture's rows, so the picker's value is invalid.
    EXPECT_FALSE(picker.value().isValid()); // null
    table.Next();
    EXPECT_EQ(edit.text(), "Name 1");
    edit.setFocus();
    // Typing into the focused box puts the table in edit state and writes the field with each key,
    // so "X" is already in the field.
    QTest::keyClicks(&edit, "X");
    EXPECT_EQ(table.State(), dsEdit);
    EXPECT_EQ(table.FieldByName("Name")->AsString(), "Name 1X");
    combo.setCurrentIndex(1);
    EXPECT_EQ(table.FieldByName("Level")->AsString(), "1");
    picker.setDateTime(QDateTime(QDate(1990, 5, 6), QTime(0, 0)));
    EXPECT_EQ(table.FieldByName("Born")->AsDateTime().date(), QDate(1990, 5, 6));
    // Cancel restores Name 1, and Level goes back to its empty value, so the combo shows no text.
    table.Cancel();
    EXPECT_EQ(edit.text(), "Name 1");
    EXPECT_EQ(combo.currentText(), "");
    // Without a dataset the controls are read-only.
    source.setDataSet(nullptr);
    EXPECT_TRUE(edit.isReadOnly());
    EXPECT_FALSE(combo.isEnabled());
}

// An edit box takes as many characters as its field holds, counted as the table counts
// them: an emoji is one character, so a box of a 20-character field holds 20 emoji.
TEST_F(Widgets, EditBoxesLimitTheTextToTheFieldsSizeInCharacters)
{
    // The value repeated 18 times plus "ab" makes 20 characters as the table counts them, exactly
    // the Name field's size.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    session.execute("UPDATE People SET Name = ?", { emoji.repeated(18) });
    table.Open();
    TDBEdit edit;
    edit.setDataField("Name");
    edit.setDataSource(&source);
    edit.setFocus();
    // Moves the cursor to the end without selecting, so the typed keys are appended.
    edit.end(false);
    QTest::keyClicks(&edit, "ab");
    EXPECT_EQ(table.FieldByName("Name")->AsString(), emoji.repeated(18) + "ab");
    QTest::keyClicks(&edit, "c"); // a 21st character is refused by the box itself
    EXPECT_EQ(edit.text(), emoji.repeated(18) + "ab");
    EXPECT_EQ(table.FieldByName("Name")->AsString(), edit.text());
    table.Post();
    EXPECT_EQ(table.FieldByName("Name")->AsString(), emoji.repeated(18) + "ab");
    // The ID box takes 10 characters.
    edit.setDataField("ID");
    edit.selectAll();
    QTest::keyClicks(&edit, "ABCDEFGHIJK");
    EXPECT_EQ(edit.text(), "ABCDEFGHIJ");
    // Cancel discards the changed ID so the table is left unchanged.
    table.Cancel();
}

// With no records there is nothing to edit, so a key typed into a bound box starts an insert.
TEST_F(Widgets, TypingIntoAnEmptyDatasetStartsANewRecord)
{
    session.execute("DELETE FROM People");
    table.Open();
    TDBEdit edit;
    edit.setDataField("ID");
    edit.setDataSource(&source);
    TDBDateTimePicker picker;
    picker.setDataField("Born");
    picker.setDataSource(&source);
    EXPECT_EQ(picker.text().trimmed(), ""); // no value shows as an empty picker
    QTest::keyClicks(&edit, "Q1");
    EXPECT_EQ(table.State(), dsInsert);
    table.Post();
    EXPECT_EQ(table.RecordCount(), 1);
}

// The lookup lists People's rows as "ID - Name", built from the ID;Name list fields. It selects
// the row whose key equals Visits.PersonID and writes the key of a chosen row back into Visits.
TEST_F(Widgets, LookupComboListsTheKeyAndNameAndWritesTheChosenKey)
{
    table.Open();
    db::TableDef visits;
    visits.fields = { { "PersonID", db::ftString, 10, false } };
    session.createTable("Visits", visits);
    session.execute("INSERT INTO Visits (PersonID) VALUES ('P000002')");
    TTable visitTable(&database);
    visitTable.setTableName("Visits");
    visitTable.Open();
    TDataSource visitSource;
    visitSource.setDataSet(&visitTable);
    TDBLookupComboBox lookup;
    lookup.setDataField("PersonID");
    lookup.setKeyField("ID");
    lookup.setListField("ID;Name");
    lookup.setListSource(&source);
    lookup.setDataSource(&visitSource);
    ASSERT_EQ(lookup.count(), 5);
    // The list holds every People row, in ID order, so P000002 is item 2 and is shown as its ID
    // and Name joined by " - ".
    EXPECT_EQ(lookup.itemText(2), "P000002 - Name 2");
    // The Visits row holds P000002, so the matching item, index 2, is current.
    EXPECT_EQ(lookup.currentIndex(), 2);
    // Choosing item 4 writes its key, P000004, and puts Visits in edit state.
    emit lookup.activated(4);
    EXPECT_EQ(visitTable.State(), dsEdit);
    EXPECT_EQ(visitTable.FieldByName("PersonID")->AsString(), "P000004");
}

// A filter string of "description|pattern" pairs becomes a Qt filter. An upper-case pattern gains
// its lower-case twin, and *.* becomes *. The hook stands in for the real dialog. Its path is the
// chosen file, and an empty path means the dialog was cancelled.
TEST_F(Widgets, FileDialogFiltersAndTheHook)
{
    EXPECT_EQ(
        TFileDialog::qtFilter("SQL Files|*.SQL|All Files|*.*"), "SQL Files (*.SQL *.sql);;All Files (*)");
    EXPECT_EQ(TFileDialog::suffixOf("*.CSV"), "CSV");
    QStringList seen;
    TFileDialog::setHook([&](const TFileDialog& d) {
        seen << d.Title;
        // The first call returns a path without a suffix, and the second returns nothing.
        return seen.size() == 1 ? QString("/tmp/out") : QString();
    });
    TFileDialog save(TFileDialog::Save);
    save.DefaultExt = "*.CSV";
    save.Title = "Save it";
    EXPECT_TRUE(save.Execute());
    // DefaultExt "*.CSV" supplies the missing suffix: /tmp/out becomes /tmp/out.CSV.
    EXPECT_EQ(save.FileName, "/tmp/out.CSV");
    // An empty answer makes Execute false and leaves FileName as it was.
    EXPECT_FALSE(save.Execute());
    EXPECT_EQ(save.FileName, "/tmp/out.CSV");
    TFileDialog::setHook(nullptr);
    EXPECT_EQ(seen, QStringList({ "Save it", "Save it" }));
}

// Find Next calls only OnFind, and Replace All calls only OnReplace. The options keep frDown and
// add the pressed button's flag.
TEST_F(Widgets, FindDialogReportsItsButtonsAndOptions)
{
    TFindDialog dialog(true);
    // Match case is hidden and never ticked, so frMatchCase is expected clear.
    dialog.setOptions(TFindDialog::frDown | TFindDialog::frHideMatchCase | TFindDialog::frHideUpDown);
    int finds = 0, replaces = 0;
    dialog.OnFind = [&] { ++finds; };
    dialog.OnReplace = [&] { ++replaces; };
    dialog.findChild<QPushButton*>("btnFindNext")->click();
    dialog.findChild<QPushButton*>("btnReplaceAll")->click();
    EXPECT_EQ(finds, 1);
    EXPECT_EQ(replaces, 1);
    EXPECT_TRUE(dialog.options() & TFindDialog::frReplaceAll);
    EXPECT_TRUE(dialog.options() & TFindDialog::frDown);
    EXPECT_FALSE(dialog.options() & TFindDialog::frMatchCase);
    // A later Replace replaces the earlier frReplaceAll instead of adding to it.
    dialog.findChild<QPushButton*>("btnReplace")->click();
    EXPECT_EQ(
        dialog.options() & (TFindDialog::frReplace | TFindDialog::frReplaceAll), TFindDialog::frReplace);
}

// The labels' mnemonics move the focus to their boxes (Alt+N, Alt+P) and show no "&".
TEST_F(Widgets, FindDialogLabelsAreBuddiesOfTheirBoxes)
{
    // The dialog must be the active window, or the Alt keys would not reach its labels.
    TFindDialog dialog(true);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    auto* find = dialog.findChild<QLineEdit*>("edtFindText");
    auto* replace = dialog.findChild<QLineEdit*>("edtReplaceText");
    const struct {
        Qt::Key key;
        QLineEdit* box;
    } cases[] = { { Qt::Key_P, replace }, { Qt::Key_N, find } };
    for (const auto& c : cases) {
        QTest::keyClick(&dialog, c.key, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), c.box);
    }
    // Every label in the dialog has a buddy, so each mnemonic leads to a box.
    for (QLabel* label : dialog.findChildren<QLabel*>())
        EXPECT_NE(label->buddy(), nullptr) << label->text().toStdString();
}

// A Post the engine refuses reaches the owner's error handler instead of leaving the click;
// the record stays in insert state with what was typed.
TEST_F(Widgets, NavigatorHandsAFailedActionToItsErrorHandler)
{
    // A post without an ID is refused. The exception goes to OnError, and the record stays in
    // insert state.
    table.Open();
    TDBNavigator nav;
    nav.setDataSource(&source);
    QStringList errors;
    nav.OnError = [&](const std::exception& e) { errors << QString::fromUtf8(e.what()); };
    nav.BtnClick(TDBNavigator::nbInsert);
    // Only Name is set; ID stays empty, which the engine refuses on Post.
    table.FieldByName("Name")->setAsString("no key");
    // A real mouse click goes through the button's click path, where the error must be caught and
    // passed to OnError.
    QTest::mouseClick(nav.button(TDBNavigator::nbPost), Qt::LeftButton);
    ASSERT_EQ(errors.size(), 1);
    // The error text names the ID field.
    EXPECT_TRUE(errors[0].contains("ID")) << errors[0].toStdString();
    EXPECT_EQ(table.State(), dsInsert);
    EXPECT_TRUE(nav.button(TDBNavigator::nbPost)->isEnabled());
}

// Date-time columns are wide enough for their full text, also in a narrow-column grid.
TEST_F(Widgets, GridDateTimeColumnsFitTheirText)
{
    // Every row gets the same full date and time, so row 0's text shows how wide the column must
    // be.
    session.execute("UPDATE People SET Born = '2024-12-28 23:58:58'");
    TDBGrid grid;
    // Columns start 40 pixels wide, too narrow for the date-time text.
    grid.horizontalHeader()->setDefaultSectionSize(40);
    table.Open();
    grid.setDataSource(&source);
    const int born = table.FieldByName("Born")->Index();
    const QString text = grid.model()->index(0, born).data().toString();
    // The Born column fits its text plus 4 pixels, while Name keeps the 40-pixel default.
    EXPECT_GE(grid.columnWidth(born), grid.fontMetrics().horizontalAdvance(text) + 4) << text.toStdString();
    EXPECT_EQ(grid.columnWidth(table.FieldByName("Name")->Index()), 40);
}
