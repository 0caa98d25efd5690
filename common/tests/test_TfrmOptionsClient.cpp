// The options dialog as the client builds it: the member's options, the device and format
// lists it is handed (those of the video component's test camera here), the checks of OK, what OK writes,
// and the dialog's position saved on every way of closing.
#include "ConfigFixture.h"
#include "FindChild.h"
#include "FormatSettings.h"
#include "ScopedFormatSettings.h"
#include "ShowOutcome.h"
#include "TLanguage.h"
#include "TRadioGroup.h"
#include "TfrmOptions.h"
#include "VisibleMnemonics.h"
#include "ini/IniFile.h"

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

// The fixture loads the client's settings and then sets known values for the options the dialog
// shows. links gives the dialog its host-name check and its capture device lists.
class OptionsClient : public ConfigFixture {
protected:
    void SetUp() override
    {
        ConfigFixture::SetUp();
        // LoadFiles runs first so that the values set next are the ones the dialog sees, not the
        // values held in the per-user file.
        ShowOutcome(config.LoadFiles());
        config.ShowTips = true;
        config.ShowLogPanels = false;
        config.ShowCaptures = true;
        config.FrameRate = 12.5;
        config.VideoDevice = 0;
        // VideoSize 1 and VideoSubtype 2 index lists with "default" at 0, so the dialog shows
        // "320x240" and "YUY2".
        config.VideoSize = 1;
        config.VideoSubtype = 2;
        config.PreferredVideoSize = 0;
        config.IPAddr = "192.168.0.10";
        // This check accepts only text with a dot in it, so "localhost" is refused and
        // "server.local" passes.
        links.IsValidHostText = [](const QString& s) { return s.contains('.'); };
        // The lists of the video component's test camera.
        links.DeviceLists = [] {
            // Five lists: video devices, sizes and subtypes, then two empty ones.
            return TCaptureDeviceLists { { "Kestrova Test Camera" },
                { "320x240", "640x480", "1280x720", "321x241", "176x145" }, { "I420", "YUY2", "BGRx" }, {},
                {} };
        };
    }
    // A dialog on show whose audio lists are the given ones (the machine's may be empty).
    std::unique_ptr<TfrmOptions> open(const QStringList& audioDevices = { "Microphone" })
    {
        // The dialog is built on the heap so the caller keeps it after open() returns. The audio
        // combos are then refilled with known lists and index 0 selected.
        auto dialog = std::make_unique<TfrmOptions>(config, links);
        TfrmOptions::FillComboFromList(
            child<QComboBox>(dialog, "cboAudioDevices"), audioDevices.join('\n'), 0);
        TfrmOptions::FillComboFromList(child<QComboBox>(dialog, "cboAudioInputs"),
            audioDevices.isEmpty() ? QString() : QString("Default"), 0);
        dialog->show();
        return dialog;
    }
    // The button is clicked rather than accept() called, so OK's checks run as they would for a
    // user.
    void ok(TfrmOptions& dialog) { QTest::mouseClick(child<QPushButton>(dialog, "btnOK"), Qt::LeftButton); }

    TConfig config { Program::Client };
    TOptionsLinks links;
    testsupport::ScopedFormatSettings formatSettings;
};

// Collects a combo's item texts in order, for comparing whole lists.
QStringList items(QComboBox* combo)
{
    QStringList list;
    for (int i = 0; i < combo->count(); ++i)
        list.append(combo->itemText(i));
    return list;
}

