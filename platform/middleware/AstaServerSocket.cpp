// TAstaServerSocket: its life, which thread does what, the order in which requests are
// served (the GUI queue and the session threads), replies and broadcasts out, and the client list.
#include "middleware/AstaServerSocket.h"

#include "errors/Exceptions.h"
#include "middleware/AstaBudget.h"
#include "middleware/AstaDispatcher.h"
#include "middleware/AstaServerFlow.h"
#include "middleware/AstaSessionPool.h"
#include "middleware/AstaStatementPool.h"
#include "middleware/AstaThread.h"
#include "middleware/SocketErrors.h"
#include "middleware/StreamSocket.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <memory>

#include "middleware/MiddlewareLogging.h"

using namespace asta;

// The pools get factories that capture this, so every session and statement worker is made through
// createSession and createWorker on this socket.
TAstaServerSocket::TAstaServerSocket(QObject* parent)
    : QObject(parent)
    , m_flow(std::make_unique<TAstaServerFlow>(*this))
    , m_dispatcher(std::make_unique<TAstaDispatcher>(*this))
    , m_statements(
          std::make_unique<TAstaStatementPool>([this](const std::shared_ptr<TAstaJobQueue>& queue,
                                                   int index) { return createWorker(queue, index); }))
    , m_pool(std::make_unique<TAstaSessionPool>(
          this, [this](TCustomWinSocket* client, int index) { return createSession(client, index); }))
{
    connect(&m_server, &TAstaListener::newConnection, this, &TAstaServerSocket::onNewConnection);
    connect(&m_server, &TAstaListener::outOfDescriptors, this, &TAstaServerSocket::onOutOfDescriptors);
    // Single-shot: each descriptor shortage arms one retry, and onOutOfDescriptors starts it again
    // if accepting fails once more.
    m_acceptRetry.setSingleShot(true);
    connect(&m_acceptRetry, &QTimer::timeout, this, &TAstaServerSocket::resumeAccepting);
    connect(&m_loginSweep, &QTimer::timeout, this, &TAstaServerSocket::closeSilentClients);
    connect(&m_frameSweep, &QTimer::timeout, this, [this] { m_flow->closeStalled(); });
}

TAstaServerSocket::~TAstaServerSocket()
{
    // m_destroying is set first so that reportSocketProblem and ShowServerMessage stop calling the
    // handler, and abortClients passes it on to each connection.
    m_destroying = true;
    m_server.close();
    // Connections are marked invalid before they are aborted, so SendErrorReply and
    // closeSilentClients leave them alone from now on.
    for (auto& [id, client] : clientsNow())
        client->m_valid = false;
    abortClients();
    {
        std::lock_guard lock(m_clientsMutex);
        m_clients.clear();
    }
    stopSessions();
}

bool TAstaServerSocket::onOwnThread() const
{
    return QThread::currentThread() == thread();
}

// The map is copied under the lock, so callers can walk it and call into connections without
// holding the mutex.
std::map<quint64, TAstaServerSocket::ClientPtr> TAstaServerSocket::clientsNow() const
{
    std::lock_guard lock(m_clientsMutex);
    return m_clients;
}

// Closes every connection on its I/O thread (waiting for the sessions' threads to do it).
void TAstaServerSocket::abortClients()
{
    for (const auto& [id, client] : clientsNow())
        client->abort(m_destroying);
}

void TAstaServerSocket::forget(const ClientPtr& client)
{
    std::lock_guard lock(m_clientsMutex);
    m_clients.erase(client->m_id);
}

// On the connection's I/O thread (TAstaDispatcher).
void TAstaServerSocket::pump(const ClientPtr& client)
{
    m_dispatcher->pump(client);
}

void TAstaServerSocket::completeRequest(const ClientPtr& client, const QByteArray& replyFrame)
{
    m_dispatcher->complete(client, replyFrame);
}

