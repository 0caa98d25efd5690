#pragma once
// A fixture for TConfig tests: the application-data folder (the XDG data home) in a
// temporary folder, and a recorder for the message boxes.
#include "Config.h"
#include "MessageBoxRecorder.h"
#include "ScopedEnv.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class ConfigFixture : public ::testing::Test {
protected:
    QTemporaryDir home;
    testsupport::ScopedEnv xdgData { "XDG_DATA_HOME", QFile::encodeName(home.path() + "/data") };
    MessageBoxRecorder boxes;

    QString dataFolder() const { return home.path() + "/data/Velmora/"; }
    QString localFile() const { return dataFolder() + "Kestrova.ini"; }

    static void put(const QString& path, const QByteArray& bytes)
    {
        ASSERT_TRUE(testsupport::writeFile(path, bytes)) << path.toStdString();
    }
    static QByteArray get(const QString& path) { return testsupport::readFile(path); }
};
