#pragma once
// TAstaBudget: the bytes of one kind that the server socket holds for all its connections
// together (the unfinished frames it has read, the output its clients have not read yet),
// and the connections that wait for the total to fall back to its limit.
//
// Each connection keeps the bytes it is charged with and changes them on its own I/O
// thread; the total is shared by all threads. The limit is passed with each call, so the
// server socket's setting may change while it runs.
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

    // Charges a holder with bytes instead of what it had (charged, updated). When the
    // total falls to limit or below, every waiter is woken.
    void charge(qsizetype& charged, qsizetype bytes, qsizetype limit);
    // Charges a holder with bytes when the total stays within limit with them, or when no
    // other holder holds anything (one holder may always go on alone); false otherwise, and
    // nothing changes.
    bool tryCharge(qsizetype& charged, qsizetype bytes, qsizetype limit);
    // wake is called once, on the thread that frees room, when the total falls to limit or
    // below (at once when it is there already). A later wait of the same key replaces it.
    void waitForRoom(quint64 key, Wake wake, qsizetype limit);
    void cancelWait(quint64 key);

private:
    void wakeAll();

    std::atomic<qsizetype> m_used { 0 };
    std::mutex m_mutex;
    std::map<quint64, Wake> m_waiters;
};
