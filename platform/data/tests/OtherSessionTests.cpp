// Datasets while another session writes the same table: rows that arrived after the dataset
// was opened are found by Locate and by bookmark, and an edit never overwrites a change
// that another session made after the edit began.
#include "DataFixture.h"
#include "data/TDataSetTableModel.h"

using namespace db;

class OtherSessionTest : public DataFixture {
protected:
    void SetUp() override
    {
        DataFixture::SetUp();
        other.setDatabaseFolder(dir.path());
        other.addPassword("pinwork");
        other.setLockRetryCount(2);
        other.setLockWaitTime(10);
        other.open();
    }
    void TearDown() override { other.close(); }
    qint64 otherInsertAudit(const QString& id, const QString& note)
    {
        other.execute("INSERT INTO Audit (EmployeeID, Note) VALUES (?, ?)", { id, note });
        return scalar("SELECT max(rowid) FROM Audit");
    }
    QString field(TDataSet& ds, const char* name) { return ds.FieldByName(name)->AsString(); }

    db::Session other;
};

// Rows written by another session after the table was opened: before the last row loaded
// (in the order of the index), between loaded rows, and past the end of what was loaded.
// The table is walked in key pages, so the first page holds only part of it.
TEST_F(OtherSessionTest, LocateAndBookmarksFindRowsThatArrivedAfterOpening)
{
    for (int i = 0; i < 600; ++i)
        session.execute("INSERT INTO Audit (EmployeeID, Note) VALUES (?, ?)",
            { QStringLiteral("E%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("old") });
    struct Case {
        const char* id; // sorts: before everything, among the first page, far past it
        bool loadAllFirst; // every row loaded before the other session writes
    };
    const Case cases[] = { { "A", false }, { "E010x", false }, { "E5", false }, { "Z", false }, { "A", true },
        { "E010x", true }, { "Z", true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + (c.loadAllFirst ? " all loaded" : " first page"));
        TTable t(&database);
        openTable(t, "Audit", "EmployeeID");
        TDataSource source;
        source.setDataSet(&t);
        TDataSetTableModel model(&source);
        if (c.loadAllFirst)
            t.Last();
        t.First();
        t.Next(); // on E001
        const TBookmark onE001 = t.GetBookmark();

        const qint64 rowid = otherInsertAudit(c.id, "new");
        ASSERT_TRUE(t.Locate("EmployeeID", c.id));
        EXPECT_EQ(field(t, "EmployeeID"), c.id);
        EXPECT_EQ(field(t, "Note"), "new");
        // The grid shows the located row where the dataset says it is.
        ASSERT_LT(t.currentRow(), model.rowCount());
        EXPECT_EQ(model.data(model.index(t.currentRow(), 0)).toString(), c.id);
        // Bookmarks taken before still lead to their rows; one made from the row's id too.
        t.GotoBookmark(onE001);
        EXPECT_EQ(field(t, "EmployeeID"), "E001");
        EXPECT_EQ(model.data(model.index(t.currentRow(), 0)).toString(), "E001");
        EXPECT_TRUE(t.BookmarkValid(TBookmark { rowid }));
        EXPECT_EQ(field(t, "EmployeeID"), "E001"); // asking moves nothing
        t.GotoBookmark(TBookmark { rowid });
        EXPECT_EQ(field(t, "EmployeeID"), c.id);
        // Walking on from the new row follows the index order.
        t.Next();
        EXPECT_EQ(field(t, "EmployeeID") > QString(c.id) || t.Eof(), true);
        t.Close();
        session.execute("DELETE FROM Audit WHERE rowid = ?", { rowid });
    }
}

// An edit begun before another session changed the row is refused at Post with the
// engine's "record changed" error; the record then shows the other session's values and
// the table keeps them. An edit begun after the change posts normally.
TEST_F(OtherSessionTest, PostRefusesToOverwriteAChangeMadeSinceTheEditBegan)
{
    addEmployee("ann", "Ann");
    addEmployee("bob", "Bob");
    struct Case {
        const char* name;
        const char* otherSql; // what the other session does while the edit is open
        const char* expectedName; // Name in the table afterwards
    };
    const Case cases[] = {
        { "same field", "UPDATE Employees SET Name = 'Client' WHERE EmployeeID = 'bob'", "Client" },
        { "other field", "UPDATE Employees SET Level = '1' WHERE EmployeeID = 'bob'", "Bob" },
        { "set to null", "UPDATE Employees SET Password = NULL WHERE EmployeeID = 'bob'", "Bob" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session.execute("UPDATE Employees SET Name = 'Bob', Level = NULL, Password = 'pw', LastIn = "
                        "'2024-05-01 08:30:00' WHERE EmployeeID = 'bob'");
        TTable t(&database);
        openTable(t, "Employees");
        TDataSource source;
        source.setDataSet(&t);
        TDataSetTableModel model(&source);
        ASSERT_TRUE(t.Locate("EmployeeID", "bob"));
        t.Edit();
        t.FieldByName("Name")->setAsString("Manager");
        other.execute(c.otherSql);
        try {
            t.Post();
            ADD_FAILURE() << "the other session's change was overwritten";
        } catch (const EDBISAMEngineError& e) {
            EXPECT_EQ(e.errorCode(), ErrRecordChanged);
            EXPECT_EQ(e.message(), "Record has been changed by another user");
        }
        EXPECT_EQ(t.State(), dsBrowse);
        EXPECT_EQ(field(t, "EmployeeID"), "bob");
        EXPECT_EQ(field(t, "Name"), c.expectedName);
        EXPECT_EQ(model.data(model.index(t.currentRow(), 1)).toString(), c.expectedName);
        EXPECT_EQ(scalar("SELECT count(*) FROM Employees WHERE EmployeeID = 'bob' AND Name = ?",
                      { c.expectedName }),
            1);

        // Editing again starts from the row as stored now, and posts.
        t.Edit();
        t.FieldByName("Name")->setAsString("Manager");
        t.Post();
        EXPECT_EQ(scalar("SELECT count(*) FROM Employees WHERE Name = 'Manager'"), 1);
    }
}

// A change made elsewhere before the edit began is what the edit starts from: Edit reads
// the row again, so a grid that still showed the old values does not overwrite it.
TEST_F(OtherSessionTest, EditStartsFromTheRowAsStoredNow)
{
    addEmployee("ann", "Ann");
    TTable t(&database);
    openTable(t, "Employees");
    other.execute("UPDATE Employees SET Name = 'Client', Level = '1' WHERE EmployeeID = 'ann'");
    EXPECT_EQ(field(t, "Name"), "Ann"); // not read again yet
    t.Edit();
    EXPECT_EQ(field(t, "Name"), "Client");
    t.FieldByName("Password")->setAsString("new");
    t.Post();
    EXPECT_EQ(scalar("SELECT count(*) FROM Employees WHERE Name = 'Client' AND Level = '1' AND Password = "
                     "'new'"),
        1);
}

// Live query results check the same way.
TEST_F(OtherSessionTest, LiveQueryPostIsCheckedToo)
{
    addEmployee("ann", "Ann");
    TQuery q(&database);
    q.setSQL("SELECT EmployeeID, Name FROM Employees");
    q.setRequestLive(true);
    q.Open();
    q.Edit();
    q.FieldByName("Name")->setAsString("Mine");
    other.execute("UPDATE Employees SET Name = 'Theirs'");
    EXPECT_EQ(engineCode([&] { q.Post(); }), ErrRecordChanged);
    EXPECT_EQ(field(q, "Name"), "Theirs");
    EXPECT_EQ(scalar("SELECT count(*) FROM Employees WHERE Name = 'Theirs'"), 1);
}

// A record is deleted only while it is stored as the dataset read it: one another session
// changed since is kept (8708, before BeforeDelete runs) and then shows as stored now, also
// after rows before it were deleted and the loaded rows moved up; one another session
// deleted counts as deleted.
TEST_F(OtherSessionTest, DeleteKeepsARecordChangedSinceItWasRead)
{
    for (int i = 0; i < 300; ++i)
        session.execute("INSERT INTO Audit (EmployeeID, Note) VALUES (?, 'old')",
            { QStringLiteral("E%1").arg(i, 3, 10, QLatin1Char('0')) });
    TTable t(&database);
    openTable(t, "Audit", "EmployeeID");
    int beforeDelete = 0;
    t.BeforeDelete = [&](TDataSet&) { ++beforeDelete; };
    t.Last(); // rows of two pages read
    t.First();
    other.execute("UPDATE Audit SET Note = 'theirs' WHERE EmployeeID IN ('E010', 'E260')");
    other.execute("DELETE FROM Audit WHERE EmployeeID = 'E002'");

    t.Delete(); // E000, unchanged
    EXPECT_EQ(beforeDelete, 1);
    t.Next();
    ASSERT_EQ(field(t, "EmployeeID"), "E002");
    EXPECT_EQ(field(t, "Note"), "old"); // as read, not read again by the delete before
    t.Delete(); // gone already: nothing to keep
    EXPECT_EQ(beforeDelete, 2);
    for (const char* id : { "E010", "E260" }) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(t.Locate("EmployeeID", id));
        EXPECT_EQ(field(t, "Note"), "old");
        const int before = beforeDelete;
        EXPECT_EQ(engineCode([&] { t.Delete(); }), ErrRecordChanged);
        EXPECT_EQ(beforeDelete, before);
        EXPECT_EQ(field(t, "EmployeeID"), id);
        EXPECT_EQ(field(t, "Note"), "theirs");
        EXPECT_EQ(scalar("SELECT count(*) FROM Audit WHERE EmployeeID = ?", { id }), 1);
        t.Delete(); // now as shown
        EXPECT_EQ(scalar("SELECT count(*) FROM Audit WHERE EmployeeID = ?", { id }), 0);
    }
    EXPECT_EQ(scalar("SELECT count(*) FROM Audit"), 296);
}
