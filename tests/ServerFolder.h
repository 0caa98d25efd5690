#pragma once
// The real server as the end-to-end tests run it: a program folder of its own (KestrovaHub
// copied there, its office database made by kestrova-initdb) and a private home for each
// process, so that no test touches the build folder or the user's settings.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <gtest/gtest.h>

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

} // namespace e2e
