#pragma once
// TfrmOptions: the one options dialog of both
// programs. Both build the same form with the same controls; the program that opens it
// says which it is, and the dialog shows only that program's part, with its own loading
// and confirming (TfrmOptionsServer.cpp, TfrmOptionsClient.cpp).
//
// Server: the "Configuration" of the shared network settings (only the "Network" page
// without the server address). OK writes the shared settings file and broadcasts
// "SaveIniFile" so that every connected client fetches them again.
// Client: the member's own options (general, audio and video, the server's address). OK
// writes the per-user settings file; the main window then re-applies the capture settings.
#include "CaptureDeviceLists.h"

#include <QDialog>
#include <QString>
#include <functional>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TConfig;
class TLanguage;
class TRadioGroup;

// What the dialog needs of the program that opens it.
struct TOptionsLinks {
    // Server: hands a text to the server socket, which sends it to every connected client.
    std::function<void(const QString&)> BroadcastToClients;
    // Client: the capture devices and formats that fill the device and format combos,
    // asked for each time the controls are loaded. None: the combos stay empty.
    std::function<TCaptureDeviceLists()> DeviceLists;
    // Client: whether a text may be stored as the server's address.
    std::function<bool(const QString&)> IsValidHostText;
};

class TfrmOptions : public QDialog {
public:
    // FormCreate runs here: the other program's controls are hidden and the program's own
    // (config's program) loaded from config.
    explicit TfrmOptions(TConfig& config, TOptionsLinks links = {}, QWidget* parent = nullptr);
    ~TfrmOptions() override;

    // Fills the program's controls from the settings.
    void LoadFromConfig();
    // Checks the entries; when all pass, stores them, writes the settings file and closes
    // with OK. A failing entry shows a message, brings its page to the front and selects
    // its text; the dialog stays open and nothing is stored.
    void btnOKClick();
    void btnHelpClick();
    // cboVideoSizes is enabled only while "device sizes" is the preferred size.
    void rdgPreferredVideoSizeClick();
    // edtPublishingPoint is enabled only for "stream to a WM publishing point".
    void rdgNetworkStreamingClick();
    // Focus to the "General" page when it is on view.
    void FormActivate();
    // Every way of closing: the client saves the dialog's position.
    void FormClose();

    // Clears the combo's text, replaces its items by the lines of list and, when there
    // is at least one item, selects index (none when index is outside the items).
    static void FillComboFromList(QComboBox* combo, const QString& list, int index);
    // Makes the combo wide enough to show each of its items whole beside the arrow.
    static void WidenForItems(QComboBox* combo);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void done(int result) override;

private:
    void createControls();
    void FormCreate();
    // Hides what the other program's part of the form holds.
    void HideOtherProgramsControls();
    // Each program's part: loading, confirming with OK, closing.
    void LoadServerOptions();
    void LoadClientOptions();
    void ConfirmServerOptions();
    void ConfirmClientOptions();
    void SaveClientPosition();
    // A refused entry: the message, its page to the front, its text selected.
    void Refuse(const QString& message, QWidget* page, QLineEdit* edit);
    // A combo's entry passes when its text names one of its items (letter case ignored).
    bool ComboEntryValid(QComboBox* combo) const;

    // Components; each has its name as objectName.
    QTabWidget* PageControl1;
    QWidget* tabGen;
    QWidget* tabAudioVideo;
    QWidget* tabNetwork;
    QCheckBox* chkShowTipsAtStartUp;
    QCheckBox* chkShowLogPanels;
    QCheckBox* chkShowCaptures;
    QGroupBox* gbVideo;
    QLineEdit* edtFrameRate;
    QComboBox* cboVideoDevices;
    QComboBox* cboVideoSizes;
    QComboBox* cboVideoSubtypes;
    TRadioGroup* rdgPreferredVideoSize;
    QCheckBox* chkStretchPreferredVideoSize;
    QGroupBox* gbAudio;
    QCheckBox* chkRenderAudioDevice;
    QCheckBox* chkMuteAudio;
    QComboBox* cboAudioDevices;
    QComboBox* cboAudioInputs;
    QCheckBox* chkUseLocalIPs;
    QLabel* lblIPAddress;
    QLineEdit* edtIPAddr;
    QLabel* lblCameraPort;
    QLineEdit* edtCameraPort;
    QLabel* lblDesktopPort;
    QLineEdit* edtDesktopPort;
    TRadioGroup* rdgNetworkStreaming;
    QGroupBox* grbASFStreamingToWMServer;
    QLineEdit* edtPublishingPoint;
    QFrame* Panel1;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QPushButton* btnHelp;
    TLanguage* Language1;

    TConfig& m_config;
    TOptionsLinks m_links;
    bool m_closed = false;
};
