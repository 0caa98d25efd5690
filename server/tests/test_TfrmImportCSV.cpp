// The text import wizard on a throw-away office database: activation and analysis of the
// chosen file, the pages' navigation and what each page hands on, the column grid, and the
// import through the temporary file (all or nothing).
#include "MessageBoxRecorder.h"
#include "OfficeFixture.h"
#include "ScopedEnv.h"
#include "ScopedLocale.h"
#include "TDM.h"
#include "TMFStringGrid.h"
#include "TestSupport.h"
#include "TfrmImportCSV.h"
#include "VelmoraFile.h"
#include "crash/KestrovaApplication.h"
#include "errors/Exceptions.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Each test gets a data module on a throw-away office folder. A fake file chooser returns chosen,
// every exception that reaches the application's handler is collected as text in errors, and
// message boxes are recorded instead of shown, so a wizard can be driven without a person.
class ImportWizard : public ::testing::Test {
protected:
    // The order matters: TMPDIR and the locale are fixed before the data module and any wizard
    // exist, so the temporary file and the date, time and decimal presets do not depend on the
    // machine running the tests.
    void SetUp() override
    {
        // Each test its own temporary folder, so parallel tests do not share _TC1.TMP.
        m_tmpEnv.emplace("TMPDIR", tmp.path().toUtf8());
        // US English presets unless a test sets another default locale itself, as the German test
        // does.
        m_locale.emplace(QLocale(QLocale::English, QLocale::UnitedStates));
        // Opens the data module on the test's own office folder, so imports never touch a shared
        // database.
        dm.DataModuleCreate(folder.config);
        // Handler exceptions land in errors; most tests expect it to stay empty, and the
        // failing-line test expects exactly one entry.
        KestrovaApplication::setExceptionHandler(
            [this](const std::exception& e) { errors << QString::fromUtf8(e.what()); });
        // The chooser records the request and counts its calls. It returns chosen, and an empty
        // chosen is taken by the wizard as a cancelled dialog.
        TfrmImportCSV::setFileChooser([this](QWidget*, const TfrmImportCSV::FileRequest& r) {
            request = r;
            ++dialogs;
            // A zero timer runs afterChoice only after the chooser has returned and the event loop
            // turns again, for instance inside exec(), so it acts on a wizard that is already
            // showing.
            if (afterChoice)
                QTimer::singleShot(0, afterChoice);
            return chosen;
        });
    }
    // Both global hooks hold lambdas that capture this, so they are cleared before the fixture is
    // destroyed; the next test must not call into a dead fixture.
    void TearDown() override
    {
        TfrmImportCSV::setFileChooser(nullptr);
        KestrovaApplication::setExceptionHandler(nullptr);
        // Resetting the optionals destroys the scoped objects, which puts the default locale and
        // TMPDIR back.
        m_locale.reset();
        m_tmpEnv.reset();
    }

