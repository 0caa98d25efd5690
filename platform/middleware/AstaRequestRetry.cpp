// Requests handed back by their handler to be served again later, so that a request that
// waits (for a lock another client holds) never holds the thread that serves others; and
// the check whether a connection's peer is still there, for a request that runs long.
#include "middleware/AstaServerConnection.h"
#include "middleware/AstaServerFlow.h"
#include "middleware/AstaServerSocket.h"
#include "middleware/AstaStatementPool.h"
#include "middleware/AstaThread.h"
#include "middleware/StreamSocket.h"

#include <QDeadlineTimer>
#include <utility>

using namespace asta;

namespace {
qint64 steadyMs()
{
    return QDeadlineTimer::current().deadline();
}
} // namespace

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

bool TAstaServerSocket::MaySetAside(const TCustomWinSocket* ClientSocket) const
{
    return ClientSocket && ClientSocket->Valid() && SessionModel() != smPersistentSessions
        && StatementSlice > 0 && MaxLongStatements > 0 && !ClientSocket->m_aside
        && m_handler->MayServeAside(const_cast<TCustomWinSocket*>(ClientSocket));
}

bool TAstaServerSocket::SetAside(TCustomWinSocket* ClientSocket)
{
    return MaySetAside(ClientSocket) && SetAsideWhole(ClientSocket);
}

bool TAstaServerSocket::SetAsideWhole(TCustomWinSocket* ClientSocket)
{
    if (!ClientSocket || !ClientSocket->Valid() || ClientSocket->m_aside
        || SessionModel() == smPersistentSessions || StatementSlice <= 0 || MaxLongStatements <= 0
        || !m_statements->reserve(MaxLongStatements))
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
