#include "ClientMain.h"

#include "ClientSession.h"
#include "Config.h"
#include "ProgramIcon.h"
#include "TDM.h"
#include "TMainForm.h"
#include "TfrmSplash.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QPointer>
#include <memory>

void SetApplicationTitle()
{
    ui::setApplicationTitle(QStringLiteral("Kestrova"));
}

int ClientMain(const std::function<void(TMainForm&, TDM&)>& started)
{
    QPointer<TfrmSplash> splash = new TfrmSplash;
    std::unique_ptr<TMainForm> form;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<ClientSession> session;
    auto closeSplash = [&] {
        if (splash)
            splash->close(); // frees itself
    };
    try {
        splash->show();
        splash->repaint();
        SetApplicationTitle();
        // Every window of the program, dialogs and boxes too, carries its icon.
        QApplication::setWindowIcon(ProgramIcon());
        form = std::make_unique<TMainForm>();
        dm = std::make_unique<TDM>(form->config());
        session = std::make_unique<ClientSession>(form->config(), *dm);
        form->observe(*session);
        if (started)
            started(*form, *dm);
        // One pass over waiting messages. The connect itself is handled in the message loop,
        // so the log-in dialog always opens over the visible main window.
        QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
    } catch (...) {
        closeSplash();
        session.reset();
        dm.reset();
        throw;
    }
    closeSplash();
    form->show();
    const int rc = QApplication::exec();
    // The connection module goes first, while the settings still exist (punch-out).
    session.reset();
    dm.reset();
    form.reset();
    return rc;
}
