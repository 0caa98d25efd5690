/*
 * Checks that HandleExpectedException treats a fixed set of exception classes as handled, showing
 * each message in an error box with an OK button and no owner. Any other class, or a null pointer,
 * passes on without a box. RegisterExpectedExceptionFilter puts that check ahead of the crash
 * reporter. An expected exception is then taken by the filter and never reaches the report hook,
 * while an unexpected one still produces a report. MessageBoxRecorder captures boxes instead of
 * showing them, and the report hook counts reports.
 */
#include "ExceptionFilterUnit.h"
#include "ScopedEnv.h"

#include "MessageBoxRecorder.h"
#include "crash/CrashReporter.h"
#include "errors/Exceptions.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace {

TEST(ExceptionFilter, ExpectedClassesShowAnErrorBoxAndAreHandled)
{
    // The objects are held as std::exception pointers, so the filter sees each one only through
    // its base type.
    std::vector<std::unique_ptr<std::exception>> expected;
    expected.emplace_back(new EDBEditError("Invalid input value"));
    expected.emplace_back(new EDatabaseError("Field 'Name' must have a value"));
    expected.emplace_back(new EDBISAMEngineError(11013, "Access denied to table Employees"));
    expected.emplace_back(new ESocketError("Connection refused"));
    expected.emplace_back(new EPrinter("Printer selected is not valid"));
    expected.emplace_back(new EParserError("Invalid stream format"));
    expected.emplace_back(new EFCreateError("Cannot create file \"a.sql\""));
    expected.emplace_back(new EFOpenError("Cannot open file \"b.sql\""));
    expected.emplace_back(new EOutOfMemory("Out of memory"));
    expected.emplace_back(new EConvertError("'x' is not a valid integer value"));
    for (const auto& e : expected) {
        // A fresh recorder for each exception lets the size check demand exactly one box per call.
        MessageBoxRecorder boxes;
        bool handled = false;
        HandleExpectedException(e.get(), handled);
        EXPECT_TRUE(handled) << e->what();
        ASSERT_EQ(boxes.boxes().size(), 1);
        const ui::MessageRequest& box = boxes.boxes()[0];
        EXPECT_EQ(box.text, QString::fromUtf8(e->what()));
        EXPECT_EQ(box.title, "Error...");
        EXPECT_EQ(box.icon, ui::Icon::Error);
        EXPECT_EQ(box.buttons, ui::btOK);
        // A null owner means the box is not attached to any window.
        EXPECT_EQ(box.owner, nullptr);
    }
}

TEST(ExceptionFilter, OtherClassesAndNoExceptionPassOn)
{
    std::vector<std::unique_ptr<std::exception>> others;
    // None of these classes is in the expected set, and neither is the standard runtime_error
    // below, so handled must stay false.
    others.emplace_back(new EReadError("Stream read error"));
    others.emplace_back(new EWriteError("Stream write error"));
    others.emplace_back(new EAccessViolation("Access violation"));
    others.emplace_back(new EInOutError("I/O error 103"));
    others.emplace_back(new std::runtime_error("boom"));
    MessageBoxRecorder boxes;
    for (const auto& e : others) {
        bool handled = false;
        HandleExpectedException(e.get(), handled);
        EXPECT_FALSE(handled) << e->what();
    }
    bool handled = false;
    // A null exception pointer is accepted and simply reported as not handled.
    HandleExpectedException(nullptr, handled);
    EXPECT_FALSE(handled);
    EXPECT_TRUE(boxes.boxes().isEmpty());
}

TEST(ExceptionFilter, RegisteredFilterComesBeforeTheCrashReport)
{
    QTemporaryDir data;
    // For the test's length, anything written under the XDG data location lands in the temporary
    // folder.
    testsupport::ScopedEnv xdgData("XDG_DATA_HOME", data.path().toUtf8());
    int reports = 0;
    crash::CrashReporter::setReportHook([&](const crash::CrashReport&) { ++reports; });
    RegisterExpectedExceptionFilter();
    RegisterExpectedExceptionFilter(); // once only

    MessageBoxRecorder boxes;
    const EDBISAMEngineError expected(8708, "Record has been changed by another user");
    // handleException returns true when a registered filter takes the exception, and the report
    // hook is not called in that case.
    EXPECT_TRUE(crash::CrashReporter::handleException(&expected, "test"));
    EXPECT_EQ(boxes.texts(), QStringList({ "Record has been changed by another user" }));
    EXPECT_EQ(reports, 0);

    const EReadError unexpected("Stream read error");
    // A class the filter passes on goes to the report hook, and no second box is added.
    EXPECT_FALSE(crash::CrashReporter::handleException(&unexpected, "test"));
    EXPECT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(reports, 1);

    // The report hook and the filters are static state of the reporter, so both are reset for the
    // tests that follow.
    crash::CrashReporter::setReportHook(nullptr);
    crash::CrashReporter::clearFilters();
}

} // namespace
