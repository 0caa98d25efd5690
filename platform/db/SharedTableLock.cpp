#include "db/SharedTableLock.h"
#include "db/IdleSweeper.h"
#include "db/TableLock.h"
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <map>
#include <sys/file.h>
#include <unistd.h>

namespace db {

namespace {
using Clock = IdleSweeper::Clock;

// Every lock file's process-wide lock, and the thread that drops idle ones. Never destroyed:
// the thread may still use it while the process exits.
struct Registry {
    std::mutex mutex; // guards locks
    std::map<QByteArray, std::weak_ptr<SharedTableLock>> locks;
    IdleSweeper sweeper { std::chrono::milliseconds(SharedTableLock::lingerMs),
        [this](Clock::time_point* next) { return sweep(next); } };

    static Registry& instance()
    {
        static Registry* registry = new Registry;
        return *registry;
    }

    // Drops each lock that stayed idle for lingerMs (and forgets those no session has);
    // true while some stay held and idle, with the earliest end of their lingering in next.
    bool sweep(Clock::time_point* next)
    {
        std::lock_guard guard(mutex);
        bool lingering = false;
        for (auto it = locks.begin(); it != locks.end();) {
            std::shared_ptr<SharedTableLock> lock = it->second.lock();
            if (!lock) {
                it = locks.erase(it);
                continue;
            }
            Clock::time_point expires;
            if (lock->dropIfIdle(false, &expires)) {
                lingering = true;
                *next = std::min(*next, expires);
            }
            ++it;
        }
        return lingering;
    }
};
} // namespace

std::shared_ptr<SharedTableLock> SharedTableLock::forFile(const QString& lockFile)
{
    Registry& r = Registry::instance();
    const QByteArray key = lockFile.toLocal8Bit();
    std::lock_guard guard(r.mutex);
    std::weak_ptr<SharedTableLock>& slot = r.locks[key];
    std::shared_ptr<SharedTableLock> lock = slot.lock();
    if (!lock) {
        lock = std::make_shared<SharedTableLock>(lockFile);
        slot = lock;
    }
    return lock;
}

void SharedTableLock::dropIdle(const QString& lockFile) noexcept
{
    Registry& r = Registry::instance();
    std::lock_guard guard(r.mutex);
    auto it = r.locks.find(lockFile.toLocal8Bit());
    if (it == r.locks.end())
        return;
    if (std::shared_ptr<SharedTableLock> lock = it->second.lock())
        lock->dropIfIdle(true);
}

SharedTableLock::SharedTableLock(const QString& lockFile)
    : m_path(lockFile.toLocal8Bit())
{
}

SharedTableLock::~SharedTableLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // also drops the flock
}

bool SharedTableLock::ensureFile()
{
    if (m_opened)
        return true;
    m_fd = TableLock::openLockFile(m_path);
    m_opened = true; // without a file (a read-only folder) shared use goes unmarked
    return m_fd >= 0;
}

bool SharedTableLock::acquire(int retries, int waitMs)
{
    // Fast path: the process holds the lock for another user already.
    int users = m_users.load(std::memory_order_relaxed);
    while (users > 0) {
        if (m_users.compare_exchange_weak(users, users + 1, std::memory_order_acq_rel))
            return true;
    }
    for (int attempt = 0;; ++attempt) {
        {
            std::lock_guard guard(m_mutex);
            if (m_held.load(std::memory_order_relaxed)) {
                m_users.fetch_add(1, std::memory_order_acq_rel);
                return true;
            }
            bool taken = true;
            if (ensureFile() && ::flock(m_fd, LOCK_SH | LOCK_NB) != 0)
                taken = errno != EWOULDBLOCK && errno != EINTR; // locking unsupported: unmarked
            if (taken) {
                m_held.store(true, std::memory_order_release);
                m_users.fetch_add(1, std::memory_order_acq_rel);
                return true;
            }
        }
        if (attempt >= retries)
            return false;
        QThread::msleep(ulong(waitMs));
    }
}

void SharedTableLock::release() noexcept
{
    int users = m_users.load(std::memory_order_relaxed);
    while (users > 1) {
        if (m_users.compare_exchange_weak(users, users - 1, std::memory_order_acq_rel))
            return;
    }
    {
        std::lock_guard guard(m_mutex);
        if (m_users.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        m_idleSince = Clock::now();
    }
    try {
        Registry::instance().sweeper.noteIdle();
    } catch (...) { // no thread: drop the lock now rather than keep it
        dropIfIdle(true);
    }
}

bool SharedTableLock::dropIfIdle(bool now, std::chrono::steady_clock::time_point* expires) noexcept
{
    std::lock_guard guard(m_mutex);
    if (!m_held.load(std::memory_order_relaxed) || m_users.load(std::memory_order_acquire) > 0)
        return false;
    if (!now && Clock::now() - m_idleSince < std::chrono::milliseconds(lingerMs)) {
        if (expires)
            *expires = m_idleSince + std::chrono::milliseconds(lingerMs);
        return true;
    }
    if (m_fd >= 0)
        ::flock(m_fd, LOCK_UN);
    m_held.store(false, std::memory_order_release);
    return false;
}

} // namespace db
