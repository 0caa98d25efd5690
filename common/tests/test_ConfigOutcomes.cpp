// TConfig's file methods: both programs' keys in one build, chosen by the program kind, and
// failures returned as outcomes without a message box.
#include "ConfigFixture.h"
#include "ShowOutcome.h"

#include <QGuiApplication>

namespace {

// Fixture for the failure test: serverFolder() lies under home.path(), so the shared file the test
// points ServerSettingsFolder at never sits beside the executable.
class ConfigOutcomes : public ConfigFixture {
protected:
    QString serverFolder() const { return home.path() + "/server/"; }
};

// One per-user file feeds both program kinds. The server reads LastTable but not IPAddr and uses
// its own AppFolder as the settings folder. The client reads IPAddr, leaves LastTable at 0 and
// uses a subfolder of dataFolder().
TEST_F(ConfigOutcomes, EachProgramKindReadsAndWritesItsOwnKeys)
{
    put(localFile(), "[Options]\nShowTips=0\nIPAddr=10.1.1.1\n[Defaults]\nLastTable=3\n");
    TConfig server { Program::Server };
    TConfig client { Program::Client };
    EXPECT_TRUE(server.LoadFiles().ok);
    EXPECT_TRUE(client.LoadFiles().ok);
    EXPECT_EQ(server.program(), Program::Server);
    EXPECT_EQ(client.program(), Program::Client);

    EXPECT_EQ(server.LastTable, 3);
    EXPECT_TRUE(server.IPAddr.isEmpty());
    EXPECT_EQ(server.ServerSettingsFolder, server.AppFolder);
    EXPECT_EQ(client.LastTable, 0);
    EXPECT_EQ(client.IPAddr, "10.1.1.1");
    EXPECT_EQ(client.ServerSettingsFolder, dataFolder() + "Rodava/");

    // Each writes only its keys: the other's survive in the shared per-user file.
    server.LastTable = 5;
    client.IPAddr = "10.2.2.2";
    // Both objects write the same file, one after the other. Reloading fresh objects below shows
    // the client's later write kept the server's LastTable of 5.
    EXPECT_TRUE(server.WriteLocalFile().ok);
    EXPECT_TRUE(client.WriteLocalFile().ok);
    TConfig again { Program::Server };
    TConfig againClient { Program::Client };
    ASSERT_TRUE(again.LoadFiles().ok);
    ASSERT_TRUE(againClient.LoadFiles().ok);
    EXPECT_EQ(again.LastTable, 5);
    EXPECT_EQ(againClient.IPAddr, "10.2.2.2");
    // The recorder holds every message box asked for, so an empty list means no load or write
    // showed anything.
    EXPECT_TRUE(boxes.boxes().isEmpty());
}

TEST_F(ConfigOutcomes, FailuresAreReturnedWithTheirBoxAndNothingIsShown)
{
    // Both program kinds go through the same failing writes, so each one runs the whole sequence.
    for (Program program : { Program::Server, Program::Client }) {
        SCOPED_TRACE(program == Program::Server ? "server" : "client");
        TConfig c { program };
        ASSERT_TRUE(c.LoadFiles().ok);
        c.ServerSettingsFolder = serverFolder();
        // Folders where the files should be.
        ASSERT_TRUE(QDir().mkpath(localFile()));
        ASSERT_TRUE(QDir().mkpath(serverFolder() + "Kestrova.ini"));

        // A per-user write failure carries the title "Write error", no icon, and the file's full
        // path in its text.
        const Outcome local = c.WriteLocalFile();
        EXPECT_FALSE(local.ok);
        EXPECT_EQ(local.title, "Write error");
        EXPECT_EQ(local.icon, ui::Icon::None);
        EXPECT_TRUE(local.text.contains(localFile())) << local.text.toStdString();

        // The shared-file failure leaves its title empty; once shown, the box takes the
        // application's display name as its title instead.
        const Outcome shared = c.WriteServerFile();
        EXPECT_FALSE(shared.ok);
        EXPECT_TRUE(shared.title.isEmpty()); // a plain message
        EXPECT_TRUE(shared.text.contains(serverFolder() + "Kestrova.ini")) << shared.text.toStdString();
        EXPECT_TRUE(boxes.boxes().isEmpty());

        // The commands' form shows exactly these boxes.
        ShowOutcome(local);
        ShowOutcome(shared);
        ASSERT_EQ(boxes.boxes().size(), 2);
        EXPECT_EQ(boxes.texts(), QStringList({ local.text, shared.text }));
        EXPECT_EQ(boxes.titles().first(), "Write error");
        EXPECT_EQ(boxes.boxes().last().title, QGuiApplication::applicationDisplayName());
        // The recorder and both directories are cleared so the next program kind starts with
        // nothing in the way.
        boxes.clear();
        QDir(localFile()).removeRecursively();
        QDir(serverFolder()).removeRecursively();
    }
}

// A plain file at the client's settings-folder path blocks creating that folder. LoadFiles then
// returns a failed Outcome titled "Write error" that names the path. It still goes on loading, as
// Level holding 'A' shows.
TEST_F(ConfigOutcomes, AFailedReadIsReturnedAndLoadingGoesOn)
{
    put(dataFolder() + "Rodava", "a file where the folder should be");
    TConfig c { Program::Client };
    const Outcome read = c.LoadFiles();
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.title, "Write error");
    EXPECT_TRUE(read.text.contains("Rodava"));
    EXPECT_EQ(c.Level, 'A');
    EXPECT_TRUE(boxes.boxes().isEmpty());
}

} // namespace
