/*
 * The shared test helpers, built on Qt's file, hashing, socket and QTest calls; none keeps state
 * between calls.
 */
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTest>

namespace testsupport {

QMap<QString, QByteArray> fileHashes(const QString& folder)
{
    QMap<QString, QByteArray> files;
    // Hidden files and subfolders are included; keys are paths that begin with the folder as
    // given, so two maps match only for the same folder path.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = it.next();
        QFile f(name);
        f.open(QIODevice::ReadOnly);
        files.insert(name, QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256));
    }
    return files;
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

quint16 freePort(const QHostAddress& on)
{
    QTcpServer probe;
    // Port 0 lets the kernel choose; the probe closes on return, so the port stays free only until
    // something else takes it.
    probe.listen(on, 0);
    return probe.serverPort();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    // The folder is made first, so a file in a new subfolder can be written.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray(missingFile);
}

QString readText(const QString& path)
{
    return QString::fromUtf8(readFile(path));
}

} // namespace testsupport
