#include "middleware/AstaBudget.h"

void TAstaBudget::charge(qsizetype& charged, qsizetype bytes, qsizetype limit)
{
    const qsizetype change = bytes - charged;
    if (change == 0)
        return;
    charged = bytes;
    const qsizetype total = m_used.fetch_add(change) + change;
    if (change < 0 && total <= limit)
        wakeAll();
}

bool TAstaBudget::tryCharge(qsizetype& charged, qsizetype bytes, qsizetype limit)
{
    qsizetype total = m_used.load();
    for (;;) {
        const qsizetype others = total - charged;
        if (others + bytes > limit && others > 0)
            return false;
        if (m_used.compare_exchange_weak(total, others + bytes))
            break;
    }
    const bool freed = bytes < charged;
    charged = bytes;
    if (freed && m_used.load() <= limit)
        wakeAll();
    return true;
}

void TAstaBudget::waitForRoom(quint64 key, Wake wake, qsizetype limit)
{
    {
        std::lock_guard lock(m_mutex);
        m_waiters[key] = std::move(wake);
    }
    // Room freed between the caller's look and the wait is not missed.
    if (!exceeded(limit))
        wakeAll();
}

void TAstaBudget::cancelWait(quint64 key)
{
    std::lock_guard lock(m_mutex);
    m_waiters.erase(key);
}

void TAstaBudget::wakeAll()
{
    std::map<quint64, Wake> waiters;
    {
        std::lock_guard lock(m_mutex);
        if (m_waiters.empty())
            return;
        waiters.swap(m_waiters);
    }
    for (auto& [key, wake] : waiters)
        wake();
}
