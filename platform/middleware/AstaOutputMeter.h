#pragma once
// TAstaOutputMeter: the reply meter (AstaReplyMeter.h) of one request the server socket
// serves. A reply up to `free` bytes is made at once; past it, the reply is charged to the
// output budget as it grows, and it waits (EReplyDeferred) when the output of all clients
// together and the replies being made would pass the limit with it, or when replies that
// waited before it still wait. So a client that never reads holds the budget with what was
// made for it, and the replies of other such clients are not made until there is room.
#include "middleware/AstaReplyMeter.h"

#include <atomic>

class TAstaBudget;

class TAstaOutputMeter : public TAstaReplyMeter {
public:
    // charged: what the request's reply holds of budget now (kept up to date). waiting: the
    // replies that wait for room now; woken: this request was woken from such a wait (it
    // goes first).
    TAstaOutputMeter(TAstaBudget& budget, qsizetype& charged, qsizetype limit, qsizetype free,
        const std::atomic<int>& waiting, bool woken, std::atomic<bool>& deferred);
    void grow(qsizetype bytes) override;
    // The size at which the reply was deferred; -1 when it was not.
    qsizetype deferredAt() const { return m_deferredAt; }

private:
    TAstaBudget& m_budget;
    qsizetype& m_charged;
    qsizetype m_limit;
    qsizetype m_free;
    const std::atomic<int>& m_waiting;
    bool m_woken;
    std::atomic<bool>& m_deferred;
    qsizetype m_deferredAt = -1;
};
