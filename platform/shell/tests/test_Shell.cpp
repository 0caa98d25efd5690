/*
 * Tests the folder mapping and the opening functions without touching the desktop. OpenRecorder
 * installs a hook through setOpenHook, so each open becomes a recorded OpenRequest answered with a
 * chosen result. ScopedEnv sets or clears an environment variable for one scope, which lets the
 * tests control the XDG folders, VISUAL, EDITOR and PATH. Each test checks how many requests
 * reached the hook and their kind, URL, program and arguments.
 */
#include "ScopedEnv.h"
#include "TestSupport.h"
#include "shell/Shell.h"
#include "shell/ShellFolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Records what would be opened and answers with a chosen result.
class OpenRecorder {
public:
    // The lambda captures this, so the recorder must outlive every open that can reach the hook.
    // The destructor removes the hook for that reason.
    explicit OpenRecorder(bool result = true)
    {
        shell::setOpenHook([this, result](const shell::OpenRequest& r) {
            requests.append(r);
            return result;
        });
    }
    ~OpenRecorder() { shell::setOpenHook(nullptr); }
    QList<shell::OpenRequest> requests;
};

TEST(ShellFolders, MapToXdgFolders)
{
    QTemporaryDir home;
    testsupport::ScopedEnv data("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    testsupport::ScopedEnv config("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    // 26 is 0x1a, so both application-data numbers land on the data home.
    EXPECT_EQ(shell::specialFolderPath(26), home.path() + "/data"); // application data
    EXPECT_EQ(shell::specialFolderPath(0x1c), home.path() + "/data"); // local application data
    EXPECT_EQ(shell::windowsFolder(), home.path() + "/config");
    EXPECT_EQ(shell::specialFolderPath(0x24), home.path() + "/config");
    EXPECT_EQ(shell::specialFolderPath(0x28), QDir::homePath());
    EXPECT_TRUE(shell::specialFolderPath(9999).isEmpty());
    // Paths come without a trailing '/', even when $TMPDIR has one.
    EXPECT_FALSE(shell::tempFolder().endsWith('/'));
}

TEST(ShellOpen, UrlsAndMailLinksGoToTheDesktopHandler)
{
    OpenRecorder rec;
    // A mailto link passed to shellExecute arrives as a Url request whose query keeps its blank
    // once fully decoded.
    EXPECT_TRUE(shell::shellExecute("mailto:support@example.com?subject=Kestrova Feedback"));
    EXPECT_TRUE(shell::openUrl("https://www.example.com/derizo.html?exe"));
    // A text without a scheme is taken as a web address and recorded with the "http" scheme.
    EXPECT_TRUE(shell::openUrl("www.example.com"));
    ASSERT_EQ(rec.requests.size(), 3);
    EXPECT_EQ(rec.requests[0].kind, shell::OpenRequest::Url);
    EXPECT_EQ(rec.requests[0].url.scheme(), "mailto");
    EXPECT_EQ(rec.requests[0].url.query(QUrl::FullyDecoded), "subject=Kestrova Feedback");
    EXPECT_EQ(rec.requests[1].url.toString(), "https://www.example.com/derizo.html?exe");
    EXPECT_EQ(rec.requests[2].url.scheme(), "http");
}

TEST(ShellOpen, FailuresReportFalse)
{
    OpenRecorder rec(false);
    EXPECT_FALSE(shell::openUrl("https://www.example.com/"));
    // A blank text is no URL, and an unknown program is not found on PATH, so neither reaches the
    // hook; only the first URL is recorded.
    EXPECT_FALSE(shell::openUrl("   "));
    EXPECT_FALSE(shell::shellExecute("no-such-program-kestrova-xyz"));
    EXPECT_EQ(rec.requests.size(), 1); // only the URL reached the desktop
}

TEST(ShellOpen, DocumentsOpenAsFileUrlsAndProgramsStart)
{
    QTemporaryDir dir;
    const QString doc = dir.path() + "/a b.sql";
    ASSERT_TRUE(testsupport::writeFile(doc));
    OpenRecorder rec;
    // A document ignores its parameters and arrives as its file URL, with the blank in its name
    // intact.
    EXPECT_TRUE(shell::shellExecute(doc, "ignored"));
    // The ".exe" is dropped, sh is found on PATH, and the parameter text is split into two
    // arguments.
    EXPECT_TRUE(shell::shellExecute("sh.exe", "-c true"));
    ASSERT_EQ(rec.requests.size(), 2);
    EXPECT_EQ(rec.requests[0].url, QUrl::fromLocalFile(doc));
    EXPECT_EQ(rec.requests[1].kind, shell::OpenRequest::Program);
    EXPECT_TRUE(rec.requests[1].program.endsWith("/sh"));
    EXPECT_EQ(rec.requests[1].arguments, QStringList({ "-c", "true" }));
}

TEST(ShellOpen, NotepadIsTheUsersEditor)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/my query.sql";
    ASSERT_TRUE(testsupport::writeFile(file));
    OpenRecorder rec;
    {
        // With options in VISUAL, the first word is the program and the rest come before the file.
        testsupport::ScopedEnv visual("VISUAL", "myeditor --wait");
        EXPECT_TRUE(shell::shellExecute("notepad", file));
        // "notepad" matches regardless of case and with ".exe". Without a file, only the editor's
        // own options are passed.
        EXPECT_TRUE(shell::shellExecute("NOTEPAD.EXE"));
    }
    {
        // nullopt unsets VISUAL, so EDITOR is used next.
        testsupport::ScopedEnv visual("VISUAL", std::nullopt);
        testsupport::ScopedEnv editor("EDITOR", "ed");
        EXPECT_TRUE(shell::shellExecute("notepad", file));
    }
    ASSERT_EQ(rec.requests.size(), 3);
    EXPECT_EQ(rec.requests[0].program, "myeditor");
    // A file name with blanks stays one argument.
    EXPECT_EQ(rec.requests[0].arguments, QStringList({ "--wait", file }));
    EXPECT_EQ(rec.requests[1].arguments, QStringList({ "--wait" }));
    EXPECT_EQ(rec.requests[2].program, "ed");
    EXPECT_EQ(rec.requests[2].arguments, QStringList({ file }));
}

TEST(ShellOpen, NotepadWithoutAnyEditorFallsBackToTheDesktopForAFile)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/q.sql";
    ASSERT_TRUE(testsupport::writeFile(file));
    testsupport::ScopedEnv visual("VISUAL", std::nullopt);
    testsupport::ScopedEnv editor("EDITOR", std::nullopt);
    // With PATH reduced to the temporary folder, no desktop editor can be found.
    testsupport::ScopedEnv path("PATH", dir.path().toUtf8()); // no desktop editor on PATH
    OpenRecorder rec;
    EXPECT_TRUE(shell::textEditorCommand().isEmpty());
    // With a file, notepad falls back to opening the file on the desktop. Without one there is
    // nothing to open, so the call fails and records nothing.
    EXPECT_TRUE(shell::shellExecute("notepad", file));
    EXPECT_FALSE(shell::shellExecute("notepad"));
    ASSERT_EQ(rec.requests.size(), 1);
    EXPECT_EQ(rec.requests[0].url, QUrl::fromLocalFile(file));
}

} // namespace
