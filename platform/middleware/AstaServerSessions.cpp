// TAstaServerSocket and its sessions (TAstaSessionPool): a session as the handler sees it,
// the hand-over of a connection to its persistent session at its first database request,
// and the end of every session.
#include "middleware/AstaServerSocket.h"

#include "errors/Exceptions.h"
#include "middleware/AstaBudget.h"
#include "middleware/AstaSessionPool.h"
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
    m_pool->setModel(model, sessions);
}

TAstaSessionModel TAstaServerSocket::SessionModel() const
{
    return m_pool->model();
}

int TAstaServerSocket::Sessions() const
{
    return m_pool->pooled();
}

void TAstaServerSocket::PrepareSessions()
{
    m_pool->prepare();
}

int TAstaServerSocket::SessionCount() const
{
    return m_pool->running();
}

// A new session, not started yet, with its handler told; the pool starts it.
TAstaThread* TAstaServerSocket::createSession(TCustomWinSocket* client, int index)
{
    auto* session = new TAstaThread(nullptr, client ? int(client->m_id) : index, this);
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
    return session;
}

void TAstaServerSocket::stopSessions()
{
    m_statements->stop();
    m_pool->stop();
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
    QString refusal;
    TAstaThread* session = m_pool->startFor(client.get(), SessionLimit, refusal);
    if (!session) {
        refuseSession(client, refusal);
        return;
    }
    if (client->m_errorReplied) {
        // No session for this client yet: its next request tries again.
        m_pool->forget(session);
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
