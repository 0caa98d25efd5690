#pragma once
// The shared lock on a table's lock file <Table>.LCK, held once for the whole process
// (internal). Every session of the process that has the table open counts as one user: the
// first user takes the shared flock(), the others only count. When the last user is done the
// lock lingers for a short while (lingerMs), so that a busy table is not locked and unlocked
// for every statement; a background thread drops a lock that stays idle that long, and an
// exclusive taker in this process drops an idle one at once. Another process that wants the
// table exclusively therefore sees it free at most lingerMs after its last use here.
#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

namespace db {

class SharedTableLock {
public:
    static constexpr int lingerMs = 20;

    // The process's lock for that lock file (made on first use, shared by every session).
    static std::shared_ptr<SharedTableLock> forFile(const QString& lockFile);
    // Drops the process's lingering shared lock on that lock file, if it has one and no
    // session uses it (before this process takes the file exclusively).
    static void dropIdle(const QString& lockFile) noexcept;

    explicit SharedTableLock(const QString& lockFile);
    ~SharedTableLock();
    SharedTableLock(const SharedTableLock&) = delete;
    SharedTableLock& operator=(const SharedTableLock&) = delete;

    // One more user. Takes the flock when the process does not hold it: tries retries+1
    // times, waitMs apart; false when an exclusive holder stays.
    bool acquire(int retries, int waitMs);
    // One user fewer; the lock lingers when it was the last.
    void release() noexcept;
    // Unlocks when idle (no users) and, unless `now` is set, idle for lingerMs; true when it
    // stays held and idle (to be looked at again), with the end of its lingering in expires.
    bool dropIfIdle(bool now, std::chrono::steady_clock::time_point* expires = nullptr) noexcept;

private:
    bool ensureFile();

    QByteArray m_path;
    int m_fd = -1;
    bool m_opened = false;
    std::mutex m_mutex; // guards taking and dropping the flock
    std::atomic<int> m_users { 0 };
    std::atomic<bool> m_held { false };
    std::chrono::steady_clock::time_point m_idleSince;
};

} // namespace db
