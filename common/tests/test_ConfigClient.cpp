// TConfig as the client builds it.
#include "ConfigFixture.h"
#include "FormatSettings.h"
#include "ScopedFormatSettings.h"
#include "ShowOutcome.h"

namespace {

using ConfigClient = ConfigFixture;

// Before LoadFiles the object has no level or address. Loading creates the data folder and the
// server settings subfolder but writes no file.
TEST_F(ConfigClient, WithoutSettingsFilesEveryOptionTakesItsDefault)
{
    TConfig c { Program::Client };
    EXPECT_EQ(c.Level, 0);
    EXPECT_TRUE(c.IPAddr.isEmpty());
    ShowOutcome(c.LoadFiles());
    EXPECT_EQ(c.DataFolder, dataFolder());
    EXPECT_TRUE(QDir(dataFolder()).exists());
    EXPECT_EQ(c.IniFileName, localFile());
    EXPECT_EQ(c.ServerSettingsFolder, dataFolder() + "Rodava/");
    EXPECT_TRUE(QDir(c.ServerSettingsFolder).exists());
    EXPECT_TRUE(c.AppFolder.endsWith('/'));
    EXPECT_EQ(c.Level, 'A');
    EXPECT_EQ(c.TrueText, "True");
    EXPECT_EQ(c.FalseText, "False");

    EXPECT_TRUE(c.ShowTips && c.ShowLogPanels && c.ShowCaptures && c.RenderAudio);
    EXPECT_FALSE(c.StretchPreferredVideoSize || c.MuteAudio);
    EXPECT_EQ(c.StartingTip, 1);
    EXPECT_EQ(c.LastLogin, "Administrator");
    EXPECT_EQ(c.IPAddr, "127.0.0.1");
    EXPECT_TRUE(c.LastEmployee.isEmpty() && c.EmployeeID.isEmpty());
    EXPECT_EQ(c.FrameRate, 0);
    EXPECT_EQ(c.VideoDevice + c.VideoSize + c.VideoSubtype + c.PreferredVideoSize + c.AudioInput
            + c.AudioDevice + c.LastEmployeeViewType + c.LastTable + c.LastTableTab + c.EmployeeType,
        0);
    // No copy of the server's settings yet.
    EXPECT_FALSE(c.UseLocalIPs);
    EXPECT_EQ(c.CameraPort, "8805");
    EXPECT_EQ(c.DesktopPort, "8806");
    EXPECT_EQ(c.NetworkStreaming, 1);
    EXPECT_TRUE(c.MediaServerPublishingPointURL.isEmpty());

    EXPECT_FALSE(QFile::exists(localFile())); // only a write creates it
    // No message box appears when every settings file is missing.
    EXPECT_TRUE(boxes.boxes().isEmpty());
}

TEST_F(ConfigClient, FirstWriteListsTheKeysInTheirOrderAndStoresEmployeeIDAsLastLogin)
{
    // Pins the decimal separator to '.', so FrameRate is written as 12.5 in the expected text.
    testsupport::ScopedFormatSettings point(u'.');
    TConfig c { Program::Client };
    ShowOutcome(c.LoadFiles());
    c.EmployeeID = "E42";
    c.FrameRate = 12.5;
    c.VideoSize = 3;
    c.LastEmployee = "Jo";
    ShowOutcome(c.WriteLocalFile());
    // A new file holds only the client's keys, in this order, with LF line ends and an empty line
    // between the sections.
    EXPECT_EQ(get(localFile()),
        "[Options]\nShowTips=1\nShowLogPanels=1\nShowCaptures=1\nFrameRate=12.5\nVideoDevice=0\nVideoSize=3\n"
        "VideoSubtype=0\nPreferredVideoSize=0\nStretchPreferredVideoSize=0\nRenderAudio=1\nMuteAudio=0\n"
        "AudioInput=0\nAudioDevice=0\nIPAddr=127.0.0.1\n\n"
        "[Defaults]\nStartingTip=1\nLastLogin=E42\nLastEmployee=Jo\nLastEmployeeViewType=0\n");
    EXPECT_EQ(c.LastLogin, "Administrator"); // memory keeps the value read at start

    TConfig next { Program::Client };
    ShowOutcome(next.LoadFiles());
    // The next start reads LastLogin from the file, so it sees the EmployeeID that was written
    // under that key.
    EXPECT_EQ(next.LastLogin, "E42");
    EXPECT_DOUBLE_EQ(next.FrameRate, 12.5);
    EXPECT_EQ(next.VideoSize, 3);
    EXPECT_TRUE(boxes.boxes().isEmpty());
}

TEST_F(ConfigClient, OddValuesReadAsTheirDefaultsOrLow16Bits)
{
    // Values that are not plain numbers: "True" and "fast" read as each key's default, "$10" as
    // hex 16 and "0x7" as 7.
    put(localFile(),
        "[Options]\nIPAddr=\nStretchPreferredVideoSize=True\nShowTips=True\nShowCaptures=2\n"
        "VideoDevice=65541\nVideoSize=-1\nAudioDevice=$10\nFrameRate=fast\n"
        "[Defaults]\nLastLogin=\nStartingTip=0x7\n");
    put(dataFolder() + "Rodava/Kestrova.ini",
        "[Options]\nNetworkStreaming=65537\nUseLocalIPs=1\nCameraPort= 9100 \nDesktopPort=\n");
    TConfig c { Program::Client };
    ShowOutcome(c.LoadFiles());
    EXPECT_EQ(c.IPAddr, "127.0.0.1"); // present but empty
    EXPECT_EQ(c.LastLogin, ""); // present but empty: no default
    EXPECT_FALSE(c.StretchPreferredVideoSize);
    EXPECT_TRUE(c.ShowTips);
    EXPECT_TRUE(c.ShowCaptures);
    // 65541 keeps its low 16 bits, since 65541 - 65536 = 5; -1 becomes 65535.
    EXPECT_EQ(c.VideoDevice, 5);
    EXPECT_EQ(c.VideoSize, 65535);
    EXPECT_EQ(c.AudioDevice, 16);
    EXPECT_EQ(c.StartingTip, 7);
    EXPECT_EQ(c.FrameRate, 0);
    EXPECT_EQ(c.NetworkStreaming, 1);
    EXPECT_TRUE(c.UseLocalIPs);
    // Blanks around the port are dropped. An empty DesktopPort stays empty rather than taking
    // 8806.
    EXPECT_EQ(c.CameraPort, "9100");
    EXPECT_EQ(c.DesktopPort, "");

    put(dataFolder() + "Rodava/Kestrova.ini", "[Options]\nNetworkStreaming=two\n");
    c.NetworkStreaming = 2;
    c.ReadServerSettings(); // the client reads the fresh copy again after each fetch
    // The non-numeric value replaces the 2 set in memory with the default 1.
    EXPECT_EQ(c.NetworkStreaming, 1);
}

// The client never reads LastTable and LastTableTab, and it rewrites the file around them: its own
// keys follow in the same section, while other sections and the CR LF line ends stay.
TEST_F(ConfigClient, NeverTouchesTheServersKeys)
{
    const QByteArray before = "[Defaults]\r\nLastTable=4\r\nLastTableTab=2\r\n\r\n[frmTables]\r\nLeft=10\r\n";
    put(localFile(), before);
    TConfig c { Program::Client };
    ShowOutcome(c.LoadFiles());
    EXPECT_EQ(c.LastTable, 0);
    EXPECT_EQ(c.LastTableTab, 0);
    ShowOutcome(c.WriteLocalFile());
    const QByteArray after = get(localFile());
    EXPECT_TRUE(after.startsWith("[Defaults]\r\nLastTable=4\r\nLastTableTab=2\r\nStartingTip=1\r\n"))
        << after.data();
    EXPECT_TRUE(after.contains("\r\n[frmTables]\r\nLeft=10\r\n")) << after.data();
}

TEST_F(ConfigClient, FrameRateKeepsTheLocaleSeparator)
{
    testsupport::ScopedFormatSettings comma(u',');
    TConfig c { Program::Client };
    ShowOutcome(c.LoadFiles());
    c.FrameRate = 7.5;
    ShowOutcome(c.WriteLocalFile());
    // Under a ',' separator, FrameRate is written with a comma and read back with it.
    EXPECT_TRUE(get(localFile()).contains("FrameRate=7,5\n"));
    TConfig next { Program::Client };
    ShowOutcome(next.LoadFiles());
    EXPECT_DOUBLE_EQ(next.FrameRate, 7.5);
}

TEST_F(ConfigClient, BadSettingsFilesReadAsDefaults)
{
    QByteArray garbage;
    for (int i = 0; i < 70000; ++i)
        garbage.append(char((i * 131) % 256));
    // Three files that must not disturb loading: 70000 bytes of noise, repeated keys and sections,
    // and a value of 1 MiB followed by a key without '='.
    const QByteArray files[] = {
        garbage,
        "[Options]\nShowTips=0\nShowTips=1\n[Options]\nMuteAudio=1\n[Defaults]\nStartingTip=9\n[defaults]\n"
        "StartingTip=3",
        "[Options]\nIPAddr=" + QByteArray(1 << 20, 'z') + "\nShowTips",
    };
    for (const QByteArray& file : files) {
        put(localFile(), file);
        TConfig c { Program::Client };
        ShowOutcome(c.LoadFiles());
        // Whatever the file held, these keys keep their defaults.
        EXPECT_EQ(c.LastLogin, "Administrator");
        EXPECT_FALSE(c.MuteAudio);
        EXPECT_TRUE(c.RenderAudio);
    }
    TConfig dup { Program::Client };
    put(localFile(), files[1]);
    ShowOutcome(dup.LoadFiles());
    EXPECT_FALSE(dup.ShowTips); // the first copy counts
    // StartingTip comes from the first [Defaults], not from the later [defaults]. The second
    // [Options] block's MuteAudio=1 is not read either.
    EXPECT_EQ(dup.StartingTip, 9);
    EXPECT_TRUE(boxes.boxes().isEmpty());
}

TEST_F(ConfigClient, UnwritableSettingsFileShowsWriteErrorAndGoesOn)
{
    TConfig c { Program::Client };
    ShowOutcome(c.LoadFiles());
    // A folder where the file should be: it can be neither read nor replaced.
    ASSERT_TRUE(QDir().mkpath(localFile()));
    c.ShowTips = false;
    ShowOutcome(c.WriteLocalFile());
    ASSERT_EQ(boxes.boxes().size(), 1); // the write stops at the first failing key
    const ui::MessageRequest& box = boxes.boxes().first();
    EXPECT_EQ(box.title, "Write error");
    EXPECT_TRUE(box.text.contains(localFile())) << box.text.toStdString();
    EXPECT_EQ(box.icon, ui::Icon::None);
    EXPECT_EQ(box.buttons, ui::btOK);
    EXPECT_EQ(box.owner, nullptr);
    // A failed write leaves the values in memory as they were set.
    EXPECT_FALSE(c.ShowTips);
}

TEST_F(ConfigClient, FailedReadStopsAtTheFailingStep)
{
    put(localFile(), "[Options]\nShowTips=0\nMuteAudio=1\n");
    // A file with the server settings folder's name makes creating that folder fail during
    // LoadFiles.
    put(dataFolder() + "Rodava", "a file where the folder should be");
    TConfig c { Program::Client };
    ShowOutcome(c.LoadFiles());
    // Only the failing step shows a box.
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.titles().first(), "Write error");
    EXPECT_TRUE(boxes.texts().first().contains("Rodava"));
    EXPECT_FALSE(c.ShowTips); // read before the failure
    // The folder name stays empty when the folder cannot be made.
    EXPECT_TRUE(c.ServerSettingsFolder.isEmpty());
    EXPECT_FALSE(c.MuteAudio); // after it: untouched
    EXPECT_EQ(c.Level, 'A'); // Load goes on
}

TEST(ConfigUnit, TranslateAndProgramVersion)
{
    // Translate returns its text unchanged, both for a known title and for any other text.
    EXPECT_EQ(Translate("Write error"), "Write error");
    EXPECT_EQ(Translate("anything else"), "anything else");
    EXPECT_EQ(ProgramVersion, "1.000");
}

} // namespace
