// TConfig's file methods that both programs share; each program's keys of the per-user
// file are in ConfigServer.cpp and ConfigClient.cpp. Nothing here shows a message.
#include "Config.h"

#include "CommonLogging.h"
#include "VelmoraFile.h"
#include "VelmoraShell.h"
#include "errors/Exceptions.h"
#include "ini/IniFile.h"

#include <QCoreApplication>
#include <QDir>

// One name for both the per-user file in DataFolder and the shared settings file in
// ServerSettingsFolder.
const QString TConfig::SettingsFileName = QStringLiteral("Kestrova.ini");

namespace {
// A function-local static, built on first use; empty means the executable's folder.
QString& programFolderOverride()
{
    static QString folder;
    return folder;
}
} // namespace

void TConfig::setProgramFolder(const QString& folder)
{
    programFolderOverride() = folder;
}

TConfig::TConfig(Program program)
    : m_program(program)
{
}

TConfig::~TConfig() = default;

Outcome TConfig::LoadFiles()
{
    // An override is used exactly as given, so it must end in '/' like the applicationDirPath
    // branch.
    AppFolder = programFolderOverride().isEmpty() ? QCoreApplication::applicationDirPath() + u'/'
                                                  : programFolderOverride();
    DataFolder = GetDataFolder();
    // EFCreateError is not caught here, so a folder that cannot be made throws out of LoadFiles
    // instead of returning an Outcome.
    ForceFolder(DataFolder);
    IniFileName = DataFolder + SettingsFileName;
    // Must come before ReadServerSettings, as it sets ServerSettingsFolder. A failure here is only
    // returned, and loading goes on with defaults or earlier values.
    const Outcome local = ReadLocalFile();
    ReadServerSettings();
    // Set after both reads, whatever they returned.
    Level = 'A';
    TrueText = QStringLiteral("True");
    FalseText = QStringLiteral("False");
    return local;
}

Outcome TConfig::ReadLocalFile()
{
    return m_program == Program::Server ? ReadServerLocalFile() : ReadClientLocalFile();
}

Outcome TConfig::WriteLocalFile()
{
    return m_program == Program::Server ? WriteServerLocalFile() : WriteClientLocalFile();
}

QString TConfig::GetDataFolder()
{
    const QString appData = GetSpecialFolder(CSIDL_APPDATA);
    if (appData.isEmpty())
        return GetWindowsFolder();
    // mkpath succeeds on a folder that already exists, so LoadFiles's second ForceFolder on the
    // same path does no harm.
    const QString folder = appData + QStringLiteral("Velmora/");
    ForceFolder(folder);
    return folder;
}

void TConfig::ReadServerSettings()
{
    // No try here, unlike WriteServerFile; keys missing from the shared file take the defaults
    // given.
    const TIniFile ini(ServerSettingsFolder + SettingsFileName);
    const QString options = QStringLiteral("Options");
    UseLocalIPs = ini.ReadBool(options, QStringLiteral("UseLocalIPs"), false);
    CameraPort = ini.ReadString(options, QStringLiteral("CameraPort"), QStringLiteral("8805"));
    DesktopPort = ini.ReadString(options, QStringLiteral("DesktopPort"), QStringLiteral("8806"));
    NetworkStreaming = quint16(ini.ReadInteger(options, QStringLiteral("NetworkStreaming"), 1));
    MediaServerPublishingPointURL
        = ini.ReadString(options, QStringLiteral("MediaServerPublishingPointURL"), QString());
}

Outcome TConfig::WriteServerFile()
{
    try {
        TIniFile ini(ServerSettingsFolder + SettingsFileName);
        const QString options = QStringLiteral("Options");
        ini.WriteBool(options, QStringLiteral("UseLocalIPs"), UseLocalIPs);
        ini.WriteString(options, QStringLiteral("CameraPort"), CameraPort);
        ini.WriteString(options, QStringLiteral("DesktopPort"), DesktopPort);
        ini.WriteInteger(options, QStringLiteral("NetworkStreaming"), NetworkStreaming);
        ini.WriteString(
            options, QStringLiteral("MediaServerPublishingPointURL"), MediaServerPublishingPointURL);
        // Each write has replaced the file and synced it to disk: a caller can read it at once.
    } catch (const std::exception& e) {
        const QString message = exceptionMessage(e);
        qCWarning(lcConfig) << "writing the server settings failed:" << message;
        // No title, so ShowOutcome shows it as a plain message, unlike the local settings' "Write
        // error" box.
        return Outcome::failure(message);
    }
    return Outcome::success();
}

Outcome TConfig::LocalSettingsError(const std::exception& e)
{
    const QString message = exceptionMessage(e);
    qCWarning(lcConfig) << "local settings:" << message;
    // The same "Write error" title is used for failed reads as well as writes.
    return Outcome::failure(message, Translate(QCoreApplication::translate("TConfig", "Write error")));
}

void TConfig::ForceFolder(const QString& folder)
{
    // mkpath also makes missing parent folders and returns true when the folder already exists.
    if (!QDir().mkpath(folder))
        throw EFCreateError(
            QStringLiteral("Cannot create folder \"%1\"").arg(QDir::toNativeSeparators(folder)));
}
