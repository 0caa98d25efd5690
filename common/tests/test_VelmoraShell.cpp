/*
 * Tests the shell helpers with the open call replaced by a recorder. The fixture's hook stores
 * each open request and answers with openWorks. MessageBoxRecorder captures every message box and
 * answers it. The tests cover special folder paths, the connect prompt before opening a URL, the
 * error box shown when a launch fails, and starting the editor in place of notepad.
 */
#include "ScopedEnv.h"
#include "TestSupport.h"
#include "VelmoraShell.h"

#include "MessageBoxRecorder.h"
#include "shell/Shell.h"

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// SetUp installs a hook that captures this fixture. TearDown must remove it, or a later test would
// call into a destroyed fixture.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shell::setOpenHook([this](const shell::OpenRequest& r) {
            opened.append(r);
            return openWorks;
        });
    }
    void TearDown() override { shell::setOpenHook(nullptr); }
    QList<shell::OpenRequest> opened;
    // Set to false before a call to make every open request fail.
    bool openWorks = true;
};

TEST_F(ShellTest, SpecialFoldersEndInASlash)
{
    QTemporaryDir dir;
    // ScopedEnv holds XDG_DATA_HOME on the temporary folder until the test ends, so the expected
    // path is known.
    testsupport::ScopedEnv xdgData("XDG_DATA_HOME", dir.path().toUtf8());
    EXPECT_EQ(GetSpecialFolder(CSIDL_APPDATA), dir.path() + "/");
    // A folder without a counterpart: a lone separator, as the shell's empty path gives.
    EXPECT_EQ(GetSpecialFolder(12345), "/");
}

TEST_F(ShellTest, OpenUrlAsksFirstWhenTold)
{
    MessageBoxRecorder boxes(ui::mrNo);
    // With asking on and the answer No, the call returns false before anything is opened.
    EXPECT_FALSE(OpenURL("https://www.example.com/derizo.html?exe", true));
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(boxes.boxes().size(), 1);
    const ui::MessageRequest& ask = boxes.boxes()[0];
    EXPECT_EQ(ask.text, "Connect to the Internet now?");
    EXPECT_EQ(ask.title, "Confirm");
    EXPECT_EQ(ask.icon, ui::Icon::Question);
    EXPECT_EQ(ask.buttons, ui::btYes | ui::btNo);

    boxes.setAnswer(ui::mrYes);
    EXPECT_TRUE(OpenURL("https://www.example.com/derizo.html?exe", true));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].url.toString(), "https://www.example.com/derizo.html?exe");

    boxes.clear();
    // Passing false skips the question, so no box appears.
    EXPECT_TRUE(OpenURL("https://www.example.com/?zqexe", false));
    EXPECT_TRUE(boxes.boxes().isEmpty());
}

TEST_F(ShellTest, FailuresShowLaunchErrorAndReturnFalse)
{
    openWorks = false;
    testsupport::ScopedEnv visual("VISUAL", "kestrova-editor");
    const struct {
        const char* name;
        std::function<bool()> call;
        const char* text;
    } cases[] = {
        { "browser", [] { return OpenURL("https://www.example.com/", false); },
            "Could not start your Internet browser" },
        { "mail", [] { return LaunchFile("mailto:support@example.com?subject=Kestrova Feedback"); },
            "Could not launch mailto:support@example.com?subject=Kestrova Feedback" },
        { "document", [] { return LaunchFile("no-such-document-kestrova.txt"); },
            "Could not launch no-such-document-kestrova.txt" },
        { "editor", [] { return LaunchFileWithParams("notepad", "/tmp/some file.sql"); },
            "Could not launch notepad" },
    };
    // Each case gets its own recorder, so the text list holds only the box from that call.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MessageBoxRecorder boxes;
        EXPECT_FALSE(c.call());
        EXPECT_EQ(boxes.texts(), QStringList { c.text });
        EXPECT_EQ(boxes.titles(), QStringList { "Launch Error" });
    }
}

TEST_F(ShellTest, NotepadWithAFileStartsTheEditorOnIt)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/query 1.sql";
    ASSERT_TRUE(testsupport::writeFile(file));
    MessageBoxRecorder boxes;
    {
        // VISUAL names the program that replaces notepad. The requests are recorded while it is
        // set, so ending its scope before the checks changes nothing.
        testsupport::ScopedEnv visual("VISUAL", "kestrova-editor");
        EXPECT_TRUE(LaunchFileWithParams("notepad", file));
        EXPECT_TRUE(LaunchFile("notepad"));
    }
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0].program, "kestrova-editor");
    EXPECT_EQ(opened[0].arguments, QStringList({ file }));
    // Launching notepad without a file passes no arguments.
    EXPECT_TRUE(opened[1].arguments.isEmpty());
    EXPECT_TRUE(boxes.boxes().isEmpty());
}

} // namespace
