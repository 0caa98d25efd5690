// Requests handed back by their handler to be served again later, so that a request that
// waits (for a lock another client holds) never holds the thread that serves others; and
// the check whether a connection's peer is still there, for a request that runs long.
#include "middleware/AstaServerFlow.h"
#include "middleware/AstaServerSocket.h"
#include "middleware/AstaStatementPool.h"
#include "middleware/AstaThread.h"
#include "middleware/StreamSocket.h"

#include <QDeadlineTimer>
#include <poll.h>
#include <utility>

using namespace asta;

namespace {
qint64 steadyMs()
{
    return QDeadlineTimer::current().deadline();
}
} // namespace

bool TCustomWinSocket::PeerClosed() const
{
    if (!Valid())
        return true;
    const TStreamSocket* socket = m_socket.data();
    if (!socket)
        return false; // no socket of its own (a connection made by the server itself)
    if (!socket->isOpen() || socket->isClosing())
        return true;
    pollfd p {};
    p.fd = socket->descriptor();
    p.events = POLLRDHUP;
    if (::poll(&p, 1, 0) <= 0)
        return false;
    return (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool TAstaServerSocket::RetryLater(TCustomWinSocket* ClientSocket, int intervalMs, int budgetMs)
{
    if (!ClientSocket || !ClientSocket->Valid())
        return false;
    const qint64 now = steadyMs();
    if (ClientSocket->m_retrySince < 0)
        ClientSocket->m_retrySince = now;
    else if (now - ClientSocket->m_retrySince >= budgetMs)
        return false;
    ClientSocket->m_retryIn = qMax(1, intervalMs);
    return true;
}

bool TAstaServerSocket::Retrying(const TCustomWinSocket* ClientSocket)
{
    return ClientSocket && ClientSocket->m_retrySince >= 0;
}

// On the thread that served the request; the request waits on the connection's I/O thread,
// ahead of the client's other requests (the client stays busy until it is answered).
void TAstaServerSocket::parkRequest(const ClientPtr& client, TAstaMessage message)
{
    const int delay = std::exchange(client->m_retryIn, 0);
    if (delay == -2) {
        serveAside(client, std::move(message));
        return;
    }
    client->m_currentRequest = 0;
    auto park = [this, client, delay, message = std::move(message)]() mutable {
        if (!client->Valid())
            return;
        client->m_resume = std::move(message);
        std::weak_ptr<TCustomWinSocket> weak = client;
        if (delay < 0) {
            m_flow->waitForOutputRoom(client);
            return;
        }
        QTimer::singleShot(delay, ioContext(client), [this, weak] {
            const ClientPtr c = weak.lock();
            if (!c || !c->Valid() || !c->m_resume)
                return;
            c->m_busy = false;
            pump(c);
        });
    };
    if (onIoThread(client, thread()))
        park();
    else
        QMetaObject::invokeMethod(ioContext(client), std::move(park), Qt::QueuedConnection);
}

bool TAstaServerSocket::MaySetAside(const TCustomWinSocket* ClientSocket) const
{
    return ClientSocket && ClientSocket->Valid() && SessionModel() != smPersistentSessions
        && StatementSlice > 0 && MaxLongStatements > 0 && !ClientSocket->m_aside
        && m_handler->MayServeAside(const_cast<TCustomWinSocket*>(ClientSocket));
}

bool TAstaServerSocket::SetAside(TCustomWinSocket* ClientSocket)
{
    if (!MaySetAside(ClientSocket) || !m_statements->reserve(MaxLongStatements))
        return false;
    ClientSocket->m_retryIn = -2;
    ClientSocket->m_aside = true; // until the statement thread is done with it
    if (ClientSocket->m_retrySince < 0)
        ClientSocket->m_retrySince = steadyMs(); // its request line is not written again
    return true;
}

bool TAstaServerSocket::ServedAside(const TCustomWinSocket* ClientSocket)
{
    return ClientSocket && ClientSocket->m_aside;
}

int TAstaServerSocket::LongStatements() const
{
    return m_statements->running();
}

// On the thread that set the request aside; the client stays busy until it is answered, so
// its later requests wait for it.
void TAstaServerSocket::serveAside(const ClientPtr& client, TAstaMessage message)
{
    m_statements->run([this, client, message = std::move(message)](TAstaThread* worker) {
        std::optional<TAstaMessage> reply;
        if (client->Valid())
            reply = serve(worker, client, message);
        if (!client->Valid()) {
            // The connection ended meanwhile: what its request held is let go here, while the
            // connection's own thread leaves it alone (m_aside is still set).
            m_flow->releaseMaking(client);
            releaseContext(client);
            client->m_aside = false;
            return;
        }
        client->m_aside = false;
        if (client->m_retryIn != 0) {
            // Handed back again (a lock, or no room for its reply): served later, as usual.
            parkRequest(client, message);
            return;
        }
        QByteArray frame = reply ? encodeFrame(*reply) : QByteArray();
        QMetaObject::invokeMethod(
            ioContext(client), [this, client, frame = std::move(frame)] { completeRequest(client, frame); },
            Qt::QueuedConnection);
    });
}

TAstaThread* TAstaServerSocket::createWorker(const std::shared_ptr<TAstaJobQueue>& queue, int index)
{
    // Made on the serving thread that needs it: it has no parent; the pool frees it.
    auto* worker = new TAstaThread(queue, 1000 + index);
    worker->setObjectName(QStringLiteral("AstaStatement%1").arg(index));
    TAstaServerHandler* handler = m_handler;
    QObject::connect(
        worker, &QObject::destroyed, worker,
        [handler, worker] {
            try {
                handler->SessionEnded(worker);
            } catch (const std::exception&) {
            }
        },
        Qt::DirectConnection);
    try {
        handler->SessionStarted(worker, nullptr, DataBaseName);
    } catch (const std::exception& e) {
        reportException(nullptr, e);
    }
    return worker;
}

void TAstaServerSocket::releaseContext(const ClientPtr& client)
{
    // Once, by whichever thread is the last to use it (a statement thread or the I/O thread).
    if (!client->m_contextReleased.exchange(true))
        client->m_context.reset();
}
