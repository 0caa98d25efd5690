// The main window's steps after a connect, the log-in, and the commands that reach
// colleagues: Connect to Person and the viewer.
#include "Config.h"
#include "DataFns.h"
#include "TDM.h"
#include "TMainForm.h"
#include "TfrmChangePassword.h"
#include "TfrmLogin.h"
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
    // publishing point, and their previews, come here with the video windows.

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
    // The viewer window on "mms://" + the colleague's address + the view's port comes
    // here with the video windows; until then only the audit row is written.
    AuditLog(Config->EmployeeID, DM->MyIPAddress,
        EmployeeID + QStringLiteral(" accepts ") + QString::number(View));
}

void TMainForm::ApplyCaptureSettings()
{
    // The capture windows come with the video windows; there is nothing to apply yet.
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
