/*
 * Keeps the server socket's session threads for the pooled and persistent models. setModel fixes
 * how many pooled sessions there are, and prepare or the first bind makes them. bind hands each
 * new connection the least-loaded pooled session, while startFor starts a persistent session
 * within a limit. stop ends every session thread still owned by the owner object.
 */
#include "middleware/AstaSessionPool.h"

#include "middleware/AstaThread.h"

TAstaSessionPool::TAstaSessionPool(QObject* owner, MakeSession make)
    : m_owner(owner)
    , m_make(std::move(make))
{
}

void TAstaSessionPool::setModel(asta::TAstaSessionModel model, int sessions)
{
    m_model = model;
    // The pooled model always gets at least one session, so setModel(smPooledSessions, 0) yields
    // 1.
    m_pooled = model == asta::smPooledSessions ? qMax(1, sessions) : 0;
}

void TAstaSessionPool::prepare()
{
    // m_ready makes the sessions only once; stop clears it, so a later prepare makes a fresh set.
    if (m_model != asta::smPooledSessions || m_ready)
        return;
    m_ready = true;
    for (int i = 0; i < m_pooled; ++i) {
        TAstaThread* session = m_make(nullptr, i);
        m_sessions.append(session);
        session->start();
    }
}

TAstaThread* TAstaSessionPool::bind()
{
    if (m_model != asta::smPooledSessions)
        return nullptr;
    prepare();
    TAstaThread* best = nullptr;
    // The strict less-than keeps the earliest of tied sessions: with counts {2,1,1}, the session
    // at index 1 is chosen.
    for (TAstaThread* session : m_sessions) {
        if (!best || session->clientCount < best->clientCount)
            best = session;
    }
    if (best) {
        // This must run before the increment, because renewIfIdle only restarts a session whose
        // clientCount is still zero.
        best->renewIfIdle();
        ++best->clientCount;
        ++best->servedClients;
    }
    return best;
}

TAstaThread* TAstaSessionPool::startFor(TCustomWinSocket* client, int limit, QString& refusal)
{
    if (limit > 0 && running() >= limit) {
        refusal = QStringLiteral("The server serves as many sessions as it may (%1): try again later.")
                      .arg(limit);
        return nullptr;
    }
    // The index is the current list size, so after forget it can repeat an index still in use.
    TAstaThread* session = m_make(client, int(m_sessions.size()));
    m_sessions.append(session);
    session->start();
    if (!session->isRunning()) {
        // No thread could be made (no memory or address space left for its stack).
        m_sessions.removeOne(session);
        delete session;
        refusal = QStringLiteral("The server cannot start a session now: try again later.");
        return nullptr;
    }
    return session;
}

void TAstaSessionPool::forget(TAstaThread* session)
{
    m_sessions.removeOne(session);
}

void TAstaSessionPool::stop()
{
    m_ready = false;
    m_sessions.clear();
    // This walks the owner's children rather than m_sessions, so sessions dropped by forget are
    // still ended and freed.
    const auto sessions = m_owner->findChildren<TAstaThread*>(Qt::FindDirectChildrenOnly);
    for (TAstaThread* session : sessions) {
        // Each thread is stopped and waited for before delete, because deleting a running QThread
        // is not allowed.
        session->stop();
        session->wait();
        delete session;
    }
}
