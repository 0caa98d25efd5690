#include "middleware/AstaServerSocket.h"

#include "errors/Exceptions.h"
#include "middleware/AstaBudget.h"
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

TAstaServerSocket::TAstaServerSocket(QObject* parent)
    : QObject(parent)
    , m_inputBudget(std::make_shared<TAstaBudget>())
    , m_outputBudget(std::make_shared<TAstaBudget>())
{
    connect(&m_server, &TAstaListener::newConnection, this, &TAstaServerSocket::onNewConnection);
    connect(&m_server, &TAstaListener::outOfDescriptors, this, &TAstaServerSocket::onOutOfDescriptors);
    m_acceptRetry.setSingleShot(true);
    connect(&m_acceptRetry, &QTimer::timeout, this, &TAstaServerSocket::resumeAccepting);
    connect(&m_loginSweep, &QTimer::timeout, this, &TAstaServerSocket::closeSilentClients);
    connect(&m_frameSweep, &QTimer::timeout, this, &TAstaServerSocket::closeStalledFrames);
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
        QMetaObject::invokeMethod(
            io->context(),
            [client] {
                if (TStreamSocket* socket = client->m_socket) {
                    socket->abort(); // reports the disconnect (unless the server goes)
                    delete socket;
                }
            },
            Qt::BlockingQueuedConnection);
    }
}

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
        if (FrameTimeout > 0)
            m_frameSweep.start(qBound(10, FrameTimeout / 4, 1000));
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

void TAstaServerSocket::setSessionModel(TAstaSessionModel model, int sessions)
{
    m_model = model;
    m_sessionCount = model == smPooledSessions ? qMax(1, sessions) : 0;
}

void TAstaServerSocket::ParseCommandLine()
{
    ParseCommandLine(QCoreApplication::arguments().mid(1));
}

void TAstaServerSocket::ParseCommandLine(const QStringList& parameters)
{
    const auto has = [&](const QString& name) {
        for (const QString& p : parameters) {
            if (p.contains(name, Qt::CaseInsensitive))
                return true;
        }
        return false;
    };
    // The text after the first '=' of the first parameter that contains name + "=".
    const auto number = [&](const QString& name) -> std::optional<int> {
        for (const QString& p : parameters) {
            if (!p.contains(name + u'=', Qt::CaseInsensitive))
                continue;
            bool ok = false;
            const int n = p.mid(p.indexOf(u'=') + 1).trimmed().toInt(&ok);
            if (ok)
                return n;
            qCWarning(lcAstaServer) << "ignoring switch without a number:" << p;
            return std::nullopt;
        }
        return std::nullopt;
    };

    if (const auto port = number(QStringLiteral("Port")); port && *port >= 0 && *port <= 65535)
        m_port = quint16(*port);
    NoDesignTime = NoDesignTime || has(QStringLiteral("NoDesignTime"));
    NoLog = NoLog || has(QStringLiteral("NoLog"));
    Http = Http || has(QStringLiteral("http"));
    Isapi = Isapi || has(QStringLiteral("isapi"));
    if (has(QStringLiteral("Compression")))
        Compression = true;
    if (has(QStringLiteral("PersistentSessions"))) {
        setSessionModel(smPersistentSessions);
    } else if (const auto n = number(QStringLiteral("Sessions")); n && *n > 0) {
        setSessionModel(smPooledSessions, qMin(*n, 256));
    } else if (has(QStringLiteral("SingleSession"))) {
        setSessionModel(smSingleSession);
    }
    if (Http || Isapi)
        qCWarning(lcAstaServer) << "HTTP tunnelling is not offered; clients connect over TCP";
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
    try {
        session->ASession() = m_handler->ThreadedDBSupplySession(this, client, DataBaseName);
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
                closeClient(client, reason);
        };
        if (onIoThread(client, thread()))
            close();
        else
            QMetaObject::invokeMethod(ioContext(client), close, Qt::QueuedConnection);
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
        auto client = std::make_shared<TCustomWinSocket>();
        client->m_id = m_nextClientId++;
        // The address accept() gave: a peer that reset at once still has it.
        client->m_address = dottedAddress(accepted->address);
        client->m_port = accepted->port;
        client->m_connectTime = QDateTime::currentDateTime();
        client->m_socket = socket;
        client->m_decoder = TAstaFrameDecoder(MaxFrameSize);
        prepareFlow(client);
        // Sockets move to their session's thread: none has a parent.
        if (m_model == smPooledSessions) {
            PrepareSessions();
            if (TAstaThread* session = leastBusySession()) {
                ++session->clientCount;
                client->m_io = session;
            }
        }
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
        TAstaThread* io = client->m_io;
        if (!io) {
            startIo(client);
            continue;
        }
        // The connection's input and output move to its session's thread.
        socket->moveToThread(io);
        QMetaObject::invokeMethod(
            io->context(), [this, client] { startIo(client); }, Qt::QueuedConnection);
    }
    // The shortage ends when the listener drained its queue without pausing again; a
    // connection taken into a freed descriptor while others still wait ends nothing.
    if (m_acceptPaused && !m_server.paused()) {
        m_acceptPaused = false;
        m_acceptRetry.stop();
        reportSocketProblem(QStringLiteral("A file descriptor is free again: accepting connections"));
    }
}

