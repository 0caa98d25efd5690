// GetSpecialFolder apart from the launching routines of VelmoraShell.cpp: the settings need
// the folders, not the message boxes of a failed launch.
#include "VelmoraShell.h"

#include "shell/ShellFolders.h"

QString GetSpecialFolder(int csidl)
{
    // A folder without a Linux counterpart gives the empty path, so a lone "/".
    QString path = shell::specialFolderPath(csidl);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}
