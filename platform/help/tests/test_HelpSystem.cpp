/*
 * Runs HelpSystem against the shipped help pages, linked as a help folder beside a temporary
 * program folder, with the viewer hook recording each URL instead of opening it. Each test checks
 * which page a context reaches, or which message boxes appear when the folder or the viewer fails.
 */
#include "help/HelpSystem.h"

#include "MessageBoxRecorder.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A program folder with the shipped help pages beside it.
class HelpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // help/<base name> under the temporary folder is where helpFolder looks for
        // file("Rodava.chm").
        ASSERT_TRUE(QFile::link(KESTROVA_HELP_SOURCE_DIR, m_dir.path() + "/help"));
        // Returning viewerWorks lets a test make the viewer fail without a real desktop.
        HelpSystem::setViewerHook([this](const QUrl& url) {
            opened.append(url);
            return viewerWorks;
        });
    }
    void TearDown() override
    {
        // HelpSystem state is static, so each test must leave no hook or help file behind for the
        // next.
        HelpSystem::setViewerHook(nullptr);
        HelpSystem::setHelpFile(QString());
    }
    QString file(const QString& name) const { return m_dir.path() + "/" + name; }

    QTemporaryDir m_dir;
    QList<QUrl> opened;
    bool viewerWorks = true;
};

TEST_F(HelpTest, EveryContextTheProgramsUseHasItsOwnTopic)
{
    const struct {
        const char* file;
        int context;
        const char* topic;
    } cases[] = {
        { "Rodava.chm", 50, "starting.html" }, { "Rodava.chm", 70, "options.html" },
        { "Rodava.chm", 111, "options.html" }, { "Rodava.chm", 200, "about.html" },
        { "Rodava.chm", 600, "main-window.html" }, { "Rodava.chm", 650, "connect-to-person.html" },
        { "Rodava.chm", 700, "options.html" }, { "Rodava.chm", 800, "options-general.html" },
        { "Rodava.chm", 900, "options-audio-video.html" }, { "Rodava.chm", 1000, "options-network.html" },
        { "Rodava.chm", 1100, "data-manager.html" }, { "Rodava.chm", 2200, "login.html" },
        { "Rodava.chm", 2400, "common-questions.html" }, { "Velmora.chm", 10020, "other-software.html" },
        { "mand500.hlp", 0, "index.html" }, { "Rodava.chm", 0, "index.html" },
        { "Rodava.chm", 4242, "index.html" }, // unmapped: the contents
    };
    // Each mapped context must name a page that exists; 4242 is unmapped and context 0 skips the
    // map, so both give index.html.
    for (const auto& c : cases) {
        const QString path = HelpSystem::topicPath(file(c.file), c.context);
        EXPECT_EQ(QFileInfo(path).fileName(), c.topic) << c.file << " " << c.context;
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    }
}

TEST_F(HelpTest, ShowContextOpensTheTopicOfTheApplicationsHelpFile)
{
    MessageBoxRecorder boxes;
    HelpSystem::setHelpFile(file("Rodava.chm"));
    EXPECT_TRUE(HelpSystem::showContext(2400));
    // showFile ignores the application's help file and uses the given one; showSearch gets
    // search.html when the folder has it.
    EXPECT_TRUE(HelpSystem::showFile(file("Velmora.chm"), 10020));
    EXPECT_TRUE(HelpSystem::showSearch(file("Rodava.chm")));
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(m_dir.path() + "/help/Rodava/common-questions.html"));
    EXPECT_EQ(opened[1], QUrl::fromLocalFile(m_dir.path() + "/help/Velmora/other-software.html"));
    EXPECT_EQ(opened[2].fileName(), "search.html");
    EXPECT_TRUE(boxes.boxes().isEmpty());
}

TEST_F(HelpTest, MissingHelpFileOrViewerGivesAClearMessage)
{
    MessageBoxRecorder boxes;
    // Missing.chm has no help folder, so topicPath is empty, the hook is never called, and the
    // first box names the file.
    EXPECT_FALSE(HelpSystem::showFile(file("Missing.chm"), 600));
    EXPECT_TRUE(opened.isEmpty());
    viewerWorks = false;
    // Context 600 resolves to main-window.html; the viewer then reports failure, and the second
    // box names that page.
    EXPECT_FALSE(HelpSystem::showFile(file("Rodava.chm"), 600));
    ASSERT_EQ(boxes.boxes().size(), 2);
    EXPECT_TRUE(boxes.texts()[0].contains("Missing.chm cannot be found"));
    EXPECT_EQ(boxes.titles()[0], "Help");
    EXPECT_TRUE(boxes.texts()[1].contains("main-window.html"));
}

TEST_F(HelpTest, F1ShowsTheContextOfTheFocusedWidgetOrItsForm)
{
    HelpSystem::installF1Handler();
    HelpSystem::setHelpFile(file("Rodava.chm"));
    QWidget form;
    form.setProperty("HelpContext", 700);
    auto* edit = new QLineEdit(&form);
    auto* layout = new QVBoxLayout(&form);
    layout->addWidget(edit);
    form.show();
    // The filter acts only at the focus widget, so the form must be active for edit to hold focus.
    QApplication::setActiveWindow(&form);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_F1);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].fileName(), "options.html");
    // The nearest widget with a positive context wins over the form's 700.
    edit->setProperty("HelpContext", 1000);
    QTest::keyClick(edit, Qt::Key_F1);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[1].fileName(), "options-network.html");
}

} // namespace
