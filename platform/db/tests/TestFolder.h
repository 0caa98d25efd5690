/*
 * Supplies the test fixture shared by the engine's tests: the Employees and Audit table layouts, a
 * helper that turns a raised engine error into its code, and a fixture that owns a temporary
 * folder and an open session. `SetUp` opens `session` before any test body runs, so `createOffice`
 * can build both tables at once. `newSession` gives further sessions on the same folder with the
 * same password and lock settings, but it does not call `open`. `path` and `scalar` let tests
 * reach table files and single counts.
 */
#pragma once
// A temporary database folder with the office tables, for the engine's tests.
#include "db/EngineErrors.h"
#include "db/Session.h"
#include "db/Statement.h"
#include "errors/Exceptions.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>

// Eight fields whose order fixes the column positions tests read, such as Type at column 2 and
// LastIn at column 6. The default password matches the one `SetUp` adds to every session.
inline db::TableDef employeesDef(const QString& password = QStringLiteral("pinwork"))
{
    using namespace db;
    TableDef def;
    def.fields = {
        { "EmployeeID", ftString, 15, true },
        { "Name", ftString, 25, true },
        { "Type", ftWord, 0, true },
        { "Password", ftString, 10, false },
        { "Level", ftString, 1, false },
        { "IPAddress", ftString, 15, false },
        { "LastIn", ftDateTime, 0, false },
        { "LastOut", ftDateTime, 0, false },
    };
    // An unnamed index on EmployeeID and one named ByName on Name.
    def.indexes
        = { { "", "EmployeeID", true, true, false, false }, { "ByName", "Name", false, false, false, true } };
    def.password = password;
    return def;
}

// Four fields in this order: EmployeeID, IPAddress, TimeStamp, Note. Tests that compare rows by
// column position rely on this order.
inline db::TableDef auditDef(const QString& password = QStringLiteral("pinwork"))
{
    using namespace db;
    TableDef def;
    def.fields = {
        { "EmployeeID", ftString, 15, false },
        { "IPAddress", ftString, 15, false },
        { "TimeStamp", ftDateTime, 0, false },
        { "Note", ftString, 40, false },
    };
    def.indexes = { { "EmployeeID", "EmployeeID", false, false, false, false } };
    def.password = password;
    return def;
}

// Runs code and gives the engine error code it raised (0 when none).
template <typename F> int engineCode(F&& f)
{
    try {
        f();
    } catch (const EDBISAMEngineError& e) {
        std::cerr << "engine error " << e.errorCode() << ": " << e.what() << "\n";
        return e.errorCode();
    }
    return 0;
}

class DbEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        session = std::make_unique<db::Session>();
        session->setDatabaseFolder(dir.path());
        session->addPassword(QStringLiteral("pinwork"));
        // With a 2-retry count and a 10 wait time, a write blocked by another session gives up
        // quickly with `ErrLocked`. StatementLimitTests reads 100 and 100 as a 10 s budget, so
        // this is about 20 ms.
        session->setLockRetryCount(2);
        session->setLockWaitTime(10);
        session->open();
    }
    void createOffice()
    {
        session->createTable(QStringLiteral("Employees"), employeesDef());
        session->createTable(QStringLiteral("Audit"), auditDef());
    }
    // Same folder, password and lock settings as `session`.
    std::unique_ptr<db::Session> newSession()
    {
        auto s = std::make_unique<db::Session>();
        s->setDatabaseFolder(dir.path());
        s->addPassword(QStringLiteral("pinwork"));
        s->setLockRetryCount(2);
        s->setLockWaitTime(10);
        return s;
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    // Reads column 0 of the first row as an int64. A missing row is recorded as a failed
    // expectation, not as a stop.
    qint64 scalar(db::Session& s, const QString& sql)
    {
        auto st = s.prepare(sql);
        EXPECT_TRUE(st->step());
        return st->int64Value(0);
    }

    QTemporaryDir dir;
    std::unique_ptr<db::Session> session;
};
