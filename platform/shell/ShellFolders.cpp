/*
 * Maps the Windows shell's special-folder numbers, the Windows folder and the temporary folder
 * onto Linux paths. Most answers are QStandardPaths writable locations passed through
 * QDir::cleanPath, which drops any trailing '/'. A few are fixed system paths or sit under the
 * home directory. windowsFolder also serves the 0x24 case, so the two always agree.
 */
#include "shell/ShellFolders.h"

#include <QDir>
#include <QStandardPaths>

namespace shell {

namespace {
// QDir::cleanPath turns an empty writable location into the empty text, so an unknown location
// stays empty.
QString location(QStandardPaths::StandardLocation where)
{
    return QDir::cleanPath(QStandardPaths::writableLocation(where));
}

// Only the location is cleaned, and sub is joined with one '/', so sub must not start with a
// slash: "fonts" gives "<data home>/fonts".
QString underDataHome(const QString& sub)
{
    return location(QStandardPaths::GenericDataLocation) + QLatin1Char('/') + sub;
}
} // namespace

// Several numbers share one folder, such as 0x00 with 0x10 and 0x1a with 0x1c. A number not listed
// gives the empty text, which callers detect with isEmpty.
QString specialFolderPath(int csidl)
{
    switch (csidl) {
    case 0x00: // desktop
    case 0x10: // desktop directory
        return location(QStandardPaths::DesktopLocation);
    case 0x02: // start menu programs
    case 0x0b: // start menu
        return underDataHome(QStringLiteral("applications"));
    case 0x05: // personal (documents)
        return location(QStandardPaths::DocumentsLocation);
    case 0x07: // startup
        // The startup folder becomes the "autostart" folder under the config home.
        return location(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
    case 0x0d: // music
        return location(QStandardPaths::MusicLocation);
    case 0x0e: // videos
        return location(QStandardPaths::MoviesLocation);
    case 0x14: // fonts
        return underDataHome(QStringLiteral("fonts"));
    case 0x15: // templates
        return QDir::homePath() + QStringLiteral("/Templates");
    case 0x1a: // application data (roaming)
    case 0x1c: // local application data
        return location(QStandardPaths::GenericDataLocation);
    case 0x20: // internet cache
        return location(QStandardPaths::GenericCacheLocation);
    case 0x23: // common application data
        return QStringLiteral("/usr/local/share");
    case 0x24: // Windows folder
        return windowsFolder();
    case 0x25: // system folder
        return QStringLiteral("/usr/lib");
    case 0x26: // program files
        return QStringLiteral("/usr/local");
    case 0x27: // pictures
        return location(QStandardPaths::PicturesLocation);
    case 0x28: // user profile
        return QDir::homePath();
    default:
        return QString();
    }
}

// The 0x24 case returns this same value.
QString windowsFolder()
{
    return location(QStandardPaths::GenericConfigLocation);
}

QString tempFolder()
{
    return QDir::cleanPath(QDir::tempPath());
}

} // namespace shell
