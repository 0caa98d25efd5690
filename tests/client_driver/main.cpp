// kestrova_client_driver: runs the client's real program block (splash, main window,
// connection module, message loop) with a control channel on stdin and stdout, so the
// end-to-end tests can answer its dialogs and boxes (ClientDriver.h).
#include "ClientDriver.h"
#include "ClientMain.h"
#include "Config.h"
#include "ExceptionFilterUnit.h"
#include "crash/CrashReporter.h"
#include "crash/KestrovaApplication.h"

int main(int argc, char** argv)
{
    KestrovaApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Kestrova"));
    app.setApplicationVersion(ProgramVersion);
    crash::CrashReporter::install();
    RegisterExpectedExceptionFilter();
    // An unfiltered exception is reported on stdout instead of in a window.
    crash::CrashReporter::setReportHook([](const crash::CrashReport& report) {
        ClientDriver::emitLine(
            QStringLiteral("CRASH ") + report.className + QStringLiteral(": ") + report.message);
    });
    ClientDriver driver;
    ClientDriver::emitLine(QStringLiteral("READY"));
    const int rc = ClientMain([&driver](TMainForm& form, TDM& dm) { driver.attach(form, dm); });
    ClientDriver::emitLine(QStringLiteral("EXIT %1").arg(rc));
    return rc;
}
