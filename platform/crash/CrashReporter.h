#pragma once
// The crash reporter. Every exception that nothing else caught reaches it: from event
// handlers (KestrovaApplication::notify), from the program block, through
// std::terminate, and as fatal signals. It offers each exception to the registered
// filters first, in priority order (lowest number first, then in order of
// registration); a filter that marks the exception handled ends its handling. An
// exception that no filter handles gets a report file in the data folder and a window
// that shows the report.
#include "crash/CrashReport.h"

#include <exception>
#include <functional>

namespace crash {

// A filter gets the exception (nullptr for one that is no std::exception) and sets
// handled to true to end its handling.
using ExceptionFilter = std::function<void(const std::exception* exception, bool& handled)>;

// Where a filter runs when the exception arose on another thread.
enum FilterSync {
    // In the thread where the exception arose.
    SyncNone = 0,
    // In the main thread where that can be arranged (the main thread's event loop runs it
    // while the other thread waits), otherwise in the thread where it arose.
    SyncMainThread = 1,
};

// Shows the report of an unfiltered exception; the default is ReportWindow.
using ReportHook = std::function<void(const CrashReport&)>;

class CrashReporter {
public:
    // Adds a filter; it stays registered until the program ends.
    static void registerFilter(ExceptionFilter filter, FilterSync sync, int priority);
    static void clearFilters();

    // Installs the std::terminate handler and the fatal-signal handlers (once).
    static void install();

    // Handles one exception: true when a filter handled it; otherwise the report is
    // written and shown and the result is false.
    static bool handleException(const std::exception* exception, const QString& where);
    // The same for the exception being handled by the enclosing catch block.
    static bool handleCurrentException(const QString& where);

    static void setReportHook(ReportHook hook);
    // The last report written in this process (for tests and diagnostics).
    static CrashReport lastReport();
};

} // namespace crash
