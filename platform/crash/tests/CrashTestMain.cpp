// The crash reporter's tests run under the programs' own application object. Reports
// go to a data folder of their own; a death test's child process keeps its parent's.
#include "crash/KestrovaApplication.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir data;
    if (qEnvironmentVariableIsEmpty("KESTROVA_CRASH_TEST_DATA")) {
        qputenv("KESTROVA_CRASH_TEST_DATA", data.path().toUtf8());
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
    }
    KestrovaApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("CrashTest"));
    app.setApplicationVersion(QStringLiteral("9.8.7"));
    ::testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    return RUN_ALL_TESTS();
}
