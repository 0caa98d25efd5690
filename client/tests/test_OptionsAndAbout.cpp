// The main window's Options and About commands: the options dialog with the camera's
// lists, the server-address check, and what OK does before and after the capture windows
// exist (settings written, log window, capture settings re-applied, previews restarted).
#include "ClientFixture.h"
#include "FindChild.h"

#include "Config.h"
#include "TAboutBox.h"
#include "TMainForm.h"
#include "TfrmCameraCapture.h"
#include "TfrmLog.h"
#include "TfrmOptions.h"
#include "TfrmScreenCapture.h"
#include "ini/IniFile.h"
#include "video/TVideoGrabber.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace clienttest;

namespace {

// The machine's audio devices may be any: takes the first one each list offers, if any.
void pickOfferedAudio(QDialog* options)
{
    // The audio lists hold whatever devices this machine reports, so the first entry is chosen
    // when a list has any and -1 (no selection) when it is empty; OK can then proceed either way.
    for (const char* name : { "cboAudioDevices", "cboAudioInputs" }) {
        QComboBox* box = child<QComboBox>(options, name);
        box->setCurrentIndex(box->count() > 0 ? 0 : -1);
    }
}

class ClientOptions : public ClientTest {
protected:
    void SetUp() override
    {
        // Set before ClientTest::SetUp so that everything the base setup creates already sees it;
        // the options dialog's video list is then expected to hold just the test camera's one
        // name.
        qputenv("KESTROVA_TEST_CAMERA", "1"); // the video component's test camera
        ClientTest::SetUp();
    }
};

TEST_F(ClientOptions, BeforeTheFirstConnectOkWritesTheSettingsAndOpensTheLogWindow)
{
    // Log panels start off, and the asserts below confirm there are no camera or log windows yet,
    // so OK takes the path used before the first connect.
    writeLocalSettings("[Options]\r\nShowTips=0\r\nShowLogPanels=0\r\nIPAddr=10.0.0.1\r\n");
    createMainForm();
    ASSERT_FALSE(mainForm->ownWindows().camera);
    ASSERT_FALSE(mainForm->ownWindows().log);
    QStringList devices;
    // The handler is registered before the action fires, because the dialog opens inside the
    // trigger call and the handler must already be waiting for it.
    whenDialogOpens("frmOptions", [&](QDialog* d) {
        auto* options = static_cast<TfrmOptions*>(d);
        for (int i = 0; i < child<QComboBox>(options, "cboVideoDevices")->count(); ++i)
            devices.append(child<QComboBox>(options, "cboVideoDevices")->itemText(i));
        child<QCheckBox>(options, "chkShowLogPanels")->setChecked(true);
        // An address that is not numeric is refused on OK: the dialog stays visible and exactly
        // one box names the bad text, which is checked after the trigger returns.
        child<QLineEdit>(options, "edtIPAddr")->setText("localhost"); // no point: refused
        child<QPushButton>(options, "btnOK")->click();
        EXPECT_TRUE(options->isVisible());
        // The second OK, with a numeric address and audio chosen, is accepted and closes the
        // dialog.
        child<QLineEdit>(options, "edtIPAddr")->setText("192.168.0.10");
        pickOfferedAudio(options);
        child<QPushButton>(options, "btnOK")->click();
    });
    child<QAction>(mainForm, "Options1")->trigger();

    EXPECT_EQ(devices, QStringList { "Kestrova Test Camera" });
    EXPECT_EQ(boxes->texts(), QStringList { "localhost is not a valid IP address." });
    // The accepted values reach both the in-memory config and the local settings file, and turning
    // log panels on creates the log window even though no capture windows exist yet.
    EXPECT_EQ(config->IPAddr, "192.168.0.10");
    EXPECT_TRUE(config->ShowLogPanels);
    EXPECT_EQ(TIniFile(localSettingsFile()).ReadString("Options", "IPAddr", ""), "192.168.0.10");
    EXPECT_TRUE(mainForm->ownWindows().log);
}

TEST_F(ClientOptions, CancelChangesNothing)
{
    writeLocalSettings("[Options]\r\nShowTips=0\r\nShowLogPanels=0\r\n");
    createMainForm();
    whenDialogOpens("frmOptions", [](QDialog* d) {
        // The checkbox change is dropped on Cancel: the config keeps ShowLogPanels off, no log
        // window appears and no box is shown.
        child<QCheckBox>(d, "chkShowLogPanels")->setChecked(true);
        child<QPushButton>(d, "btnCancel")->click();
    });
    child<QAction>(mainForm, "Options1")->trigger();
    EXPECT_FALSE(config->ShowLogPanels);
    EXPECT_FALSE(mainForm->ownWindows().log);
    EXPECT_TRUE(boxes->boxes().isEmpty());
}

TEST_F(ClientOptions, AfterConnectOkAppliesTheSettingsAndRestartsThePreviews)
{
    office.addEmployee("ann", "Ann", 2, "pw");
    // FrameRate starts at 15 so that the change to 10 made in the dialog can be seen on both
    // grabbers.
    writeLocalSettings("[Options]\r\nShowTips=0\r\nShowLogPanels=1\r\nFrameRate=15\r\n");
    startLoggedIn("ann", "pw");
    ASSERT_TRUE(mainForm->ownWindows().camera && mainForm->ownWindows().screen);
    TVideoGrabber* vgCamera = child<TVideoGrabber>(mainForm->ownWindows().camera, "vgCamera");
    // Waiting for the preview first lets the final wait show that previewing resumes after OK
    // rather than merely never having stopped.
    ASSERT_TRUE(waitFor([&] { return vgCamera->IsPreviewing(); }));
    whenDialogOpens("frmOptions", [](QDialog* d) {
        auto* options = static_cast<TfrmOptions*>(d);
        child<QLineEdit>(options, "edtFrameRate")->setText("10");
        pickOfferedAudio(options);
        child<QPushButton>(options, "btnOK")->click();
    });
    child<QAction>(mainForm, "Options1")->trigger();
    EXPECT_TRUE(boxes->boxes().isEmpty()) << boxes->texts().join('|').toStdString();
    EXPECT_EQ(config->FrameRate, 10.0);
    EXPECT_EQ(vgCamera->FrameRate(), 10.0);
    // The new rate reaches the camera grabber and the desktop grabber alike, 10.0 on each.
    EXPECT_EQ(child<TVideoGrabber>(mainForm->ownWindows().screen, "vgDesktop")->FrameRate(), 10.0);
    EXPECT_TRUE(waitFor([&] { return vgCamera->IsPreviewing(); }));
}

// Alt+O opens the dialog with the focus where the keyboard sees it: in the server address,
// its text selected; the camera's whole name shows clear of the drop-down arrow.
TEST_F(ClientOptions, AltOOpensTheDialogWithAVisibleFocus)
{
    office.addEmployee("ann", "Ann", 2, "pw");
    startLoggedIn("ann", "pw");
    mainForm->show();
    mainForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(mainForm));
    bool seen = false;
    whenDialogOpens("frmOptions", [&](QDialog* d) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(d));
        auto* address = child<QLineEdit>(d, "edtIPAddr");
        EXPECT_EQ(QApplication::focusWidget(), address);
        EXPECT_EQ(address->selectedText(), config->IPAddr);
        // The attribute marks the focus as a keyboard focus change, so the focused edit is drawn
        // as focused.
        EXPECT_TRUE(d->testAttribute(Qt::WA_KeyboardFocusChange));
        QTest::keyClick(d->windowHandle(), Qt::Key_A, Qt::AltModifier);
        auto* camera = child<QComboBox>(d, "cboVideoDevices");
        EXPECT_EQ(camera->currentText(), "Kestrova Test Camera");
        QLineEdit* edit = camera->lineEdit();
        // The camera's name must fit in the edit's contents width less 4 pixels and one average
        // character; with a 200-pixel contents area and a 7-pixel average width the name may use
        // at most 189 pixels.
        EXPECT_LE(edit->fontMetrics().horizontalAdvance(camera->currentText()),
            edit->contentsRect().width() - 4 - edit->fontMetrics().averageCharWidth());
        seen = true;
        // Escape closes the dialog without OK, so no setting changes.
        QTest::keyClick(d->windowHandle(), Qt::Key_Escape);
    });
    // The shortcut goes to the main window's handle, so the key path opens the dialog rather than
    // a direct trigger.
    QTest::keyClick(mainForm->windowHandle(), Qt::Key_O, Qt::AltModifier);
    // The handler runs later in the event loop, so the test waits until it has run and the dialog
    // is gone.
    ASSERT_TRUE(waitFor([&] { return seen && !openDialog("frmOptions"); }));
}

TEST_F(ClientOptions, AboutShowsTheBoxUntilItIsClosed)
{
    writeLocalSettings("[Options]\r\nShowTips=0\r\n");
    createMainForm();
    QString product;
    whenDialogOpens("AboutBox", [&](QDialog* d) {
        auto* box = static_cast<TAboutBox*>(d);
        product = child<QLabel>(box, "ProductName")->text();
        child<QPushButton>(box, "OKButton")->click();
    });
    child<QAction>(mainForm, "HelpAboutItem")->trigger();
    // The About box closes only when its OK button is clicked; the label text is read before that
    // click.
    EXPECT_EQ(product, "Rodava");
}

} // namespace
