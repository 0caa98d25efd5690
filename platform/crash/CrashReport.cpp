/*
 * Builds the report text and writes it under a file name that does not exist yet. It also finds
 * the report folder and the program name.
 */
#include "crash/CrashReport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace crash {

QString CrashReport::text() const
{
    QString t;
    t += QStringLiteral("Program: %1\n").arg(program);
    // An empty version is written as "unknown".
    t += QStringLiteral("Version: %1\n").arg(version.isEmpty() ? QStringLiteral("unknown") : version);
    t += QStringLiteral("Time: %1\n").arg(time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    t += QStringLiteral("Where: %1\n").arg(where);
    t += QStringLiteral("Exception class: %1\n").arg(className);
    t += QStringLiteral("Message: %1\n").arg(message);
    t += QStringLiteral("\nStack trace:\n") + stackTrace;
    return t;
}

bool CrashReport::write(const QString& folder)
{
    // The path is cleared first, so every failure leaves it empty.
    filePath.clear();
    if (!QDir().mkpath(folder))
        return false;
    const QString base = QDir(folder).filePath(
        QStringLiteral("crash-%1-%2").arg(program, time.toString(QStringLiteral("yyyyMMdd-hhmmss"))));
    // NewOnly refuses an existing file. Two reports in the same second therefore get
    // crash-app-<stamp>.txt and crash-app-<stamp>-2.txt, up to -99, and after that the write
    // fails.
    for (int n = 1; n < 100; ++n) {
        const QString path = n == 1 ? base + QStringLiteral(".txt") : base + QStringLiteral("-%1.txt").arg(n);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            continue;
        const QByteArray bytes = text().toUtf8();
        // A short write ends with false at once, and no other name is tried.
        if (file.write(bytes) != bytes.size())
            return false;
        filePath = path;
        return true;
    }
    return false;
}

QString CrashReport::reportFolder()
{
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        + QStringLiteral("/Velmora/");
}

QString CrashReport::programName()
{
    QString name = QCoreApplication::applicationName();
    if (name.isEmpty())
        name = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).fileName();
    return name.isEmpty() ? QStringLiteral("program") : name;
}

} // namespace crash
