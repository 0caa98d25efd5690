// Tables and queries as datasets: navigation, fields, editing, events, look-ups.
#include "DataFixture.h"
#include <QSignalSpy>

using namespace db;

#include <sqlite3.h>

namespace {
// Marks a table file as written by an older layout.
void sqlite3_exec_user_version(db::Session&, const QString& file)
{
    // Goes to the SQLite C API directly rather than through the session, so only the user_version
    // field in the file's header changes; the caller closes the database beforehand.
    sqlite3* h = nullptr;
    sqlite3_open(file.toUtf8().constData(), &h);
    // A user_version of 1 is not the layout version the engine expects, so the next open of this
    // table reports ErrTableVersion until UpgradeTable rewrites it.
    sqlite3_exec(h, "PRAGMA user_version = 1", nullptr, nullptr, nullptr);
    sqlite3_close(h);
}
}

// The fixture adds three employees out of key order (carol, alice, bob) so walks show index
// ordering; "alice" is lower case while "Bob" and "Carol" are not, which separates
// case-insensitive from exact lookups, and types 2, 1 and 7 feed the query filters below.
class DataSetTest : public DataFixture {
protected:
    void SetUp() override
    {
        DataFixture::SetUp();
        addEmployee("carol", "Carol", 2);
        addEmployee("alice", "alice", 1);
        addEmployee("bob", "Bob", 7);
    }
    // Leaves the dataset at Eof, so a caller that reads a field afterwards must move to a record
    // first; the list holds one string per record in the current index order.
    QStringList walk(TDataSet& ds, const QString& field)
    {
        QStringList out;
        for (ds.First(); !ds.Eof(); ds.Next())
            out << ds.FieldByName(field)->AsString();
        return out;
    }
};

TEST_F(DataSetTest, NavigatesInIndexOrderAndSwitchesIndexes)
{
    TTable t(&database);
    t.setTableName("Employees");
    t.Open();
    // Opening leaves Bof set before any move.
    EXPECT_TRUE(t.Bof());
    EXPECT_EQ(walk(t, "EmployeeID"), QStringList({ "alice", "bob", "carol" }));
    EXPECT_TRUE(t.Eof());
    t.Last();
    EXPECT_EQ(t.FieldByName("EmployeeID")->AsString(), "carol");
    t.Prior();
    t.Prior();
    EXPECT_FALSE(t.Bof());
    // From carol, two Priors reach alice with Bof still clear; only a Prior tried at the first
    // record sets Bof, and the record stays alice.
    t.Prior();
    EXPECT_TRUE(t.Bof());
    EXPECT_EQ(t.FieldByName("EmployeeID")->AsString(), "alice");
    EXPECT_EQ(t.RecordCount(), 3);

    t.Locate("EmployeeID", "bob");
    t.setIndexName("ByName"); // the current record stays
    EXPECT_EQ(t.FieldByName("EmployeeID")->AsString(), "bob");
    EXPECT_EQ(walk(t, "Name"), QStringList({ "alice", "Bob", "Carol" })); // case-insensitive index
    // An empty field list goes back to the primary key order, EmployeeID.
    t.setIndexFieldNames("");
    EXPECT_EQ(walk(t, "EmployeeID"), QStringList({ "alice", "bob", "carol" }));
    EXPECT_THROW(t.setIndexName("Nope"), EDatabaseError);
    // Naming the indexed field picks the index over it, so IndexName reports ByName.
    t.setIndexFieldNames("Name");
    EXPECT_EQ(t.IndexName(), "ByName");

    // FindKey on the current index.
    EXPECT_TRUE(t.FindKey({ "CAROL" }));
    // ByName ignores case, so the upper-case key found carol.
    EXPECT_EQ(t.FieldByName("EmployeeID")->AsString(), "carol");
    // On the primary index (empty name) keys compare exactly, so "CAROL" fails and only "carol"
    // matches.
    t.setIndexName("");
    EXPECT_FALSE(t.FindKey({ "CAROL" }));
    EXPECT_TRUE(t.FindKey({ "carol" }));

    // Locate options and bookmarks.
    EXPECT_FALSE(t.Locate("Name", "BOB"));
    // Without options Locate compares exactly, so "BOB" failed; loCaseInsensitive finds Bob.
    EXPECT_TRUE(t.Locate("Name", "BOB", loCaseInsensitive));
    const TBookmark mark = t.GetBookmark();
    // loPartialKey matches a prefix, "Car" of Carol, but still compares case, so "car" fails.
    EXPECT_TRUE(t.Locate("Name", "Car", loPartialKey));
    EXPECT_FALSE(t.Locate("Name", "car", loPartialKey));
    // Several fields go as one semicolon-separated name list, with the values in the same order:
    // Type 1 and Name alice.
    EXPECT_TRUE(t.Locate("Type;Name", QVariantList { 1, "alice" }));
    // The bookmark taken on Bob still leads back after the moves in between.
    t.GotoBookmark(mark);
    EXPECT_EQ(t.FieldByName("EmployeeID")->AsString(), "bob");
}

