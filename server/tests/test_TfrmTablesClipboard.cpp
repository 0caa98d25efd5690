// Clipboard and CSV export in the Data Manager, and the export text of DataSetToCSV.
#include "DataManagerFixture.h"
#include "FindChild.h"

#include "VelmoraData.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace datamanagertest;

namespace {

// Adds three employees to the fixture's data. E1's name holds double quotes, so the quoting of the
// export and of the clipboard can be compared. E2 and E3 have a NULL password.
class TfrmTablesClipboard : public DataManager {
protected:
    void SetUp() override
    {
        DataManager::SetUp();
        folder.check->execute(
            "INSERT INTO Employees (EmployeeID, Name, Type, Password) VALUES "
            "('E1', 'Al \"Big\" Cap', 2, 'pw'), ('E2', 'Bo', 3, NULL), ('E3', 'Cy', 4, NULL)");
    }
    QString clipboard() const { return QGuiApplication::clipboard()->text(); }
    // Ticks rows in the order given: Locate moves the Employees cursor to each ID, and the grid
    // then marks that current row. An unknown ID fails the ASSERT, which returns only from this
    // helper, not from the test.
    void tick(const QStringList& ids)
    {
        TDataSet* ds = child<TDBGrid>(form, "DBGrid1")->dataSet();
        for (const QString& id : ids) {
            ASSERT_TRUE(ds->Locate("EmployeeID", id));
            child<TDBGrid>(form, "DBGrid1")->setCurrentRowSelected(true);
        }
    }
};

} // namespace

TEST_F(TfrmTablesClipboard, ExportDoublesQuotesAndKeepsLineBreaksInsideTheQuotes)
{
    // One note holds CR LF and the other a lone CR, so the test shows that both kinds of line
    // break are written inside the quoted field rather than splitting the record.
    folder.check->execute("INSERT INTO Audit (EmployeeID, Note) VALUES ('E1', ?), ('E2', ?)",
        { QString("two\r\nlines"), QString("lone\rcr") });
    TfrmTables& w = open(0, 0);
    // The queued answer is the path the save dialog returns.
    answers << folder.file("audit.csv");
    w.ExporttoCSV1Click();
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0].FileName, "tblAudit");
    EXPECT_EQ(dialogs[0].DefaultExt, "*.CSV");
    EXPECT_EQ(dialogs[0].Filter, "CSV Files|*.CSV|Text Files|*.TXT|All Files|*.*");
    EXPECT_TRUE(dialogs[0].OverwritePrompt);
    // Each field is quoted, fields are joined by commas and every record ends with CR LF. The two
    // middle Audit columns are empty here and export as "".
    EXPECT_EQ(folder.readFile("audit.csv"),
        QByteArray("\"E1\",\"\",\"\",\"two\r\nlines\"\r\n\"E2\",\"\",\"\",\"lone\rcr\"\r\n"));
    // Export leaves the cursor back on the first record.
    EXPECT_EQ(dm->tblAudit()->RecNo(), 1);

    // Employees: the quote doubled in the export, once on the clipboard.
    w.setTableChoice(1);
    answers << folder.file("emp.csv");
    w.ExporttoCSV1Click();
    // In the file, each embedded quote is doubled: Al "Big" Cap becomes "Al ""Big"" Cap".
    EXPECT_TRUE(folder.readFile("emp.csv").contains("\"E1\",\"Al \"\"Big\"\" Cap\",\"2\",\"pw\""));
    tick({ "E1" });
    w.Copy1Click();
    // On the clipboard the same quote stays single. The trailing comma shows that more fields
    // follow the password.
    EXPECT_TRUE(clipboard().startsWith("\"E1\",\"Al \"Big\" Cap\",\"2\",\"pw\","))
        << clipboard().toStdString();
    EXPECT_TRUE(clipboard().endsWith("\r\n"));
}

