#pragma once
// TAstaOutputMeter: the reply meter (AstaReplyMeter.h) of one request the server socket
// serves. A reply up to `free` bytes is made at once; past it, the reply is charged to the
// output budget as it grows, and it waits (EReplyDeferred) when the output of all clients
// together and the replies being made would pass the limit with it, or when replies that
// waited before it still wait. So a client that never reads holds the budget with what was
// made for it, and the replies of other such clients are not made until there is room. On a
// thread that serves other clients a reply past `free` is not made at all: making it is left
// to a statement thread (TAstaStatementPool), where it is metered in the same way.
#include "middleware/AstaReplyMeter.h"

#include <atomic>

class TAstaBudget;

class TAstaOutputMeter : public TAstaReplyMeter {
public:
    // charged: what the request's reply holds of budget now (kept up to date). waiting: the
    // replies that wait for room now; woken: this request was woken from such a wait (it
    // goes first).
    // setAside: the reply is made on a thread that serves other clients; a reply that grows
    // past free is not made there at all, but set aside (it is made on a statement thread).
    TAstaOutputMeter(TAstaBudget& budget, qsizetype& charged, qsizetype limit, qsizetype free,
        const std::atomic<int>& waiting, bool woken, std::atomic<bool>& deferred, bool setAside);
    void grow(qsizetype bytes) override;
    // What the reply would have been charged with when it was deferred (twice its size:
    // it is copied once more into its frame); -1 when it was not.
    qsizetype deferredAt() const { return m_deferredAt; }
    // Whether it was deferred to be set aside, rather than for room.
    bool setAside() const { return m_setAside && m_deferredAt >= 0; }

private:
    TAstaBudget& m_budget;
    qsizetype& m_charged;
    qsizetype m_limit;
    qsizetype m_free;
    const std::atomic<int>& m_waiting;
    bool m_woken;
    std::atomic<bool>& m_deferred;
    bool m_setAside;
    qsizetype m_deferredAt = -1;
};
