// The office database module: start-up with the built-in account, and the Audit cascade
// before an employee is deleted.
#include "DataManagerPrompts.h"
#include "MessageBoxRecorder.h"
#include "OfficeFixture.h"
#include "ShowOutcome.h"
#include "TDM.h"

#include "db/EngineErrors.h"
#include "errors/Exceptions.h"

#include <QDirIterator>
#include <gtest/gtest.h>

namespace {

// SQLite's file change counter: it moves on every write to the file.
quint32 changeCounter(const QString& file)
{
    // Any file that cannot be opened, or is shorter than the 28-byte header prefix, reads as 0. A
    // test compares two calls, so an unreadable file reads as unchanged.
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray header = f.read(28);
    // Header bytes 24 to 27 hold the counter big-endian; the quint8 casts stop a byte such as 0x89
    // from being sign-extended. Bytes 00 00 01 02 give 258.
    return header.size() < 28 ? 0
                              : (quint8(header[24]) << 24 | quint8(header[25]) << 16 | quint8(header[26]) << 8
                                  | quint8(header[27]));
}

int archiveCount(const QString& dataFolder)
{
    // The folder path is joined without a separator, so dataFolder must end in '/'. Only .zip
    // files directly in Backup count, and a missing Backup folder gives 0.
    return int(QDir(dataFolder + QStringLiteral("Backup"))
                   .entryList({ QStringLiteral("*.zip") }, QDir::Files)
                   .size());
}

class TDMStartUp : public ::testing::Test {
protected:
    QStringList administrator()
    {
        // The Administrator row is joined with '|' and NULLs are shown as '<null>', so one string
        // compares every column. No such row gives an empty list.
        return folder.column(QStringLiteral(
            "SELECT EmployeeID || '|' || Name || '|' || Type || '|' || IFNULL(Password, '<null>') || '|' || "
            "IFNULL(Level, '<null>') || '|' || IFNULL(IPAddress, '<null>') || '|' || IFNULL(LastIn, "
            "'<null>') || "
            "'|' || IFNULL(LastOut, '<null>') FROM Employees WHERE EmployeeID = 'Administrator'"));
    }

    OfficeFolder folder;
    // Records every message box the module shows, so a test can require none or exactly one.
    MessageBoxRecorder boxes;
};

} // namespace

TEST_F(TDMStartUp, CreatesTheAdministratorWhenMissing)
{
    // Only E1 exists beforehand. A count of 2 afterwards proves start-up added exactly one row,
    // with the built-in values below.
    folder.addEmployee(QStringLiteral("E1"));
    TDM dm;
    dm.DataModuleCreate(folder.config);
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('\n').toStdString();
    EXPECT_EQ(administrator(), QStringList({ "Administrator|Administrator|0|tulip|A|<null>|<null>|<null>" }));
    EXPECT_EQ(folder.count(QStringLiteral("Employees")), 2);
    EXPECT_TRUE(dm.DB()->Connected());
    EXPECT_TRUE(dm.tblEmployees()->Active());
    EXPECT_EQ(dm.tblEmployees()->IndexName(), QString());
    EXPECT_EQ(dm.tblEmployees()->FieldNames(), OfficeSchema::employeesFieldNames());
}

TEST_F(TDMStartUp, SetsLevelAOnlyWhereItIsNotA)
{
    const QString file = folder.file(QStringLiteral("Employees.DAT"));
    // 'a' shows that the level check is case-sensitive, and the null level shows that a missing
    // level counts as not A. Only 'A' must leave the file unwritten.
    for (const QString& level :
        { QStringLiteral("a"), QStringLiteral("0"), QString(), QStringLiteral("A") }) {
        SCOPED_TRACE(level.isNull() ? "null" : level.toStdString());
        // Each pass starts with Employees empty, so the row under test is the only one.
        folder.check->execute(QStringLiteral("DELETE FROM Employees"));
        folder.addEmployee(QStringLiteral("Administrator"), level, QStringLiteral("secret"));
        const quint32 before = changeCounter(file);
        {
            // Scoped so the module is gone before the row and the counter are read.
            TDM dm;
            dm.DataModuleCreate(folder.config);
        }
        EXPECT_EQ(administrator(),
            QStringList({ "Administrator|Name of Administrator|1|secret|A|<null>|<null>|<null>" }));
        if (level == QLatin1String("A"))
            EXPECT_EQ(changeCounter(file), before) << "a row that has Level A is written again";
        else
            EXPECT_NE(changeCounter(file), before);
    }
    EXPECT_TRUE(boxes.texts().isEmpty());
}

