// The options dialog as the server builds it: the "Configuration" of the shared network
// settings, its port checks, what OK writes and the "SaveIniFile" broadcast.
#include "ConfigFixture.h"
#include "FindChild.h"
#include "ShowOutcome.h"
#include "TRadioGroup.h"
#include "TfrmOptions.h"
#include "VisibleMnemonics.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

namespace {

// Loads a server TConfig, then sets known network values and a server folder inside the fixture's
// home. Each broadcast text is recorded rather than sent, so tests can check what OK stored, wrote
// and announced.
class OptionsServer : public ConfigFixture {
protected:
    void SetUp() override
    {
        // The base setup and the load run before the fields below are set, so these values replace
        // whatever the load read.
        ConfigFixture::SetUp();
        ShowOutcome(config.LoadFiles());
        // The trailing slash matters because serverFile appends the file name directly.
        config.ServerSettingsFolder = home.path() + "/server/";
        // The folder is created so OK's write can succeed; one test puts a folder at the file's
        // path to make the write fail.
        QDir().mkpath(config.ServerSettingsFolder);
        config.UseLocalIPs = true;
        config.CameraPort = "8815";
        config.DesktopPort = "8816";
        // Mode 1 is the second radio item, so the dialog should open with index 1 selected.
        config.NetworkStreaming = 1;
        config.MediaServerPublishingPointURL = "rtmp://media/live";
        // Broadcasts are collected in order, so a test can count how many times OK announced a
        // save.
        links.BroadcastToClients = [this](const QString& text) { broadcasts.append(text); };
    }
    QString serverFile() const { return config.ServerSettingsFolder + "Kestrova.ini"; }

