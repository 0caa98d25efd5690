#include "VersionCheck.h"

#include "Config.h"
#include "FormatSettings.h"
#include "TMainForm.h"
#include "TfrmDownloadDialog.h"
#include "VelmoraMath.h"
#include "VelmoraShell.h"
#include "ini/IniFile.h"
#include "ui/MessageBox.h"

#include <QCoreApplication>

namespace {
const char defaultSite[] = "www.velmora.com";
// The section of the version file that names the client's version.
const char programSection[] = "Kestrova";
} // namespace

QString DownloadSite()
{
    const QString site = qEnvironmentVariable("KESTROVA_DOWNLOAD_SITE").trimmed();
    return site.isEmpty() ? QString::fromLatin1(defaultSite) : site;
}

QString VersionFileURL()
{
    const QString site = DownloadSite();
    const bool hasPort = site.contains(QLatin1Char(':'));
    return QStringLiteral("http://") + site + (hasPort ? QString() : QStringLiteral(":80"))
        + QStringLiteral("/download/versions.ini");
}

QString InstallerURL()
{
    return QStringLiteral("http://") + DownloadSite() + QStringLiteral("/download/zqsetup.exe");
}

void TMainForm::CheckforNewVersion1Click()
{
    // One check at a time: the windows stay responsive while the file downloads.
    if (TfrmDownloadDialog* open = OpenDownloadDialog(this)) {
        open->raise();
        open->activateWindow();
        return;
    }
    const QString file = m_config->DataFolder + QStringLiteral("versions.ini");
    const double current = StrToFloatDot(ProgramVersion);
    if (!DownloadFile(this, VersionFileURL(), file))
        return;

    const double latest = StrToFloatDot(TIniFile(file).ReadString(
        QString::fromLatin1(programSection), QStringLiteral("Version"), ProgramVersion));
    if (latest > current) {
        const QString text = QStringLiteral("Rodava ")
            + Translate(QCoreApplication::translate("TMainForm", "version")) + QLatin1Char(' ')
            + FloatToStr(latest) + QLatin1Char(' ')
            + Translate(
                QCoreApplication::translate("TMainForm", "is now available. Would you like to update now?"));
        if (ui::messageBox(text, Translate(QCoreApplication::translate("TMainForm", "Confirmation")),
                ui::Icon::None, ui::btYes | ui::btNo)
            == ui::mrYes) {
            OpenURL(InstallerURL(), false);
            close();
        }
        return;
    }
    ui::showMessage(Translate(QCoreApplication::translate("TMainForm", "Your version is up to date.")));
}