TEST_F(DataSetTest, TypedFieldAccess)
{
    // LastIn is stored as text in "yyyy-MM-dd HH:mm:ss" form, which AsDateTime reads back as a
    // QDateTime.
    session.execute("UPDATE Employees SET LastIn = '2024-05-01 08:30:00' WHERE EmployeeID = 'bob'");
    TTable t(&database);
    t.setTableName("Employees");
    t.Open();
    ASSERT_TRUE(t.FindKey({ "bob" }));
    TField* type = t.FieldByName("Type");
    // Type is an ftWord held in the variant as an unsigned short; AsInteger and AsString convert
    // from it.
    EXPECT_EQ(type->DataType(), ftWord);
    EXPECT_EQ(type->Value().metaType().id(), QMetaType::UShort);
    EXPECT_EQ(type->AsInteger(), 7);
    EXPECT_EQ(type->AsString(), "7");
    EXPECT_EQ(t.FieldByName("EmployeeID")->Size(), 15);
    EXPECT_EQ(t.FieldByName("LastIn")->AsDateTime(), QDateTime(QDate(2024, 5, 1), QTime(8, 30)));
    // A NULL field reads as an empty string through AsString.
    EXPECT_TRUE(t.FieldByName("LastOut")->IsNull());
    EXPECT_EQ(t.FieldByName("LastOut")->AsString(), "");
    EXPECT_THROW(t.FieldByName("Missing"), EDatabaseError);
    EXPECT_THROW(t.FieldByName("Name")->setAsString("x"), EDatabaseError); // not in edit mode

    t.Edit();
    // Too long is refused, never cut.
    EXPECT_EQ(engineCode([&] { t.FieldByName("Level")->setAsString("AB"); }), ErrFieldTooLong);
    // A non-numeric string for a numeric field fails conversion with EConvertError, not with an
    // engine code.
    EXPECT_THROW(t.FieldByName("Type")->setAsString("seven"), EConvertError);
    t.FieldByName("Level")->setAsString("A");
    t.FieldByName("Type")->setAsInteger(3);
    t.FieldByName("LastOut")->setAsDateTime(QDateTime(QDate(2024, 5, 1), QTime(17, 0, 5)));
    // Clear stores NULL, which the check below finds with IS NULL.
    t.FieldByName("Password")->Clear();
    t.Post();
    EXPECT_EQ(scalar("SELECT count(*) FROM Employees WHERE EmployeeID = 'bob' AND Level = 'A' AND Type = 3 "
                     "AND LastOut "
                     "= '2024-05-01 17:00:05' AND Password IS NULL"),
        1);
}

TEST_F(DataSetTest, InsertAppendPostCancelAndEngineErrors)
{
    TTable t(&database);
    t.setTableName("Employees");
    t.Open();
    t.Append();
    t.FieldByName("EmployeeID")->setAsString("aaron");
    t.FieldByName("Name")->setAsString("Aaron");
    // Type is required: the engine refuses, and the record stays in insert state.
    EXPECT_EQ(engineCode([&] { t.Post(); }), ErrRequiredField);
    EXPECT_EQ(t.State(), dsInsert);
    t.FieldByName("Type")->setAsInteger(0);
    t.Post();
    EXPECT_EQ(t.State(), dsBrowse);
    EXPECT_EQ(t.FieldByName("EmployeeID")->AsString(), "aaron"); // at its place in index order
    // RecNo counts from 1; aaron sorts before alice, so it is first.
    EXPECT_EQ(t.RecNo(), 1);

    t.Insert();
    t.FieldByName("EmployeeID")->setAsString("bob");
    t.FieldByName("Name")->setAsString("Other Bob");
    t.FieldByName("Type")->setAsInteger(1);
    EXPECT_EQ(engineCode([&] { t.Post(); }), ErrKeyViolation);
    // Cancel drops the record the key violation refused, so the count is the three fixture rows
    // plus aaron.
    t.Cancel();
    EXPECT_EQ(t.RecordCount(), 4);

    t.Locate("EmployeeID", "carol");
    t.Edit();
    t.FieldByName("Name")->setAsString("Changed");
    // Cancel restores the field's value as read, and nothing reaches the table.
    t.Cancel();
    EXPECT_EQ(t.FieldByName("Name")->AsString(), "Carol");
    // Moving posts a pending edit.
    t.Edit();
    t.FieldByName("Name")->setAsString("Caroline");
    // The edit was never posted explicitly; First posts it before moving.
    t.First();
    EXPECT_EQ(scalar("SELECT count(*) FROM Employees WHERE Name = 'Caroline'"), 1);
}

