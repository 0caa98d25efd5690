// The client's keys of TConfig's per-user settings file: every option except the server's
// LastTable and LastTableTab, which it neither reads nor writes.
#include "Config.h"

#include "ini/IniFile.h"

// Reads the client's keys from IniFileName, each with the default given as its third argument. The
// first exception stops the rest and returns LocalSettingsError's box: members read before it keep
// their new values, and later ones keep their old values. ForceFolder's failure to make the folder
// is caught in the same way.
Outcome TConfig::ReadClientLocalFile()
{
    try {
        const TIniFile ini(IniFileName);
        const QString options = QStringLiteral("Options");
        const QString defaults = QStringLiteral("Defaults");
        ShowTips = ini.ReadBool(options, QStringLiteral("ShowTips"), true);
        ShowLogPanels = ini.ReadBool(options, QStringLiteral("ShowLogPanels"), true);
        ShowCaptures = ini.ReadBool(options, QStringLiteral("ShowCaptures"), true);
        // The quint16 casts keep only the low 16 bits, so a stored 65537 becomes 1 and -1 becomes
        // 65535; the same holds for every integer key below.
        StartingTip = quint16(ini.ReadInteger(defaults, QStringLiteral("StartingTip"), 1));
        LastLogin = ini.ReadString(defaults, QStringLiteral("LastLogin"), QStringLiteral("Administrator"));
        LastEmployee = ini.ReadString(defaults, QStringLiteral("LastEmployee"), QString());
        LastEmployeeViewType = quint16(ini.ReadInteger(defaults, QStringLiteral("LastEmployeeViewType"), 0));
        // The client keeps its copy of the server's shared settings here.
        const QString serverFolder = DataFolder + QStringLiteral("Rodava/");
        // ServerSettingsFolder changes only after the folder exists. When it cannot be made,
        // EFCreateError leaves the old folder in place and skips every key from FrameRate on.
        // LoadFiles calls ReadServerSettings next and reads from this folder.
        ForceFolder(serverFolder);
        ServerSettingsFolder = serverFolder;
        FrameRate = ini.ReadFloat(options, QStringLiteral("FrameRate"), 0);
        VideoDevice = quint16(ini.ReadInteger(options, QStringLiteral("VideoDevice"), 0));
        VideoSize = quint16(ini.ReadInteger(options, QStringLiteral("VideoSize"), 0));
        VideoSubtype = quint16(ini.ReadInteger(options, QStringLiteral("VideoSubtype"), 0));
        PreferredVideoSize = quint16(ini.ReadInteger(options, QStringLiteral("PreferredVideoSize"), 0));
        StretchPreferredVideoSize = ini.ReadBool(options, QStringLiteral("StretchPreferredVideoSize"), false);
        RenderAudio = ini.ReadBool(options, QStringLiteral("RenderAudio"), true);
        MuteAudio = ini.ReadBool(options, QStringLiteral("MuteAudio"), false);
        AudioInput = quint16(ini.ReadInteger(options, QStringLiteral("AudioInput"), 0));
        AudioDevice = quint16(ini.ReadInteger(options, QStringLiteral("AudioDevice"), 0));
        IPAddr = ini.ReadString(options, QStringLiteral("IPAddr"), QStringLiteral("127.0.0.1"));
        // A key that is present but empty is read as empty rather than as the default, so this
        // second check is needed to keep IPAddr from ever being empty after a good read.
        if (IPAddr.isEmpty())
            IPAddr = QStringLiteral("127.0.0.1");
    } catch (const std::exception& e) {
        return LocalSettingsError(e);
    }
    return Outcome::success();
}

// Writes every client key in the same sections it is read from. The server's LastTable and
// LastTableTab are left alone. A throw stops at the failing key and returns LocalSettingsError.
Outcome TConfig::WriteClientLocalFile()
{
    try {
        TIniFile ini(IniFileName);
        const QString options = QStringLiteral("Options");
        const QString defaults = QStringLiteral("Defaults");
        ini.WriteBool(options, QStringLiteral("ShowTips"), ShowTips);
        ini.WriteBool(options, QStringLiteral("ShowLogPanels"), ShowLogPanels);
        ini.WriteBool(options, QStringLiteral("ShowCaptures"), ShowCaptures);
        ini.WriteInteger(defaults, QStringLiteral("StartingTip"), StartingTip);
        // The member logged in now is the one the next start offers.
        ini.WriteString(defaults, QStringLiteral("LastLogin"), EmployeeID);
        ini.WriteString(defaults, QStringLiteral("LastEmployee"), LastEmployee);
        ini.WriteInteger(defaults, QStringLiteral("LastEmployeeViewType"), LastEmployeeViewType);
        // Stored as a float, matching ReadFloat above; the other numeric options are written as
        // integers.
        ini.WriteFloat(options, QStringLiteral("FrameRate"), FrameRate);
        ini.WriteInteger(options, QStringLiteral("VideoDevice"), VideoDevice);
        ini.WriteInteger(options, QStringLiteral("VideoSize"), VideoSize);
        ini.WriteInteger(options, QStringLiteral("VideoSubtype"), VideoSubtype);
        ini.WriteInteger(options, QStringLiteral("PreferredVideoSize"), PreferredVideoSize);
        ini.WriteBool(options, QStringLiteral("StretchPreferredVideoSize"), StretchPreferredVideoSize);
        ini.WriteBool(options, QStringLiteral("RenderAudio"), RenderAudio);
        ini.WriteBool(options, QStringLiteral("MuteAudio"), MuteAudio);
        ini.WriteInteger(options, QStringLiteral("AudioInput"), AudioInput);
        ini.WriteInteger(options, QStringLiteral("AudioDevice"), AudioDevice);
        ini.WriteString(options, QStringLiteral("IPAddr"), IPAddr);
    } catch (const std::exception& e) {
        return LocalSettingsError(e);
    }
    return Outcome::success();
}
