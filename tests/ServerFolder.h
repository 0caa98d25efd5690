#pragma once
// The real server as the end-to-end tests run it: a program folder of its own (KestrovaHub
// copied there, its office database made by kestrova-initdb) and a private home for each
// process, so that no test touches the build folder or the user's settings.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTest>
#include <gtest/gtest.h>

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

// Fills folder (made where missing) with the server and its database; the path of the
// server's copy there. Call it inside ASSERT_NO_FATAL_FAILURE.
inline QString installServer(const QString& folder)
{
    const QString bin = QDir(folder).filePath("KestrovaHub");
    EXPECT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(QFile::copy(KESTROVA_SERVER_BIN, bin));
    QFile::setPermissions(bin, QFile::permissions(KESTROVA_SERVER_BIN));
    EXPECT_EQ(QProcess::execute(KESTROVA_INITDB_BIN, { folder }), 0);
    return bin;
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
    server.start(QDir(programFolder).filePath("KestrovaHub"), arguments);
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

} // namespace e2e
