// The main window's steps after a connect, the log-in, and the commands that reach
// colleagues: Connect to Person and the viewer.
#include "ApplyCaptureSettings.h"
#include "CaptureDeviceListsOf.h"
#include "Config.h"
#include "ConnectionPrompts.h"
#include "DataFns.h"
#include "Guarded.h"
#include "MdiChild.h"
#include "OpenViewer.h"
#include "TAboutBox.h"
#include "TDM.h"
#include "TMainForm.h"
#include "TMediaPlayer.h"
#include "TfrmCameraCapture.h"
#include "TfrmChangePassword.h"
#include "TfrmLog.h"
#include "TfrmLogin.h"
#include "TfrmOptions.h"
#include "TfrmScreenCapture.h"
#include "TfrmSelectEmployee.h"
#include "VelmoraNet.h"
#include "ui/MessageBox.h"

#include <QCoreApplication>
#include <QMenuBar>
#include <QPointer>

void TMainForm::ConnectDataModule(TDM& dm)
{
    m_dm = &dm;
    // Direct connections: each step runs while the module handles the event, as before the
    // module goes on.
    connect(&dm, &TDM::connected, this, [this] { RunGuarded([this] { AfterConnect(); }); });
    connect(
        &dm, &TDM::captureSettingsChanged, this, [this] { RunGuarded([this] { ApplyCaptureSettings(); }); });
    connect(&dm, &TDM::viewerRequested, this, [this](const QString& employeeID, quint16 view) {
        RunGuarded([&] { OpenViewer(employeeID, view); });
    });
    connect(&dm, &TDM::soundRequested, this, [this](const QString& fileName) {
        MediaPlayer1->FileName = fileName;
        MediaPlayer1->Open();
        MediaPlayer1->Play();
    });
    new ConnectionPrompts(dm, this);
}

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
    if (!m_dm)
        return;
    // 4: the address colleagues reach this member's streams at.
    m_dm->MyIPAddress = Config->UseLocalIPs ? GetLocalIPAddress() : m_dm->GetExternalIPAddress();

    // 5-10: the log window (when ShowLogPanels is set), the pair of capture windows
    // (desktop first, then camera; made at the first connect, kept at every reconnect)
    // with the capture settings, the streaming mode and the publishing point, and their
    // previews.
    OpenCaptureWindows(m_mdi, *Config, frmCameraCapture, frmScreenCapture,
        [this](const QString& text) { setPanelText(1, text); });

    // 11
    if (m_dm)
        PunchIn(*m_dm);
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
        setPanelText(0, Translate(QCoreApplication::translate("TMainForm", "Logged in as - Administrator")));
    else
        setPanelText(
            0, Translate(QCoreApplication::translate("TMainForm", "Logged in as - ")) + Config->EmployeeID);
    return ok;
}

void TMainForm::OpenViewer(const QString& EmployeeID, quint16 View)
{
    if (!m_dm)
        return;
    TDM& dm = *m_dm;
    ::OpenViewer(
        m_mdi, *Config, EmployeeID, View, [&dm](const QString& id) { return GetEmployeeIP(dm, id); },
        [&dm](const QString& note) { AuditLog(dm, dm.Config.EmployeeID, dm.MyIPAddress, note); });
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
    if (!m_dm)
        return;
    QString employeeID;
    quint16 view = 0;
    if (!SelectEmployee(employeeID, view))
        return;
    if (!m_dm)
        return;
    TDM& dm = *m_dm;
    const int type = GetEmployeeType(dm, employeeID);
    QString msg;
    if (RequestContact(dm, employeeID, quint16(type), view, msg)) {
        OpenViewer(employeeID, view);
        return;
    }
    if (msg == QStringLiteral("wait"))
        return;
    AuditLog(dm, dm.Config.EmployeeID, dm.MyIPAddress,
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
    // Before the first connect there are no capture windows: a video component of its own
    // lists the devices, and OK sees only to the log window.
    TOptionsLinks links;
    links.DeviceLists = [] { return CaptureDeviceListsOf(frmCameraCapture); };
    links.IsValidHostText = IsValidHostText;
    TfrmOptions dialog(*Config, links);
    frmOptions = &dialog;
    if (dialog.exec() == QDialog::Accepted)
        RestartCaptureWindows(m_mdi, *Config, frmCameraCapture, frmScreenCapture, frmLog);
}

void TMainForm::HelpAbout()
{
    TAboutBox box(Program::Client);
    box.exec();
    raise();
    activateWindow();
}
