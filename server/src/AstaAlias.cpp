/*
 * Reads the ini file's "Alias" section key by key and joins each non-empty value as a CR LF ended
 * line.
 */
#include "AstaAlias.h"

#include "ini/IniFile.h"

QString ReadAstaAliases(const QString& iniFileName)
{
    const TIniFile ini(iniFileName);
    const QString section = QStringLiteral("Alias");
    QString text;
    for (const QString& key : ini.ReadSection(section)) {
        const QString value = ini.ReadString(section, key, QString());
        if (!value.isEmpty())
            text += value + QStringLiteral("\r\n");
    }
    return text;
}