TEST_F(DataSetTest, BeforeDeleteCanAbortTheDelete)
{
    TTable t(&database);
    t.setTableName("Employees");
    t.Open();
    ASSERT_TRUE(t.Locate("EmployeeID", "bob"));
    QString seen;
    t.BeforeDelete = [&](TDataSet& ds) {
        seen = ds.FieldByName("EmployeeID")->AsString();
        throw EDatabaseError("no");
    };
    // The exception thrown in BeforeDelete propagates out of Delete and the row stays, as the
    // count of 3 confirms.
    EXPECT_THROW(t.Delete(), EDatabaseError);
    EXPECT_EQ(seen, "bob");
    EXPECT_EQ(scalar("SELECT count(*) FROM Employees"), 3);
    t.BeforeDelete = nullptr;
    t.Delete();
    EXPECT_EQ(t.FieldByName("EmployeeID")->AsString(), "carol"); // the next record is current
    t.Delete();
    EXPECT_EQ(t.FieldByName("EmployeeID")->AsString(), "alice"); // the last one went: the new last
    // Deleting the only remaining record empties the dataset and leaves it at Eof.
    t.Delete();
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_TRUE(t.Eof());
    // Delete on an empty dataset raises EDatabaseError.
    EXPECT_THROW(t.Delete(), EDatabaseError);
}

TEST_F(DataSetTest, QueriesWithParametersLiveResultsAndExecSQL)
{
    TQuery q(&database);
    q.setSQL("SELECT EmployeeID, Name FROM Employees WHERE Type > ? ORDER BY EmployeeID");
    q.setRequestLive(true);
    // The single ? placeholder gives one parameter; Params counts from 0, so index 1 raises.
    ASSERT_EQ(q.ParamCount(), 1);
    q.Params(0).setAsInteger(1);
    EXPECT_THROW(q.Params(1), EDatabaseError);
    q.Open();
    EXPECT_TRUE(q.Live());
    // Type > 1 keeps carol (2) and bob (7), in EmployeeID order bob, carol.
    EXPECT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(q.FieldByName("Name")->Size(), 25);
    // Last is carol and First is bob; a live result writes both the edit and the delete to the
    // table.
    q.Last();
    q.Edit();
    q.FieldByName("Name")->setAsString("Carol L");
    q.Post();
    EXPECT_EQ(scalar("SELECT count(*) FROM Employees WHERE Name = 'Carol L'"), 1);
    q.First();
    q.Delete();
    EXPECT_EQ(scalar("SELECT count(*) FROM Employees WHERE EmployeeID = 'bob'"), 0);

    // Joins and aggregates are read-only results.
    TQuery agg(&database);
    agg.setRequestLive(true);
    agg.setSQL("SELECT count(*) AS N, max(Type) FROM Employees");
    agg.Open();
    // A result with an aggregate stays read-only even though RequestLive asked for a live one, so
    // Edit raises.
    EXPECT_FALSE(agg.Live());
    // With bob deleted above, two employees remain, alice and carol.
    EXPECT_EQ(agg.FieldByName("N")->AsInteger(), 2);
    EXPECT_EQ(agg.Fields(0)->DataType(), ftInteger);
    EXPECT_THROW(agg.Edit(), EDatabaseError);

    TQuery exec(&database);
    exec.setSQL("UPDATE Employees SET Level = ? WHERE Type < ?");
    exec.Params(0).setAsString("1");
    exec.Params(1).setAsInteger(5);
    exec.ExecSQL();
    EXPECT_EQ(exec.RowsAffected(), 2); // alice and carol
    exec.setSQL("SELECT * FROM NoSuchTable");
    EXPECT_EQ(engineCode([&] { exec.Open(); }), ErrTableNotFound);
}

