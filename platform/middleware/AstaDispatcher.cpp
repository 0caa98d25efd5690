// TAstaDispatcher: the routing rule of the server socket and the order in which it serves
// each connection's requests: one request of a connection at a time, in the order sent; a
// database request on the connection's session thread in the session models (a persistent
// session made at the first one), every other request, and every request in the
// single-session model, through the GUI queue on the socket's thread, where clients that
// wait for their one answer go first.
#include "middleware/AstaDispatcher.h"

#include "middleware/AstaServerConnection.h"
#include "middleware/AstaServerFlow.h"
#include "middleware/AstaServerSocket.h"
#include "middleware/AstaSessionPool.h"
#include "middleware/AstaThread.h"
#include "middleware/StreamSocket.h"

#include <algorithm>

using namespace asta;
using K = TAstaMessageKind;

TAstaDispatcher::TAstaDispatcher(TAstaServerSocket& socket)
    : m_socket(socket)
{
}

// On the connection's I/O thread: serves the client's waiting requests in order.
void TAstaDispatcher::pump(const ClientPtr& client)
{
    client->assertIoThread();
    while (!client->m_busy && client->Valid()) {
        if (m_socket.m_flow->outputHeld(client))
            break; // until the client reads
        std::optional<TAstaMessage> next = takeRequest(client);
        if (!next)
            break;
        TAstaMessage message = std::move(*next);
        client->m_busy = true;
        client->m_bulk = !client->m_pending.empty() || client->m_outputCharged > 0;
        const bool database = m_socket.SessionModel() != smSingleSession && isDatabaseRequest(message.Kind)
            && client->m_loggedIn;
        if (TAstaThread* io = client->m_io; database && io) {
            // Served here, on the thread of the client's session.
            const auto reply = client->serve(io, message);
            if (client->m_retryIn != 0) {
                client->park(std::move(message));
                return;
            }
            client->m_currentRequest = 0;
            if (reply)
                client->write(encodeFrame(*reply));
            m_socket.m_flow->releaseMaking(client);
            client->m_busy = false;
            if (client->m_bulk) {
                m_socket.m_flow->yieldPump(client); // the session's other connections first
                return;
            }
        } else if (database) {
            toSession(client, std::move(message));
            return; // the session's thread goes on with the client's requests
        } else {
            postToGui(client, std::move(message));
        }
    }
    // Requests held back in the socket while the queue was full.
    TStreamSocket* socket = client->m_socket;
    if (!client->m_busy && client->Valid() && client->m_pending.empty() && !client->m_inputWait && socket
        && !socket->reading() && !socket->isClosing() && client->onIoThread())
        socket->startReading();
}

// On the connection's I/O thread.
std::optional<TAstaMessage> TAstaDispatcher::takeRequest(const ClientPtr& client)
{
    client->assertIoThread();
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
            return frame.decode(m_socket.MaxPayloadSize);
        } catch (const std::exception& e) {
            // The frame itself was whole: answer its request and go on with the next one.
            m_socket.logOwn(QStringLiteral("Malformed request from %1: %2")
                                .arg(client->m_address, QString::fromUtf8(e.what())));
            TAstaMessage reply;
            reply.Kind = TAstaMessageKind::ErrorReply;
            reply.RequestId = frame.RequestId;
            reply.Text = QStringLiteral("Malformed request: %1").arg(QString::fromUtf8(e.what()));
            client->write(encodeFrame(reply));
        }
    }
    return std::nullopt;
}

void TAstaDispatcher::postToGui(const ClientPtr& client, TAstaMessage message)
{
    if (m_socket.onOwnThread()) {
        m_guiQueue.emplace_back(client, std::move(message));
        scheduleGuiQueue();
        return;
    }
    QMetaObject::invokeMethod(
        &m_socket,
        [this, client, message = std::move(message)]() mutable {
            m_guiQueue.emplace_back(client, std::move(message));
            scheduleGuiQueue();
        },
        Qt::QueuedConnection);
}

void TAstaDispatcher::scheduleGuiQueue()
{
    if (m_guiScheduled || m_guiRunning)
        return;
    m_guiScheduled = true;
    QMetaObject::invokeMethod(
        &m_socket, [this] { runGuiQueue(); }, Qt::QueuedConnection);
}

void TAstaDispatcher::runGuiQueue()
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
        const auto reply = client->serve(&m_socket, message);
        if (client->m_retryIn != 0) {
            client->park(std::move(message));
            continue;
        }
        QByteArray frame = reply ? encodeFrame(*reply) : QByteArray();
        if (TAstaThread* io = client->m_io) {
            QMetaObject::invokeMethod(
                io->context(), [this, client, frame = std::move(frame)] { complete(client, frame); },
                Qt::QueuedConnection);
        } else {
            complete(client, frame);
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
std::pair<TAstaDispatcher::ClientPtr, TAstaMessage> TAstaDispatcher::takeGuiRequest()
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
void TAstaDispatcher::complete(const ClientPtr& client, const QByteArray& replyFrame)
{
    client->assertIoThread();
    client->m_currentRequest = 0;
    if (!replyFrame.isEmpty())
        client->write(replyFrame);
    m_socket.m_flow->releaseMaking(client);
    client->m_busy = false;
    if (client->closeIfAsked())
        return;
    pump(client);
}

bool TAstaDispatcher::isDatabaseRequest(TAstaMessageKind kind)
{
    switch (kind) {
    case K::Select:
    case K::ExecSQL:
    case K::TransactionBegin:
    case K::TransactionEnd:
    case K::AutoIncFetch:
    case K::BlobFetch:
        return true;
    default:
        return false;
    }
}

bool TAstaDispatcher::isClientRequest(quint8 kind)
{
    switch (TAstaMessageKind(kind)) {
    case K::Login:
    case K::MetaData:
    case K::CodedMessage:
    case K::CodedParamList:
        return true;
    default:
        return isDatabaseRequest(TAstaMessageKind(kind));
    }
}

void TAstaDispatcher::toSession(const ClientPtr& client, TAstaMessage message)
{
    // The session handler's error reply answers this request.
    client->m_currentRequest = message.RequestId;
    client->m_errorReplied = false;
    QString refusal;
    TAstaThread* session = m_socket.m_pool->startFor(client.get(), m_socket.SessionLimit, refusal);
    if (!session) {
        refuseSession(client, refusal);
        return;
    }
    if (client->m_errorReplied) {
        // No session for this client yet: its next request tries again.
        m_socket.m_pool->forget(session);
        delete session;
        complete(client, QByteArray());
        return;
    }
    client->m_session = session;
    client->m_resume = std::move(message);
    client->m_busy = false;
    if (!client->m_socket)
        return;
    ++session->clientCount;
    client->handOver(session, [this, client] {
        client->startIo();
        pump(client);
    });
}

// Persistent sessions: the client gets Text as the error reply of the request that asked
// for a session, and its connection closes once that is written.
void TAstaDispatcher::refuseSession(const ClientPtr& client, const QString& Text)
{
    m_socket.logOwn(QStringLiteral("Closing the connection from %1: %2").arg(client->m_address, Text));
    m_socket.SendErrorReply(client.get(), Text);
    client->m_closeAfterReply = true;
    complete(client, QByteArray());
}
