/*
 * Keeps exceptions from leaving the event loop. notify wraps the base dispatch, and
 * handleCurrentException rethrows the active exception to choose where it goes. A standard
 * exception raised on the GUI thread goes to the stored program handler; every other exception
 * goes to the crash reporter. The handler lives in a function-local static, so it exists before
 * its first use.
 */
#include "crash/KestrovaApplication.h"

#include "crash/CrashReporter.h"

#include <QThread>
#include <cstdlib>

namespace {
KestrovaApplication::ExceptionHandler& handler()
{
    static KestrovaApplication::ExceptionHandler h;
    return h;
}
} // namespace

KestrovaApplication::KestrovaApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

void KestrovaApplication::prepareProcess()
{
    setenv("TZ", ":/etc/localtime", 0);
    // The native-dialog attribute is set only when this call turns glib off, so a QT_NO_GLIB the
    // user set leaves the dialogs as they were.
    if (!getenv("QT_NO_GLIB")) {
        setenv("QT_NO_GLIB", "1", 1);
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    }
}

bool KestrovaApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        handleCurrentException();
    }
    // Reached only after an exception was caught, so the event counts as not handled and sendEvent
    // returns false.
    return false;
}

void KestrovaApplication::setExceptionHandler(ExceptionHandler h)
{
    handler() = std::move(h);
}

void KestrovaApplication::handleCurrentException()
{
    // Checked before the rethrow. Without an application object, every exception goes to the crash
    // reporter.
    const bool guiThread = QCoreApplication::instance() && QThread::currentThread() == instance()->thread();
    try {
        throw;
    } catch (const std::exception& e) {
        if (guiThread && handler()) {
            // The handler's own failure must not escape either.
            try {
                // Copied before the call, so a handler that replaces or clears itself through
                // setExceptionHandler is not destroyed while it runs.
                const ExceptionHandler h = handler();
                h(e);
                return;
            } catch (...) {
                crash::CrashReporter::handleCurrentException(QStringLiteral("exception handler"));
                return;
            }
        }
        crash::CrashReporter::handleException(&e, QStringLiteral("event handler"));
    } catch (...) {
        crash::CrashReporter::handleException(nullptr, QStringLiteral("event handler"));
    }
}
