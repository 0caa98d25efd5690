/*
 * Tests the crash reporter through the application object. A Thrower's User-event handler throws,
 * KestrovaApplication::notify catches the exception, and the results are read from the hook's list
 * of shown reports and from the crash-*.txt files in the report folder. Each test starts with no
 * filters, no GUI-thread handler and an emptied report folder. The hook stands in for the report
 * window, so no dialog blocks a test. Death tests crash a child process and check the report file
 * it left in the shared folder.
 */
#include "TestSupport.h"
#include "crash/CrashReporter.h"
#include "crash/KestrovaApplication.h"
#include "errors/Exceptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// An object whose event handler throws what it is told to.
class Thrower : public QObject {
public:
    std::function<void()> action;
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User && action)
            action();
        // Only a throw from action makes sendEvent return false; otherwise the base result is
        // returned.
        return QObject::event(e);
    }
};

QStringList reportFiles()
{
    QDir dir(crash::CrashReport::reportFolder());
    QStringList files;
    for (const QString& f : dir.entryList({ "crash-*.txt" }, QDir::Files))
        files << dir.filePath(f);
    return files;
}

class CrashReporterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        crash::CrashReporter::clearFilters();
        KestrovaApplication::setExceptionHandler(nullptr);
        // Without this, reports from earlier tests would be counted by reportFiles.
        QDir(crash::CrashReport::reportFolder()).removeRecursively();
        crash::CrashReporter::setReportHook([this](const crash::CrashReport& r) { shown.append(r); });
    }
    void TearDown() override
    {
        // The hook captures this fixture, so it is cleared before the fixture is destroyed.
        crash::CrashReporter::setReportHook(nullptr);
        crash::CrashReporter::clearFilters();
        KestrovaApplication::setExceptionHandler(nullptr);
    }
    // Sends a User event to an object that throws in its handler.
    bool throwInEventHandler(std::function<void()> action)
    {
        // The Thrower lives in this thread and sendEvent delivers the event synchronously, so any
        // report has been made when this returns.
        Thrower t;
        t.action = std::move(action);
        QEvent e(QEvent::User);
        return QCoreApplication::sendEvent(&t, &e);
    }
    QList<crash::CrashReport> shown;
};

TEST_F(CrashReporterTest, UnfilteredExceptionFromEventHandlerIsReported)
{
    // Returns false because notify caught the exception.
    EXPECT_FALSE(throwInEventHandler([] { throw EAccessViolation("Access violation at address 0"); }));
    ASSERT_EQ(shown.size(), 1);
    const QStringList files = reportFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(shown[0].filePath, files[0]);
    EXPECT_TRUE(QFileInfo(files[0]).fileName().startsWith("crash-CrashTest-"));
    const QString text = testsupport::readText(files[0]);
    EXPECT_TRUE(text.contains("Exception class: EAccessViolation"));
    EXPECT_TRUE(text.contains("Message: Access violation at address 0"));
    EXPECT_TRUE(text.contains("Version: 9.8.7"));
    EXPECT_TRUE(text.contains("Time: " + QDate::currentDate().toString("yyyy-MM-dd")));
    // Frames are numbered from "# 0" with a field width of 2.
    EXPECT_TRUE(text.contains("Stack trace:\n  # 0 "));
    // The event loop goes on: a later event is delivered as usual.
    EXPECT_TRUE(throwInEventHandler([] {}));
}

TEST_F(CrashReporterTest, FiltersRunInPriorityOrderAndHandledEndsIt)
{
    QStringList calls;
    // Priority 0 runs before priority 5. Of the two priority-0 filters, the one registered first
    // runs first. Setting handled stops the remaining filters and the report.
    crash::CrashReporter::registerFilter(
        [&](const std::exception*, bool&) { calls << "late"; }, crash::SyncMainThread, 5);
    crash::CrashReporter::registerFilter(
        [&](const std::exception* e, bool& handled) {
            calls << "first";
            handled = dynamic_cast<const EConvertError*>(e) != nullptr;
        },
        crash::SyncMainThread, 0);
    crash::CrashReporter::registerFilter(
        [&](const std::exception*, bool&) { calls << "second"; }, crash::SyncNone, 0);

    // The first filter handles EConvertError, so no later filter runs, nothing is shown and no
    // file is written.
    throwInEventHandler([] { throw EConvertError("'x' is not a valid integer value"); });
    EXPECT_EQ(calls, QStringList({ "first" }));
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(reportFiles().isEmpty());

    calls.clear();
    // EReadError is not handled: all three filters run in order and one report is shown.
    throwInEventHandler([] { throw EReadError("Stream read error"); });
    EXPECT_EQ(calls, QStringList({ "first", "second", "late" }));
    EXPECT_EQ(shown.size(), 1);
}

