#include "ClientMain.h"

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

int ClientMain()
{
    QPointer<TfrmSplash> splash = new TfrmSplash;
    std::unique_ptr<TMainForm> form;
    std::unique_ptr<TDM> dm;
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
        MainForm = form.get();
        dm = std::make_unique<TDM>(*Config);
        DM = dm.get();
        form->ConnectDataModule(*dm);
        // One pass over waiting messages. The connect itself is handled in the message loop,
        // so the log-in dialog always opens over the visible main window.
        QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
    } catch (...) {
        closeSplash();
        DM = nullptr;
        dm.reset();
        MainForm = nullptr;
        throw;
    }
    closeSplash();
    form->show();
    const int rc = QApplication::exec();
    // The connection module goes first, while Config still exists (punch-out).
    dm.reset();
    DM = nullptr;
    form.reset();
    MainForm = nullptr;
    return rc;
}
