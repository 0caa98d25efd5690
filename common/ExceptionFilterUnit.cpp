/*
 * Sorts uncaught exceptions into ordinary errors and crashes. HandleExpectedException tests the
 * exception's dynamic type against a fixed list of classes; on a match it shows the message in an
 * error box and sets handled. RegisterExpectedExceptionFilter hooks that function into the crash
 * reporter, at most once per process.
 */
#include "ExceptionFilterUnit.h"

#include "Config.h"
#include "crash/CrashReporter.h"
#include "errors/Exceptions.h"
#include "ui/MessageBox.h"

#include <QCoreApplication>

namespace {
template <class... Classes> bool isAnyOf(const std::exception& e)
{
    // A fold over dynamic_cast: true when the exception is any listed class or derives from one.
    return ((dynamic_cast<const Classes*>(&e) != nullptr) || ...);
}
} // namespace

void HandleExpectedException(const std::exception* exception, bool& handled)
{
    if (!exception)
        return;
    // Tested in this order; each test also takes the classes derived from it.
    if (!isAnyOf<EDBEditError, EDatabaseError, EDBISAMEngineError, ESocketError, EPrinter, EParserError,
            EFCreateError, EFOpenError, EOutOfMemory, EConvertError>(*exception))
        return;
    const QString message = exceptionMessage(*exception);
    ui::messageBox(message, Translate(QCoreApplication::translate("ExceptionFilterUnit", "Error...")),
        ui::Icon::Error, ui::btOK);
    // Only ever set to true, so a value another filter set stays when the type does not match.
    handled = true;
}

void RegisterExpectedExceptionFilter()
{
    static bool registered = false;
    if (registered)
        return;
    // Set before registering, so a second call returns early even from inside registerFilter.
    registered = true;
    crash::CrashReporter::registerFilter(HandleExpectedException, crash::SyncMainThread, 0);
}