TEST_F(CrashReporterTest, NonStandardExceptionsReachFiltersAsNull)
{
    bool sawNull = false;
    crash::CrashReporter::registerFilter(
        [&](const std::exception* e, bool&) { sawNull = (e == nullptr); }, crash::SyncMainThread, 0);
    // An int is not a std::exception, so the filters receive nullptr and the report names it
    // "unknown exception".
    throwInEventHandler([] { throw 42; });
    EXPECT_TRUE(sawNull);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].className, "unknown exception");
}

TEST_F(CrashReporterTest, OtherClassesAreNamedReadably)
{
    throwInEventHandler([] { throw std::runtime_error("boom"); });
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].className, "std::runtime_error");
}

TEST_F(CrashReporterTest, ApplicationHandlerTakesGuiThreadExceptionsFirst)
{
    int filtered = 0;
    crash::CrashReporter::registerFilter(
        [&](const std::exception*, bool&) { ++filtered; }, crash::SyncMainThread, 0);
    QStringList messages;
    // On the GUI thread, the program handler takes the exception before any filter, and nothing is
    // reported.
    KestrovaApplication::setExceptionHandler([&](const std::exception& e) { messages << e.what(); });
    throwInEventHandler([] { throw EDatabaseError("Table is busy"); });
    EXPECT_EQ(messages, QStringList({ "Table is busy" }));
    EXPECT_EQ(filtered, 0);
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(CrashReporterTest, WorkerThreadExceptionIsFilteredInTheMainThread)
{
    QThread* filterThread = nullptr;
    // Fails the test if the worker's exception reaches the GUI-thread handler.
    KestrovaApplication::setExceptionHandler(
        [](const std::exception&) { FAIL() << "GUI-thread handler called"; });
    crash::CrashReporter::registerFilter(
        [&](const std::exception*, bool& handled) {
            filterThread = QThread::currentThread();
            handled = true;
        },
        crash::SyncMainThread, 0);
    QThread worker;
    worker.start();
    Thrower t;
    t.action = [] { throw ESocketError("Connection reset"); };
    // The event is handled in the worker thread. notify there sees a non-GUI thread and hands the
    // exception to the crash reporter, and the test expects the SyncMainThread filter to run on
    // the main thread.
    t.moveToThread(&worker);
    QCoreApplication::postEvent(&t, new QEvent(QEvent::User));
    // Waits, up to a limit, for the filter to run; the main thread must keep processing calls
    // meanwhile.
    testsupport::waitFor([&] { return filterThread != nullptr; }, 7500);
    // Ends the worker's event loop before t and worker go out of scope.
    worker.quit();
    worker.wait();
    EXPECT_EQ(filterThread, QCoreApplication::instance()->thread());
}

using CrashReporterDeathTest = CrashReporterTest;

TEST_F(CrashReporterDeathTest, FatalSignalWritesAReportAndEndsTheProcess)
{
    // The block runs in a child process. The parent checks that the child died of SIGSEGV with
    // "Access violation" on standard error, then reads the file the child wrote to the shared
    // report folder.
    EXPECT_EXIT(
        {
            crash::CrashReporter::install();
            std::raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "Access violation");
    const QStringList files = reportFiles();
    ASSERT_EQ(files.size(), 1);
    const QString text = testsupport::readText(files[0]);
    EXPECT_TRUE(text.contains("Exception class: SIGSEGV"));
    EXPECT_TRUE(text.contains("Version: 9.8.7"));
    EXPECT_TRUE(text.contains("Stack trace:\n"));
}

TEST_F(CrashReporterDeathTest, TerminateReportsTheExceptionOnce)
{
    EXPECT_EXIT(
        {
            crash::CrashReporter::install();
            try {
                throw EInOutError("I/O error 103");
            } catch (...) {
                // Calling std::terminate inside the catch block reports the current exception; the
                // abort that follows must not write a second report.
                std::terminate();
            }
        },
        ::testing::KilledBySignal(SIGABRT), "EInOutError");
    const QStringList files = reportFiles();
    ASSERT_EQ(files.size(), 1); // no second report from SIGABRT
    EXPECT_TRUE(testsupport::readText(files[0]).contains("Message: I/O error 103"));
}

} // namespace
