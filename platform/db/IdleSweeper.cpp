#include "db/IdleSweeper.h"
#include <thread>
#include <utility>

namespace db {

IdleSweeper::IdleSweeper(std::chrono::milliseconds linger, Sweep sweep)
    : m_linger(linger)
    , m_sweep(std::move(sweep))
{
}

void IdleSweeper::noteIdle()
{
    if (m_sweeping.load())
        return;
    std::lock_guard guard(m_mutex);
    if (!m_threadStarted) {
        std::thread([this] { sweepForever(); }).detach();
        m_threadStarted = true;
    }
    m_pending = true;
    m_wake.notify_one();
}

// A sweep that ran out of memory is tried again a linger time later.
bool IdleSweeper::sweepSafely(Clock::time_point* next) noexcept
{
    try {
        return m_sweep(next);
    } catch (...) {
        *next = Clock::now() + m_linger;
        return true;
    }
}

void IdleSweeper::sweepForever()
{
    std::unique_lock guard(m_mutex);
    for (;;) {
        m_wake.wait(guard, [this] { return m_pending; });
        m_pending = false;
        m_sweeping = true;
        Clock::time_point next = Clock::now() + m_linger;
        for (;;) {
            m_wake.wait_until(guard, next);
            m_pending = false;
            guard.unlock();
            next = Clock::time_point::max();
            bool lingering = sweepSafely(&next);
            if (!lingering) {
                // Something that fell idle while the flag was up did not wake this thread:
                // look once more after lowering it.
                m_sweeping = false;
                lingering = sweepSafely(&next);
                if (lingering)
                    m_sweeping = true;
            }
            guard.lock();
            if (!lingering)
                break;
        }
    }
}

} // namespace db
