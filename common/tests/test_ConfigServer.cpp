// TConfig as the server builds it.
#include "ConfigFixture.h"
#include "ShowOutcome.h"

#include <QCoreApplication>

namespace {

// serverFile() is the path WriteServerFile uses once load() has moved ServerSettingsFolder to
// home.path() + "/server/".
class ConfigServer : public ConfigFixture {
protected:
    QString serverFile() const { return home.path() + "/server/Kestrova.ini"; }
    // Load, then keep the shared settings file out of the build folder.
    void load(TConfig& c)
    {
        // The outcome goes through ShowOutcome as in the program, so any load failure would appear
        // as a recorded box.
        ShowOutcome(c.LoadFiles());
        // The trailing slash matters because the file name is appended straight to this folder, as
        // serverFile() shows.
        c.ServerSettingsFolder = home.path() + "/server/";
        // The folder is made up front so WriteServerFile has somewhere to create its file.
        QDir().mkpath(c.ServerSettingsFolder);
    }
};

// The per-user file also holds client keys. The server takes only LastTable and LastTableTab,
// ignores ShowTips=1 and IPAddr, and gets its settings folder from the executable's directory with
// a slash added.
TEST_F(ConfigServer, ReadsOnlyTheDataManagersKeys)
{
    put(localFile(), "[Options]\nShowTips=1\nIPAddr=10.1.1.1\n[Defaults]\nLastTable=3\nLastTableTab=65538\n");
    TConfig c { Program::Server };
    ShowOutcome(c.LoadFiles());
    EXPECT_EQ(c.ServerSettingsFolder, QCoreApplication::applicationDirPath() + "/");
    EXPECT_EQ(c.ServerSettingsFolder, c.AppFolder);
    EXPECT_EQ(c.LastTable, 3);
    // 65538 is expected back as 2, which is 65538 - 65536, the value's low 16 bits.
    EXPECT_EQ(c.LastTableTab, 2);
    EXPECT_FALSE(c.ShowTips);
    EXPECT_TRUE(c.IPAddr.isEmpty());
    EXPECT_TRUE(c.LastLogin.isEmpty());
    EXPECT_EQ(c.Level, 'A');
}

// The write updates LastTable in place and adds LastTableTab right after it in [Defaults]. Every
// other key, blank line and section stays byte for byte.
TEST_F(ConfigServer, WriteChangesOnlyLastTableAndLastTableTab)
{
    const QByteArray before = "[Options]\nShowTips=0\nIPAddr=10.1.1.1\n\n[Defaults]\nLastLogin=E7\n"
                              "LastTable=1\n\n[frmOptions]\nLeft=3\n";
    put(localFile(), before);
    TConfig c { Program::Server };
    load(c);
    c.LastTable = 5;
    c.LastTableTab = 2;
    ShowOutcome(c.WriteLocalFile());
    EXPECT_EQ(get(localFile()),
        "[Options]\nShowTips=0\nIPAddr=10.1.1.1\n\n[Defaults]\nLastLogin=E7\nLastTable=5\nLastTableTab=2\n\n"
        "[frmOptions]\nLeft=3\n");
    EXPECT_TRUE(boxes.boxes().isEmpty());
}

// WriteServerFile puts the five shared settings under [Options], with true written as 1. A fresh
// object with only the folder set reads them back through ReadServerSettings, without calling
// LoadFiles.
TEST_F(ConfigServer, WriteServerSettingsThenReadBack)
{
    TConfig c { Program::Server };
    load(c);
    c.UseLocalIPs = true;
    c.CameraPort = "9001";
    c.DesktopPort = "9002";
    c.NetworkStreaming = 2;
    c.MediaServerPublishingPointURL = "http://media/pp";
    ShowOutcome(c.WriteServerFile());
    EXPECT_EQ(get(serverFile()),
        "[Options]\nUseLocalIPs=1\nCameraPort=9001\nDesktopPort=9002\nNetworkStreaming=2\n"
        "MediaServerPublishingPointURL=http://media/pp\n");
    TConfig other { Program::Server };
    other.ServerSettingsFolder = c.ServerSettingsFolder;
    other.ReadServerSettings();
    EXPECT_TRUE(other.UseLocalIPs);
    EXPECT_EQ(other.CameraPort, "9001");
    EXPECT_EQ(other.DesktopPort, "9002");
    EXPECT_EQ(other.NetworkStreaming, 2);
    EXPECT_EQ(other.MediaServerPublishingPointURL, "http://media/pp");
    EXPECT_TRUE(boxes.boxes().isEmpty());
}

// Both write failures come back as outcomes and are shown through ShowOutcome, and the test simply
// carries on. The shared-file box has a title other than "Write error" and only an OK button.
TEST_F(ConfigServer, WriteFailuresAreShownAndTheProgramGoesOn)
{
    TConfig c { Program::Server };
    load(c);
    // Folders where the files should be.
    ASSERT_TRUE(QDir().mkpath(serverFile()));
    ASSERT_TRUE(QDir().mkpath(localFile()));

    ShowOutcome(c.WriteServerFile()); // the plain message dialog
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_TRUE(boxes.texts().first().contains(serverFile())) << boxes.texts().first().toStdString();
    EXPECT_NE(boxes.titles().first(), "Write error");
    EXPECT_EQ(boxes.boxes().first().buttons, ui::btOK);

    boxes.clear();
    ShowOutcome(c.WriteLocalFile()); // the "Write error" box
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.titles().first(), "Write error");
    EXPECT_TRUE(boxes.texts().first().contains(localFile()));
}

} // namespace
