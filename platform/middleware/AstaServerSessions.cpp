// TAstaServerSocket and its sessions (TAstaSessionPool): a session as the handler sees it,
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
