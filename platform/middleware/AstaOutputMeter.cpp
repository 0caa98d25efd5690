#include "middleware/AstaOutputMeter.h"

#include "middleware/AstaBudget.h"

TAstaOutputMeter::TAstaOutputMeter(TAstaBudget& budget, qsizetype& charged, qsizetype limit, qsizetype free,
    const std::atomic<int>& waiting, bool woken, std::atomic<bool>& deferred)
    : m_budget(budget)
    , m_charged(charged)
    , m_limit(limit)
    , m_free(free)
    , m_waiting(waiting)
    , m_woken(woken)
    , m_deferred(deferred)
{
}

void TAstaOutputMeter::grow(qsizetype bytes)
{
    if (bytes <= m_free || m_deferredAt >= 0)
        return;
    // Replies that wait already go first: this one waits behind them, having made little.
    const bool behind = !m_woken && m_charged == 0 && m_waiting.load() > 0;
    if (!behind && m_budget.tryCharge(m_charged, bytes, m_limit))
        return;
    m_deferredAt = bytes;
    m_deferred = true;
    m_budget.charge(m_charged, 0, m_limit);
    throw EReplyDeferred();
}
