// SQL from outside the server: statements with nothing to run, table names that are paths,
// and an untrusted session's SQL that would reach past the folder's table rows.
#include "TestFolder.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "TestSupport.h"

using namespace db;

// Adds an Employees row and a sibling folder `other`, under a second temporary directory, holding
// its own Secret table. Both sessions are closed at the end, so each test starts with no table
// open.
class DbUntrustedTest : public DbEngineTest {
protected:
    void SetUp() override
    {
        DbEngineTest::SetUp();
        createOffice();
        // One row, so later counts of Employees read 1.
        session->execute("INSERT INTO Employees (EmployeeID, Name, Type) VALUES ('E1', 'One', 1)");
        // A sibling folder with a table of its own, and a place outside for copies.
        ASSERT_TRUE(QDir().mkpath(outside.filePath("other")));
        Session other;
        other.setDatabaseFolder(outside.filePath("other"));
        other.open();
        // Same layout as Employees, under a different name and folder.
        other.createTable("Secret", employeesDef(QString()));
        other.execute("INSERT INTO Secret (EmployeeID, Name, Type) VALUES ('S', 'Secret', 0)");
        other.close();
        session->close();
    }
    // The sibling folder's path relative to the main folder, giving names that climb out through
    // `..`.
    QString relativeOther() const { return QDir(dir.path()).relativeFilePath(outside.filePath("other")); }

    QTemporaryDir outside;
};

// Empty text, blanks, bare semicolons and comment-only text all raise `ErrSql`, for `prepare` and
// `execute` alike, trusted or not. The count afterwards shows the session still works.
TEST_F(DbUntrustedTest, StatementWithNothingToRunIsAnSqlError)
{
    for (bool untrusted : { false, true }) {
        session->setUntrusted(untrusted);
        for (const char* sql : { "", "   ", ";", "-- x", "/* x */", " ; ;" }) {
            SCOPED_TRACE(sql);
            EXPECT_EQ(engineCode([&] { session->prepare(sql); }), ErrSql);
            EXPECT_EQ(engineCode([&] { session->execute(sql); }), ErrSql);
        }
        EXPECT_EQ(scalar(*session, "SELECT count(*) FROM Employees"), 1);
    }
}

TEST_F(DbUntrustedTest, TableNamesThatArePathsAreRefusedBeforeAnyFileIsTouched)
{
    // Hashes of every file under `outside`, compared at the end to show no file there changed.
    const auto before = testsupport::fileHashes(outside.path());
    const QString rel = relativeOther() + "/Secret";
    const QString abs = outside.filePath("other/Secret");
    // Relative and absolute paths, a parent step, backslash separators, a drive prefix, a
    // subfolder and an empty name.
    for (const QString& name : { rel, abs, QString("../Employees"), QString("x\\..\\Secret"),
             QString("C:Secret"), QString("a/b"), QString("") }) {
        SCOPED_TRACE(qPrintable(name));
        EXPECT_NE(engineCode([&] { session->openTable(name); }), 0);
        EXPECT_NE(engineCode([&] { session->createTable(name, auditDef()); }), 0);
        EXPECT_NE(engineCode([&] { session->repairTable(name); }), 0);
        EXPECT_NE(engineCode([&] { session->restoreTable(name, path("Audit.DAT")); }), 0);
        EXPECT_NE(engineCode([&] { session->tableFileName(name); }), 0);
        // For these names `tableExists` answers false rather than raising.
        EXPECT_FALSE(session->tableExists(name));
    }
    // Quoted in SQL the same names are no tables, in a trusted session too.
    for (const QString& name : { rel, abs }) {
        // A quoted identifier carrying the path.
        const QString sql = QString("SELECT * FROM \"%1\"").arg(name);
        EXPECT_NE(engineCode([&] { session->prepare(sql); }), 0);
    }
    EXPECT_EQ(testsupport::fileHashes(outside.path()), before);
}

