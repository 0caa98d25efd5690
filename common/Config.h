#pragma once
// The settings object TConfig (one global instance, Config), Translate and ProgramVersion.
//
// TConfig holds the program's folders, the logged-in member and every option, and reads
// and writes two INI files: LocalSettingsFile, the per-user "Kestrova.ini" in DataFolder,
// and ServerSettingsFile, the shared network settings "Kestrova.ini" in
// ServerSettingsFolder. The server and the client build differ in ReadLocalSettings and
// WriteLocalSettings (ConfigServer.cpp, ConfigClient.cpp; each program links its own):
// each build reads and writes only its own keys of the per-user file.
#include <QString>
#include <QtGlobal>
#include <exception>

// Returns the text unchanged: the one place where a translation would hook in.
QString Translate(const QString& text);

// The program's version text.
extern const QString ProgramVersion;

class TConfig {
public:
    // Every text empty, every number 0, every Boolean false, Level the character 0.
    TConfig();
    virtual ~TConfig();
    TConfig(const TConfig&) = delete;
    TConfig& operator=(const TConfig&) = delete;

    // Sets the folders, reads both settings files, Level 'A', TrueText and FalseText.
    void Load();
    // The per-user data folder (application-data folder + "Velmora/"), created when missing.
    QString GetDataFolder();
    // Reads the build's keys of the per-user file and sets ServerSettingsFolder. A failure
    // is shown in a "Write error" box; the fields read before it keep their new values.
    void ReadLocalSettings();
    // Reads the five network settings from ServerSettingsFolder + "Kestrova.ini".
    void ReadServerSettings();
    // Writes the build's keys to the per-user file (the key LastLogin from EmployeeID).
    // A failure is shown in a "Write error" box.
    void WriteLocalSettings();
    // Server: writes the five network settings; a failure is shown in a plain message.
    void WriteServerSettings();

    QString TrueText;
    QString FalseText;
    QString CameraPort;
    QString DesktopPort;
    QString IPAddr;
    QString MediaServerPublishingPointURL;
    QString ServerSettingsFolder; // trailing '/'
    QString EmployeeID;
    QString LastLogin;
    QString LastEmployee;
    QString IniFileName;
    QString AppFolder; // trailing '/'
    QString DataFolder; // trailing '/'
    char Level = 0;
    quint16 EmployeeType = 0;
    quint16 VideoDevice = 0;
    quint16 VideoSize = 0;
    quint16 VideoSubtype = 0;
    quint16 PreferredVideoSize = 0;
    quint16 AudioInput = 0;
    quint16 AudioDevice = 0;
    quint16 NetworkStreaming = 0; // 0 off, 1 direct network streaming, 2 to a publishing point
    quint16 StartingTip = 0;
    quint16 LastTable = 0;
    quint16 LastTableTab = 0;
    quint16 LastEmployeeViewType = 0;
    double FrameRate = 0;
    bool UseLocalIPs = false;
    bool StretchPreferredVideoSize = false;
    bool RenderAudio = false;
    bool MuteAudio = false;
    bool ShowLogPanels = false;
    bool ShowCaptures = false;
    bool ShowTips = false;

    // File and section names of the settings files.
    static const QString SettingsFileName; // "Kestrova.ini"
    // The program folder that Load takes as AppFolder: the executable's folder unless set
    // (tests set a scratch folder, so nothing is written beside the test programs).
    static void setProgramFolder(const QString& folder);

protected:
    // The "Write error" box of the local settings methods.
    static void ShowLocalSettingsError(const std::exception& e);
    // Creates folder with all missing parents; throws EFCreateError when it cannot.
    static void ForceFolder(const QString& folder);
};

// The program's one settings object, created and loaded by the main form.
extern TConfig* Config;
