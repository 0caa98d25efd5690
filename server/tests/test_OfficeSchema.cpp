// The office tables as the database tool creates them.
#include "OfficeFixture.h"

#include "db/EngineErrors.h"
#include "errors/Exceptions.h"

#include <QProcess>
#include <gtest/gtest.h>

TEST(OfficeSchema, CreatesBothTablesWithFieldsIndexAndPassword)
{
    // With false the folder starts without tables, so both are created and reported in the order
    // they were made.
    OfficeFolder folder(false);
    EXPECT_EQ(OfficeSchema::createMissingTables(*folder.check), QStringList({ "Employees", "Audit" }));

    const db::FieldDefs employees = folder.check->fieldDefs(QStringLiteral("Employees"));
    EXPECT_EQ(employees, OfficeSchema::employeesDef().fields);
    ASSERT_EQ(employees.size(), 8);
    // EmployeeID and Type carry a true last member and LastOut a false one, in line with the
    // required-field checks below.
    EXPECT_EQ(employees[0], (db::FieldDef { "EmployeeID", db::ftString, 15, true }));
    EXPECT_EQ(employees[2], (db::FieldDef { "Type", db::ftWord, 0, true }));
    EXPECT_EQ(employees[7], (db::FieldDef { "LastOut", db::ftDateTime, 0, false }));
    const db::IndexDefs indexes = folder.check->indexDefs(QStringLiteral("Employees"));
    ASSERT_EQ(indexes.size(), 1);
    EXPECT_TRUE(indexes[0].primary);
    EXPECT_EQ(indexes[0].fields, QStringLiteral("EmployeeID"));
    EXPECT_EQ(folder.check->fieldDefs(QStringLiteral("Audit")), OfficeSchema::auditDef().fields);

    // The key is unique, required fields are required, the longest note a client writes fits.
    folder.addEmployee(QStringLiteral("E1"));
    // A second row with the same key breaks the primary index and throws.
    EXPECT_THROW(folder.addEmployee(QStringLiteral("E1")), EDBISAMEngineError);
    // Name is left out, so the insert fails on a required field.
    EXPECT_THROW(
        folder.check->execute(QStringLiteral("INSERT INTO Employees (EmployeeID, Type) VALUES ('E2', 0)")),
        EDBISAMEngineError);
    // A fifteen-character ID, and a note made of that ID plus " rejects 1", must fit the audit
    // fields.
    EXPECT_NO_THROW(
        folder.addAudit(QStringLiteral("123456789012345"), QStringLiteral("123456789012345 rejects 1")));

    // Without the password neither table opens.
    db::Session stranger;
    // The session points at the same folder but has no password added. Each open must throw with
    // the wrong-password code, and an open that succeeds is reported as a failure.
    stranger.setDatabaseFolder(folder.dir.path());
    for (const QString& table : { QStringLiteral("Employees"), QStringLiteral("Audit") }) {
        try {
            stranger.openTable(table);
            ADD_FAILURE() << "opened " << qPrintable(table) << " without the password";
        } catch (const EDBISAMEngineError& e) {
            EXPECT_EQ(e.errorCode(), db::ErrWrongPassword);
        }
    }
}

TEST(OfficeSchema, LeavesExistingTablesAlone)
{
    OfficeFolder folder;
    folder.addEmployee(QStringLiteral("E1"));
    folder.check->dropTable(QStringLiteral("Audit"));
    // Only the dropped Audit is created and Employees keeps its row. A second call finds nothing
    // missing.
    EXPECT_EQ(OfficeSchema::createMissingTables(*folder.check), QStringList({ "Audit" }));
    EXPECT_EQ(folder.count(QStringLiteral("Employees")), 1);
    EXPECT_TRUE(OfficeSchema::createMissingTables(*folder.check).isEmpty());
    EXPECT_EQ(folder.count(QStringLiteral("Employees")), 1);
}

#ifdef KESTROVA_INITDB
TEST(OfficeSchema, ToolCreatesTheDatabaseOnceAndThenLeavesItAlone)
{
    QTemporaryDir dir;
    // The nested folders do not exist yet, so the tool has to create them.
    const QString folder = dir.path() + QStringLiteral("/new/server/");
    // Runs the tool in its own process, waiting up to 30 seconds. A crash gives -1, so it never
    // counts as exit code 0.
    auto run = [&](const QStringList& args) {
        QProcess tool;
        tool.start(QStringLiteral(KESTROVA_INITDB), args);
        EXPECT_TRUE(tool.waitForFinished(30000));
        return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    };
    EXPECT_EQ(run({ folder }), 0);
    {
        // The session is scoped so that it is closed before the tool runs a second time.
        db::Session session;
        session.setDatabaseFolder(folder);
        session.addPassword(OfficeSchema::TablePassword);
        session.execute(
            QStringLiteral("INSERT INTO Employees (EmployeeID, Name, Type) VALUES ('E1', 'One', 0)"));
        EXPECT_EQ(session.tableNames(), QStringList({ "Audit", "Employees" }));
    }
    // The second run must leave the existing database alone: the row inserted after the first run
    // is still counted.
    EXPECT_EQ(run({ folder }), 0);
    db::Session session;
    session.setDatabaseFolder(folder);
    session.addPassword(OfficeSchema::TablePassword);
    auto count = session.prepare(QStringLiteral("SELECT COUNT(*) FROM Employees"));
    ASSERT_TRUE(count->step());
    EXPECT_EQ(count->int64Value(0), 1);
    // With no folder argument the tool must fail.
    EXPECT_NE(run({}), 0);
}
#endif
