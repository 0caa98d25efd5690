/*
 * Runs Xvfb as a child process on the first display number from 90 to 189 that has no lock file
 * and no socket. It reports the server ready only once the server's Unix socket accepts a
 * connection. start and stop share m_process and m_display; stop runs between attempts and in the
 * destructor, and clears m_display.
 */
#include "XvfbServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// True once a server listens on the local socket at path.
bool acceptsConnections(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // The address is zero-filled, so the path needs one spare byte for its terminating zero; a
    // longer path gives false.
    if (size_t(name.size()) >= sizeof addr.sun_path) {
        ::close(fd);
        return false;
    }
    std::copy(name.begin(), name.end(), addr.sun_path);
    // Connecting is the probe: it succeeds only while a server listens on the socket.
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

} // namespace

XvfbServer::~XvfbServer()
{
    stop();
}

bool XvfbServer::available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty();
}

bool XvfbServer::start(int width, int height, QString* error)
{
    if (!available()) {
        *error = QStringLiteral("Xvfb is not installed");
        return false;
    }
    for (int n = 90; n < 190; ++n) {
        // Either file means another X server may own this number.
        if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))
            || QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
            continue;
        // Xvfb's output is discarded.
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(QStringLiteral("Xvfb"),
            { QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("%1x%2x24").arg(width).arg(height), QStringLiteral("-nolisten"),
                QStringLiteral("tcp"), QStringLiteral("-noreset") });
        if (!m_process.waitForStarted(5000))
            continue;
        // Ready once its socket takes connections.
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
        QElapsedTimer timer;
        timer.start();
        // Polls every 20 ms for up to 10 s, and stops early if Xvfb exits.
        while (
            timer.elapsed() < 10000 && m_process.state() == QProcess::Running && !acceptsConnections(socket))
            QThread::msleep(20);
        // Checked again because the loop also ends on timeout or on exit.
        if (m_process.state() == QProcess::Running && acceptsConnections(socket)) {
            m_display = QStringLiteral(":%1").arg(n);
            return true;
        }
        stop(); // another server took this number meanwhile: try the next
    }
    *error = QStringLiteral("no free display number for Xvfb");
    return false;
}

void XvfbServer::stop()
{
    // terminate first, and kill only if Xvfb has not exited after 5 s.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
    m_display.clear();
}
