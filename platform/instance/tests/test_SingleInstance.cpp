/*
 * Tests SingleInstance with XDG_RUNTIME_DIR pointed at a fresh temporary folder for each test.
 * They cover refusing and poking on a second start, freeing the lock on destruction, taking over a
 * dead process's lock and falling back to the temporary folder.
 */
#include "ScopedEnv.h"
#include "instance/SingleInstance.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    // Unique names, so the machine-wide lock in /tmp does not meet another run's.
    QString mutex() const
    {
        return QStringLiteral("KestrovaTestMutex%1").arg(QCoreApplication::applicationPid());
    }

    QTemporaryDir m_runtime;
    // The members are initialised in declaration order, so the folder exists before the variable
    // points to it.
    testsupport::ScopedEnv m_runtimeEnv { "XDG_RUNTIME_DIR", m_runtime.path().toUtf8() };
};

TEST_F(SingleInstanceTest, SecondStartIsRefusedAndPokesTheFirst)
{
    SingleInstance first(mutex(), "KestrovaTest");
    ASSERT_TRUE(first.acquire());
    first.listen();
    EXPECT_TRUE(first.sessionLockPath().startsWith(m_runtime.path() + "/"));
    EXPECT_TRUE(QFile::exists(first.sessionLockPath()));
    EXPECT_TRUE(first.globalLockPath().startsWith("/tmp/Global-"));

    SingleInstance second(mutex(), "KestrovaTest");
    EXPECT_FALSE(second.acquire());
    // The first instance counts the poke only when events are processed, which
    // QTRY_COMPARE_WITH_TIMEOUT does while it waits up to 5000 ms.
    QTRY_COMPARE_WITH_TIMEOUT(first.pokesReceived(), 1, 5000);
}

TEST_F(SingleInstanceTest, LockIsFreedWhenTheFirstEnds)
{
    {
        SingleInstance first(mutex(), "KestrovaTest");
        ASSERT_TRUE(first.acquire());
    }
    SingleInstance next(mutex(), "KestrovaTest");
    EXPECT_TRUE(next.acquire());
}

TEST_F(SingleInstanceTest, StaleLockOfADeadProcessIsTakenOver)
{
    // A process that has ended leaves its PID behind in the lock.
    QProcess dead;
    // "true" exits at once, so its PID names a process that no longer runs.
    dead.start("true", {});
    ASSERT_TRUE(dead.waitForStarted(5000));
    const qint64 pid = dead.processId();
    ASSERT_TRUE(dead.waitForFinished(5000));
    SingleInstance guard(mutex(), "KestrovaTest");
    QFile lock(guard.sessionLockPath());
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    // The lines are the PID, an application name and the host name. With the local host name,
    // QLockFile can check the PID on this machine and find it dead.
    lock.write(QByteArray::number(pid) + "\ntrue\n" + QHostInfo::localHostName().toUtf8() + "\n");
    lock.close();
    EXPECT_TRUE(guard.acquire());
}

TEST_F(SingleInstanceTest, WithoutRuntimeFolderTheTempFolderServes)
{
    // With the variable unset, sessionFolder falls back to the cleaned temporary path.
    m_runtimeEnv.set(std::nullopt);
    EXPECT_EQ(SingleInstance::sessionFolder(), QDir::cleanPath(QDir::tempPath()));
}

} // namespace