TEST_F(DbUntrustedTest, UntrustedSqlReachesNothingButTheTableRows)
{
    session->setUntrusted(true);
    // Both tables attached, so that statements naming them as schemas reach them.
    EXPECT_EQ(scalar(*session, "SELECT count(*) FROM Employees, Audit"), 0);
    const QString copy = outside.filePath("copy.DAT");
    const QString secretFile = outside.filePath("other/Secret.DAT");
    const auto folderBefore = testsupport::fileHashes(outside.path());
    const QStringList hostile = {
        "SELECT fts3_tokenizer('simple')",
        "SELECT fts3_tokenizer('evil', X'4141414141414141')",
        "CREATE VIRTUAL TABLE v USING fts3(tokenize=simple)",
        "CREATE VIRTUAL TABLE Employees.v USING fts4(a)",
        QString("VACUUM Employees INTO '%1'").arg(copy),
        QString("VACUUM INTO '%1'").arg(copy),
        "VACUUM Employees",
        QString("ATTACH '%1' AS s").arg(secretFile),
        QString("SELECT * FROM \"%1/Secret\"").arg(relativeOther()),
        "SELECT load_extension('/lib/x86_64-linux-gnu/libc.so.6')",
        "ALTER TABLE Audit.kestrova_fields RENAME TO x",
        "ALTER TABLE Employees RENAME TO Staff",
        "ALTER TABLE Employees ADD COLUMN x",
        "PRAGMA Employees.user_version = 1",
        "PRAGMA Audit.journal_mode = OFF",
        "PRAGMA Audit.synchronous = OFF",
        "PRAGMA writable_schema = ON",
        "PRAGMA Employees.schema_version = 5",
        "PRAGMA temp_store_directory = '/tmp'",
        "UPDATE Employees.kestrova_meta SET value = '' WHERE key = 'password_hash'",
        "INSERT INTO Audit.kestrova_indexes VALUES (9, 'x', 'Note', '')",
        "DELETE FROM kestrova_fields",
        "CREATE INDEX Employees.kx_bad ON Employees (Name)",
        "DROP INDEX Employees.kx_ByName",
        "DROP TABLE Employees.Employees",
        "CREATE TABLE Employees.extra (a)",
        "CREATE TEMP TRIGGER t AFTER INSERT ON Employees BEGIN DELETE FROM Audit; END",
        "CREATE TEMP VIEW v AS SELECT * FROM Employees",
        "ANALYZE Employees",
        "SELECT * FROM sqlite_dbpage('Employees')",
        "SELECT * FROM dbstat('Employees')",
    };
    for (const QString& sql : hostile) {
        SCOPED_TRACE(qPrintable(sql));
        // Only a non-zero code is required, not a particular one.
        EXPECT_NE(engineCode([&] { session->execute(sql); }), 0);
    }
    // No file outside changed and no VACUUM INTO copy appeared.
    EXPECT_EQ(testsupport::fileHashes(outside.path()), folderBefore);
    EXPECT_FALSE(QFile::exists(copy));

    // The office tables' rows stay fully usable, and so do harmless reads.
    EXPECT_EQ(session->execute("INSERT INTO Audit (EmployeeID, Note) VALUES ('E1', 'in')"), 1);
    EXPECT_EQ(session->execute("UPDATE Employees SET Name = 'Uno' WHERE EmployeeID = 'E1'"), 1);
    EXPECT_EQ(scalar(*session, "SELECT count(*) FROM pragma_table_info('Employees')"), 8);
    // The Audit row inserted for E1 joins the one Employees row.
    EXPECT_EQ(scalar(*session, "SELECT count(*) FROM Audit JOIN Employees USING (EmployeeID)"), 1);
    session->startTransaction();
    // Rolled back, so the Audit row inserted above is still there for the fresh session.
    EXPECT_EQ(session->execute("DELETE FROM Audit"), 1);
    session->rollback();
    auto st = session->prepare("PRAGMA Audit.journal_mode");
    ASSERT_TRUE(st->step());
    // Still `delete`, so the refused `journal_mode = OFF` had no effect.
    EXPECT_EQ(st->textValue(0), "delete");
    // The statement is released before `close`.
    st.reset();
    session->close();

    // A trusted session opens both tables as before: catalogue, layout and indexes intact.
    auto fresh = newSession();
    for (const char* table : { "Employees", "Audit" }) {
        EXPECT_EQ(engineCode([&] { fresh->verifyTable(table); }), 0) << table;
        EXPECT_EQ(fresh->tableVersion(table), Session::currentTableVersion());
    }
    // Audit's field list survived the refused `DELETE` on its catalogue.
    EXPECT_EQ(fresh->fieldDefs("Audit").size(), 4);
    // The single row inserted above, with its delete rolled back.
    EXPECT_EQ(scalar(*fresh, "SELECT count(*) FROM Audit"), 1);
}

TEST_F(DbUntrustedTest, TrustedSessionKeepsTheEngineItsOwnWays)
{
    // The switch goes both ways; a trusted session may still vacuum and reads pragmas.
    session->setUntrusted(true);
    // Reading Employees first makes it reachable as a schema name. The VACUUM below is then
    // refused by the untrusted rule, not by an unknown schema.
    EXPECT_EQ(scalar(*session, "SELECT count(*) FROM Employees"), 1);
    EXPECT_NE(engineCode([&] { session->execute("VACUUM Employees"); }), 0);
    session->setUntrusted(false);
    EXPECT_EQ(engineCode([&] { session->execute("VACUUM Employees"); }), 0);
    EXPECT_EQ(scalar(*session, "PRAGMA Employees.user_version"), Session::currentTableVersion());
    // The tokenizer registration is off everywhere: it calls through a pointer from SQL.
    EXPECT_NE(engineCode([&] { session->execute("SELECT fts3_tokenizer('evil', X'4141414141414141')"); }), 0);
}
