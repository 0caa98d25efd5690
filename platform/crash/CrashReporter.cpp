/*
 * Routes unhandled exceptions through the registered filters and reports those no filter handles.
 * The filters, the report hook and the last report live in one shared State guarded by a mutex.
 * handleException copies the filter list and calls each filter in priority order, on the main
 * thread when a filter asks for it. When none handles the exception, it writes the report file,
 * prints a line to stderr, records the report, and shows it through the hook or ReportWindow on
 * the main thread. install routes std::terminate through this path and then aborts, with SIGABRT
 * reset so the signal handler does not write a second report.
 */
#include "crash/CrashReporter.h"

#include "crash/FatalSignals.h"
#include "crash/ReportWindow.h"
#include "crash/StackTrace.h"
#include "errors/Exceptions.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QMutex>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <vector>

#include "crash/CrashLogging.h"

namespace crash {

namespace {
struct Registered {
    ExceptionFilter filter;
    FilterSync sync;
    int priority;
};

struct State {
    QMutex mutex;
    std::vector<Registered> filters;
    ReportHook hook;
    CrashReport last;
};

// Built on first use, so filters can be registered before or after install.
State& state()
{
    static State s;
    return s;
}

bool onMainThread()
{
    // False when no application object exists yet.
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Runs call in the main thread when asked and possible, else here.
void runSynced(bool toMain, const std::function<void()>& call)
{
    QCoreApplication* app = QCoreApplication::instance();
    // The check that this is not the main thread avoids a deadlock, because a blocking queued call
    // from the main thread would wait on itself. While it blocks, references captured by call,
    // such as handled, stay valid.
    if (toMain && app && !onMainThread()) {
        QMetaObject::invokeMethod(app, call, Qt::BlockingQueuedConnection);
        return;
    }
    call();
}

// Our exceptions name their class; others give their demangled type name.
QString className(const std::exception& e)
{
    const char* name = exceptionClassName(e);
    // Exception subclasses supply their own readable name. Other types get the compiler's type
    // name, demangled.
    if (dynamic_cast<const Exception*>(&e))
        return QString::fromUtf8(name);
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    // If demangling fails, the raw name is kept. The buffer comes from malloc and must be freed
    // with free.
    const QString result = QString::fromUtf8(status == 0 && readable ? readable : name);
    std::free(readable);
    return result;
}

[[noreturn]] void onTerminate()
{
    // A second terminate, for example one raised during the report handling, skips straight to
    // abort.
    static bool entered = false;
    if (!entered) {
        entered = true;
        if (std::current_exception())
            CrashReporter::handleCurrentException(QStringLiteral("terminate"));
        else {
            // A logic_error stands in so that the report still has a class and a message.
            const std::logic_error e("std::terminate called without an active exception");
            CrashReporter::handleException(&e, QStringLiteral("terminate"));
        }
    }
    // The report is written: end without a second one from the SIGABRT handler.
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
}
} // namespace

void CrashReporter::registerFilter(ExceptionFilter filter, FilterSync sync, int priority)
{
    QMutexLocker lock(&state().mutex);
    auto& list = state().filters;
    // upper_bound places the new filter after all filters with the same priority. With priorities
    // 0, 5, 5, a new 5 goes last and a new 3 goes between 0 and 5.
    const auto at = std::upper_bound(
        list.begin(), list.end(), priority, [](int p, const Registered& r) { return p < r.priority; });
    list.insert(at, Registered { std::move(filter), sync, priority });
}

void CrashReporter::clearFilters()
{
    QMutexLocker lock(&state().mutex);
    state().filters.clear();
}

void CrashReporter::install()
{
    static bool installed = false;
    // Later calls do nothing.
    if (installed)
        return;
    installed = true;
    std::set_terminate(onTerminate);
    installFatalSignalHandlers(
        CrashReport::reportFolder(), CrashReport::programName(), QCoreApplication::applicationVersion());
}

void CrashReporter::setReportHook(ReportHook hook)
{
    QMutexLocker lock(&state().mutex);
    state().hook = std::move(hook);
}

CrashReport CrashReporter::lastReport()
{
    QMutexLocker lock(&state().mutex);
    return state().last;
}

bool CrashReporter::handleException(const std::exception* exception, const QString& where)
{
    std::vector<Registered> filters;
    {
        QMutexLocker lock(&state().mutex);
        // The filters run on a copy, outside the lock, so a filter may register or clear filters
        // without waiting on this mutex. Changes take effect from the next exception.
        filters = state().filters;
    }
    for (const Registered& r : filters) {
        bool handled = false;
        runSynced(r.sync == SyncMainThread, [&] { r.filter(exception, handled); });
        if (handled)
            return true;
    }

    CrashReport report;
    report.program = CrashReport::programName();
    report.version = QCoreApplication::applicationVersion();
    report.time = QDateTime::currentDateTime();
    report.where = where;
    // A non-std exception gets a fixed class name and an empty message.
    report.className = exception ? className(*exception) : QStringLiteral("unknown exception");
    report.message = exception ? QString::fromUtf8(exception->what()) : QString();
    report.stackTrace = stackTrace(2);
    if (!report.write(CrashReport::reportFolder()))
        qCWarning(lcCrash) << "cannot write the crash report to" << CrashReport::reportFolder();
    std::fprintf(stderr, "%s: %s: %s\n", qPrintable(report.program), qPrintable(report.className),
        qPrintable(report.message));

    ReportHook hook;
    {
        QMutexLocker lock(&state().mutex);
        state().last = report;
        // The hook is copied under the lock and called after the lock is released.
        hook = state().hook;
    }
    runSynced(true, [&] {
        if (hook)
            hook(report);
        else
            ReportWindow::showReport(report);
    });
    // Unfiltered exceptions always give false, whether or not the file was written.
    return false;
}

bool CrashReporter::handleCurrentException(const QString& where)
{
    try {
        // This must run while an exception is active, inside a catch block or in terminate. A
        // std::exception is passed by address, and anything else as nullptr.
        throw;
    } catch (const std::exception& e) {
        return handleException(&e, where);
    } catch (...) {
        return handleException(nullptr, where);
    }
}

} // namespace crash
