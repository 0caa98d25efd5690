// TAstaServerSocket: its life, which thread does what, the order in which requests are
// served (the GUI queue and the session threads), replies and broadcasts out, and the client list.
#include "middleware/AstaServerSocket.h"

#include "errors/Exceptions.h"
#include "middleware/AstaBudget.h"
#include "middleware/AstaServerFlow.h"
#include "middleware/AstaSessionPool.h"
#include "middleware/AstaStatementPool.h"
#include "middleware/AstaThread.h"
#include "middleware/SocketErrors.h"
#include "middleware/StreamSocket.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <memory>

#include "middleware/MiddlewareLogging.h"

using namespace asta;

TAstaServerSocket::TAstaServerSocket(QObject* parent)
    : QObject(parent)
    , m_flow(std::make_unique<TAstaServerFlow>(*this))
    , m_statements(
          std::make_unique<TAstaStatementPool>([this](const std::shared_ptr<TAstaJobQueue>& queue,
                                                   int index) { return createWorker(queue, index); }))
    , m_pool(std::make_unique<TAstaSessionPool>(
          this, [this](TCustomWinSocket* client, int index) { return createSession(client, index); }))
{
    connect(&m_server, &TAstaListener::newConnection, this, &TAstaServerSocket::onNewConnection);
    connect(&m_server, &TAstaListener::outOfDescriptors, this, &TAstaServerSocket::onOutOfDescriptors);
    m_acceptRetry.setSingleShot(true);
    connect(&m_acceptRetry, &QTimer::timeout, this, &TAstaServerSocket::resumeAccepting);
    connect(&m_loginSweep, &QTimer::timeout, this, &TAstaServerSocket::closeSilentClients);
    connect(&m_frameSweep, &QTimer::timeout, this, [this] { m_flow->closeStalled(); });
}

