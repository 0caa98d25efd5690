#pragma once
// A background thread that ends lingering (internal). Its owner keeps things alive for a
// short while after their last use (a lock kept for the next statement) and tells the
// sweeper when one falls idle; the thread then calls the owner's sweep by the end of the
// earliest lingering one, again and again while some linger, and sleeps once none does.
// The thread starts on first use and never ends: its owner is never destroyed.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace db {

class IdleSweeper {
public:
    using Clock = std::chrono::steady_clock;
    // Ends what lingered long enough; true while some still linger, with the earliest end of
    // their lingering in *next (which comes in as Clock::time_point::max()).
    using Sweep = std::function<bool(Clock::time_point* next)>;

    IdleSweeper(std::chrono::milliseconds linger, Sweep sweep);
    IdleSweeper(const IdleSweeper&) = delete;
    IdleSweeper& operator=(const IdleSweeper&) = delete;

    // Something fell idle. Costs no lock while a sweep is under way: that sweep looks at
    // everything again by the end of the earliest lingering one, and this one ends later.
    // Throws when the thread cannot be started.
    void noteIdle();

private:
    void sweepForever();
    bool sweepSafely(Clock::time_point* next) noexcept;

    const std::chrono::milliseconds m_linger;
    const Sweep m_sweep;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_pending = false;
    bool m_threadStarted = false;
    std::atomic<bool> m_sweeping { false };
};

} // namespace db
