#pragma once
// The real server as the end-to-end tests run it: a program folder of its own (KestrovaHub
// copied there, its office database made by kestrova-initdb) and a private home for each
// process, so that no test touches the build folder or the user's settings.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "middleware/AstaClientSocket.h"

namespace e2e {

inline QProcessEnvironment homeEnvironment(const QString& home)
{
    QDir().mkpath(home + "/runtime");
    QFile::setPermissions(
        home + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_CACHE_HOME", home + "/cache");
    env.insert("XDG_RUNTIME_DIR", home + "/runtime");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

// The path of the server's copy in a program folder.
inline QString serverProgram(const QString& folder)
{
    return QDir(folder).filePath("KestrovaHub");
}

// Fills folder (made where missing) with the server and its database. Call it inside
// ASSERT_NO_FATAL_FAILURE.
inline void installServer(const QString& folder)
{
    const QString bin = serverProgram(folder);
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(KESTROVA_SERVER_BIN, bin));
    QFile::setPermissions(bin, QFile::permissions(KESTROVA_SERVER_BIN));
    ASSERT_EQ(QProcess::execute(KESTROVA_INITDB_BIN, { folder }), 0);
}

// Waits until something listens on the loopback port; false on time-out.
inline bool waitUntilListening(quint16 port, int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            return probe.waitForConnected(200);
        },
        timeoutMs);
}

// Starts the server of programFolder on port with a private home (stdout dropped, stderr
// shown with the test's); extra is one more switch ("Sessions=2", ...) when not empty.
inline void startServer(
    QProcess& server, const QString& programFolder, const QString& home, quint16 port, const QString& extra)
{
    server.setProcessEnvironment(homeEnvironment(home));
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.setStandardOutputFile(QProcess::nullDevice());
    QStringList arguments { QString("Port=%1").arg(port) };
    if (!extra.isEmpty())
        arguments.append(extra);
    server.start(serverProgram(programFolder), arguments);
}

// Ends our own child by its PID, through QProcess: a polite SIGTERM, then SIGKILL.
inline void stopProcess(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// A client of the server on the loopback port, not yet connected; errors are thrown to
// the caller, never shown.
inline void setUpClient(TAstaClientSocket& client, quint16 port, const QString& userName, int replyTimeoutMs)
{
    client.Address = "127.0.0.1";
    client.Port = port;
    client.UserName = userName;
    client.ReplyTimeout = replyTimeoutMs;
    client.OnError = [](TAstaClientSocket*, asta::TErrorEvent, int& code, auto&&...) { code = 0; };
}

// Connects client to server (retrying while the server is still starting, giving up
// once it has stopped) and logs it in when connected; true when it is connected.
inline bool connectAndLogIn(TAstaClientSocket& client, const QProcess& server)
{
    const bool connected = QTest::qWaitFor(
        [&] {
            if (server.state() != QProcess::Running)
                return true;
            if (!client.Active() && !client.Connecting())
                client.setActive(true);
            return client.Active();
        },
        15000);
    if (client.Active())
        client.SendCodedParamList(0, TAstaParamList()); // logged in once this is answered
    return connected && client.Active();
}

// A test of the server program in a temporary program folder of its own, started on a
// free port with the threading-model switch its parameter names (empty: the default).
class ServerProgramTest : public ::testing::TestWithParam<QString> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        programFolder = temp.path() + "/program/";
        ASSERT_NO_FATAL_FAILURE(installServer(programFolder));
        ASSERT_NO_FATAL_FAILURE(prepareFolders());
        port = testsupport::freePort();
        startServer(server, programFolder, temp.path() + "/home", port, GetParam());
        ASSERT_TRUE(server.waitForStarted(10000));
    }

    void TearDown() override { stopProcess(server); }

    // Before the server starts: a fixture may add files around the program folder here.
    virtual void prepareFolders() { }

    QTemporaryDir temp;
    QString programFolder;
    QProcess server;
    quint16 port = 0;
};

} // namespace e2e