TAstaServerSocket::~TAstaServerSocket()
{
    m_destroying = true;
    m_server.close();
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

QObject* TAstaServerSocket::ioContext(const ClientPtr& client)
{
    TAstaThread* io = client->m_io;
    return io ? io->context() : this;
}

bool TAstaServerSocket::onIoThread(const ClientPtr& client, const QThread* ownThread)
{
    const QThread* io = client->m_io;
    return QThread::currentThread() == (io ? io : ownThread);
}

std::map<quint64, TAstaServerSocket::ClientPtr> TAstaServerSocket::clientsNow() const
{
    std::lock_guard lock(m_clientsMutex);
    return m_clients;
}

// Closes every connection on its I/O thread (waiting for the sessions' threads to do it).
void TAstaServerSocket::abortClients()
{
    for (const auto& [id, client] : clientsNow()) {
        TAstaThread* io = client->m_io;
        if (!io) {
            if (TStreamSocket* socket = client->m_socket) {
                if (m_destroying) {
                    socket->disconnect(this);
                    socket->abort();
                    delete socket;
                } else {
                    socket->abort(); // reports the disconnect
                }
            }
            continue;
        }
        // Not a blocking call: the session's thread may be ending just now (its client left),
        // and then the call would never run. Wait for the call or for the thread's end.
        auto done = std::make_shared<std::atomic<bool>>(false);
        QMetaObject::invokeMethod(
            io->context(),
            [client, done] {
                if (TStreamSocket* socket = client->m_socket) {
                    socket->abort(); // reports the disconnect (unless the server goes)
                    delete socket;
                }
                *done = true;
            },
            Qt::QueuedConnection);
        while (!*done && !io->wait(5)) { }
        if (!*done) {
            // The thread ended first: nothing runs there any more, so the socket ends here.
            if (TStreamSocket* socket = client->m_socket) {
                socket->disconnect();
                socket->abort();
                delete socket;
            }
            onDisconnected(client);
        }
    }
}

// On the connection's I/O thread: serves the client's waiting requests in order.
void TAstaServerSocket::pump(const ClientPtr& client)
{
    assertIoThread(client);
    while (!client->m_busy && client->Valid()) {
        if (m_flow->outputHeld(client))
            break; // until the client reads
        std::optional<TAstaMessage> next = takeRequest(client);
        if (!next)
            break;
        TAstaMessage message = std::move(*next);
        client->m_busy = true;
        client->m_bulk = !client->m_pending.empty() || client->m_outputCharged > 0;
        const bool database
            = SessionModel() != smSingleSession && isDatabaseRequest(message.Kind) && client->m_loggedIn;
        if (TAstaThread* io = client->m_io; database && io) {
            // Served here, on the thread of the client's session.
            const auto reply = serve(io, client, message);
            if (client->m_retryIn != 0) {
                parkRequest(client, std::move(message));
                return;
            }
            client->m_currentRequest = 0;
            if (reply)
                writeFrame(client, encodeFrame(*reply));
            m_flow->releaseMaking(client);
            client->m_busy = false;
            if (client->m_bulk) {
                m_flow->yieldPump(client); // the session's other connections first
                return;
            }
        } else if (database) {
            dispatchToSession(client, std::move(message));
            return; // the session's thread goes on with the client's requests
        } else {
            postToGui(client, std::move(message));
        }
    }
    // Requests held back in the socket while the queue was full.
    TStreamSocket* socket = client->m_socket;
    if (!client->m_busy && client->Valid() && client->m_pending.empty() && !client->m_inputWait && socket
        && !socket->reading() && !socket->isClosing() && onIoThread(client, thread()))
        socket->startReading();
}

// On the connection's I/O thread.
std::optional<TAstaMessage> TAstaServerSocket::takeRequest(const ClientPtr& client)
{
    assertIoThread(client);
    if (client->m_resume) {
        std::optional<TAstaMessage> message = std::move(client->m_resume);
        client->m_resume.reset();
        return message;
    }
    while (!client->m_pending.empty()) {
        const TAstaRawFrame frame = std::move(client->m_pending.front());
        client->m_pending.pop_front();
        client->m_pendingBytes -= frame.Body.size();
        if (TAstaMessage::isKnownKind(frame.Kind) && !isClientRequest(frame.Kind)) {
            // Not decoded: a kind no client sends is refused (by serve) whatever it holds.
            TAstaMessage message;
            message.Kind = TAstaMessageKind(frame.Kind);
            message.RequestId = frame.RequestId;
            return message;
        }
        try {
            return frame.decode(MaxPayloadSize);
        } catch (const std::exception& e) {
            // The frame itself was whole: answer its request and go on with the next one.
            logOwn(QStringLiteral("Malformed request from %1: %2")
                       .arg(client->m_address, QString::fromUtf8(e.what())));
            TAstaMessage reply;
            reply.Kind = TAstaMessageKind::ErrorReply;
            reply.RequestId = frame.RequestId;
            reply.Text = QStringLiteral("Malformed request: %1").arg(QString::fromUtf8(e.what()));
            writeFrame(client, encodeFrame(reply));
        }
    }
    return std::nullopt;
}

void TAstaServerSocket::postToGui(const ClientPtr& client, TAstaMessage message)
{
    if (onOwnThread()) {
        m_guiQueue.emplace_back(client, std::move(message));
        scheduleGuiQueue();
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this, client, message = std::move(message)]() mutable {
            m_guiQueue.emplace_back(client, std::move(message));
            scheduleGuiQueue();
        },
        Qt::QueuedConnection);
}

void TAstaServerSocket::scheduleGuiQueue()
{
    if (m_guiScheduled || m_guiRunning)
        return;
    m_guiScheduled = true;
    QMetaObject::invokeMethod(this, &TAstaServerSocket::runGuiQueue, Qt::QueuedConnection);
}

