// KestrovaHub: refuses a second instance, sets up the crash reporter with the
// expected-exception filter, then creates the session data module, the main window (which
// starts minimised and starts serving) and the office database module, and runs the
// message loop until the main window closes.
#include "Config.h"
#include "ExceptionFilterUnit.h"
#include "ShowOutcome.h"
#include "TDM.h"
#include "TDataModule1.h"
#include "TForm1.h"
#include "crash/CrashReporter.h"
#include "crash/KestrovaApplication.h"
#include "help/HelpSystem.h"
#include "instance/SingleInstance.h"
#include "ui/MessageBox.h"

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
        DataModule1 = new TDataModule1;
        // Builds the window and runs its start-up; a failing step is reported and the
        // program goes on, as it does when the office database cannot be opened.
        Form1 = new TForm1;
        // The office database module: a failed check of the built-in account is shown and
        // start-up goes on; a failure to connect goes to the exception handler, and the
        // module stays all the same.
        DM = new TDM;
        try {
            ShowOutcome(DM->DataModuleCreate(*Config));
        } catch (...) {
            KestrovaApplication::handleCurrentException();
        }
        Form1->showMinimized();
        rc = app.exec();
    } catch (...) {
        crash::CrashReporter::handleCurrentException(QStringLiteral("program block"));
    }
    // The reverse order of creation.
    delete DM;
    DM = nullptr;
    delete Form1;
    Form1 = nullptr;
    delete DataModule1;
    DataModule1 = nullptr;
    return rc;
}
