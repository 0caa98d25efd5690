#pragma once
// TAstaBudget: the bytes of one kind that the server socket holds for all its connections
// together (the unfinished frames it has read, the output its clients have not read yet,
// the replies being made), and the connections that wait for room in it.
//
// Each connection keeps the bytes it is charged with and changes them on its own thread;
// the total is shared by all threads. The limit is passed with each call, so the server
// socket's setting may change while it runs.
#include <QtGlobal>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>

class TAstaBudget {
public:
    using Wake = std::function<void()>;

    qsizetype used() const { return m_used.load(); }
    bool exceeded(qsizetype limit) const { return m_used.load() > limit; }

    // Charges a holder with bytes instead of what it had (charged, updated). Waiters whose
    // room is there now are woken.
    void charge(qsizetype& charged, qsizetype bytes, qsizetype limit);
    // Charges a holder with bytes when the total stays within limit with them, or when no
    // other holder holds anything (one holder may always go on alone); false otherwise, and
    // nothing changes.
    bool tryCharge(qsizetype& charged, qsizetype bytes, qsizetype limit);
    // wake is called once, on the thread that frees room, when a holder that holds charged
    // now could be charged with bytes by tryCharge (at once when it could already). Nothing
    // wakes it while there is no such room: a waiter never spins. A later wait of the same
    // key replaces it. Waiters with an order (> 0) take their turns by it: one of them is
    // woken only while none with a lower order waits.
    void waitForRoom(
        quint64 key, qsizetype charged, qsizetype bytes, qsizetype limit, Wake wake, quint64 order = 0);
    void cancelWait(quint64 key);
    // Waiters now (for tests and the server's figures).
    int waiting();

private:
    struct Waiter {
        qsizetype charged = 0;
        qsizetype bytes = 0;
        qsizetype limit = 0;
        quint64 order = 0;
        Wake wake;
    };
    static bool fits(qsizetype used, const Waiter& w);
    void wakeFitting();

    std::atomic<qsizetype> m_used { 0 };
    std::mutex m_mutex;
    std::map<quint64, Waiter> m_waiters;
};