TEST_F(TDMStartUp, UnopenableEmployeesIsShownAndStartUpGoesOn)
{
    // Without the table, opening Employees fails during creation. ShowOutcome must not throw and
    // shows the failure as a single OK box.
    folder.check->dropTable(QStringLiteral("Employees"));
    TDM dm;
    EXPECT_NO_THROW(ShowOutcome(dm.DataModuleCreate(folder.config)));
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_FALSE(boxes.texts().first().isEmpty());
    EXPECT_EQ(boxes.boxes().first().buttons, ui::btOK);
    EXPECT_TRUE(dm.DB()->Connected());
    EXPECT_FALSE(dm.tblEmployees()->Active());
}

TEST_F(TDMStartUp, FallsBackToTheDataFolderOfTheProgramAndThrowsWhenNoFolderExists)
{
    OfficeFolder program(false);
    // program.path() ends in '/', so the Data folder sits directly under the program folder.
    ASSERT_TRUE(QDir(program.path()).mkdir(QStringLiteral("Data")));
    {
        db::Session session;
        session.setDatabaseFolder(program.path() + QStringLiteral("Data"));
        session.open();
        OfficeSchema::createMissingTables(session);
    }
    // The settings folder does not exist, so start-up has to find the tables in the program's Data
    // folder.
    program.config.ServerSettingsFolder = program.path() + QStringLiteral("missing/");
    {
        TDM dm;
        dm.DataModuleCreate(program.config);
        EXPECT_TRUE(boxes.texts().isEmpty());
        EXPECT_TRUE(dm.tblEmployees()->Active());
        // The Data folder's tables start empty, so the one row is the one start-up adds.
        EXPECT_EQ(dm.tblEmployees()->RecordCount(), 1);
    }
    // With the program folder gone as well, no folder is left to fall back to.
    program.config.AppFolder = program.path() + QStringLiteral("nowhere/");
    TDM dm;
    // If no exception is thrown, ADD_FAILURE marks the test failed; only EDBISAMEngineError with
    // ErrFolderNotFound passes.
    try {
        dm.DataModuleCreate(program.config);
        ADD_FAILURE() << "connected to a folder that does not exist";
    } catch (const EDBISAMEngineError& e) {
        EXPECT_EQ(e.errorCode(), db::ErrFolderNotFound);
    }
}

namespace {

class TDMCascade : public ::testing::Test {
protected:
    void SetUp() override
    {
        // O'Brien and O have both an employee and an Audit row each. Matching on a truncated or
        // unquoted O'Brien would also hit O's rows.
        for (const QString& id :
            { QStringLiteral("E1"), QStringLiteral("E2"), QStringLiteral("O'Brien"), QStringLiteral("O") })
            folder.addEmployee(id);
        folder.addAudit(QStringLiteral("E1"));
        folder.addAudit(QStringLiteral("E1"), QStringLiteral("out"));
        // E2's only Audit row is spelled 'e2', so E2 counts as having no linked rows.
        folder.addAudit(QStringLiteral("e2")); // letter case differs: not E2's
        folder.addAudit(QStringLiteral("O'Brien"));
        folder.addAudit(QStringLiteral("O"));
        dm.DataModuleCreate(folder.config);
        // Prompts are installed after creation, and boxes are cleared, so only boxes raised by the
        // test itself are counted.
        InstallDataManagerPrompts(dm);
        boxes.clear();
    }
    void deleteEmployee(const QString& id)
    {
        // An ASSERT failure here returns from this helper only. The test goes on, but it is
        // already marked failed.
        ASSERT_TRUE(dm.tblEmployees()->Locate(QStringLiteral("EmployeeID"), id));
        dm.tblEmployees()->Delete();
    }
    int employees(const QString& id)
    {
        // Counted through the folder's own connection with a bound value, so quotes and letter
        // case are matched exactly.
        return folder.count(QStringLiteral("Employees"), QStringLiteral("EmployeeID = ?"), { id });
    }
    int audits(const QString& id)
    {
        return folder.count(QStringLiteral("Audit"), QStringLiteral("EmployeeID = ?"), { id });
    }

