// TAstaServerConnection: a connection's life on its I/O thread: its socket's signals, the
// frames it receives, the replies it writes, its hand-over to a session's thread, and its
// end by close, disconnect or socket error.
#include "middleware/AstaServerConnection.h"

#include "middleware/AstaServerFlow.h"
#include "middleware/AstaServerSocket.h"
#include "middleware/AstaSessionPool.h"
#include "middleware/AstaThread.h"
#include "middleware/SocketErrors.h"
#include "middleware/StreamSocket.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QThread>
#include <poll.h>

#include "middleware/MiddlewareLogging.h"

using namespace asta;

TAstaServerConnection::TAstaServerConnection(TAstaServerSocket& server, quint64 id, TStreamSocket* socket)
    : m_server(server)
    , m_socket(socket)
    , m_decoder(server.MaxFrameSize)
{
    m_id = id;
    m_connectTime = QDateTime::currentDateTime();
}

QObject* TAstaServerConnection::ioContext() const
{
    TAstaThread* io = m_io;
    return io ? io->context() : &m_server;
}

bool TAstaServerConnection::onIoThread() const
{
    const QThread* io = m_io;
    return QThread::currentThread() == (io ? io : m_server.thread());
}

bool TAstaServerConnection::PeerClosed() const
{
    if (!Valid())
        return true;
    const TStreamSocket* socket = m_socket.data();
    if (!socket)
        return false;
    if (!socket->isOpen() || socket->isClosing())
        return true;
    pollfd p {};
    p.fd = socket->descriptor();
    p.events = POLLRDHUP;
    if (::poll(&p, 1, 0) <= 0)
        return false;
    return (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void TAstaServerConnection::handOver(TAstaThread* session, std::function<void()> then)
{
    assertIoThread();
    TStreamSocket* socket = m_socket;
    if (!socket)
        return;
    socket->disconnect(ioContext());
    // Reading starts again on the session's thread (startIo).
    socket->setReading(false);
    socket->moveToThread(session);
    m_io = session;
    QMetaObject::invokeMethod(session->context(), std::move(then), Qt::QueuedConnection);
}

void TAstaServerConnection::startIo()
{
    assertIoThread();
    TStreamSocket* socket = m_socket;
    if (!socket || !Valid())
        return;
    QObject* context = ioContext();
    std::weak_ptr<TAstaServerConnection> weak = weak_from_this();
    QObject::connect(
        socket, &TStreamSocket::received, context,
        [weak](QByteArrayView bytes) {
            if (auto c = weak.lock())
                c->onReceived(bytes);
        },
        Qt::DirectConnection);
    QObject::connect(socket, &TStreamSocket::disconnected, context, [weak] {
        if (auto c = weak.lock())
            c->onDisconnected();
    });
    QObject::connect(socket, &TStreamSocket::bytesWritten, context, [weak] {
        if (auto c = weak.lock())
            c->m_server.m_flow->onOutputWritten(c);
    });
    QObject::connect(
        socket, &TStreamSocket::errorOccurred, context, [weak](QAbstractSocket::SocketError error) {
            if (auto c = weak.lock())
                c->onSocketError(error);
        });
    if (!socket->isOpen()) {
        onDisconnected(); // closed before its signals were connected
        return;
    }
    // What the peer sent (or its close) meanwhile waits in the kernel and is read now.
    socket->startReading();
}

// The bytes the socket just read, valid during this call only.
void TAstaServerConnection::onReceived(QByteArrayView bytes)
{
    assertIoThread();
    TStreamSocket* socket = m_socket;
    if (!socket || !Valid())
        return;
    const auto self = shared_from_this();
    m_decoder.feed(bytes.data(), bytes.size());
    for (;;) {
        TAstaRawFrame frame;
        const auto status = m_decoder.next(frame);
        if (status == TAstaFrameDecoder::NeedMore)
            break;
        if (status == TAstaFrameDecoder::Oversized || status == TAstaFrameDecoder::Undersized) {
            close(status == TAstaFrameDecoder::Oversized
                    ? QStringLiteral("frame larger than %1 bytes").arg(m_server.MaxFrameSize)
                    : QStringLiteral("malformed frame"));
            return;
        }
        m_pendingBytes += frame.Body.size();
        m_pending.push_back(std::move(frame));
        if (int(m_pending.size()) > m_server.MaxPendingRequests) {
            close(QStringLiteral("more than %1 requests waiting").arg(m_server.MaxPendingRequests));
            return;
        }
    }
    m_server.m_flow->accountInput(self);
    // A client that sends faster than it is served waits in its socket (TCP holds it back)
    // once a frame's worth of requests waits here; reading goes on when they are served.
    if (m_pendingBytes > 0 && m_pendingBytes + m_decoder.buffered() > m_server.MaxFrameSize)
        socket->setReading(false);
    m_server.pump(self);
}

void TAstaServerConnection::write(const QByteArray& frame)
{
    if (!onIoThread()) {
        QMetaObject::invokeMethod(
            ioContext(), [self = shared_from_this(), frame] { self->write(frame); }, Qt::QueuedConnection);
        return;
    }
    TStreamSocket* socket = m_socket;
    if (!Valid() || !socket)
        return;
    // A client that reads nothing while replies pile up is dropped, not served forever.
    if (socket->bytesToWrite() + frame.size() > 4 * m_server.MaxFrameSize) {
        close(QStringLiteral("the client does not read its replies"));
        return;
    }
    socket->write(frame); // out now; what does not fit follows when the client reads
    m_server.m_flow->accountOutput(shared_from_this());
}

void TAstaServerConnection::dropQueue()
{
    m_pending.clear();
    m_pendingBytes = 0;
    m_resume.reset();
}

void TAstaServerConnection::close(const QString& reason)
{
    assertIoThread();
    m_server.logOwn(QStringLiteral("Closing the connection from %1: %2").arg(m_address, reason));
    dropQueue();
    if (m_socket)
        m_socket->abort(); // emits disconnected
    onDisconnected();
}

bool TAstaServerConnection::closeIfAsked()
{
    assertIoThread();
    if (!m_closeAfterReply)
        return false;
    m_pending.clear();
    m_pendingBytes = 0;
    if (m_socket)
        m_socket->disconnectFromHost(); // what was written still goes out
    return true;
}

void TAstaServerConnection::onDisconnected()
{
    if (!m_valid.exchange(false))
        return;
    const auto self = shared_from_this();
    m_server.forget(self);
    m_server.m_flow->release(self);
    dropQueue();
    // Here, on the thread that served the client's database requests, none of them runs
    // now, unless one runs on a statement thread: what the server kept for the client (a
    // transaction it left open) ends with it, here or when that statement ends.
    if (!m_aside)
        m_server.releaseContext(self);
    if (m_socket) {
        m_socket->disconnect(ioContext());
        m_socket->deleteLater();
    }
    if (TAstaThread* io = m_io)
        --io->clientCount;
    TAstaServerSocket& server = m_server;
    // A descriptor is free again.
    server.onServerThread([&server] { server.resumeAccepting(); });
    if (TAstaThread* session = std::exchange(m_session, nullptr)) {
        // The session ends with its client (on the session's own thread: after this event).
        session->stop();
        // The server may stop (and delete its sessions) before this runs.
        server.onServerThread([&server, session = QPointer<TAstaThread>(session)] {
            if (!session)
                return;
            server.m_pool->forget(session);
            QObject::connect(session, &QThread::finished, session, &QObject::deleteLater);
            if (session->isFinished())
                session->deleteLater();
        });
    }
    qCDebug(lcAstaServer) << "client disconnected:" << m_address;
    server.onServerThread([&server, self] {
        if (server.m_destroying)
            return;
        try {
            server.m_handler->ClientDisconnect(self.get());
        } catch (const std::exception& e) {
            server.reportException(self.get(), e);
        }
    });
}

void TAstaServerConnection::onSocketError(QAbstractSocket::SocketError error)
{
    // A client that closes its end is a disconnect, not an error.
    if (error == QAbstractSocket::RemoteHostClosedError || !Valid())
        return;
    const QString text = m_socket ? m_socket->errorString() : QString();
    // The error event runs on the server socket's thread.
    m_server.onServerThread([&server = m_server, self = shared_from_this(), error, text] {
        int code = winsockErrorCode(error, true);
        if (!server.m_destroying) {
            try {
                code = server.m_handler->ClientError(self.get(), eeGeneral, code);
            } catch (const std::exception& e) {
                server.reportException(self.get(), e);
            }
        }
        if (code != 0)
            server.logOwn(QStringLiteral("Socket error %1 on the connection from %2: %3")
                              .arg(code)
                              .arg(self->m_address, text));
    });
}

// On the server socket's thread, while the I/O thread may still run.
void TAstaServerConnection::abort(bool destroying)
{
    TAstaThread* io = m_io;
    if (!io) {
        if (TStreamSocket* socket = m_socket) {
            if (destroying) {
                socket->disconnect(&m_server);
                socket->abort();
                delete socket;
            } else {
                socket->abort(); // reports the disconnect
            }
        }
        return;
    }
    // Not a blocking call: the session's thread may be ending just now (its client left),
    // and then the call would never run. Wait for the call or for the thread's end.
    auto done = std::make_shared<std::atomic<bool>>(false);
    QMetaObject::invokeMethod(
        io->context(),
        [self = shared_from_this(), done] {
            if (TStreamSocket* socket = self->m_socket) {
                socket->abort(); // reports the disconnect (unless the server goes)
                delete socket;
            }
            *done = true;
        },
        Qt::QueuedConnection);
    while (!*done && !io->wait(5)) { }
    if (!*done) {
        // The thread ended first: nothing runs there any more, so the socket ends here.
        if (TStreamSocket* socket = m_socket) {
            socket->disconnect();
            socket->abort();
            delete socket;
        }
        onDisconnected();
    }
}
