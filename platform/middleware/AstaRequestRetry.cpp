// Requests handed back by their handler to be served again later, so that a request that
// waits (for a lock another client holds) never holds the thread that serves others; and
// the check whether a connection's peer is still there, for a request that runs long.
#include "middleware/AstaServerSocket.h"
#include "middleware/StreamSocket.h"

#include <QDeadlineTimer>
#include <poll.h>
#include <utility>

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
    client->m_currentRequest = 0;
    auto park = [this, client, delay, message = std::move(message)]() mutable {
        if (!client->Valid())
            return;
        client->m_resume = std::move(message);
        std::weak_ptr<TCustomWinSocket> weak = client;
        if (delay < 0) {
            waitForOutputRoom(client);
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
