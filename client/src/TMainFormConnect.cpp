// The main window's steps after a connect, the log-in, and the commands that reach
// colleagues: Connect to Person and the viewer.
#include "ApplyCaptureSettings.h"
#include "Config.h"
#include "DataFns.h"
#include "MdiChild.h"
#include "OpenViewer.h"
#include "TAboutBox.h"
#include "TDM.h"
#include "TMainForm.h"
#include "TfrmCameraCapture.h"
#include "TfrmChangePassword.h"
#include "TfrmLog.h"
#include "TfrmLogin.h"
#include "TfrmOptions.h"
#include "TfrmScreenCapture.h"
#include "TfrmSelectEmployee.h"
#include "VelmoraNet.h"
#include "ui/MessageBox.h"

#include <QMenuBar>
#include <QPointer>

void TMainForm::AfterConnect()
{
    // 1-2: no menu while the member logs in; a cancelled log-in ends the program.
    MainMenu->setVisible(false);
    QPointer<TMainForm> self(this);
    const bool loggedIn = Login();
    if (!self)
        return;
    if (!loggedIn) {
        close();
        return;
    }
    // 3
    MainMenu->setVisible(true);
    // 4: the address colleagues reach this member's streams at.
    DM->MyIPAddress = Config->UseLocalIPs ? GetLocalIPAddress() : DM->GetExternalIPAddress();

    // 5-10: the log window (when ShowLogPanels is set), a new pair of capture windows
    // (desktop first, then camera) with the capture settings, the streaming mode and the
    // publishing point, and their previews.
    OpenCaptureWindows(m_mdi, *Config, [this](const QString& text) { setPanelText(1, text); });

    // 11
    PunchIn();
}

bool TMainForm::Login()
{
    setMenuImages(false);
    setTopMenusEnabled(false);
    bool ok = false;
    {
        TfrmLogin dialog;
        frmLogin = &dialog;
        ok = dialog.exec() == QDialog::Accepted;
        frmLogin = nullptr;
    }
    setTopMenusEnabled(true);
    setMenuImages(true);
    if (Config->Level == 'A')
        setPanelText(0, Translate(QStringLiteral("Logged in as - Administrator")));
    else
        setPanelText(0, Translate(QStringLiteral("Logged in as - ")) + Config->EmployeeID);
    return ok;
}

void TMainForm::OpenViewer(const QString& EmployeeID, quint16 View)
{
    ::OpenViewer(m_mdi, *Config, EmployeeID, View, GetEmployeeIP,
        [](const QString& note) { AuditLog(Config->EmployeeID, DM->MyIPAddress, note); });
}

void TMainForm::ApplyCaptureSettings()
{
    ::ApplyCaptureSettings(*Config, frmCameraCapture, frmScreenCapture);
}

void TMainForm::Log1Click()
{
    ShowLogWindow(m_mdi);
}

void TMainForm::VideoCapture1Click()
{
    if (frmCameraCapture)
        SetWindowStateNormal(frmCameraCapture);
}

void TMainForm::ScreenCapture1Click()
{
    if (frmScreenCapture)
        SetWindowStateNormal(frmScreenCapture);
}

void TMainForm::ConnecttoPerson1Click()
{
    QString employeeID;
    quint16 view = 0;
    if (!SelectEmployee(employeeID, view))
        return;
    const int type = GetEmployeeType(employeeID);
    QString msg;
    if (RequestContact(employeeID, quint16(type), view, msg)) {
        OpenViewer(employeeID, view);
        return;
    }
    if (msg == QStringLiteral("wait"))
        return;
    AuditLog(Config->EmployeeID, DM->MyIPAddress,
        employeeID + QStringLiteral(" rejects ") + QString::number(view));
    ui::showMessage(msg);
}

void TMainForm::ChangePassword1Click()
{
    TfrmChangePassword dialog;
    frmChangePassword = &dialog;
    dialog.exec();
    frmChangePassword = nullptr;
}

void TMainForm::Options1Click()
{
    // Before the first connect there are no capture windows: the dialog lists the devices
    // itself, and OK sees only to the log window.
    TOptionsLinks links;
    links.Camera = frmCameraCapture ? frmCameraCapture->vgCamera : nullptr;
    links.IsValidHostText = IsValidHostText;
    TfrmOptions dialog(*Config, links);
    frmOptions = &dialog;
    if (dialog.exec() == QDialog::Accepted)
        RestartCaptureWindows(m_mdi, *Config);
}

void TMainForm::HelpAbout()
{
    TAboutBox box(Program::Client);
    box.exec();
    raise();
    activateWindow();
}
