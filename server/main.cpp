// KestrovaHub: refuses a second instance, sets up the crash reporter with the
// expected-exception filter, then runs the main window, which starts minimised.
#include "Config.h"
#include "ExceptionFilterUnit.h"
#include "TForm1.h"
#include "crash/CrashReporter.h"
#include "crash/KestrovaApplication.h"
#include "help/HelpSystem.h"
#include "instance/SingleInstance.h"

int main(int argc, char** argv)
{
    // A second start ends here, before the application exists, showing nothing.
    SingleInstance instance(QStringLiteral("KestrovaServerMutex"), QStringLiteral("KestrovaServer"));
    if (!instance.acquire())
        return 0;

    KestrovaApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("KestrovaHub"));
    app.setApplicationDisplayName(QStringLiteral("Kestrova Server"));
    app.setApplicationVersion(ProgramVersion);
    crash::CrashReporter::install();
    RegisterExpectedExceptionFilter();
    HelpSystem::installF1Handler();
    instance.listen();

    try {
        TForm1 form;
        Form1 = &form;
        form.showMinimized();
        const int rc = app.exec();
        Form1 = nullptr;
        return rc;
    } catch (...) {
        Form1 = nullptr;
        crash::CrashReporter::handleCurrentException(QStringLiteral("program block"));
        return 1;
    }
}
