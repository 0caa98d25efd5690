/*
 * Checks the file helpers the settings code relies on. The folder helpers are read while ScopedEnv
 * points XDG_CONFIG_HOME or TMPDIR at a temporary folder. SaveTextToFile is checked for the bytes
 * it leaves on disk: line endings, replacing a longer file, and EFCreateError when the file cannot
 * be created.
 */
#include "ScopedEnv.h"
#include "TestSupport.h"
#include "VelmoraFile.h"

#include "errors/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using testsupport::readFile;

TEST(VelmoraFile, WindowsFolderIsTheConfigHome)
{
    QTemporaryDir dir;
    testsupport::ScopedEnv config("XDG_CONFIG_HOME", dir.path().toUtf8());
    // The folder exists, so it comes back with a trailing slash added.
    EXPECT_EQ(GetWindowsFolder(), dir.path() + "/");
    // A folder that does not exist comes back unchanged, without the separator.
    config.set((dir.path() + "/missing").toUtf8());
    EXPECT_EQ(GetWindowsFolder(), dir.path() + "/missing");
}

TEST(VelmoraFile, TempFolderEndsInASlash)
{
    QTemporaryDir dir;
    testsupport::ScopedEnv tmp("TMPDIR", dir.path().toUtf8());
    EXPECT_EQ(GetTempFolder(), dir.path() + "/");
}

TEST(VelmoraFile, SaveTextToFileEndsEveryLineWithCrLf)
{
    // Each pair is the text passed in and the exact bytes expected on disk; the same path is
    // rewritten on every pass.
    const struct {
        const char* text;
        const char* file;
    } cases[] = {
        { "", "" },
        { "a", "a\r\n" },
        { "a\r\n", "a\r\n" },
        { "a\r\nb", "a\r\nb\r\n" },
        { "a\rb\nc\r\n", "a\r\nb\r\nc\r\n" },
        { "a\n\nb", "a\r\n\r\nb\r\n" },
        { "\n\r", "\r\n\r\n" }, // LF then a lone CR: two empty lines
        { "[Options]\nCameraPort=8080", "[Options]\r\nCameraPort=8080\r\n" },
    };
    QTemporaryDir dir;
    const QString path = dir.path() + "/Kestrova.ini";
    for (const auto& c : cases) {
        SaveTextToFile(QString::fromUtf8(c.text), path);
        // On a failure the input is printed as hex, so any line-ending bytes can be seen.
        EXPECT_EQ(readFile(path), QByteArray(c.file)) << QByteArray(c.text).toHex().constData();
    }
}

TEST(VelmoraFile, SaveTextToFileReplacesAnOldLongerFile)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/copy.ini";
    // The second write must cut the file down to the new text and drop the old 1000 characters.
    SaveTextToFile(QString(1000, 'x'), path);
    SaveTextToFile("short", path);
    EXPECT_EQ(readFile(path), "short\r\n");
}

TEST(VelmoraFile, SaveTextToFileThatCannotBeCreatedRaisesEFCreateError)
{
    QTemporaryDir dir;
    EXPECT_THROW(SaveTextToFile("x", dir.path() + "/no/such/folder/a.ini"), EFCreateError);
    EXPECT_THROW(SaveTextToFile("x", dir.path()), EFCreateError); // a folder
}

} // namespace