// On the connection's I/O thread.
void TAstaServerSocket::startIo(const ClientPtr& client)
{
    TStreamSocket* socket = client->m_socket;
    if (!socket || !client->Valid())
        return;
    QObject* context = ioContext(client);
    std::weak_ptr<TCustomWinSocket> weak = client;
    connect(
        socket, &TStreamSocket::received, context,
        [this, weak](QByteArrayView bytes) {
            if (auto c = weak.lock())
                onReceived(c, bytes);
        },
        Qt::DirectConnection);
    connect(socket, &TStreamSocket::disconnected, context, [this, weak] {
        if (auto c = weak.lock())
            onDisconnected(c);
    });
    connect(socket, &TStreamSocket::bytesWritten, context, [this, weak] {
        if (auto c = weak.lock())
            onOutputWritten(c);
    });
    connect(socket, &TStreamSocket::errorOccurred, context, [this, weak](QAbstractSocket::SocketError error) {
        if (auto c = weak.lock())
            onSocketError(c, error);
    });
    if (!socket->isOpen()) {
        onDisconnected(client); // closed before its signals were connected
        return;
    }
    // What the peer sent (or its close) meanwhile waits in the kernel and is read now.
    socket->startReading();
}

// The bytes the socket just read, valid during this call only.
void TAstaServerSocket::onReceived(const ClientPtr& client, QByteArrayView bytes)
{
    TStreamSocket* socket = client->m_socket;
    if (!socket || !client->Valid())
        return;
    client->m_decoder.feed(bytes.data(), bytes.size());
    for (;;) {
        TAstaRawFrame frame;
        const auto status = client->m_decoder.next(frame);
        if (status == TAstaFrameDecoder::NeedMore)
            break;
        if (status == TAstaFrameDecoder::Oversized || status == TAstaFrameDecoder::Undersized) {
            closeClient(client,
                status == TAstaFrameDecoder::Oversized
                    ? QStringLiteral("frame larger than %1 bytes").arg(MaxFrameSize)
                    : QStringLiteral("malformed frame"));
            return;
        }
        client->m_pendingBytes += frame.Body.size();
        client->m_pending.push_back(std::move(frame));
        if (int(client->m_pending.size()) > MaxPendingRequests) {
            closeClient(client, QStringLiteral("more than %1 requests waiting").arg(MaxPendingRequests));
            return;
        }
    }
    accountInput(client);
    // A client that sends faster than it is served waits in its socket (TCP holds it back)
    // once a frame's worth of requests waits here; reading goes on when they are served.
    if (client->m_pendingBytes > 0 && client->m_pendingBytes + client->m_decoder.buffered() > MaxFrameSize)
        socket->setReading(false);
    pump(client);
}

void TAstaServerSocket::closeClient(const ClientPtr& client, const QString& reason)
{
    logOwn(QStringLiteral("Closing the connection from %1: %2").arg(client->m_address, reason));
    client->m_pending.clear();
    client->m_pendingBytes = 0;
    client->m_resume.reset();
    if (client->m_socket)
        client->m_socket->abort(); // emits disconnected
    onDisconnected(client);
}

