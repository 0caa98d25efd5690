/*
 * Makes one asynchronous TCP connection at a time, with a single-shot time-out. connectTo cancels
 * any earlier attempt first; success hands out a duplicate of the socket's descriptor through
 * connected, while a socket error or the time-out emits failed, each ending the attempt through
 * cancel.
 */
#include "video/StreamConnector.h"

#include <QTcpSocket>
#include <QTimer>
#include <fcntl.h>
#include <unistd.h>

namespace video {

StreamConnector::StreamConnector(QObject* parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this,
        [this] { fail(QStringLiteral("no answer from %1 (connection timed out)").arg(m_target)); });
}

StreamConnector::~StreamConnector()
{
    cancel();
}

void StreamConnector::connectTo(const QString& host, quint16 port, int timeoutMs)
{
    cancel();
    // An IPv6 literal is bracketed in messages, e.g. "[::1]:9000".
    m_target = host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]:%2").arg(host).arg(port)
                                               : QStringLiteral("%1:%2").arg(host).arg(port);
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::connected, this, &StreamConnector::onConnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        // The error text is read while building fail's argument, before fail's cancel clears
        // m_socket.
        fail(QStringLiteral("cannot connect to %1: %2").arg(m_target, m_socket->errorString()));
    });
    m_timer->start(timeoutMs);
    m_socket->connectToHost(host, port);
}

void StreamConnector::cancel()
{
    m_timer->stop();
    if (m_socket) {
        QTcpSocket* socket = m_socket;
        m_socket = nullptr;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

void StreamConnector::onConnected()
{
    // Duplicated before cancel, because abort closes the socket's own descriptor; the copy is
    // close-on-exec.
    const int fd = ::fcntl(int(m_socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    cancel();
    if (fd < 0) {
        emit failed(QStringLiteral("cannot take over the connection to %1").arg(m_target));
        return;
    }
    emit connected(fd);
}

void StreamConnector::fail(const QString& message)
{
    // With no socket the attempt has already ended, so a late time-out or error emits nothing.
    if (!m_socket)
        return;
    cancel();
    emit failed(message);
}

} // namespace video