    TConfig config { Program::Server };
    TOptionsLinks links;
    QStringList broadcasts;
};

// Names are searched across all descendants, and each must appear exactly once. This catches a
// duplicate objectName as well as a missing one, including controls on the hidden tabs.
TEST_F(OptionsServer, EveryControlIsFoundByItsName)
{
    TfrmOptions dialog(config, links);
    const char* names[] = { "PageControl1", "tabGen", "tabAudioVideo", "tabNetwork", "chkShowTipsAtStartUp",
        "chkShowLogPanels", "chkShowCaptures", "gbVideo", "edtFrameRate", "cboVideoDevices", "cboVideoSizes",
        "cboVideoSubtypes", "rdgPreferredVideoSize", "chkStretchPreferredVideoSize", "gbAudio",
        "chkRenderAudioDevice", "chkMuteAudio", "cboAudioDevices", "cboAudioInputs", "chkUseLocalIPs",
        "lblIPAddress", "edtIPAddr", "lblCameraPort", "edtCameraPort", "lblDesktopPort", "edtDesktopPort",
        "rdgNetworkStreaming", "grbASFStreamingToWMServer", "edtPublishingPoint", "Panel1", "btnOK",
        "btnCancel", "btnHelp" };
    for (const char* name : names)
        EXPECT_EQ(dialog.findChildren<QWidget*>(name).size(), 1) << name;
}

TEST_F(OptionsServer, ShowsOnlyTheNetworkSettingsLoadedFromConfig)
{
    TfrmOptions dialog(config, links);
    EXPECT_EQ(dialog.objectName(), "frmOptions");
    EXPECT_EQ(dialog.windowTitle(), "Configuration");
    EXPECT_EQ(dialog.property("HelpContext").toInt(), 700);
    auto* pages = child<QTabWidget>(dialog, "PageControl1");
    EXPECT_FALSE(pages->isTabVisible(pages->indexOf(child<QWidget>(dialog, "tabGen"))));
    EXPECT_FALSE(pages->isTabVisible(pages->indexOf(child<QWidget>(dialog, "tabAudioVideo"))));
    EXPECT_EQ(pages->currentWidget(), child<QWidget>(dialog, "tabNetwork"));
    // The dialog is never shown here, so isHidden (explicitly hidden) is checked rather than
    // isVisible, which would be false for every child.
    EXPECT_TRUE(child<QLabel>(dialog, "lblIPAddress")->isHidden());
    EXPECT_TRUE(child<QLineEdit>(dialog, "edtIPAddr")->isHidden());
    for (QWidget* w : std::initializer_list<QWidget*> { child<QCheckBox>(dialog, "chkUseLocalIPs"),
             child<QLineEdit>(dialog, "edtCameraPort"), child<QLineEdit>(dialog, "edtDesktopPort"),
             child<TRadioGroup>(dialog, "rdgNetworkStreaming"),
             child<QGroupBox>(dialog, "grbASFStreamingToWMServer") })
        EXPECT_FALSE(w->isHidden()) << qPrintable(w->objectName());

    EXPECT_TRUE(child<QCheckBox>(dialog, "chkUseLocalIPs")->isChecked());
    EXPECT_EQ(child<QLineEdit>(dialog, "edtCameraPort")->text(), "8815");
    EXPECT_EQ(child<QLineEdit>(dialog, "edtDesktopPort")->text(), "8816");
    // Index 1 comes from NetworkStreaming = 1 in SetUp.
    EXPECT_EQ(child<TRadioGroup>(dialog, "rdgNetworkStreaming")->ItemIndex(), 1);
    EXPECT_EQ(child<TRadioGroup>(dialog, "rdgNetworkStreaming")->Items(),
        QStringList({ "disabled", "direct network streaming", "stream to a WM publishing point" }));
    EXPECT_EQ(child<QLineEdit>(dialog, "edtPublishingPoint")->text(), "rtmp://media/live");
    EXPECT_EQ(child<QCheckBox>(dialog, "chkUseLocalIPs")->toolTip(),
        "Use local network IP addresses instead of Internet addresses");
    // The ampersand marks each button's mnemonic letter.
    EXPECT_EQ(child<QPushButton>(dialog, "btnOK")->text(), "&OK");
    EXPECT_EQ(child<QPushButton>(dialog, "btnCancel")->text(), "&Cancel");
    EXPECT_EQ(child<QPushButton>(dialog, "btnHelp")->text(), "&Help");
    // The form takes the newer look; the buttons and the size and subtype rows keep their own font.
    EXPECT_EQ(dialog.font().family(), "Segoe UI");
    EXPECT_EQ(child<QCheckBox>(dialog, "chkUseLocalIPs")->font().family(), "Segoe UI");
    EXPECT_EQ(child<QPushButton>(dialog, "btnOK")->font().family(), "Tahoma");
    EXPECT_EQ(child<QComboBox>(dialog, "cboVideoSubtypes")->font().family(), "Tahoma");
}

TEST_F(OptionsServer, PublishingPointIsEnabledOnlyForStreamingToAPublishingPoint)
{
    TfrmOptions dialog(config, links);
    // The dialog is shown so the radio clicks reach their handlers.
    dialog.show();
    EXPECT_FALSE(child<QLineEdit>(dialog, "edtPublishingPoint")->isEnabled());
    child<TRadioGroup>(dialog, "rdgNetworkStreaming")->button(2)->click();
    EXPECT_TRUE(child<QLineEdit>(dialog, "edtPublishingPoint")->isEnabled());
    child<TRadioGroup>(dialog, "rdgNetworkStreaming")->button(0)->click();
    EXPECT_FALSE(child<QLineEdit>(dialog, "edtPublishingPoint")->isEnabled());

    // The enabled state is also set when the dialog loads mode 2, not only when the button is
    // clicked.
    config.NetworkStreaming = 2;
    TfrmOptions loaded(config, links);
    EXPECT_TRUE(child<QLineEdit>(loaded, "edtPublishingPoint")->isEnabled());
}

TEST_F(OptionsServer, APortThatIsNotAllDigitsIsRefusedAndNothingIsStored)
{
    // The message is the refused text followed by " is not a valid port number.", and that same
    // text is expected to be selected in the failing field. An empty camera port therefore gives a
    // message that starts with a space and an empty selection.
    struct Case {
        const char* camera;
        const char* desktop;
        const char* message;
        const char* selected;
    };
    const Case cases[] = {
        { "", "8816", " is not a valid port number.", "" },
        { "80a", "x", "80a is not a valid port number.", "80a" }, // the desktop port is not examined
        { "8815", "90 1", "90 1 is not a valid port number.", "90 1" },
        { "-1", "8816", "-1 is not a valid port number.", "-1" },
    };
    // The camera port is checked first and a refusal stops there. Only one box appears for "80a",
    // and "x" is never reported. The desktop port fails only when the camera port is valid, as
    // with "90 1". "-1" fails because the minus sign is not a digit.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.camera);
        // The recorder keeps its boxes across loop passes, so it is cleared for each case.
        boxes.clear();
        TfrmOptions dialog(config, links);
        dialog.show();
        child<QLineEdit>(dialog, "edtCameraPort")->setText(c.camera);
        child<QLineEdit>(dialog, "edtDesktopPort")->setText(c.desktop);
        // Unchecking the box shows that even a valid change is not stored when a port is refused:
        // config.UseLocalIPs stays true.
        child<QCheckBox>(dialog, "chkUseLocalIPs")->setChecked(false);
        QTest::mouseClick(child<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
        EXPECT_EQ(boxes.texts(), QStringList { c.message });
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(
            child<QTabWidget>(dialog, "PageControl1")->currentWidget(), child<QWidget>(dialog, "tabNetwork"));
        // The desktop field holds the selection only in the case whose camera port is the valid
        // "8815".
        QLineEdit* failing = QString(c.camera) == "8815" ? child<QLineEdit>(dialog, "edtDesktopPort")
                                                         : child<QLineEdit>(dialog, "edtCameraPort");
        EXPECT_EQ(failing->selectedText(), c.selected);
        EXPECT_TRUE(config.UseLocalIPs);
        EXPECT_EQ(config.CameraPort, "8815");
        EXPECT_TRUE(broadcasts.isEmpty());
        EXPECT_FALSE(QFile::exists(serverFile()));
    }
}

TEST_F(OptionsServer, OkStoresWritesTheSharedFileAndTellsTheClients)
{
    TfrmOptions dialog(config, links);
    dialog.show();
    child<QCheckBox>(dialog, "chkUseLocalIPs")->setChecked(false);
    child<QLineEdit>(dialog, "edtCameraPort")->setText("00080"); // no range test: any digits pass
    child<QLineEdit>(dialog, "edtDesktopPort")->setText("99999");
    // Mode 2 is picked so the publishing-point field is enabled and its new text is stored.
    child<TRadioGroup>(dialog, "rdgNetworkStreaming")->button(2)->click();
    child<QLineEdit>(dialog, "edtPublishingPoint")->setText("rtmp://media/office");
    QTest::mouseClick(child<QPushButton>(dialog, "btnOK"), Qt::LeftButton);

    EXPECT_TRUE(boxes.boxes().isEmpty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(config.UseLocalIPs);
    // Leading zeros survive because the port is stored as text; 99999 passes because only digits
    // are checked.
    EXPECT_EQ(config.CameraPort, "00080");
    EXPECT_EQ(config.DesktopPort, "99999");
    EXPECT_EQ(config.NetworkStreaming, 2);
    EXPECT_EQ(config.MediaServerPublishingPointURL, "rtmp://media/office");
    // Only the Options section is written, with its five keys in this order and the flag written
    // as 0.
    EXPECT_EQ(get(serverFile()),
        "[Options]\nUseLocalIPs=0\nCameraPort=00080\nDesktopPort=99999\nNetworkStreaming=2\n"
        "MediaServerPublishingPointURL=rtmp://media/office\n");
    EXPECT_EQ(broadcasts, QStringList { "SaveIniFile" });

    // Unchanged settings are written and announced all the same.
    TfrmOptions again(config, links);
    again.show();
    QTest::mouseClick(child<QPushButton>(again, "btnOK"), Qt::LeftButton);
    EXPECT_EQ(broadcasts, QStringList({ "SaveIniFile", "SaveIniFile" }));
}

TEST_F(OptionsServer, AStreamingModeNoButtonShowsIsKeptUnlessOneIsPicked)
{
    // No button matches 5, so the group shows no selection (-1).
    config.NetworkStreaming = 5;
    TfrmOptions dialog(config, links);
    dialog.show();
    EXPECT_EQ(child<TRadioGroup>(dialog, "rdgNetworkStreaming")->ItemIndex(), -1);
    child<QLineEdit>(dialog, "edtCameraPort")->selectAll();
    QTest::keyClicks(child<QLineEdit>(dialog, "edtCameraPort"), "8825"); // only a port changes
    QTest::mouseClick(child<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
    EXPECT_EQ(config.CameraPort, "8825");
    // With no button picked, OK leaves the mode at 5 rather than storing -1, and that 5 is also
    // written to the file.
    EXPECT_EQ(config.NetworkStreaming, 5);
    EXPECT_TRUE(get(serverFile()).contains("NetworkStreaming=5\n"));

    TfrmOptions picked(config, links);
    picked.show();
    // A real mouse click is used, not click(), so the press has to land on the button for the pick
    // to count.
    QTest::mouseClick(child<TRadioGroup>(picked, "rdgNetworkStreaming")->button(0), Qt::LeftButton, {},
        QPoint(
            6, child<TRadioGroup>(picked, "rdgNetworkStreaming")->button(0)->height() / 2)); // on its circle
    QTest::mouseClick(child<QPushButton>(picked, "btnOK"), Qt::LeftButton);
    // Once a button is picked, its index replaces the unmatched mode.
    EXPECT_EQ(config.NetworkStreaming, 0);
}

TEST_F(OptionsServer, AFailedWriteIsShownAndTheClientsAreStillTold)
{
    ASSERT_TRUE(QDir().mkpath(serverFile())); // a folder where the file should be
    TfrmOptions dialog(config, links);
    dialog.show();
    QTest::mouseClick(child<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
    // A single box reports the failed write and names the path, but OK still accepts the dialog
    // and sends the broadcast.
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_TRUE(boxes.texts().first().contains(serverFile()));
    EXPECT_EQ(broadcasts, QStringList { "SaveIniFile" });
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(OptionsServer, CancelStoresNothingAndTheClientsPositionSectionIsLeftAlone)
{
    // A local section is written first, to show that Cancel does not rewrite the local file.
    put(localFile(), "[Defaults]\nLastTable=1\n");
    TfrmOptions dialog(config, links);
    dialog.show();
    child<QLineEdit>(dialog, "edtCameraPort")->setText("1");
    QTest::mouseClick(child<QPushButton>(dialog, "btnCancel"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(config.CameraPort, "8815");
    EXPECT_TRUE(broadcasts.isEmpty());
    EXPECT_FALSE(QFile::exists(serverFile()));
    // The local file must stay byte for byte as it was written.
    EXPECT_EQ(get(localFile()), "[Defaults]\nLastTable=1\n");
}

} // namespace

namespace {
// The server's one page opens with the focus on its first control, drawn as the keyboard's
// focus; its mnemonics collide with none other; a check box's mnemonic changes it before
// the next key, so Enter right after stores what the dialog shows.
TEST_F(OptionsServer, TheKeyboardReachesEveryField)
{
    TfrmOptions dialog(config, links);
    dialog.show();
    // Focus is checked only after the window becomes active, since it does not land before that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_EQ(QApplication::focusWidget(), child<QCheckBox>(dialog, "chkUseLocalIPs"));
    EXPECT_TRUE(dialog.testAttribute(Qt::WA_KeyboardFocusChange));
    const auto found = VisibleMnemonics(&dialog);
    // The test expects the collision report to be empty.
    EXPECT_EQ(CollidingMnemonics(found), "");
    QStringList shown;
    // The visible mnemonic texts are collected, so both port labels and the check box must each
    // carry a mnemonic.
    for (const auto& [key, text] : found)
        shown.append(text);
    for (const char* label : { "lblCameraPort", "lblDesktopPort" })
        EXPECT_TRUE(shown.contains(child<QLabel>(dialog, label)->text())) << label;
    EXPECT_TRUE(shown.contains(child<QCheckBox>(dialog, "chkUseLocalIPs")->text()));

    // Alt keys are sent to the window, so they go through the dialog's own shortcut handling.
    const auto alt = [&](Qt::Key key) { QTest::keyClick(dialog.windowHandle(), key, Qt::AltModifier); };
    // Alt+D moves the focus to the desktop port field, and Alt+M to the camera port field.
    alt(Qt::Key_D);
    EXPECT_EQ(QApplication::focusWidget(), child<QLineEdit>(dialog, "edtDesktopPort"));
    alt(Qt::Key_M);
    EXPECT_EQ(QApplication::focusWidget(), child<QLineEdit>(dialog, "edtCameraPort"));
    // Alt+U toggles the box, which SetUp left checked. Its state is read before Return so the
    // stored value can be compared with what was shown.
    alt(Qt::Key_U);
    const bool shownUseLocal = child<QCheckBox>(dialog, "chkUseLocalIPs")->isChecked();
    // Return closes the dialog as OK does, storing the toggled value.
    QTest::keyClick(dialog.windowHandle(), Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(shownUseLocal);
    EXPECT_EQ(config.UseLocalIPs, shownUseLocal);
}
} // namespace
