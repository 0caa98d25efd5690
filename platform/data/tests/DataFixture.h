#pragma once
// A database folder with the office tables (those of the engine's tests), a session and a
// database for dataset tests.
#include "data/TDataSource.h"
#include "data/TDatabase.h"
#include "data/TQuery.h"
#include "data/TTable.h"
#include "db/EngineErrors.h"
#include "db/Session.h"
#include "db/Statement.h"
#include "db/tests/TestFolder.h"
#include "errors/Exceptions.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
        session.createTable("Employees", employeesDef());
        session.createTable("Audit", auditDef());
        database.setDirectory(dir.path());
    }
    void addEmployee(const QString& id, const QString& name, int type = 0)
    {
        session.execute(
            "INSERT INTO Employees (EmployeeID, Name, Type) VALUES (?, ?, ?)", { id, name, type });
    }
    // Opens a table of the test folder, walked in the order of an index when one is named.
    void openTable(TTable& t, const QString& name, const QString& index = {})
    {
        t.setTableName(name);
        if (!index.isEmpty())
            t.setIndexName(index);
        t.Open();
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
