// KestrovaHub: refuses a second instance, sets up the crash reporter with the
// expected-exception filter, then makes the server core (the socket, the request handlers,
// the session data module, the settings and the security file), the office database module
// and the main window that shows them, starts the core, connects the office database module
// and runs the message loop, minimised, until the main window closes.
#include "ExceptionFilterUnit.h"
#include "ServerCore.h"
#include "ShowOutcome.h"
#include "TDM.h"
#include "TForm1.h"
#include "crash/CrashReporter.h"
#include "crash/KestrovaApplication.h"
#include "help/HelpSystem.h"
#include "instance/SingleInstance.h"
#include "ui/MessageBox.h"

#include <memory>

int main(int argc, char** argv)
{
    KestrovaApplication::prepareProcess();
    // A second start ends here, before the application exists, showing nothing.
    SingleInstance instance(QStringLiteral("KestrovaServerMutex"), QStringLiteral("KestrovaServer"));
    if (!instance.acquire())
        return 0;

    KestrovaApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("KestrovaHub"));
    ui::setApplicationTitle(QStringLiteral("Kestrova Server"));
    app.setApplicationVersion(ProgramVersion);
    crash::CrashReporter::install();
    RegisterExpectedExceptionFilter();
    HelpSystem::installF1Handler();
    instance.listen();

    int rc = 1;
    try {
        // Freed in the reverse order: the window (which ends the serving), the office
        // database module, the core.
        ServerCore core(QCoreApplication::arguments().mid(1));
        TDM officeModule;
        TForm1 window(core, &officeModule);
        // The serving start-up; a failing step is reported and the program goes on, as it
        // does when the clients' database cannot be opened. Its boxes (settings, security
        // file) come first, then those of the office database module.
        core.start();
        // A failed check of the built-in account is shown and start-up goes on; a failure to
        // connect goes to the exception handler, and the module stays all the same.
        try {
            ShowOutcome(officeModule.DataModuleCreate(core.config()));
        } catch (...) {
            KestrovaApplication::handleCurrentException();
        }
        window.showMinimized();
        rc = app.exec();
    } catch (...) {
        crash::CrashReporter::handleCurrentException(QStringLiteral("program block"));
    }
    return rc;
}