void TAstaServerSocket::onDisconnected(const ClientPtr& client)
{
    if (!client->m_valid.exchange(false))
        return;
    {
        std::lock_guard lock(m_clientsMutex);
        m_clients.erase(client->m_id);
    }
    releaseFlow(client);
    client->m_pending.clear();
    client->m_pendingBytes = 0;
    client->m_resume.reset();
    // Here, on the thread that served the client's database requests, none of them runs
    // now: what the server kept for the client (a transaction it left open) ends with it.
    client->m_clientData.reset();
    if (client->m_socket) {
        client->m_socket->disconnect(ioContext(client));
        client->m_socket->deleteLater();
    }
    if (TAstaThread* io = client->m_io)
        --io->clientCount;
    // A descriptor is free again.
    if (onOwnThread())
        resumeAccepting();
    else
        QMetaObject::invokeMethod(this, &TAstaServerSocket::resumeAccepting, Qt::QueuedConnection);
    if (TAstaThread* session = client->m_session) {
        // The session ends with its client (on the session's own thread: after this event).
        client->m_session = nullptr;
        session->stop();
        const auto end = [this, session] {
            m_sessions.removeOne(session);
            connect(session, &QThread::finished, session, &QObject::deleteLater);
            if (session->isFinished())
                session->deleteLater();
        };
        if (onOwnThread())
            end();
        else
            QMetaObject::invokeMethod(this, end, Qt::QueuedConnection);
    }
    qCDebug(lcAstaServer) << "client disconnected:" << client->m_address;
    const auto report = [this, client] {
        if (!m_destroying) {
            try {
                m_handler->ClientDisconnect(client.get());
            } catch (const std::exception& e) {
                reportException(client.get(), e);
            }
        }
    };
    if (onOwnThread())
        report();
    else
        QMetaObject::invokeMethod(this, report, Qt::QueuedConnection);
}

void TAstaServerSocket::onSocketError(const ClientPtr& client, QAbstractSocket::SocketError error)
{
    // A client that closes its end is a disconnect, not an error.
    if (error == QAbstractSocket::RemoteHostClosedError || !client->Valid())
        return;
    const QString text = client->m_socket ? client->m_socket->errorString() : QString();
    // The error event runs on the server socket's thread.
    const auto report = [this, client, error, text] {
        int code = winsockErrorCode(error, true);
        if (!m_destroying) {
            try {
                code = m_handler->ClientError(client.get(), eeGeneral, code);
            } catch (const std::exception& e) {
                reportException(client.get(), e);
            }
        }
        if (code != 0)
            logOwn(QStringLiteral("Socket error %1 on the connection from %2: %3")
                       .arg(code)
                       .arg(client->m_address, text));
    };
    if (onOwnThread())
        report();
    else
        QMetaObject::invokeMethod(this, report, Qt::QueuedConnection);
}

// On the connection's I/O thread: serves the client's waiting requests in order.
void TAstaServerSocket::pump(const ClientPtr& client)
{
    while (!client->m_busy && client->Valid()) {
        if (outputHeld(client))
            break; // until the client reads
        std::optional<TAstaMessage> next = takeRequest(client);
        if (!next)
            break;
        TAstaMessage message = std::move(*next);
        client->m_busy = true;
        client->m_bulk = !client->m_pending.empty() || client->m_outputCharged > 0;
        const bool database
            = m_model != smSingleSession && isDatabaseRequest(message.Kind) && client->m_loggedIn;
        if (TAstaThread* io = client->m_io; database && io) {
            // Served here, on the thread of the client's session.
            const auto reply = serve(io, client, message);
            if (client->m_retryIn > 0) {
                parkRequest(client, std::move(message));
                return;
            }
            client->m_currentRequest = 0;
            if (reply)
                writeFrame(client, encodeFrame(*reply));
            client->m_busy = false;
            if (client->m_bulk) {
                yieldPump(client); // the session's other connections first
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
        if (client->m_retryIn > 0) {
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

// Persistent sessions, first database request of a client: its session is made, and the
// connection's input and output move to the session's thread, which serves this request
// and the later ones.
void TAstaServerSocket::dispatchToSession(const ClientPtr& client, TAstaMessage message)
{
    // The session handler's error reply answers this request.
    client->m_currentRequest = message.RequestId;
    client->m_errorReplied = false;
    TAstaThread* session = createSession(client.get(), nullptr, int(client->m_id));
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

// On the connection's I/O thread.
void TAstaServerSocket::completeRequest(const ClientPtr& client, const QByteArray& replyFrame)
{
    client->m_currentRequest = 0;
    if (!replyFrame.isEmpty())
        writeFrame(client, replyFrame);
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
    accountOutput(client);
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
    if (!client || !client->Valid())
        return;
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
