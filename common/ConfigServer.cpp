// The server build's half of TConfig: of the per-user settings file it reads and writes
// only the Data Manager's last choices, so a client run by the same user keeps its keys.
#include "Config.h"

#include "ini/IniFile.h"

void TConfig::ReadLocalSettings()
{
    try {
        const TIniFile ini(IniFileName);
        const QString defaults = QStringLiteral("Defaults");
        LastTable = quint16(ini.ReadInteger(defaults, QStringLiteral("LastTable"), 0));
        LastTableTab = quint16(ini.ReadInteger(defaults, QStringLiteral("LastTableTab"), 0));
        ServerSettingsFolder = AppFolder;
    } catch (const std::exception& e) {
        ShowLocalSettingsError(e);
    }
}

void TConfig::WriteLocalSettings()
{
    try {
        TIniFile ini(IniFileName);
        const QString defaults = QStringLiteral("Defaults");
        ini.WriteInteger(defaults, QStringLiteral("LastTable"), LastTable);
        ini.WriteInteger(defaults, QStringLiteral("LastTableTab"), LastTableTab);
    } catch (const std::exception& e) {
        ShowLocalSettingsError(e);
    }
}
