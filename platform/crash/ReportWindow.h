#pragma once
// The window that shows a crash report: what happened, where the report file is, and
// the report itself.
#include "crash/CrashReport.h"

#include <QDialog>

class ReportWindow : public QDialog {
    Q_OBJECT
public:
    explicit ReportWindow(const crash::CrashReport& report, QWidget* parent = nullptr);

    // Shows the report modally; without an application object, on standard error.
    static void showReport(const crash::CrashReport& report);
};
