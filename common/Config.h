#pragma once
// The settings object TConfig (one global instance, Config), Translate and ProgramVersion.
//
// TConfig holds the program's folders, the logged-in member and every option, and reads
// and writes two INI files: LocalSettingsFile, the per-user "Kestrova.ini" in DataFolder,
// and ServerSettingsFile, the shared network settings "Kestrova.ini" in
// ServerSettingsFolder. The server and the client differ in which keys of the per-user
// file they read and write (ConfigServer.cpp, ConfigClient.cpp): the program that creates
// the object says which it is, and each reads and writes only its own keys.
//
// The file methods show nothing: each returns an Outcome, which the command that the user
// gave shows (ShowOutcome).
#include "Outcome.h"
#include "Program.h"

#include <QString>
#include <QtGlobal>
#include <exception>

// The program's last word on a text it shows. Callers pass a text that has already been through
// QCoreApplication::translate (with the class it belongs to as context), so lupdate extracts
// it; this returns it unchanged and is the one place where a language switch would hook in.
QString Translate(const QString& text);

// The program's version text.
extern const QString ProgramVersion;

class TConfig {
public:
    // Every text empty, every number 0, every Boolean false, Level the character 0.
    explicit TConfig(Program program);
    virtual ~TConfig();
    TConfig(const TConfig&) = delete;
    TConfig& operator=(const TConfig&) = delete;

    // The program whose keys of the per-user file this object reads and writes.
    Program program() const { return m_program; }

    // Sets the folders, reads both settings files, Level 'A', TrueText and FalseText. A
    // failure to read the per-user file is returned and loading goes on; a data folder
    // that cannot be created is thrown (EFCreateError).
    [[nodiscard]] Outcome LoadFiles();
    // The per-user data folder (application-data folder + "Velmora/"), created when missing.
    QString GetDataFolder();
    // Reads the program's keys of the per-user file and sets ServerSettingsFolder. A
    // failure gives a "Write error" outcome; the fields read before it keep their new values.
    [[nodiscard]] Outcome ReadLocalFile();
    // Reads the five network settings from ServerSettingsFolder + "Kestrova.ini".
    void ReadServerSettings();
    // Writes the program's keys to the per-user file (the key LastLogin from EmployeeID).
    // A failure gives a "Write error" outcome.
    [[nodiscard]] Outcome WriteLocalFile();
    // Server: writes the five network settings; a failure gives a plain message.
    [[nodiscard]] Outcome WriteServerFile();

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
    // The "Write error" outcome of the local settings methods.
    static Outcome LocalSettingsError(const std::exception& e);
    // Creates folder with all missing parents; throws EFCreateError when it cannot.
    static void ForceFolder(const QString& folder);

private:
    // Each program's keys of the per-user file (ConfigServer.cpp, ConfigClient.cpp).
    Outcome ReadServerLocalFile();
    Outcome WriteServerLocalFile();
    Outcome ReadClientLocalFile();
    Outcome WriteClientLocalFile();

    Program m_program;
};
