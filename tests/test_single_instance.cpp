// Starts each real program offscreen in a session of its own, starts it a second time
// and checks that the second start ends at once, with exit code 0, while the first runs on.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

namespace {

struct Program {
    const char* binary;
    const char* lockName;
};

void PrintTo(const Program& p, std::ostream* os)
{
    *os << p.lockName;
}

class SingleInstanceE2E : public ::testing::TestWithParam<Program> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const QString runtime = m_dir.path() + "/run";
        ASSERT_TRUE(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_env = QProcessEnvironment::systemEnvironment();
        for (const QString& key : m_env.keys())
            if (key.startsWith("XDG_"))
                m_env.remove(key);
        m_env.insert("QT_QPA_PLATFORM", "offscreen");
        m_env.insert("HOME", m_dir.path());
        m_env.insert("XDG_RUNTIME_DIR", runtime);
        m_runtime = runtime;
    }

    void start(QProcess& p)
    {
        p.setProcessEnvironment(m_env);
        p.setWorkingDirectory(m_dir.path());
        p.start(GetParam().binary, {});
        ASSERT_TRUE(p.waitForStarted(10000)) << p.errorString().toStdString();
    }

    void endByPid(QProcess& p)
    {
        if (p.state() == QProcess::NotRunning)
            return;
        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        if (!p.waitForFinished(10000)) {
            ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
            p.waitForFinished(5000);
        }
    }

    QTemporaryDir m_dir;
    QProcessEnvironment m_env;
    QString m_runtime;
};

TEST_P(SingleInstanceE2E, SecondStartEndsAtOnceWhileTheFirstRunsOn)
{
    QProcess first;
    start(first);
    // The first instance holds its session lock once it is up.
    const QString lock = m_runtime + "/" + GetParam().lockName + ".lock";
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lock) || first.state() == QProcess::NotRunning, 20000);
    ASSERT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().toStdString();

    QProcess second;
    QElapsedTimer timer;
    timer.start();
    start(second);
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_LT(timer.elapsed(), 15000);

    // The first is not disturbed by the second start: the wait proves that it does not end.
    QTest::qWait(300);
    EXPECT_EQ(first.state(), QProcess::Running);
    endByPid(first);
}

INSTANTIATE_TEST_SUITE_P(Programs, SingleInstanceE2E,
    ::testing::Values(Program { KESTROVA_SERVER_BIN, "KestrovaServerMutex" },
        Program { KESTROVA_CLIENT_BIN, "KestrovaClientMutex" }),
    [](const ::testing::TestParamInfo<Program>& info) { return info.index == 0 ? "Server" : "Client"; });

} // namespace