TEST_F(TfrmTablesClipboard, ExportOfAnEmptyTableWritesAnEmptyFileAndAWriteFailureIsReported)
{
    TfrmTables& w = open(0, 0);
    // A file with old content is chosen, so the test can show that exporting the empty Audit table
    // truncates it rather than leaving it untouched.
    folder.writeFile("old.csv", "old content");
    answers << folder.file("old.csv");
    w.ExporttoCSV1Click();
    EXPECT_EQ(folder.readFile("old.csv"), QByteArray());
    // The folder does not exist, so writing fails and exactly one box titled Write error must
    // appear.
    answers << folder.file("no/such/folder/x.csv");
    w.ExporttoCSV1Click();
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes()[0].title, "Write error");
    // A cancelled dialog writes nothing.
    answers << QString();
    w.ExporttoCSV1Click();
    EXPECT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(TfrmTablesClipboard, DataSetToCsvOpensAClosedDatasetAndRewindsIt)
{
    module();
    // The table is closed first. The empty result for the empty table, together with Active
    // afterwards, shows that DataSetToCSV opened it.
    dm->tblAudit()->Close();
    EXPECT_EQ(DataSetToCSV(*dm->tblAudit()), QString());
    EXPECT_TRUE(dm->tblAudit()->Active());
    dm->qry1()->setSQL("SELECT EmployeeID, Type FROM Employees WHERE EmployeeID LIKE 'E%' ORDER BY 1");
    // Three rows ordered by ID give three CR LF terminated lines. Afterwards the query is back on
    // record 1 and its controls are enabled again.
    EXPECT_EQ(DataSetToCSV(*dm->qry1()), "\"E1\",\"2\"\r\n\"E2\",\"3\"\r\n\"E3\",\"4\"\r\n");
    EXPECT_EQ(dm->qry1()->RecNo(), 1);
    EXPECT_FALSE(dm->qry1()->ControlsDisabled());
}

TEST_F(TfrmTablesClipboard, CutPutsTheTickedRowsOnTheClipboardAndDeletesThem)
{
    // E2 gets an Audit row, so cutting it raises the linked-rows question, which the Yes answer
    // accepts.
    folder.addAudit("E2");
    TfrmTables& w = open(1, 0);
    boxes.setAnswer(ui::mrYes); // delete E2's Audit rows too
    tick({ "E3", "E1", "E2" });
    w.Cut1Click();
    const QStringList lines = clipboard().split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith("\"E3\",")); // in the order of the selection
    EXPECT_TRUE(lines[1].startsWith("\"E1\","));
    // The three cut employees are gone and only the fixture's Administrator row remains.
    EXPECT_EQ(folder.column("SELECT EmployeeID FROM Employees"), QStringList { "Administrator" });
    EXPECT_EQ(folder.count("Audit"), 0); // the module's rule for linked Audit rows ran

    // Copy with nothing ticked empties the clipboard.
    w.Copy1Click();
    // Cut cleared the ticks, so this Copy has nothing to copy.
    EXPECT_EQ(clipboard(), QString());
}

TEST_F(TfrmTablesClipboard, PasteAppendsOneRecordPerLineAndDropsARefusedOne)
{
    TfrmTables& w = open(1, 0);
    // The first line ends with a bare LF, and its quoted comma stays inside one field. E7 has
    // three fields, so Password stays NULL, while E8's fourth field fills it.
    QGuiApplication::clipboard()->setText("\"E7\",\"New, Person\",\"5\"\n\"E8\",\"Short\",\"1\",\"x\"\r\n");
    w.Paste1Click();
    EXPECT_EQ(folder.column("SELECT Name || '|' || Type || '|' || IFNULL(Password, '<null>') FROM Employees "
                            "WHERE EmployeeID IN ('E7', 'E8') ORDER BY EmployeeID"),
        QStringList({ "New, Person|5|<null>", "Short|1|x" }));

    // A copied row pasted back hits the primary index: silently dropped, nothing left open.
    tick({ "E2" });
    w.Copy1Click();
    // E2 is pasted back, which hits the primary index. The record is dropped without a box and the
    // table returns to browse state.
    w.Paste1Click();
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('\n').toStdString();
    EXPECT_EQ(dm->tblEmployees()->State(), dsBrowse);
    EXPECT_EQ(folder.count("Employees", "EmployeeID = 'E2'"), 1);

    // Audit accepts a blank line as an empty record.
    w.setTableChoice(0);
    // The empty line becomes a record with every field NULL. '<null>' sorts before 'E1', so it
    // comes first.
    QGuiApplication::clipboard()->setText("\"E1\",\"10.0.0.9\"\r\n\r\n");
    w.Paste1Click();
    EXPECT_EQ(
        folder.column("SELECT IFNULL(EmployeeID, '<null>') || '|' || IFNULL(IPAddress, '<null>') || '|' || "
                      "IFNULL(Note, '<null>') FROM Audit ORDER BY 1"),
        QStringList({ "<null>|<null>|<null>", "E1|10.0.0.9|<null>" }));
}
