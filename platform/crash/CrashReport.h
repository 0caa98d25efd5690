#pragma once
// One crash report: what went wrong, where, when, in which program version; written to
// the data folder as "crash-<program>-<yyyyMMdd-hhmmss>.txt".
#include <QDateTime>
#include <QString>

namespace crash {

struct CrashReport {
    QString program;
    QString version;
    QDateTime time;
    QString where; // "event handler", "program block", "terminate", ...
    QString className;
    QString message;
    QString stackTrace;
    QString filePath; // set once written; empty when writing failed

    QString text() const;
    // Writes the report into folder (created when missing); sets filePath. False on failure.
    bool write(const QString& folder);

    // XDG data home + "/Velmora/".
    static QString reportFolder();
    static QString programName();
};

} // namespace crash
