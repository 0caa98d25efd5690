// The main window as the session's observer (the log-in, the member's own windows), and
// the commands that reach colleagues: Connect to Person and the viewer.
#include "ApplyCaptureSettings.h"
#include "CaptureDeviceListsOf.h"
#include "ClientSession.h"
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

TDM* TMainForm::dataModule() const
{
    return m_session ? &m_session->dm() : nullptr;
}

void TMainForm::observe(ClientSession& session)
{
    m_session = &session;
    // The session may outlive the window: a window that is gone logs nobody in.
    session.logIn = [self = QPointer<TMainForm>(this)] { return self && self->Login(); };
    // Direct connections: each step is done while the session runs the steps after a
    // connect, before it goes on.
    connect(&session, &ClientSession::loggingIn, this, [this] { MainMenu->setVisible(false); });
    connect(&session, &ClientSession::logInCancelled, this, [this] { close(); });
    connect(&session, &ClientSession::loggedIn, this, [this] { MainMenu->setVisible(true); });
    connect(&session, &ClientSession::ownWindowsWanted, this, [this] { OpenOwnWindows(); });
    TDM& dm = session.dm();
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

void TMainForm::OpenOwnWindows()
{
    // The log window (when ShowLogPanels is set), the pair of capture windows (desktop
    // first, then camera; made at the first connect, kept at every reconnect) with the
    // capture settings, the streaming mode and the publishing point, and their previews.
    OpenCaptureWindows(m_mdi, *m_config, m_windows,
        [this](const QString& source, const QString& text) { setFrameProgress(source, text); });
}

bool TMainForm::Login()
{
    setMenuImages(false);
    setTopMenusEnabled(false);
    bool ok = false;
    {
        TDM* dm = dataModule();
        if (dm) {
            TfrmLogin dialog(*dm, *m_config);
            ok = dialog.exec() == QDialog::Accepted;
        }
    }
    setTopMenusEnabled(true);
    setMenuImages(true);
    if (m_config->Level == 'A')
        setPanelText(0, Translate(QCoreApplication::translate("TMainForm", "Logged in as - Administrator")));
    else
        setPanelText(
            0, Translate(QCoreApplication::translate("TMainForm", "Logged in as - ")) + m_config->EmployeeID);
    return ok;
}

void TMainForm::OpenViewer(const QString& EmployeeID, quint16 View)
{
    TDM* module = dataModule();
    if (!module)
        return;
    TDM& dm = *module;
    ::OpenViewer(
        m_mdi, *m_config, EmployeeID, View, [&dm](const QString& id) { return GetEmployeeIP(dm, id); },
        [&dm](const QString& note) { AuditLog(dm, dm.Config.EmployeeID, dm.MyIPAddress, note); });
}

void TMainForm::ApplyCaptureSettings()
{
    ::ApplyCaptureSettings(*m_config, m_windows.camera, m_windows.screen);
}

void TMainForm::Log1Click()
{
    ShowLogWindow(m_mdi, m_windows);
}

void TMainForm::VideoCapture1Click()
{
    if (m_windows.camera)
        SetWindowStateNormal(m_windows.camera);
}

void TMainForm::ScreenCapture1Click()
{
    if (m_windows.screen)
        SetWindowStateNormal(m_windows.screen);
}

void TMainForm::ConnecttoPerson1Click()
{
    if (!dataModule())
        return;
    QString employeeID;
    quint16 view = 0;
    if (!SelectEmployee(*dataModule(), *m_config, employeeID, view))
        return;
    TDM* module = dataModule();
    if (!module)
        return;
    TDM& dm = *module;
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
    TDM* dm = dataModule();
    if (!dm)
        return;
    TfrmChangePassword dialog(*dm, *m_config);
    dialog.exec();
}

void TMainForm::Options1Click()
{
    // Before the first connect there are no capture windows: a video component of its own
    // lists the devices, and OK sees only to the log window.
    TOptionsLinks links;
    links.DeviceLists = [this] { return CaptureDeviceListsOf(m_windows.camera); };
    links.IsValidHostText = IsValidHostText;
    TfrmOptions dialog(*m_config, links);
    if (dialog.exec() == QDialog::Accepted)
        RestartCaptureWindows(m_mdi, *m_config, m_windows);
}

void TMainForm::HelpAbout()
{
    TAboutBox box(Program::Client);
    box.exec();
    raise();
    activateWindow();
}
