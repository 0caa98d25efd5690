// The server's keys of TConfig's per-user settings file: only the Data Manager's last
// choices, so a client run by the same user keeps its keys.
#include "Config.h"

#include "ini/IniFile.h"

Outcome TConfig::ReadServerLocalFile()
{
    try {
        const TIniFile ini(IniFileName);
        const QString defaults = QStringLiteral("Defaults");
        LastTable = quint16(ini.ReadInteger(defaults, QStringLiteral("LastTable"), 0));
        LastTableTab = quint16(ini.ReadInteger(defaults, QStringLiteral("LastTableTab"), 0));
        ServerSettingsFolder = AppFolder;
    } catch (const std::exception& e) {
        return LocalSettingsError(e);
    }
    return Outcome::success();
}

Outcome TConfig::WriteServerLocalFile()
{
    try {
        TIniFile ini(IniFileName);
        const QString defaults = QStringLiteral("Defaults");
        ini.WriteInteger(defaults, QStringLiteral("LastTable"), LastTable);
        ini.WriteInteger(defaults, QStringLiteral("LastTableTab"), LastTableTab);
    } catch (const std::exception& e) {
        return LocalSettingsError(e);
    }
    return Outcome::success();
}
