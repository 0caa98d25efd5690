// TAstaServerSocket: listening, accepting new connections, the pause while no descriptor
// is free, and the sweep of connections that never log in.
#include "middleware/AstaServerSocket.h"

#include "errors/Exceptions.h"
#include "middleware/AstaBudget.h"
#include "middleware/AstaServerFlow.h"
#include "middleware/AstaSessionPool.h"
#include "middleware/AstaThread.h"
#include "middleware/SocketErrors.h"
#include "middleware/StreamSocket.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>

#include "middleware/MiddlewareLogging.h"

using namespace asta;

namespace {
QString dottedAddress(const QHostAddress& address)
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : address.toString();
}
} // namespace

void TAstaServerSocket::setActive(bool active)
{
    if (active == Active())
        return;
    if (active) {
        TAstaListener::raiseOpenFileLimit();
        // Many clients connect at once when the server comes back.
        if (!m_server.listen(ListenAddress, m_port, 1024)) {
            throw ESocketError(
                QStringLiteral("Cannot listen on port %1: %2").arg(m_port).arg(m_server.errorString()));
        }
        if (LoginTimeout > 0)
            m_loginSweep.start(qBound(10, LoginTimeout / 4, 1000));
        // Unfinished frames and unread output are looked at by one sweep.
        if (FrameTimeout > 0 || OutputTimeout > 0) {
            const int shortest = FrameTimeout > 0 && OutputTimeout > 0 ? qMin(FrameTimeout, OutputTimeout)
                                                                       : qMax(FrameTimeout, OutputTimeout);
            m_frameSweep.start(qBound(10, shortest / 4, 1000));
        }
        logOwn(QStringLiteral("Listening on port %1").arg(m_server.serverPort()));
        return;
    }
    m_server.close();
    m_loginSweep.stop();
    m_frameSweep.stop();
    m_acceptRetry.stop();
    abortClients();
    stopSessions();
}

void TAstaServerSocket::onOutOfDescriptors()
{
    // Once per shortage: the retries that fail again say nothing more.
    if (!m_acceptPaused)
        reportSocketProblem(
            QStringLiteral("No free file descriptor: new connections wait until one is free"));
    m_acceptPaused = true;
    m_acceptRetry.start(AcceptRetryInterval);
}

void TAstaServerSocket::resumeAccepting()
{
    if (!m_server.paused())
        return;
    m_acceptRetry.stop();
    m_server.resume();
    // Connections that waited meanwhile are taken now (or the listener pauses again).
    QMetaObject::invokeMethod(this, &TAstaServerSocket::onNewConnection, Qt::QueuedConnection);
}

void TAstaServerSocket::closeSilentClients()
{
    const QDateTime deadline = QDateTime::currentDateTime().addMSecs(-qint64(LoginTimeout));
    for (const auto& [id, client] : clientsNow()) {
        if (client->m_loggedIn || !client->Valid() || client->m_connectTime > deadline)
            continue;
        const QString reason = QStringLiteral("no log-in within %1 ms").arg(LoginTimeout);
        reportSocketProblem(
            QStringLiteral("Closing the connection from %1: %2").arg(client->m_address, reason));
        const auto close = [this, client, reason] {
            if (client->Valid() && !client->m_loggedIn)
                client->close(reason);
        };
        if (client->onIoThread())
            close();
        else
            QMetaObject::invokeMethod(client->ioContext(), close, Qt::QueuedConnection);
    }
}

void TAstaServerSocket::reportSocketProblem(const QString& text)
{
    qCWarning(lcAstaServer).noquote() << text;
    if (!m_destroying) {
        try {
            m_handler->Exception(nullptr, ESocketError(text));
        } catch (const std::exception& inner) {
            qCWarning(lcAstaServer) << "exception handler raised:" << inner.what();
        }
    }
}

void TAstaServerSocket::onNewConnection()
{
    while (const auto accepted = m_server.next()) {
        // Reads nothing before startIo has connected its signals on the I/O thread.
        auto* socket = new TStreamSocket(accepted->descriptor);
        auto client = std::make_shared<TAstaServerConnection>(*this, m_nextClientId++, socket);
        // The address accept() gave: a peer that reset at once still has it.
        client->m_address = dottedAddress(accepted->address);
        client->m_port = accepted->port;
        m_flow->prepare(client);
        // Sockets move to their session's thread: none has a parent.
        TAstaThread* io = m_pool->bind();
        {
            std::lock_guard lock(m_clientsMutex);
            m_clients[client->m_id] = client;
        }
        qCDebug(lcAstaServer) << "client connected from" << client->m_address;
        try {
            m_handler->ClientConnect(client.get());
        } catch (const std::exception& e) {
            reportException(client.get(), e);
        }
        if (!io) {
            client->startIo();
            continue;
        }
        // The connection's input and output move to its session's thread.
        client->handOver(io, [client] { client->startIo(); });
    }
    // The shortage ends when the listener drained its queue without pausing again; a
    // connection taken into a freed descriptor while others still wait ends nothing.
    if (m_acceptPaused && !m_server.paused()) {
        m_acceptPaused = false;
        m_acceptRetry.stop();
        reportSocketProblem(QStringLiteral("A file descriptor is free again: accepting connections"));
    }
}
