#pragma once
// A database folder with the office tables, a session and a database for dataset tests.
#include "data/TDataSource.h"
#include "data/TDatabase.h"
#include "data/TQuery.h"
#include "data/TTable.h"
#include "db/EngineErrors.h"
#include "db/Session.h"
#include "db/Statement.h"
#include "errors/Exceptions.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

template <typename F> int engineCode(F&& f)
{
    try {
        f();
    } catch (const EDBISAMEngineError& e) {
        return e.errorCode();
    }
    return 0;
}

class DataFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        using namespace db;
        ASSERT_TRUE(dir.isValid());
        session.setDatabaseFolder(dir.path());
        session.addPassword("pinwork");
        session.setLockRetryCount(2);
        session.setLockWaitTime(10);
        session.open();
        TableDef employees;
        employees.fields = {
            { "EmployeeID", ftString, 15, true },
            { "Name", ftString, 25, true },
            { "Type", ftWord, 0, true },
            { "Password", ftString, 10, false },
            { "Level", ftString, 1, false },
            { "IPAddress", ftString, 15, false },
            { "LastIn", ftDateTime, 0, false },
            { "LastOut", ftDateTime, 0, false },
        };
        employees.indexes = { { "", "EmployeeID", true, true, false, false },
            { "ByName", "Name", false, false, false, true } };
        employees.password = "pinwork";
        session.createTable("Employees", employees);
        TableDef audit;
        audit.fields = {
            { "EmployeeID", ftString, 15, false },
            { "IPAddress", ftString, 15, false },
            { "TimeStamp", ftDateTime, 0, false },
            { "Note", ftString, 40, false },
        };
        audit.indexes = { { "EmployeeID", "EmployeeID", false, false, false, false } };
        audit.password = "pinwork";
        session.createTable("Audit", audit);
        database.setDirectory(dir.path());
    }
    void addEmployee(const QString& id, const QString& name, int type = 0)
    {
        session.execute(
            "INSERT INTO Employees (EmployeeID, Name, Type) VALUES (?, ?, ?)", { id, name, type });
    }
    qint64 scalar(const QString& sql, const QVariantList& params = {})
    {
        auto st = session.prepare(sql);
        st->bindAll(params);
        EXPECT_TRUE(st->step());
        return st->int64Value(0);
    }

    QTemporaryDir dir;
    db::Session session;
    TDatabase database { &session, "KDO" };
};
