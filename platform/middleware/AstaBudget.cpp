/*
 * Keeps one atomic total of bytes for many holders and a mutex-guarded map of waiters by key. Each
 * holder passes its own charged count by reference, and charge or tryCharge move the total by the
 * difference. A decrease, a new wait or a cancelled wait runs wakeFitting. It picks the waiters
 * whose request fits the total and respects the lowest positive order, then calls them after the
 * lock is released.
 */
#include "middleware/AstaBudget.h"

#include <vector>

void TAstaBudget::charge(qsizetype& charged, qsizetype bytes, qsizetype)
{
    // Example: charged 300, bytes 100 gives change -200, so the total drops by 200 and the waiters
    // are checked.
    const qsizetype change = bytes - charged;
    if (change == 0)
        return;
    charged = bytes;
    m_used.fetch_add(change);
    if (change < 0)
        wakeFitting();
}

bool TAstaBudget::tryCharge(qsizetype& charged, qsizetype bytes, qsizetype limit)
{
    qsizetype total = m_used.load();
    for (;;) {
        // Example with limit 1000 and total 900: charged 400 and bytes 700 give others 500 and
        // 1200 > 1000, so it is refused. With charged 900, others is 0 and it is accepted.
        const qsizetype others = total - charged;
        if (others + bytes > limit && others > 0)
            return false;
        // On failure total is reloaded, so others is recomputed from the latest value.
        if (m_used.compare_exchange_weak(total, others + bytes))
            break;
    }
    const bool freed = bytes < charged;
    charged = bytes;
    if (freed)
        wakeFitting();
    return true;
}

bool TAstaBudget::fits(qsizetype used, const Waiter& w)
{
    const qsizetype others = used - w.charged;
    return others <= 0 || others + w.bytes <= w.limit;
}

void TAstaBudget::waitForRoom(
    quint64 key, qsizetype charged, qsizetype bytes, qsizetype limit, Wake wake, quint64 order)
{
    {
        std::lock_guard lock(m_mutex);
        // Assignment replaces an earlier wait of the same key.
        m_waiters[key] = Waiter { charged, bytes, limit, order, std::move(wake) };
    }
    // Room freed between the caller's look and the wait is not missed.
    wakeFitting();
}

void TAstaBudget::cancelWait(quint64 key)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_waiters.erase(key) == 0)
            return;
    }
    // The turn of the next one may have come.
    wakeFitting();
}

int TAstaBudget::waiting()
{
    std::lock_guard lock(m_mutex);
    return int(m_waiters.size());
}

void TAstaBudget::wakeFitting()
{
    std::vector<Wake> woken;
    {
        std::lock_guard lock(m_mutex);
        if (m_waiters.empty())
            return;
        const qsizetype used = m_used.load();
        quint64 first = 0; // the lowest order that waits
        for (const auto& [key, w] : m_waiters) {
            if (w.order > 0 && (first == 0 || w.order < first))
                first = w.order;
        }
        for (auto it = m_waiters.begin(); it != m_waiters.end();) {
            // With orders 3 and 5 and one unordered waiter, only order 3 and the unordered one are
            // tested. The waiter with order 5 stays even when it fits.
            if ((it->second.order == 0 || it->second.order == first) && fits(used, it->second)) {
                woken.push_back(std::move(it->second.wake));
                it = m_waiters.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Called outside the lock, so a wake may call back into the budget.
    for (Wake& wake : woken)
        wake();
}