TEST_F(OptionsClient, ShowsTheMembersOptionsAndTheCameraLists)
{
    // The dialog is built but not shown, so these checks read the state the constructor sets up.
    TfrmOptions dialog(config, links);
    EXPECT_EQ(child<QTabWidget>(dialog, "PageControl1")->count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(child<QTabWidget>(dialog, "PageControl1")->isTabVisible(i));
    EXPECT_EQ(child<QTabWidget>(dialog, "PageControl1")->tabText(0), "&General");
    EXPECT_EQ(child<QTabWidget>(dialog, "PageControl1")->tabText(1), "&Audio Video");
    // The dialog opens on the network page. For the client only the address field shows there, and
    // the server's network controls below stay hidden.
    EXPECT_EQ(
        child<QTabWidget>(dialog, "PageControl1")->currentWidget(), child<QWidget>(dialog, "tabNetwork"));
    for (QWidget* w : std::initializer_list<QWidget*> { child<QCheckBox>(dialog, "chkUseLocalIPs"),
             child<QLabel>(dialog, "lblCameraPort"), child<QLineEdit>(dialog, "edtCameraPort"),
             child<QLabel>(dialog, "lblDesktopPort"), child<QLineEdit>(dialog, "edtDesktopPort"),
             child<TRadioGroup>(dialog, "rdgNetworkStreaming"),
             child<QGroupBox>(dialog, "grbASFStreamingToWMServer") })
        EXPECT_TRUE(w->isHidden()) << qPrintable(w->objectName());
    EXPECT_FALSE(child<QLineEdit>(dialog, "edtIPAddr")->isHidden());

    EXPECT_TRUE(child<QCheckBox>(dialog, "chkShowTipsAtStartUp")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(dialog, "chkShowLogPanels")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(dialog, "chkShowCaptures")->isChecked());
    EXPECT_EQ(items(child<QComboBox>(dialog, "cboVideoDevices")), QStringList { "Kestrova Test Camera" });
    EXPECT_EQ(child<QComboBox>(dialog, "cboVideoDevices")->currentText(), "Kestrova Test Camera");
    // "default" is placed in front of the camera's sizes and subtypes, which shifts each stored
    // index by one.
    EXPECT_EQ(items(child<QComboBox>(dialog, "cboVideoSizes")),
        QStringList({ "default", "320x240", "640x480", "1280x720", "321x241", "176x145" }));
    EXPECT_EQ(items(child<QComboBox>(dialog, "cboVideoSubtypes")),
        QStringList({ "default", "I420", "YUY2", "BGRx" }));
    EXPECT_EQ(child<QComboBox>(dialog, "cboVideoSizes")->currentText(), "320x240");
    EXPECT_EQ(child<QComboBox>(dialog, "cboVideoSubtypes")->currentText(), "YUY2");
    EXPECT_EQ(child<QLineEdit>(dialog, "edtFrameRate")->text(), "12.5");
    EXPECT_EQ(child<TRadioGroup>(dialog, "rdgPreferredVideoSize")->ItemIndex(), 0);
    // There are 13 preferred-size choices, and PreferredVideoSize 0 checks the first.
    EXPECT_EQ(child<TRadioGroup>(dialog, "rdgPreferredVideoSize")->Items().size(), 13);
    EXPECT_EQ(child<QLineEdit>(dialog, "edtIPAddr")->text(), "192.168.0.10");
    // The language component's property list starts with the dialog's caption.
    EXPECT_EQ(child<TLanguage>(dialog, "Language1")->Properties().value(0), "frmOptions.Caption");
}

TEST_F(OptionsClient, FrameRateIsShownInTheLocalesNotation)
{
    // The frame rate is formatted with the current decimal separator, and zero shows as "0" with
    // no decimals.
    FormatSettings().DecimalSeparator = ',';
    TfrmOptions dialog(config, links);
    EXPECT_EQ(child<QLineEdit>(dialog, "edtFrameRate")->text(), "12,5");
    config.FrameRate = 0;
    TfrmOptions zero(config, links);
    EXPECT_EQ(child<QLineEdit>(zero, "edtFrameRate")->text(), "0");
}

// VideoSubtype 7 points past the four items, so the combo shows no text. OK then refuses the empty
// text, which is why the message starts with a space, and keeps the dialog open. Picking item 1
// lets OK store 1.
TEST_F(OptionsClient, AStoredIndexBeyondAListLeavesItsComboEmptyUntilAnItemIsPicked)
{
    config.VideoSubtype = 7;
    auto dialog = open();
    EXPECT_EQ(child<QComboBox>(dialog, "cboVideoSubtypes")->currentText(), "");
    EXPECT_EQ(child<QComboBox>(dialog, "cboVideoSubtypes")->count(), 4);
    ok(*dialog);
    EXPECT_EQ(boxes.texts(), QStringList { " is not a valid video subtype." });
    EXPECT_TRUE(dialog->isVisible());
    child<QComboBox>(dialog, "cboVideoSubtypes")->setCurrentIndex(1);
    boxes.clear();
    ok(*dialog);
    EXPECT_TRUE(boxes.boxes().isEmpty());
    EXPECT_EQ(config.VideoSubtype, 1);
}

// Index 0 is "default" in both lists. An OK that changes only the frame rate keeps both at 0 and
// shows no message.
TEST_F(OptionsClient, TheStoredDefaultsShowAndKeepTheDevicesOwnMode)
{
    config.VideoSize = 0;
    config.VideoSubtype = 0;
    auto dialog = open();
    EXPECT_EQ(child<QComboBox>(dialog, "cboVideoSizes")->currentText(), "default");
    EXPECT_EQ(child<QComboBox>(dialog, "cboVideoSubtypes")->currentText(), "default");
    child<QLineEdit>(dialog, "edtFrameRate")->selectAll();
    QTest::keyClicks(child<QLineEdit>(dialog, "edtFrameRate"), "15");
    ok(*dialog);
    EXPECT_TRUE(boxes.boxes().isEmpty()) << boxes.texts().join('|').toStdString();
    EXPECT_EQ(config.VideoSize, 0);
    EXPECT_EQ(config.VideoSubtype, 0);
}

TEST_F(OptionsClient, TheSecondOfTwoDevicesWithOneNameIsStoredByItsPlace)
{
    auto dialog = open();
    // Refilling with "Cam\nCam" gives two items with one text, the first selected. OK must store
    // the place chosen, 1, not the first match of the name.
    TfrmOptions::FillComboFromList(child<QComboBox>(dialog, "cboVideoDevices"), "Cam\nCam", 0);
    child<QComboBox>(dialog, "cboVideoDevices")->setFocus();
    QTest::keyClick(child<QComboBox>(dialog, "cboVideoDevices"), Qt::Key_Down);
    ASSERT_EQ(child<QComboBox>(dialog, "cboVideoDevices")->currentIndex(), 1);
    ok(*dialog);
    EXPECT_TRUE(boxes.boxes().isEmpty()) << boxes.texts().join('|').toStdString();
    EXPECT_EQ(config.VideoDevice, 1);
}

TEST_F(OptionsClient, APreferredSizeNoButtonShowsIsKeptUnlessOneIsPicked)
{
    // 20 is past the 13 buttons, so none is checked and ItemIndex is -1. An OK that changes
    // something else keeps 20. A click on button 3 then stores 3.
    config.PreferredVideoSize = 20;
    auto dialog = open();
    EXPECT_EQ(child<TRadioGroup>(dialog, "rdgPreferredVideoSize")->ItemIndex(), -1);
    QTest::mouseClick(child<QCheckBox>(dialog, "chkMuteAudio"), Qt::LeftButton); // something else changes
    ok(*dialog);
    EXPECT_TRUE(config.MuteAudio);
    EXPECT_EQ(config.PreferredVideoSize, 20);

    auto picked = open();
    QTest::mouseClick(child<TRadioGroup>(picked, "rdgPreferredVideoSize")->button(3), Qt::LeftButton, {},
        QPoint(6,
            child<TRadioGroup>(picked, "rdgPreferredVideoSize")->button(3)->height() / 2)); // on its circle
    ok(*picked);
    EXPECT_EQ(config.PreferredVideoSize, 3);
}

TEST_F(OptionsClient, PreferredSizeOtherThanDeviceSizesDisablesTheSizeCombo)
{
    // Preferred size 5 disables the size combo, button 0 enables it again, and button 9 disables
    // it once more; the combo follows each click at once.
    config.PreferredVideoSize = 5;
    auto dialog = open();
    EXPECT_FALSE(child<QComboBox>(dialog, "cboVideoSizes")->isEnabled());
    child<TRadioGroup>(dialog, "rdgPreferredVideoSize")->button(0)->click();
    EXPECT_TRUE(child<QComboBox>(dialog, "cboVideoSizes")->isEnabled());
    child<TRadioGroup>(dialog, "rdgPreferredVideoSize")->button(9)->click();
    EXPECT_FALSE(child<QComboBox>(dialog, "cboVideoSizes")->isEnabled());
}

// Each case puts bad text in one field and presses OK. It expects exactly that field's message,
// the dialog still open, the field's page brought to the front, the bad text selected for
// retyping, and nothing stored.
TEST_F(OptionsClient, EachCheckRefusesItsEntryInTurn)
{
    // The entry each check reads (a combo's through its line edit).
    using Field = std::function<QLineEdit*(TfrmOptions&)>;
    // Combos are reached through their line edit, so the same setText and selectedText calls serve
    // both kinds of field.
    const auto combo = [](const char* name) {
        return Field([name](TfrmOptions& d) { return child<QComboBox>(d, name)->lineEdit(); });
    };
    struct Case {
        Field field;
        const char* text;
        const char* message;
        const char* page;
    };
    const Case cases[] = {
        { [](TfrmOptions& d) { return child<QLineEdit>(d, "edtFrameRate"); }, "abc",
            "abc is not a valid frame rate.", "tabAudioVideo" },
        { combo("cboVideoDevices"), "Webcam", "Webcam is not a valid video device.", "tabAudioVideo" },
        { combo("cboVideoSizes"), "1x1", "1x1 is not a valid video size.", "tabAudioVideo" },
        { combo("cboVideoSubtypes"), "RGB", "RGB is not a valid video subtype.", "tabAudioVideo" },
        { combo("cboAudioDevices"), "Line", "Line is not a valid audio capture device.", "tabAudioVideo" },
        { combo("cboAudioInputs"), "Aux", "Aux is not a valid audio input device.", "tabAudioVideo" },
        { [](TfrmOptions& d) { return child<QLineEdit>(d, "edtIPAddr"); }, "localhost",
            "localhost is not a valid IP address.", "tabNetwork" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        boxes.clear();
        auto dialog = open();
        // Starting on the general page shows that OK itself switches to the page holding the
        // refused field.
        child<QTabWidget>(dialog, "PageControl1")->setCurrentWidget(child<QWidget>(dialog, "tabGen"));
        // Unchecking ShowTips makes a change that must not reach config or the file when a check
        // refuses.
        child<QCheckBox>(dialog, "chkShowTipsAtStartUp")->setChecked(false);
        QLineEdit* field = c.field(*dialog);
        field->setText(c.text);
        // Any selection is cleared first, so a selected text after OK can only come from the
        // check.
        field->deselect();
        ok(*dialog);
        EXPECT_EQ(boxes.texts(), QStringList { c.message });
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(child<QTabWidget>(dialog, "PageControl1")->currentWidget()->objectName(), c.page);
        EXPECT_EQ(field->selectedText(), c.text);
        EXPECT_TRUE(config.ShowTips); // nothing stored
        EXPECT_FALSE(get(localFile()).contains("ShowTips"));
    }
}

// OK stores every option into config and writes them to the per-user file. Closing also writes the
// dialog's five position keys in [frmOptions].
TEST_F(OptionsClient, OkStoresEveryOptionAndWritesThePerUserFile)
{
    auto dialog = open({ "Microphone", "Headset" });
    child<QCheckBox>(dialog, "chkShowTipsAtStartUp")->setChecked(false);
    child<QCheckBox>(dialog, "chkShowLogPanels")->setChecked(true);
    child<QLineEdit>(dialog, "edtFrameRate")->setText("25");
    child<QComboBox>(dialog, "cboVideoSizes")
        ->setEditText("1280X720"); // the item's text in other letter case
    child<QComboBox>(dialog, "cboVideoSubtypes")->setCurrentIndex(0);
    child<TRadioGroup>(dialog, "rdgPreferredVideoSize")->button(5)->click();
    child<QCheckBox>(dialog, "chkStretchPreferredVideoSize")->setChecked(true);
    child<QCheckBox>(dialog, "chkMuteAudio")->setChecked(true);
    // Index 1 of the two audio devices is "Headset". The audio input list has one item, so
    // AudioInput stays 0.
    child<QComboBox>(dialog, "cboAudioDevices")->setCurrentIndex(1);
    child<QLineEdit>(dialog, "edtIPAddr")->setText("server.local");
    ok(*dialog);

    EXPECT_TRUE(boxes.boxes().isEmpty()) << boxes.texts().join('|').toStdString();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(config.ShowTips);
    EXPECT_TRUE(config.ShowLogPanels);
    EXPECT_EQ(config.FrameRate, 25.0);
    EXPECT_EQ(config.VideoSize, 3);
    EXPECT_EQ(config.VideoSubtype, 0);
    EXPECT_EQ(config.PreferredVideoSize, 5);
    EXPECT_TRUE(config.StretchPreferredVideoSize);
    EXPECT_TRUE(config.MuteAudio);
    EXPECT_EQ(config.AudioDevice, 1);
    EXPECT_EQ(config.AudioInput, 0);
    EXPECT_EQ(config.IPAddr, "server.local");

    TIniFile ini(localFile());
    // Booleans reach the file as "0" and "1"; numbers and the address as their plain text.
    EXPECT_EQ(ini.ReadString("Options", "ShowTips", ""), "0");
    EXPECT_EQ(ini.ReadString("Options", "ShowLogPanels", ""), "1");
    EXPECT_EQ(ini.ReadString("Options", "VideoSize", ""), "3");
    EXPECT_EQ(ini.ReadString("Options", "PreferredVideoSize", ""), "5");
    EXPECT_EQ(ini.ReadString("Options", "AudioDevice", ""), "1");
    EXPECT_EQ(ini.ReadString("Options", "IPAddr", ""), "server.local");
    // Closing saved the dialog's position.
    EXPECT_EQ(ini.ReadSection("frmOptions"), QStringList({ "Height", "Left", "Top", "Width", "Maximized" }));
}

TEST_F(OptionsClient, AFrameRateIsReadInTheNotationItIsWrittenIn)
{
    // With ',' as the separator both "12.5" and "12,5" read as 12.5. FrameRate is reset to 0 after
    // each pass so the next text has to set it again.
    FormatSettings().DecimalSeparator = ',';
    for (const char* text : { "12.5", "12,5" }) {
        SCOPED_TRACE(text);
        auto dialog = open();
        child<QLineEdit>(dialog, "edtFrameRate")->setText(text);
        ok(*dialog);
        EXPECT_TRUE(boxes.boxes().isEmpty());
        EXPECT_EQ(config.FrameRate, 12.5);
        config.FrameRate = 0;
    }
    // What the dialog shows itself is taken back unchanged.
    config.FrameRate = 7.5;
    // 7.5 is shown as "7,5" and read back on OK as exactly 7.5.
    auto dialog = open();
    ok(*dialog);
    EXPECT_TRUE(boxes.boxes().isEmpty());
    EXPECT_EQ(config.FrameRate, 7.5);
}

TEST_F(OptionsClient, WithoutAnyDeviceOfAKindTheOtherOptionsCanStillBeSaved)
{
    // With no audio devices and nothing typed, the audio check lets OK through and keeps
    // AudioDevice at 3. Text typed into that empty list is still checked and refused.
    config.AudioDevice = 3;
    auto dialog = open({});
    EXPECT_EQ(child<QComboBox>(dialog, "cboAudioDevices")->count(), 0);
    child<QLineEdit>(dialog, "edtIPAddr")->setText("10.0.0.2");
    ok(*dialog);
    EXPECT_TRUE(boxes.boxes().isEmpty());
    EXPECT_EQ(config.IPAddr, "10.0.0.2");
    EXPECT_EQ(config.AudioDevice, 3); // the stored choice stays for when the device is back

    // A name typed into an empty list is still refused.
    auto typed = open({});
    child<QComboBox>(typed, "cboAudioDevices")->setEditText("USB mic");
    ok(*typed);
    EXPECT_EQ(boxes.texts(), QStringList { "USB mic is not a valid audio capture device." });
}

TEST_F(OptionsClient, CancelStoresNothingButThePositionIsSaved)
{
    // Escape rejects: [Options] stays empty in the file, yet the five position keys are still
    // written.
    auto dialog = open();
    child<QCheckBox>(dialog, "chkShowTipsAtStartUp")->setChecked(false);
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_TRUE(config.ShowTips);
    TIniFile ini(localFile());
    EXPECT_TRUE(ini.ReadSection("Options").isEmpty());
    EXPECT_EQ(ini.ReadSection("frmOptions").size(), 5);
}

TEST_F(OptionsClient, AFailureToSaveThePositionIsShownAndTheDialogCloses)
{
    auto dialog = open();
    // IniFileName now names a directory, so saving the position on reject fails. The failure is
    // shown as one box naming the path, and the dialog closes anyway.
    config.IniFileName = home.path() + "/folder";
    ASSERT_TRUE(QDir().mkpath(config.IniFileName));
    dialog->reject();
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_TRUE(boxes.texts().first().contains("folder"));
    EXPECT_FALSE(dialog->isVisible());
}

TEST(FillComboFromList, ReplacesTheItemsAndSelectsTheIndexWhenThereIsOne)
{
    // FillComboFromList splits on "\n" or "\r\n", makes no item for a trailing line break, and
    // replaces any typed text. It selects the index only when it is in range, so index 5 of two
    // items leaves no selection and no text. Empty text gives no items.
    QComboBox combo;
    combo.setEditable(true);
    combo.setEditText("typed");
    TfrmOptions::FillComboFromList(&combo, "a\nb\nc\n", 1);
    EXPECT_EQ(items(&combo), QStringList({ "a", "b", "c" }));
    EXPECT_EQ(combo.currentText(), "b");
    TfrmOptions::FillComboFromList(&combo, "x\r\ny", 5);
    EXPECT_EQ(items(&combo), QStringList({ "x", "y" }));
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_EQ(combo.currentText(), "");
    TfrmOptions::FillComboFromList(&combo, "", 0);
    EXPECT_EQ(combo.count(), 0);
    EXPECT_EQ(combo.currentText(), "");
}

} // namespace

namespace {
// Opens the dialog as the member's window does and waits until it takes the keys.
void showActive(TfrmOptions& dialog)
{
    dialog.show();
    // Keys are sent to the window handle, and focus checks need the dialog to be the active
    // window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
}

void alt(TfrmOptions& dialog, Qt::Key key)
{
    // Sends Alt and the key to the dialog's window, the way a mnemonic press arrives.
    QTest::keyClick(dialog.windowHandle(), key, Qt::AltModifier);
}
} // namespace

// The keyboard reaches every page and field: the dialog opens with the focus on the page
// on view (the server address, its text selected, the focus drawn); each page's tabs,
// labels and check boxes have mnemonics that collide with none other on show; a label's
// mnemonic puts the focus in its field, a check box's changes it before the next key, so
// Enter right after stores what the dialog shows.
TEST_F(OptionsClient, TheKeyboardReachesEveryPageAndField)
{
    auto dialog = open();
    showActive(*dialog);
    auto* address = child<QLineEdit>(dialog, "edtIPAddr");
    // Focus starts in the address field with its whole text selected.
    EXPECT_EQ(QApplication::focusWidget(), address);
    EXPECT_EQ(address->selectedText(), "192.168.0.10");
    // Qt sets this attribute when focus moves by keyboard, and styles draw the focus frame from
    // it, so the address field shows its focus.
    EXPECT_TRUE(dialog->testAttribute(Qt::WA_KeyboardFocusChange));

    auto* pages = child<QTabWidget>(dialog, "PageControl1");
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        // processEvents lets the page switch take effect, so the visibility checks below see the
        // new page.
        QApplication::processEvents();
        SCOPED_TRACE(pages->tabText(i).toStdString());
        const auto found = VisibleMnemonics(dialog.get());
        // An empty result from CollidingMnemonics is taken as no two shown mnemonics sharing a
        // key.
        EXPECT_EQ(CollidingMnemonics(found), "");
        QStringList shown;
        for (const auto& [key, text] : found)
            shown.append(text);
        for (QWidget* w : pages->currentWidget()->findChildren<QWidget*>()) {
            if (!w->isVisible())
                continue;
            // Only labels with a buddy move focus, so only those must carry a shown mnemonic.
            if (auto* label = qobject_cast<QLabel*>(w); label && label->buddy()) {
                EXPECT_TRUE(shown.contains(label->text())) << label->text().toStdString();
            }
            if (auto* box = qobject_cast<QCheckBox*>(w)) {
                EXPECT_TRUE(shown.contains(box->text())) << box->text().toStdString();
            }
        }
        // Every tab's text must be among the mnemonics shown, whichever page is in front.
        for (int t = 0; t < pages->count(); ++t)
            EXPECT_TRUE(shown.contains(pages->tabText(t)));
    }

    pages->setCurrentWidget(child<QWidget>(dialog, "tabNetwork"));
    // Alt+A switches from the network page to the audio-video page. Alt+D moves focus to the
    // device combo, and Alt+F to the frame rate field.
    alt(*dialog, Qt::Key_A);
    EXPECT_EQ(pages->currentWidget(), child<QWidget>(dialog, "tabAudioVideo"));
    alt(*dialog, Qt::Key_D);
    auto* devices = child<QComboBox>(dialog, "cboVideoDevices");
    // An editable combo can hand focus to its line edit, so either one holding it counts.
    EXPECT_TRUE(devices->hasFocus() || devices->isAncestorOf(QApplication::focusWidget()));
    alt(*dialog, Qt::Key_F);
    EXPECT_EQ(QApplication::focusWidget(), child<QLineEdit>(dialog, "edtFrameRate"));
    alt(*dialog, Qt::Key_G);
    EXPECT_EQ(pages->currentWidget(), child<QWidget>(dialog, "tabGen"));
    // Alt+L and Alt+V flip the two check boxes, from false to true and from true to false. Both
    // are read before Return, so the stored values must match what was shown.
    alt(*dialog, Qt::Key_L);
    alt(*dialog, Qt::Key_V);
    const bool logPanels = child<QCheckBox>(dialog, "chkShowLogPanels")->isChecked();
    const bool captures = child<QCheckBox>(dialog, "chkShowCaptures")->isChecked();
    // Return goes to the default OK button, which stores the options and closes the dialog.
    QTest::keyClick(dialog->windowHandle(), Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(logPanels);
    EXPECT_FALSE(captures);
    EXPECT_EQ(config.ShowLogPanels, logPanels);
    EXPECT_EQ(config.ShowCaptures, captures);
}

// A device's whole name shows in its drop-down list, clear of the arrow.
TEST_F(OptionsClient, DeviceNamesShowWholeBesideTheArrow)
{
    // A long camera name and a long audio name make the widths worth checking.
    links.DeviceLists = [] {
        return TCaptureDeviceLists { { "Kestrova Test Camera", "HD Pro Webcam C920 (usb-0000:00:14.0-1)" },
            { "1280x720" }, { "MJPG" }, {}, {} };
    };
    auto dialog = open({ "Monitor of Built-in Audio Analog Stereo" });
    child<QTabWidget>(dialog, "PageControl1")->setCurrentWidget(child<QWidget>(dialog, "tabAudioVideo"));
    QApplication::processEvents();
    for (const char* name :
        { "cboVideoDevices", "cboVideoSizes", "cboVideoSubtypes", "cboAudioDevices", "cboAudioInputs" }) {
        auto* combo = child<QComboBox>(dialog, name);
        QLineEdit* edit = combo->lineEdit();
        // The edit's text area (its width less the margins a line edit keeps) holds each item
        // with at least a letter's width to spare before the arrow.
        const int room = edit->contentsRect().width() - 4 - edit->fontMetrics().averageCharWidth();
        for (int i = 0; i < combo->count(); ++i)
            EXPECT_LE(edit->fontMetrics().horizontalAdvance(combo->itemText(i)), room)
                << name << ": " << combo->itemText(i).toStdString();
        // The line edit's right edge must stay inside the combo, so the edit never reaches past it
        // over the arrow.
        EXPECT_LE(edit->geometry().right(), combo->rect().right()) << name;
    }
}