    OfficeFolder folder;
    MessageBoxRecorder boxes;
    TDM dm;
};

} // namespace

TEST_F(TDMCascade, EmployeeWithoutAuditRowsIsDeletedWithoutQuestionOrBackup)
{
    deleteEmployee(QStringLiteral("E2"));
    EXPECT_TRUE(boxes.boxes().isEmpty());
    EXPECT_EQ(employees(QStringLiteral("E2")), 0);
    // The 'e2' row survives because no cascade ran for E2.
    EXPECT_EQ(audits(QStringLiteral("e2")), 1);
    EXPECT_EQ(archiveCount(folder.path()), 0);
}

TEST_F(TDMCascade, YesBacksUpThenDeletesTheAuditRows)
{
    boxes.setAnswer(ui::mrYes);
    deleteEmployee(QStringLiteral("E1"));
    ASSERT_EQ(boxes.boxes().size(), 1);
    const ui::MessageRequest& question = boxes.boxes().first();
    EXPECT_EQ(
        question.text, QStringLiteral("Do you wish to delete this employee in all linked tables as well?"));
    EXPECT_EQ(question.title, QStringLiteral("Confirmation"));
    EXPECT_EQ(question.icon, ui::Icon::Question);
    EXPECT_EQ(question.buttons, ui::btYes | ui::btNo);
    EXPECT_EQ(employees(QStringLiteral("E1")), 0);
    EXPECT_EQ(audits(QStringLiteral("E1")), 0);
    // Five Audit rows minus E1's two leaves 3, and the archive is made before they are deleted.
    EXPECT_EQ(folder.count(QStringLiteral("Audit")), 3);
    EXPECT_EQ(archiveCount(folder.path()), 1);
    // The open Audit table no longer shows the deleted rows.
    EXPECT_EQ(dm.tblAudit()->RecordCount(), 3);
}

TEST_F(TDMCascade, NoDeletesTheEmployeeOnly)
{
    boxes.setAnswer(ui::mrNo);
    deleteEmployee(QStringLiteral("E1"));
    EXPECT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(employees(QStringLiteral("E1")), 0);
    // Answering No removes the employee, leaves both of E1's Audit rows, and makes no backup.
    EXPECT_EQ(audits(QStringLiteral("E1")), 2);
    EXPECT_EQ(archiveCount(folder.path()), 0);
}

TEST_F(TDMCascade, QuoteInTheEmployeeIDIsDeletedExactly)
{
    boxes.setAnswer(ui::mrYes);
    deleteEmployee(QStringLiteral("O'Brien"));
    EXPECT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(audits(QStringLiteral("O'Brien")), 0);
    EXPECT_EQ(audits(QStringLiteral("O")), 1);
    EXPECT_EQ(employees(QStringLiteral("O")), 1);
}

TEST_F(TDMCascade, AuditThatCannotBeOpenedAbortsTheDeletion)
{
    // The table is closed before it is dropped and made again with a different password, so the
    // cascade cannot open Audit.
    dm.tblAudit()->Close();
    folder.check->dropTable(QStringLiteral("Audit"));
    db::TableDef other = OfficeSchema::auditDef();
    other.password = QStringLiteral("other");
    folder.check->createTable(QStringLiteral("Audit"), other);
    EXPECT_ANY_THROW(deleteEmployee(QStringLiteral("E1")));
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes().first().title, QStringLiteral("Error"));
    // The Error box and the exception come before the employee row is removed, so E1 remains.
    EXPECT_EQ(employees(QStringLiteral("E1")), 1);
}

