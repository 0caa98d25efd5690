/*
 * Opens URLs and launches files through the shell helpers. When the shell call fails it shows a
 * message box titled "Launch Error" and returns false.
 */
#include "VelmoraShell.h"

#include "Config.h"
#include "shell/Shell.h"
#include "shell/ShellFolders.h"
#include "ui/MessageBox.h"

#include <QCoreApplication>

bool OpenURL(const QString& url, bool ask)
{
    // Any answer but Yes returns false without trying the URL or showing an error.
    if (ask
        && ui::messageDlg(
               Translate(QCoreApplication::translate("VelmoraShell", "Connect to the Internet now?")),
               ui::Icon::Question, ui::btYes | ui::btNo)
            != ui::mrYes)
        return false;
    if (shell::openUrl(url))
        return true;
    ui::messageBox(
        Translate(QCoreApplication::translate("VelmoraShell", "Could not start your Internet browser")),
        Translate(QCoreApplication::translate("VelmoraShell", "Launch Error")), ui::Icon::None, ui::btOK);
    return false;
}

bool LaunchFile(const QString& file)
{
    // An empty parameter string opens the file on its own.
    return LaunchFileWithParams(file, QString());
}

bool LaunchFileWithParams(const QString& file, const QString& params)
{
    if (shell::shellExecute(file, params))
        return true;
    ui::messageBox(Translate(QCoreApplication::translate("VelmoraShell", "Could not launch ")) + file,
        Translate(QCoreApplication::translate("VelmoraShell", "Launch Error")), ui::Icon::None, ui::btOK);
    return false;
}