void TAstaServerSocket::runGuiQueue()
{
    m_guiScheduled = false;
    if (m_guiRunning)
        return; // a handler further up the stack runs a nested event loop; it goes on afterwards
    m_guiRunning = true;
    while (!m_guiQueue.empty()) {
        auto [client, message] = takeGuiRequest();
        if (!client->Valid())
            continue;
        const bool bulk = client->m_bulk;
        const auto reply = serve(this, client, message);
        if (client->m_retryIn != 0) {
            parkRequest(client, std::move(message));
            continue;
        }
        QByteArray frame = reply ? encodeFrame(*reply) : QByteArray();
        if (TAstaThread* io = client->m_io) {
            QMetaObject::invokeMethod(
                io->context(), [this, client, frame = std::move(frame)] { completeRequest(client, frame); },
                Qt::QueuedConnection);
        } else {
            completeRequest(client, frame);
        }
        // After a request sent behind others the sockets are read before the next one: a
        // request of a client that waits for its one answer may go before those that wait.
        if (bulk)
            break;
    }
    m_guiRunning = false;
    if (!m_guiQueue.empty())
        scheduleGuiQueue();
}

// On the server socket's thread: the next request the single session serves.
std::pair<TAstaServerSocket::ClientPtr, TAstaMessage> TAstaServerSocket::takeGuiRequest()
{
    auto it = std::find_if(
        m_guiQueue.begin(), m_guiQueue.end(), [](const auto& entry) { return !entry.first->m_bulk; });
    if (it == m_guiQueue.end())
        it = m_guiQueue.begin();
    std::pair<ClientPtr, TAstaMessage> entry = std::move(*it);
    m_guiQueue.erase(it);
    return entry;
}

// On the connection's I/O thread.
void TAstaServerSocket::completeRequest(const ClientPtr& client, const QByteArray& replyFrame)
{
    assertIoThread(client);
    client->m_currentRequest = 0;
    if (!replyFrame.isEmpty())
        writeFrame(client, replyFrame);
    m_flow->releaseMaking(client);
    client->m_busy = false;
    if (client->m_closeAfterReply) {
        client->m_pending.clear();
        client->m_pendingBytes = 0;
        if (client->m_socket)
            client->m_socket->disconnectFromHost(); // what was written still goes out
        return;
    }
    pump(client);
}

void TAstaServerSocket::writeFrame(const ClientPtr& client, const QByteArray& frame)
{
    if (!onIoThread(client, thread())) {
        QMetaObject::invokeMethod(
            ioContext(client), [this, client, frame] { writeFrame(client, frame); }, Qt::QueuedConnection);
        return;
    }
    TStreamSocket* socket = client->m_socket;
    if (!client->Valid() || !socket)
        return;
    // A client that reads nothing while replies pile up is dropped, not served forever.
    if (socket->bytesToWrite() + frame.size() > 4 * MaxFrameSize) {
        closeClient(client, QStringLiteral("the client does not read its replies"));
        return;
    }
    socket->write(frame); // out now; what does not fit follows when the client reads
    m_flow->accountOutput(client);
}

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
    if (!onOwnThread()) {
        QMetaObject::invokeMethod(this, [this, Text] { SendBroadcast(Text); });
        return;
    }
    TAstaMessage message;
    message.Kind = TAstaMessageKind::Broadcast;
    message.Text = Text;
    const QByteArray frame = encodeFrame(message);
    for (const auto& [id, client] : clientsNow()) {
        if (client->m_loggedIn)
            writeFrame(client, frame);
    }
}

void TAstaServerSocket::SendCodedMessage(TCustomWinSocket* ClientSocket, qint32 MsgID, const QString& Msg)
{
    const ClientPtr client = findClient(ClientSocket);
    if (!client)
        return;
    TAstaMessage message;
    message.Kind = TAstaMessageKind::CodedMessage;
    message.Code = MsgID;
    message.Text = Msg;
    writeFrame(client, encodeFrame(message));
}

void TAstaServerSocket::SendErrorReply(TCustomWinSocket* ClientSocket, const QString& Text)
{
    const ClientPtr client = findClient(ClientSocket);
    if (!client || !client->Valid() || client->m_replyDeferred)
        return; // gone, or its request is served again later
    TAstaMessage message;
    message.Kind = TAstaMessageKind::ErrorReply;
    message.RequestId = client->m_currentRequest;
    message.Text = Text.isEmpty() ? QStringLiteral(" ") : Text;
    client->m_errorReplied = true;
    writeFrame(client, encodeFrame(message));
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
    if (!NoLog)
        ShowServerMessage(text);
}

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
