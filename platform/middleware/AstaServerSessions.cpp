// TAstaServerSocket: the threading models' session pool: pooled sessions made up front,
// persistent sessions made at a client's first database request, and their end.
#include "middleware/AstaServerSocket.h"

#include "errors/Exceptions.h"
#include "middleware/AstaBudget.h"
#include "middleware/AstaStatementPool.h"
#include "middleware/AstaThread.h"
#include "middleware/SocketErrors.h"
#include "middleware/StreamSocket.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>

#include "middleware/MiddlewareLogging.h"

using namespace asta;

void TAstaServerSocket::setSessionModel(TAstaSessionModel model, int sessions)
{
    m_model = model;
    m_sessionCount = model == smPooledSessions ? qMax(1, sessions) : 0;
}

void TAstaServerSocket::PrepareSessions()
{
    if (m_model != smPooledSessions || m_poolReady)
        return;
    m_poolReady = true;
    for (int i = 0; i < m_sessionCount; ++i)
        createSession(nullptr, nullptr, i);
}

int TAstaServerSocket::SessionCount() const
{
    return int(m_sessions.size());
}

TAstaThread* TAstaServerSocket::createSession(
    TCustomWinSocket* client, const std::shared_ptr<TAstaJobQueue>& queue, int index)
{
    auto* session = new TAstaThread(queue, index, this);
    session->setClientSocket(client);
    // Whichever way the session goes (stopped with the socket, ended with its client or never
    // started), the handler lets go of its data once the thread object is freed.
    connect(
        session, &QObject::destroyed, this,
        [this, session] {
            try {
                m_handler->SessionEnded(session);
            } catch (const std::exception& e) {
                reportException(nullptr, e);
            }
        },
        Qt::DirectConnection);
    try {
        m_handler->SessionStarted(session, client, DataBaseName);
    } catch (const std::exception& e) {
        reportException(client, e);
    }
    m_sessions.append(session);
    session->start();
    return session;
}

TAstaThread* TAstaServerSocket::leastBusySession() const
{
    TAstaThread* best = nullptr;
    for (TAstaThread* session : m_sessions) {
        if (!best || session->clientCount < best->clientCount)
            best = session;
    }
    return best;
}

void TAstaServerSocket::stopSessions()
{
    m_statements->stop();
    m_poolReady = false;
    // Also the sessions of clients that left, whose threads may still finish a request.
    m_sessions.clear();
    const auto sessions = findChildren<TAstaThread*>(Qt::FindDirectChildrenOnly);
    for (TAstaThread* session : sessions) {
        session->stop();
        session->wait();
        delete session;
    }
    for (auto& [id, client] : clientsNow()) {
        client->m_session = nullptr;
        client->m_io = nullptr;
    }
}

// Persistent sessions, first database request of a client: its session is made, and the
// connection's input and output move to the session's thread, which serves this request
// and the later ones.
void TAstaServerSocket::dispatchToSession(const ClientPtr& client, TAstaMessage message)
{
    // The session handler's error reply answers this request.
    client->m_currentRequest = message.RequestId;
    client->m_errorReplied = false;
    if (SessionLimit > 0 && int(m_sessions.size()) >= SessionLimit) {
        refuseSession(client,
            QStringLiteral("The server serves as many sessions as it may (%1): try again later.")
                .arg(SessionLimit));
        return;
    }
    TAstaThread* session = createSession(client.get(), nullptr, int(client->m_id));
    if (!session->isRunning()) {
        // No thread could be made (no memory or address space left for its stack).
        m_sessions.removeOne(session);
        delete session;
        refuseSession(client, QStringLiteral("The server cannot start a session now: try again later."));
        return;
    }
    if (client->m_errorReplied) {
        // No session for this client yet: its next request tries again.
        m_sessions.removeOne(session);
        delete session;
        completeRequest(client, QByteArray());
        return;
    }
    client->m_session = session;
    client->m_resume = std::move(message);
    client->m_busy = false;
    TStreamSocket* socket = client->m_socket;
    if (!socket)
        return;
    socket->disconnect(this);
    // Reading starts again on the session's thread (startIo).
    socket->setReading(false);
    socket->moveToThread(session);
    ++session->clientCount;
    client->m_io = session;
    QMetaObject::invokeMethod(
        session->context(),
        [this, client] {
            startIo(client);
            pump(client);
        },
        Qt::QueuedConnection);
}

// Persistent sessions: the client gets Text as the error reply of the request that asked
// for a session, and its connection closes once that is written.
void TAstaServerSocket::refuseSession(const ClientPtr& client, const QString& Text)
{
    logOwn(QStringLiteral("Closing the connection from %1: %2").arg(client->m_address, Text));
    SendErrorReply(client.get(), Text);
    client->m_closeAfterReply = true;
    completeRequest(client, QByteArray());
}
