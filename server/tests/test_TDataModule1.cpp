// The session data module: sessions of their own side by side, and the lock retries.
#include "MessageBoxRecorder.h"
#include "OfficeFixture.h"
#include "TDataModule1.h"

#include "FormatSettings.h"
#include "db/EngineErrors.h"
#include "errors/Exceptions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

// The day count at the end of the database name must fall between the count taken just before
// construction and two days after it. Construction alone sets the engine's folder, links and lock
// settings, and shows no box.
TEST(TDataModule1, CreationNamesTheDatabaseAndPointsAtTheProgramFolder)
{
    MessageBoxRecorder boxes;
    // Whole days from the day count's epoch to today, taken before the module exists, so the
    // number in the name cannot be smaller.
    const double before = QDate(1899, 12, 30).daysTo(QDate::currentDate());
    TDataModule1 module;
    const QString name = module.AstaDB->DatabaseName();
    ASSERT_TRUE(name.startsWith(QStringLiteral("AstaDataBase"))) << name.toStdString();
    double days = 0;
    // mid(12) drops the 12 characters of "AstaDataBase", and the rest must parse as a number; for
    // example "AstaDataBase45123.5" gives 45123.5.
    ASSERT_TRUE(TryStrToFloat(name.mid(12), days)) << name.toStdString();
    EXPECT_GE(days, before);
    // Two days of room cover a fractional day in the name and a run that crosses midnight between
    // the sample and construction.
    EXPECT_LT(days, before + 2);
    EXPECT_EQ(module.AstaDB->Directory(), QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    // Construction does not connect; each later test calls Open itself.
    EXPECT_FALSE(module.AstaDB->Connected());
    EXPECT_EQ(&module.AstaDB->Session(), module.DBISAMSession1.get());
    EXPECT_EQ(module.Query->Database(), module.AstaDB.get());
    EXPECT_EQ(module.ColumnTable->Database(), module.AstaDB.get());
    EXPECT_TRUE(module.Query->RequestLive());
    // The lock retry test below relies on this timing of 15 retries spaced 100 ms apart.
    EXPECT_EQ(module.DBISAMSession1->lockRetryCount(), 15);
    EXPECT_EQ(module.DBISAMSession1->lockWaitTime(), 100);
    EXPECT_TRUE(module.DBISAMSession1->passwords().contains(QStringLiteral("pinwork")));
    EXPECT_TRUE(boxes.boxes().isEmpty());
}

// Two modules on one folder get separate sessions, and a change that one of them commits is read
// by the other once its query is reopened.
TEST(TDataModule1, TwoInstancesWorkSideBySide)
{
    OfficeFolder folder;
    folder.addEmployee(QStringLiteral("E1"));
    TDataModule1 first(folder.path());
    TDataModule1 second(folder.path());
    EXPECT_NE(first.DBISAMSession1->sessionName(), second.DBISAMSession1->sessionName());
    first.AstaDB->Open();
    second.AstaDB->Open();

    first.Query->setSQL(QStringLiteral("SELECT * FROM Employees"));
    first.Query->Open();
    second.Query->setSQL(QStringLiteral("UPDATE Employees SET Name = 'Changed' WHERE EmployeeID = 'E1'"));
    second.Query->ExecSQL();
    EXPECT_EQ(second.Query->RowsAffected(), 1);
    // Closing and reopening runs the select again, so it sees the row that second updated.
    first.Query->Close();
    first.Query->Open();
    EXPECT_EQ(first.Query->FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Changed"));

    // ColumnTable uses the same database as Query and lists a table's field names in their stored
    // order.
    second.ColumnTable->setTableName(QStringLiteral("Audit"));
    second.ColumnTable->Open();
    EXPECT_EQ(
        second.ColumnTable->FieldNames(), QStringList({ "EmployeeID", "IPAddress", "TimeStamp", "Note" }));
}

namespace {

// Another session that holds the write lock of the folder's tables until released.
class LockHolder {
public:
    // The constructor returns only after the helper thread has run its update inside an open
    // transaction, so the lock is already held when the test goes on.
    LockHolder(const OfficeFolder& folder, std::chrono::milliseconds holdFor)
    {
        auto isLocked = m_locked.get_future();
        // The thread keeps a reference to folder, so the folder must outlive the holder; the
        // destructor's join ends the thread before the holder is gone.
        m_thread = std::thread([&folder, holdFor, this] {
            auto session = folder.openSession();
            session->startTransaction();
            session->execute(QStringLiteral("UPDATE Employees SET Name = 'Held' WHERE EmployeeID = 'E1'"));
            m_locked.set_value();
            std::unique_lock<std::mutex> lock(m_mutex);
            // The wait ends after holdFor or once the destructor sets m_released, whichever comes
            // first, and the predicate makes spurious wakeups harmless. The commit that follows
            // releases the lock and stores 'Held'.
            m_release.wait_for(lock, holdFor, [this] { return m_released; });
            session->commit();
        });
        isLocked.wait();
    }
    ~LockHolder()
    {
        {
            // The flag is set under the mutex before the notify so the waiting predicate cannot
            // miss it, and the join keeps the thread from outliving the holder.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_released = true;
        }
        m_release.notify_all();
        m_thread.join();
    }

private:
    // Fulfilled on the helper thread once the update holds the lock; the constructor waits on its
    // future.
    std::promise<void> m_locked;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_release;
    bool m_released = false;
};

} // namespace

// A statement that meets another session's lock keeps retrying and then throws the engine's lock
// error; if the lock goes away within the retries, the statement succeeds.
TEST(TDataModule1, StatementRetriesALockThenFailsWithTheLockError)
{
    OfficeFolder folder;
    folder.addEmployee(QStringLiteral("E1"));
    TDataModule1 module(folder.path());
    module.AstaDB->Open();
    module.Query->setSQL(QStringLiteral("UPDATE Employees SET Level = '1' WHERE EmployeeID = 'E1'"));

    {
        // Held for longer than 15 retries 100 ms apart.
        LockHolder holder(folder, std::chrono::seconds(30));
        // The timing shows the engine waited through its retries instead of failing at the first
        // conflict.
        QElapsedTimer timer;
        timer.start();
        try {
            module.Query->ExecSQL();
            ADD_FAILURE() << "the statement ran past another session's lock";
        } catch (const EDBISAMEngineError& e) {
            EXPECT_EQ(e.errorCode(), db::ErrLocked) << e.message().toStdString();
        }
        // 15 retries at 100 ms come to 1500 ms, and 50 ms of slack allows for timer granularity.
        EXPECT_GE(timer.elapsed(), 15 * 100 - 50) << "gave up before its retries";
    }
    {
        // Released within the retries: the statement goes through.
        LockHolder holder(folder, std::chrono::milliseconds(400));
        EXPECT_NO_THROW(module.Query->ExecSQL());
    }
    // Name comes from the holder's commit and Level from the module's update, so "Held1" shows
    // that both were applied in that order.
    EXPECT_EQ(folder.column(QStringLiteral("SELECT Name || Level FROM Employees")), QStringList({ "Held1" }));
}
