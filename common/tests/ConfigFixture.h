#pragma once
// A fixture for TConfig tests: the application-data folder (the XDG data home) in a
// temporary folder, and a recorder for the message boxes.
#include "Config.h"
#include "MessageBoxRecorder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class ConfigFixture : public ::testing::Test {
protected:
    QTemporaryDir home;
    QByteArray savedXdg = qgetenv("XDG_DATA_HOME");
    MessageBoxRecorder boxes;

    QString dataFolder() const { return home.path() + "/data/Velmora/"; }
    QString localFile() const { return dataFolder() + "Kestrova.ini"; }

    void SetUp() override { qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + "/data")); }
    void TearDown() override
    {
        if (savedXdg.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", savedXdg);
    }

    static void put(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray get(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};