// A statement that returns no rows, opened as a query, runs exactly once.
TEST_F(DataSetTest, OpeningAStatementRunsItOnce)
{
    TQuery q(&database);
    q.setSQL("INSERT INTO Audit (EmployeeID, Note) VALUES ('e1', 'once')");
    q.Open();
    // RecordCount 0, RowsAffected 1 and a single Audit row together show that the insert ran once,
    // on Open.
    EXPECT_EQ(q.RecordCount(), 0);
    EXPECT_EQ(q.RowsAffected(), 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM Audit"), 1);
    q.Close();
    // Opening BEGIN starts a transaction on the session; the rollback ends it before the test
    // finishes.
    q.setSQL("BEGIN");
    EXPECT_NO_THROW(q.Open());
    EXPECT_TRUE(session.inTransaction());
    session.rollback();
}

TEST_F(DataSetTest, DataSourcesHearOfChangesUnlessControlsAreDisabled)
{
    TTable t(&database);
    t.setTableName("Employees");
    TDataSource ds;
    ds.setDataSet(&t);
    QSignalSpy changed(&ds, &TDataSource::dataSetChanged);
    QSignalSpy scrolled(&ds, &TDataSource::dataSetScrolled);
    QSignalSpy record(&ds, &TDataSource::recordChanged);
    t.Open();
    // At least one, because opening may signal more than once.
    EXPECT_GE(changed.count(), 1);
    t.Next();
    EXPECT_GE(scrolled.count(), 1);
    t.Edit();
    t.FieldByName("Name")->setAsString("New");
    // Exactly one recordChanged for the single field set during the edit.
    EXPECT_EQ(record.count(), 1);
    t.Post();

    changed.clear();
    scrolled.clear();
    t.DisableControls();
    // DisableControls nests: after two calls, signals resume only after the second EnableControls.
    t.DisableControls();
    for (t.First(); !t.Eof(); t.Next()) { }
    t.EnableControls();
    EXPECT_EQ(changed.count(), 0);
    t.EnableControls();
    // The final EnableControls sends one dataSetChanged in place of the walk's moves, and no
    // dataSetScrolled.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(scrolled.count(), 0);
}

TEST_F(DataSetTest, DatabaseTransactionsAndPersistentFields)
{
    // Commit with no StartTransaction raises ErrNoTransaction; a second StartTransaction while one
    // is active raises ErrTransactionActive.
    EXPECT_EQ(engineCode([&] { database.Commit(); }), ErrNoTransaction);
    database.StartTransaction();
    EXPECT_EQ(engineCode([&] { database.StartTransaction(); }), ErrTransactionActive);
    addEmployee("temp", "Temp");
    // The rollback drops temp, leaving the fixture's three rows.
    database.Rollback();
    EXPECT_EQ(scalar("SELECT count(*) FROM Employees"), 3);

    TTable t(&database);
    t.setTableName("Employees");
    // Persistent fields limit the field list to those named, in that order.
    t.setPersistentFields({ "EmployeeID", "Level" });
    t.Open();
    EXPECT_EQ(t.FieldNames(), QStringList({ "EmployeeID", "Level" }));
    t.Close();
    t.setPersistentFields({ "EmployeeID", "Shoe" });
    // A persistent field the table lacks makes Open raise.
    EXPECT_THROW(t.Open(), EDatabaseError);

    // Closing the database closes its datasets.
    t.setPersistentFields({});
    t.Open();
    database.Close();
    EXPECT_FALSE(t.Active());
    t.Open(); // and the next open connects again
    // Reopening the dataset reconnected the closed database.
    EXPECT_TRUE(database.Connected());
}

TEST_F(DataSetTest, ExclusiveTablesAndDamagedTablesRaiseTheirEngineErrors)
{
    // A second session with its own database holds the table open, so the main session's exclusive
    // open, and RepairTable, which also needs exclusive use, fail with ErrExclusiveAccess.
    db::Session other;
    other.setDatabaseFolder(dir.path());
    other.addPassword("pinwork");
    TDatabase otherDb(&other);
    otherDb.setDirectory(dir.path());
    TTable shared(&otherDb);
    shared.setTableName("Employees");
    shared.Open();

    TTable t(&database);
    t.setTableName("Employees");
    t.setExclusive(true);
    EXPECT_EQ(engineCode([&] { t.Open(); }), ErrExclusiveAccess);
    EXPECT_EQ(engineCode([&] { t.RepairTable(); }), ErrExclusiveAccess);
    shared.Close();
    // With the other dataset closed, repair, optimize and the exclusive open succeed; the
    // exclusive open then refuses the shared one.
    t.RepairTable();
    t.OptimizeTable();
    t.Open();
    EXPECT_EQ(engineCode([&] { shared.Open(); }), ErrExclusiveAccess);
    t.Close();
    t.setExclusive(false);

    // An outdated table: the open fails with its code, the upgrade fixes it.
    database.Close();
    // The table lives in the folder as Audit.DAT, and the database was closed first so no dataset
    // has it open while its header is rewritten.
    sqlite3_exec_user_version(session, dir.filePath("Audit.DAT"));
    TTable audit(&database);
    audit.setTableName("Audit");
    EXPECT_EQ(engineCode([&] { audit.Open(); }), ErrTableVersion);
    audit.UpgradeTable();
    audit.Open();
    // Audit never got rows, so after the upgrade it opens empty.
    EXPECT_TRUE(audit.IsEmpty());
}
