#include "middleware/AstaOutputMeter.h"

#include "middleware/AstaBudget.h"

TAstaOutputMeter::TAstaOutputMeter(TAstaBudget& budget, qsizetype& charged, qsizetype limit, qsizetype free,
    const std::atomic<int>& waiting, bool woken, std::atomic<bool>& deferred, bool setAside)
    : m_budget(budget)
    , m_charged(charged)
    , m_limit(limit)
    , m_free(free)
    , m_waiting(waiting)
    , m_woken(woken)
    , m_deferred(deferred)
    , m_setAside(setAside)
{
}

void TAstaOutputMeter::grow(qsizetype bytes)
{
    if (bytes <= m_free || m_deferredAt >= 0)
        return;
    if (m_setAside) {
        m_deferredAt = bytes;
        m_deferred = true;
        throw EReplyDeferred();
    }
    // Replies that wait already go first: this one waits behind them, having made little.
    // A reply is counted twice while it is made: it is copied once more into its frame.
    const bool behind = !m_woken && m_charged == 0 && m_waiting.load() > 0;
    if (!behind && m_budget.tryCharge(m_charged, 2 * bytes, m_limit))
        return;
    m_deferredAt = 2 * bytes;
    m_deferred = true;
    m_budget.charge(m_charged, 0, m_limit);
    throw EReplyDeferred();
}