// A client adds an employee and an Audit row for them while the module's tables are open
// and loaded: deleting that employee still finds the Audit row, asks, backs up and
// deletes it.
TEST_F(TDMCascade, RowsWrittenByAnotherSessionAfterLoadingAreCascaded)
{
    // Both tables are opened and moved to their last rows so their contents are loaded before the
    // other session writes. 'yan' sorts after the loaded IDs and 'A0' before them, so new rows lie
    // on both sides.
    dm.tblAudit()->Open();
    dm.tblAudit()->Last();
    dm.tblEmployees()->Last();
    auto client = folder.openSession();
    client->execute("INSERT INTO Employees (EmployeeID, Name, Type) VALUES ('yan', 'Yan', 1)");
    client->execute("INSERT INTO Employees (EmployeeID, Name, Type) VALUES ('A0', 'First', 1)");
    client->execute("INSERT INTO Audit (EmployeeID, IPAddress, TimeStamp, Note) VALUES ('yan', '10.0.0.9', "
                    "'2024-05-01 08:30:00', 'in')");
    client->execute("INSERT INTO Audit (EmployeeID, IPAddress, TimeStamp, Note) VALUES ('A0', '10.0.0.9', "
                    "'2024-05-01 08:30:00', 'in')");
    boxes.setAnswer(ui::mrYes);
    for (const QString& id : { QStringLiteral("yan"), QStringLiteral("A0") }) {
        SCOPED_TRACE(id.toStdString());
        boxes.clear();
        deleteEmployee(id);
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_EQ(boxes.boxes().first().text,
            QStringLiteral("Do you wish to delete this employee in all linked tables as well?"));
        EXPECT_EQ(employees(id), 0);
        EXPECT_EQ(audits(id), 0);
    }
    // Each of the two Yes answers may archive separately, so at least one archive is required.
    EXPECT_GE(archiveCount(folder.path()), 1);
    EXPECT_EQ(audits(QStringLiteral("E1")), 2);
}

// Without any window: the question is answered by a function, what is told is collected,
// and nothing is shown.
TEST_F(TDMCascade, QuestionAnsweredByAFunctionDecidesTheCascadeWithoutAnyWindow)
{
    QList<Outcome> told;
    // With tell and confirmLinkedDelete set, outcomes are collected and the question is answered
    // in code. The test checks at the end that no box appeared.
    dm.tell = [&told](const Outcome& outcome) { told.append(outcome); };
    int asked = 0;
    bool answer = false;
    dm.confirmLinkedDelete = [&] {
        ++asked;
        return answer;
    };

    deleteEmployee(QStringLiteral("E2")); // no Audit rows: not asked
    EXPECT_EQ(asked, 0);

    deleteEmployee(QStringLiteral("E1"));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(employees(QStringLiteral("E1")), 0);
    EXPECT_EQ(audits(QStringLiteral("E1")), 2);
    // A false answer means no backup and no Audit deletion.
    EXPECT_EQ(archiveCount(folder.path()), 0);

    answer = true;
    deleteEmployee(QStringLiteral("O'Brien"));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(employees(QStringLiteral("O'Brien")), 0);
    EXPECT_EQ(audits(QStringLiteral("O'Brien")), 0);
    EXPECT_EQ(audits(QStringLiteral("O")), 1);
    EXPECT_EQ(archiveCount(folder.path()), 1);
    // Five Audit rows minus O'Brien's one leaves 4, because E1's two rows stayed after the earlier
    // No.
    EXPECT_EQ(dm.tblAudit()->RecordCount(), 4);

    // Nobody to ask: the employee goes, their Audit rows stay.
    dm.confirmLinkedDelete = nullptr;
    deleteEmployee(QStringLiteral("O"));
    EXPECT_EQ(employees(QStringLiteral("O")), 0);
    EXPECT_EQ(audits(QStringLiteral("O")), 1);

    // The streamed message is evaluated only when the check fails, and then told is not empty.
    EXPECT_TRUE(told.isEmpty()) << told.first().text.toStdString();
    EXPECT_TRUE(boxes.boxes().isEmpty()) << boxes.texts().join('\n').toStdString();
}