    // A wizard activated on a file with these bytes.
    std::unique_ptr<TfrmImportCSV> open(const QByteArray& bytes)
    {
        // The wizard reads the file while it activates, so the file and the chooser's answer must
        // be in place before FormActivate.
        folder.writeFile(QStringLiteral("in.csv"), bytes);
        chosen = folder.file(QStringLiteral("in.csv"));
        auto wizard = std::make_unique<TfrmImportCSV>(dm);
        // Runs the chooser once, so dialogs becomes 1, then loads and analyses the file and lands
        // on the delimiter page.
        wizard->FormActivate();
        return wizard;
    }
    // Looks a child up by its object name. A missing name is logged with that name as a non-fatal
    // failure.
    template <typename T> static T* find(TfrmImportCSV& w, const char* name)
    {
        T* widget = w.findChild<T*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    static void click(TfrmImportCSV& w, const char* button) { find<QPushButton>(w, button)->click(); }
    // One digit each for Back, Next and Finish, 1 when enabled; for example "010" means only Next
    // can be pressed.
    static QString buttons(TfrmImportCSV& w)
    {
        QString s;
        for (const char* b : { "btnBack", "btnNext", "btnFinish" })
            s += find<QPushButton>(w, b)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return s;
    }
    // The table must appear exactly once in the list, matched exactly; setting it current is what
    // the table page reads on Next.
    static void selectTable(TfrmImportCSV& w, const QString& table)
    {
        auto* list = find<QListWidget>(w, "lbTables");
        const auto items = list->findItems(table, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        list->setCurrentItem(items.first());
    }
    // From the delimiter page to the column page with the given table.
    static void toColumns(TfrmImportCSV& w, const QString& table)
    {
        click(w, "btnNext");
        click(w, "btnNext");
        selectTable(w, table);
        click(w, "btnNext");
        ASSERT_EQ(w.pageIndex(), 4);
    }
    // The comma-separated file the import writes before loading the table, read back to check its
    // exact bytes.
    QString tempFile() const { return GetTempFolder() + QStringLiteral("_TC1.TMP"); }
    QByteArray tempText() const { return testsupport::readFile(tempFile()); }
    // Rows as "ID|Name|Type" sorted by ID. The default filter leaves out the Administrator row, so
    // a folder with nothing imported gives an empty list.
    QStringList employees(const QString& where = QStringLiteral("EmployeeID <> 'Administrator'"))
    {
        return folder.column(
            QStringLiteral("SELECT EmployeeID || '|' || Name || '|' || Type FROM Employees WHERE ") + where
            + QStringLiteral(" ORDER BY EmployeeID"));
    }

    // Declared first, so it is destroyed last, after the data module and the office folder.
    QTemporaryDir tmp;
    OfficeFolder folder;
    TDM dm;
    // Keeps each box's text and owner, so tests can check which window a message belonged to.
    MessageBoxRecorder boxes;
    QStringList errors;
    // Path the fake chooser returns; cleared, it makes the wizard end as if the dialog had been
    // cancelled.
    QString chosen;
    int dialogs = 0;
    // The last request the wizard passed to the chooser, such as its file filter.
    TfrmImportCSV::FileRequest request;
    // Optional step run by the chooser's zero timer, used to drive a wizard that is inside exec().
    std::function<void()> afterChoice;

private:
    std::optional<testsupport::ScopedEnv> m_tmpEnv;
    std::optional<testsupport::ScopedLocale> m_locale;
};

} // namespace

TEST_F(ImportWizard, ActivationOffersTheTablesAndAnalysesTheFile)
{
    // A semicolon file whose dates cannot be month-first (25/12) and whose times have no seconds,
    // so the analysis should pick semicolon, DMY and h:m.
    auto w = open("Name;Date;Time\r\nSmith;12/05/2003;10:30\r\nJones;25/12/2003;14:05\r\n");
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(request.filter.contains(QStringLiteral("*.csv")));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Import Text Wizard"));

    auto* tables = find<QListWidget>(*w, "lbTables");
    ASSERT_EQ(tables->count(), 2);
    EXPECT_EQ(tables->item(0)->text(), QStringLiteral("Audit"));
    EXPECT_EQ(tables->item(1)->text(), QStringLiteral("Employees"));

    EXPECT_EQ(w->fileLines().size(), 3);
    EXPECT_TRUE(find<QRadioButton>(*w, "rgFieldDelimiter_1")->isChecked()); // Semicolon
    EXPECT_EQ(w->delimiter(), QChar(';'));
    EXPECT_EQ(find<QComboBox>(*w, "cboDateOrder")->currentText(), QStringLiteral("DMY"));
    EXPECT_EQ(find<QLineEdit>(*w, "edtTimeFormat")->text(), QStringLiteral("h:m"));

    auto* preview = find<TMFStringGrid>(*w, "sgPreview");
    EXPECT_EQ(preview->RowCount(), 4);
    EXPECT_EQ(preview->ColCount(), 3);
    EXPECT_EQ(preview->Cells(0, 0), QStringLiteral("Name"));
    EXPECT_EQ(preview->Cells(1, 2), QStringLiteral("25/12/2003"));
    // "25/12/2003" is 10 characters, 10 × 8 = 80 pixels; "Smith" needs only 40, so column 0 keeps
    // its default of 64.
    EXPECT_EQ(preview->ColWidths(1), 80); // grown to 8 pixels a character
    EXPECT_EQ(preview->ColWidths(0), 64);

    // Activation ends on the delimiter page, where only Next is enabled.
    EXPECT_EQ(w->pageIndex(), 1);
    EXPECT_EQ(buttons(*w), QStringLiteral("010"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(ImportWizard, LocalePresetsStandWhenTheFileStrikesEveryDateOrder)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // 13 cannot be a month in any of the three places, so the file decides no date order and the
    // locale's presets stay.
    auto w = open("13/13/13\n");
    // dd.MM.yy gives DMMY, which names no order; the file leaves the box as it was.
    EXPECT_EQ(find<QComboBox>(*w, "cboDateOrder")->currentIndex(), -1);
    // German presets: '.' between date parts, ':' between time parts, ',' as the decimal symbol,
    // two-digit years, no leading zeros.
    EXPECT_EQ(find<QLineEdit>(*w, "edtDateDelimiter")->text(), QStringLiteral("."));
    EXPECT_EQ(find<QLineEdit>(*w, "edtTimeDelimiter")->text(), QStringLiteral(":"));
    EXPECT_EQ(find<QLineEdit>(*w, "edtDecimalSymbol")->text(), QStringLiteral(","));
    EXPECT_FALSE(find<QCheckBox>(*w, "chkFourDigitYears")->isChecked());
    EXPECT_FALSE(find<QCheckBox>(*w, "chkLeadingZerosInDates")->isChecked());

    // Leaving the date page needs a date order.
    click(*w, "btnNext");
    // The second Next tries to leave the date page without an order; it is refused with one box
    // and the page stays 2.
    click(*w, "btnNext");
    EXPECT_EQ(w->pageIndex(), 2);
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(boxes.texts().first().contains(QStringLiteral("date order")));
    // Lower-case text matches the order; with no leading zeros and two-digit years, the '.'
    // delimiter gives "d.m.y".
    find<QComboBox>(*w, "cboDateOrder")->setCurrentText(QStringLiteral("dmy"));
    click(*w, "btnNext");
    EXPECT_EQ(w->pageIndex(), 3);
    EXPECT_EQ(w->dateFormat(), QStringLiteral("d.m.y"));
    EXPECT_EQ(w->decimalSymbol(), QChar(','));
}

TEST_F(ImportWizard, ExecEndsWithCancelWhenTheFileDialogIsCancelled)
{
    // An empty answer from the chooser makes exec() return Rejected after a single call.
    chosen.clear();
    TfrmImportCSV w(dm);
    EXPECT_EQ(w.exec(), int(QDialog::Rejected));
    EXPECT_EQ(dialogs, 1);
}

TEST_F(ImportWizard, ExecRunsTheWholeImport)
{
    folder.writeFile(QStringLiteral("in.csv"), "EmployeeID,Name,Type\nE1,One,1\nE2,Two,2\n");
    chosen = folder.file(QStringLiteral("in.csv"));
    {
        TfrmImportCSV w(dm);
        // Runs from exec()'s own event loop once the file is chosen: names ticked, on to the
        // column page, then Finish, which accepts the dialog.
        afterChoice = [&w] {
            find<QCheckBox>(w, "chkFirstRowContainsFieldNames")->setChecked(true);
            toColumns(w, QStringLiteral("Employees"));
            click(w, "btnFinish");
        };
        QTimer::singleShot(10000, &w, &QDialog::reject); // never hang the test
        EXPECT_EQ(w.exec(), int(QDialog::Accepted));
        EXPECT_EQ(w.importedRows(), 2);
    }
    // The table is read only after the wizard has been destroyed at the end of its block.
    EXPECT_EQ(employees(), QStringList({ "E1|One|1", "E2|Two|2" }));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(ImportWizard, UnreadableFileLeavesTheWizardOpenWithNothingLoaded)
{
    chosen = folder.file(QStringLiteral("missing.csv"));
    TfrmImportCSV w(dm);
    // A missing file throws EFOpenError naming the file; the wizard keeps no lines, has no result
    // and stays on page 1.
    try {
        w.FormActivate();
        ADD_FAILURE() << "no error";
    } catch (const EFOpenError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("missing.csv")));
    }
    EXPECT_EQ(w.result(), 0);
    EXPECT_EQ(w.pageIndex(), 1);
    EXPECT_TRUE(w.fileLines().isEmpty());
}

TEST_F(ImportWizard, NavigationAndButtonStates)
{
    auto w = open("a,b\n");
    click(*w, "btnBack"); // nothing before the delimiter page
    EXPECT_EQ(w->pageIndex(), 1);
    click(*w, "btnNext");
    EXPECT_EQ(w->pageIndex(), 2);
    EXPECT_EQ(buttons(*w), QStringLiteral("110"));
    click(*w, "btnNext");
    EXPECT_EQ(w->pageIndex(), 3);
    EXPECT_EQ(buttons(*w), QStringLiteral("110"));
    // With no table chosen, Next on the table page stays put and shows no message.
    click(*w, "btnNext"); // no table selected: nothing at all
    EXPECT_EQ(w->pageIndex(), 3);
    EXPECT_EQ(buttons(*w), QStringLiteral("110"));
    EXPECT_TRUE(boxes.texts().isEmpty());
    selectTable(*w, QStringLiteral("Audit"));
    click(*w, "btnNext");
    EXPECT_EQ(w->pageIndex(), 4);
    EXPECT_EQ(buttons(*w), QStringLiteral("101"));
    EXPECT_EQ(w->targetTableName(), QStringLiteral("Audit"));
    click(*w, "btnBack"); // Finish stays enabled on the table page
    EXPECT_EQ(w->pageIndex(), 3);
    EXPECT_EQ(buttons(*w), QStringLiteral("111"));
    click(*w, "btnBack");
    click(*w, "btnBack");
    EXPECT_EQ(w->pageIndex(), 1);
    // Back to the delimiter page after a table was chosen: Back off, Next and Finish on.
    EXPECT_EQ(buttons(*w), QStringLiteral("011"));
    click(*w, "btnNext"); // Next settles Finish again
    EXPECT_EQ(buttons(*w), QStringLiteral("110"));
}

TEST_F(ImportWizard, DatePageHandsOnItsFormatsWhenLeftWithNext)
{
    auto w = open("a,b\n");
    click(*w, "btnNext");
    find<QComboBox>(*w, "cboDateOrder")->setCurrentText(QStringLiteral("YMD"));
    find<QLineEdit>(*w, "edtDateDelimiter")->clear();
    find<QLineEdit>(*w, "edtTimeDelimiter")->clear();
    find<QLineEdit>(*w, "edtTimeFormat")->setText(QStringLiteral("h:m:s"));
    find<QLineEdit>(*w, "edtDecimalSymbol")->clear();
    find<QCheckBox>(*w, "chkFourDigitYears")->setChecked(true);
    find<QCheckBox>(*w, "chkLeadingZerosInDates")->setChecked(true);
    click(*w, "btnNext");
    // The empty date delimiter falls back to '/', four-digit years give yyyy and leading zeros
    // give mm and dd.
    EXPECT_EQ(w->dateFormat(), QStringLiteral("yyyy/mm/dd"));
    EXPECT_EQ(w->timeFormat(), QStringLiteral("h:m:s"));
    EXPECT_TRUE(w->decimalSymbol().isNull()); // the import is then given '.'

    // A change after Back counts only once the page is left with Next again.
    click(*w, "btnBack");
    // These edits go unread while the page shows; timeFormat keeps its old value until the page is
    // left with Next.
    find<QLineEdit>(*w, "edtTimeDelimiter")->setText(QStringLiteral("."));
    find<QCheckBox>(*w, "chkLeadingZerosInDates")->setChecked(false);
    EXPECT_EQ(w->timeFormat(), QStringLiteral("h:m:s"));
    click(*w, "btnNext");
    // The new time delimiter '.' turns h:m:s into h.m.s; without leading zeros the date becomes
    // yyyy/m/d.
    EXPECT_EQ(w->timeFormat(), QStringLiteral("h.m.s"));
    EXPECT_EQ(w->dateFormat(), QStringLiteral("yyyy/m/d"));
}

TEST_F(ImportWizard, OtherDelimiterIsTakenOnNextAndFallsBackToComma)
{
    // Each line holds one '|' and one ','; the analysis picks the comma, giving two preview
    // columns.
    auto w = open("a|b,c\nd|e,f\n");
    EXPECT_EQ(w->delimiter(), QChar(','));
    find<QRadioButton>(*w, "rgFieldDelimiter_4")->click();
    find<QLineEdit>(*w, "edtOtherSeparator")->setText(QStringLiteral("|"));
    EXPECT_EQ(w->delimiter(), QChar(',')); // typing has no effect until Next
    EXPECT_EQ(find<TMFStringGrid>(*w, "sgPreview")->ColCount(), 2);
    click(*w, "btnNext");
    EXPECT_EQ(w->delimiter(), QChar('|'));
    click(*w, "btnBack");
    find<QLineEdit>(*w, "edtOtherSeparator")->clear();
    click(*w, "btnNext");
    // An emptied Other box falls back to the comma when the page is left with Next.
    EXPECT_EQ(w->delimiter(), QChar(','));
}

TEST_F(ImportWizard, ImportsThroughACommaSeparatedTempFileWithNames)
{
    // Names in another order than the table's fields, a semicolon file.
    auto w = open("Name;EmployeeID;Type\nOne, Jr.;E1;1\nTwo \"2\";E2;2\n");
    find<QCheckBox>(*w, "chkFirstRowContainsFieldNames")->setChecked(true);
    toColumns(*w, QStringLiteral("Employees"));
    auto* grid = find<TMFStringGrid>(*w, "sgMassage");
    EXPECT_EQ(grid->Cells(0, 0), QStringLiteral("Name"));
    EXPECT_EQ(grid->RowCount(), 4);
    click(*w, "btnFinish");
    EXPECT_EQ(w->result(), int(QDialog::Accepted));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // The temporary file is always comma-separated with CRLF endings; the names line goes out
    // bare, every value in quotes with inner quotes doubled, so "One, Jr." stays one field.
    EXPECT_EQ(tempText(),
        QByteArray(
            "Name,EmployeeID,Type\r\n\"One, Jr.\",\"E1\",\"1\"\r\n\"Two \"\"2\"\"\",\"E2\",\"2\"\r\n"));
    EXPECT_EQ(w->importedRows(), 2);
    // The names line maps each column to its field, so the file's order (Name first) does not
    // matter.
    EXPECT_EQ(employees(), QStringList({ "E1|One, Jr.|1", "E2|Two \"2\"|2" }));
}

TEST_F(ImportWizard, WithoutNamesTheFirstLineIsDataAndColumnsCanBeRearranged)
{
    auto w = open("One\tE1\t1\nTwo\tE2\t2\n");
    toColumns(*w, QStringLiteral("Employees"));
    auto* grid = find<TMFStringGrid>(*w, "sgMassage");
    EXPECT_EQ(grid->Cells(0, 0), QString()); // the title row stays empty
    EXPECT_EQ(grid->Cells(0, 1), QStringLiteral("One"));
    // Without names, columns map to the table's fields by position; moving IDs to the front puts
    // EmployeeID, Name and Type in order.
    grid->horizontalHeader()->moveSection(1, 0); // drag the IDs to the front
    click(*w, "btnFinish");
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(tempText(), QByteArray("\"E1\",\"One\",\"1\"\r\n\"E2\",\"Two\",\"2\"\r\n"));
    EXPECT_EQ(employees(), QStringList({ "E1|One|1", "E2|Two|2" }));
}

TEST_F(ImportWizard, PopupInsertsAndDeletesColumnsAtTheCurrentColumn)
{
    auto w = open("EmployeeID,Note\nE1,hello\n");
    find<QCheckBox>(*w, "chkFirstRowContainsFieldNames")->setChecked(true);
    toColumns(*w, QStringLiteral("Audit"));
    auto* grid = find<TMFStringGrid>(*w, "sgMassage");
    auto* menu = find<QMenu>(*w, "PopupMenu1");
    auto action = [menu](const char* name) { return menu->findChild<QAction*>(QLatin1String(name)); };
    ASSERT_NE(action("Insertcolumnbefore1"), nullptr);
    // setCurrentCell takes row then column; the popup acts on the current column.
    grid->setCurrentCell(0, 0);
    action("Insertcolumnbefore1")->trigger(); // "", EmployeeID, Note
    // After the insert, column 2 is Note, so inserting after it adds a fourth, empty column.
    grid->setCurrentCell(0, 2);
    action("Insertcolumnafter1")->trigger(); // "", EmployeeID, Note, ""
    EXPECT_EQ(grid->ColCount(), 4);
    EXPECT_EQ(grid->Cells(2, 0), QStringLiteral("Note"));
    grid->setCurrentCell(0, 3);
    action("Deletecolumn1")->trigger();
    EXPECT_EQ(grid->ColCount(), 3);
    click(*w, "btnFinish");
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // The empty title leaves the inserted column unnamed and its cell written empty; the named
    // columns still load into Audit.
    EXPECT_EQ(tempText(), QByteArray(",EmployeeID,Note\r\n,\"E1\",\"hello\"\r\n"));
    EXPECT_EQ(folder.column(QStringLiteral("SELECT EmployeeID || '|' || Note FROM Audit")),
        QStringList({ "E1|hello" }));
}

TEST_F(ImportWizard, DatesAndTimesAreReadByTheInferredFormats)
{
    auto w = open("EmployeeID,TimeStamp,Note\nE1,25/12/2003 14:05,in\nE1,1/2/2004 9:07,out\n");
    find<QCheckBox>(*w, "chkFirstRowContainsFieldNames")->setChecked(true);
    toColumns(*w, QStringLiteral("Audit"));
    // 25 can only be a day, so the order is day first; "1/2/2004" is then the first of February.
    EXPECT_EQ(w->dateFormat(), QStringLiteral("d/m/y"));
    click(*w, "btnFinish");
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(folder.column(
                  QStringLiteral("SELECT strftime('%Y-%m-%d %H:%M', TimeStamp) FROM Audit ORDER BY Note")),
        QStringList({ "2003-12-25 14:05", "2004-02-01 09:07" }));
}

TEST_F(ImportWizard, AFileThatFailsPartWayImportsNothing)
{
    const int before = folder.count(QStringLiteral("Employees"));
    auto w = open("E1,One,1\nE2,Two,2\nE3,Three,many\nE4,Four,4\n");
    toColumns(*w, QStringLiteral("Employees"));
    click(*w, "btnFinish");
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(QStringLiteral("line 3"))) << errors.first().toStdString();
    EXPECT_EQ(folder.count(QStringLiteral("Employees")), before);
    // -1 marks a failed import rather than a count of rows.
    EXPECT_EQ(w->importedRows(), -1);
    // The person sees the engine's message in the wizard, which stays open.
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_TRUE(boxes.texts()[0].startsWith(QStringLiteral("Import failed at line 3")))
        << boxes.texts()[0].toStdString();
    // The message box belongs to the wizard, which stays on the column page without being
    // accepted.
    EXPECT_EQ(boxes.boxes()[0].owner, w.get());
    EXPECT_NE(w->result(), int(QDialog::Accepted));
    EXPECT_EQ(w->pageIndex(), 4);
}

TEST_F(ImportWizard, AValueTooLongForItsFieldImportsNothing)
{
    auto w = open("E1,One,1\nE2,A name far too long for its field,2\n");
    toColumns(*w, QStringLiteral("Employees"));
    try {
        // Called directly rather than through a click, so the engine's exception reaches the test
        // instead of the application's handler.
        w->btnFinishClick();
        ADD_FAILURE() << "no error";
    } catch (const EDBISAMEngineError& e) {
        EXPECT_EQ(e.errorCode(), 9733);
    }
    // The first, valid row was not kept either.
    EXPECT_TRUE(employees().isEmpty());
}

TEST_F(ImportWizard, MissingTableAtFinishIsReportedAndNothingWritten)
{
    auto w = open("E1,hello\n");
    toColumns(*w, QStringLiteral("Audit"));
    // The table is renamed after the column page, so Finish can no longer find Audit.
    dm.tblAudit()->Close();
    dm.tblAudit()->setTableName(QStringLiteral("Audit2"));
    click(*w, "btnFinish");
    EXPECT_EQ(boxes.texts(), QStringList({ "Error: table Audit not found." }));
    // The temporary file was never written, yet the wizard still ends Accepted after the message.
    EXPECT_EQ(tempText(), QByteArray(testsupport::missingFile));
    EXPECT_EQ(w->result(), int(QDialog::Accepted));
}

TEST_F(ImportWizard, TwoImportsReplaceTheSameTempFile)
{
    // Two wizards in turn, each importing one row through the same temporary file name.
    for (const char* id : { "E1", "E2" }) {
        auto w = open(QByteArray(id) + ",Name,1\n");
        toColumns(*w, QStringLiteral("Employees"));
        click(*w, "btnFinish");
    }
    // Only the second import's text remains in the file, while both rows are in the table.
    EXPECT_EQ(tempText(), QByteArray("\"E2\",\"Name\",\"1\"\r\n"));
    EXPECT_EQ(employees(), QStringList({ "E1|Name|1", "E2|Name|1" }));
}

TEST_F(ImportWizard, EmptyFileAndNamesInThePreview)
{
    // An empty file decides nothing: the delimiter falls to Other (button 4), MDY, and the full
    // time format.
    auto empty = open("");
    EXPECT_TRUE(find<QRadioButton>(*empty, "rgFieldDelimiter_4")->isChecked());
    EXPECT_EQ(find<QComboBox>(*empty, "cboDateOrder")->currentText(), QStringLiteral("MDY"));
    EXPECT_EQ(find<QLineEdit>(*empty, "edtTimeFormat")->text(), QStringLiteral("h:m:s.zzz ampm"));
    EXPECT_EQ(find<TMFStringGrid>(*empty, "sgPreview")->ColCount(), 0);

    // Back on the delimiter page with names ticked, the preview shows the names line first.
    auto w = open("ID,Name\nE1,One\n");
    find<QCheckBox>(*w, "chkFirstRowContainsFieldNames")->setChecked(true);
    click(*w, "btnNext");
    click(*w, "btnBack");
    // Choosing a delimiter rebuilds the preview; with names ticked, the names line is row 0 and
    // the data starts at row 1.
    find<QRadioButton>(*w, "rgFieldDelimiter_2")->click();
    auto* preview = find<TMFStringGrid>(*w, "sgPreview");
    EXPECT_EQ(preview->Cells(0, 0), QStringLiteral("ID"));
    EXPECT_EQ(preview->Cells(0, 1), QStringLiteral("E1"));
}

// The target table's grid has rows one line of text high, so it shows more than a few.
TEST_F(ImportWizard, TheTargetTableGridShowsOneLineRows)
{
    auto w = open("E1,One,1\n");
    toColumns(*w, QStringLiteral("Employees"));
    auto* grid = find<QTableView>(*w, "DBGrid1");
    // A row may be at most one line of text plus 6 pixels high.
    EXPECT_LE(grid->verticalHeader()->defaultSectionSize(), grid->fontMetrics().height() + 6);
    EXPECT_LE(grid->rowHeight(0), grid->fontMetrics().height() + 6);
}
