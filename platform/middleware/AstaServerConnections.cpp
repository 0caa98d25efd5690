// TAstaServerSocket: one connection's life: its input and output set up on its I/O thread,
// frames received, and its end by close, disconnect or socket error.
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
#include <QPointer>
#include <QThread>

#include "middleware/MiddlewareLogging.h"

using namespace asta;

// On the connection's I/O thread.
void TAstaServerSocket::startIo(const ClientPtr& client)
{
    assertIoThread(client);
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
            m_flow->onOutputWritten(c);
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
    assertIoThread(client);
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
    m_flow->accountInput(client);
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
    m_flow->release(client);
    client->m_pending.clear();
    client->m_pendingBytes = 0;
    client->m_resume.reset();
    // Here, on the thread that served the client's database requests, none of them runs
    // now, unless one runs on a statement thread: what the server kept for the client (a
    // transaction it left open) ends with it, here or when that statement ends.
    if (!client->m_aside)
        releaseContext(client);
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
        // The server may stop (and delete its sessions) before this runs.
        const auto end = [this, session = QPointer<TAstaThread>(session)] {
            if (!session)
                return;
            m_pool->forget(session);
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