// The connection is returned only when the map holds that same object under its id; any other
// pointer gives null.
TAstaServerSocket::ClientPtr TAstaServerSocket::findClient(TCustomWinSocket* client) const
{
    if (!client)
        return {};
    std::lock_guard lock(m_clientsMutex);
    const auto it = m_clients.find(client->m_id);
    return it != m_clients.end() && it->second.get() == client ? it->second : ClientPtr();
}

void TAstaServerSocket::SendBroadcast(const QString& Text)
{
    if (Text.isEmpty())
        return;
    // Called off this object's thread, it queues itself on that thread and returns at once.
    if (!onOwnThread()) {
        QMetaObject::invokeMethod(this, [this, Text] { SendBroadcast(Text); });
        return;
    }
    TAstaMessage message;
    message.Kind = TAstaMessageKind::Broadcast;
    message.Text = Text;
    // The frame is encoded once and written to every logged-in connection; connections that have
    // not logged in get nothing.
    const QByteArray frame = encodeFrame(message);
    for (const auto& [id, client] : clientsNow()) {
        if (client->m_loggedIn)
            client->write(frame);
    }
}

void TAstaServerSocket::SendCodedMessage(TCustomWinSocket* ClientSocket, qint32 MsgID, const QString& Msg)
{
    const ClientPtr client = findClient(ClientSocket);
    // A socket that is not in the client list is ignored without an error.
    if (!client)
        return;
    TAstaMessage message;
    message.Kind = TAstaMessageKind::CodedMessage;
    message.Code = MsgID;
    message.Text = Msg;
    client->write(encodeFrame(message));
}

void TAstaServerSocket::SendErrorReply(TCustomWinSocket* ClientSocket, const QString& Text)
{
    const ClientPtr client = findClient(ClientSocket);
    if (!client || !client->Valid() || client->m_replyDeferred)
        return; // gone, or its request is served again later
    TAstaMessage message;
    message.Kind = TAstaMessageKind::ErrorReply;
    message.RequestId = client->m_currentRequest;
    // An empty text is sent as a single space.
    message.Text = Text.isEmpty() ? QStringLiteral(" ") : Text;
    // The flag is set before the write; serve checks it so that no second error and no normal
    // reply follow.
    client->m_errorReplied = true;
    client->write(encodeFrame(message));
}

void TAstaServerSocket::ShowServerMessage(const QString& Msg)
{
    if (!onOwnThread()) {
        QMetaObject::invokeMethod(this, [this, Msg] { ShowServerMessage(Msg); });
        return;
    }
    if (!m_destroying) {
        try {
            m_handler->ShowServerMessage(Msg);
        } catch (const std::exception& e) {
            reportException(nullptr, e);
        }
    }
}

void TAstaServerSocket::logOwn(const QString& text)
{
    qCInfo(lcAstaServer).noquote() << text;
    // The text always goes to the log; NoLog only keeps it from the handler.
    if (!NoLog)
        ShowServerMessage(text);
}

// Unlike reportSocketProblem, this calls the handler even while the socket is being destroyed; an
// exception thrown by the handler's Exception is logged and not passed on.
void TAstaServerSocket::reportException(TCustomWinSocket* client, const std::exception& e)
{
    qCWarning(lcAstaServer) << "handler raised:" << e.what();
    {
        try {
            m_handler->Exception(client, e);
        } catch (const std::exception& inner) {
            qCWarning(lcAstaServer) << "exception handler raised:" << inner.what();
        }
    }
}

QList<TAstaClientInfo> TAstaServerSocket::ClientList() const
{
    // The same mutex guards the user and application names that serveRequest writes at log-in, so
    // each entry is read whole.
    std::lock_guard lock(m_clientsMutex);
    QList<TAstaClientInfo> list;
    for (const auto& [id, c] : m_clients)
        list.append({ c->m_id, c->m_address, c->m_port, c->m_connectTime, c->m_userName, c->m_appName });
    return list;
}

int TAstaServerSocket::ClientCount() const
{
    std::lock_guard lock(m_clientsMutex);
    return int(m_clients.size());
}
