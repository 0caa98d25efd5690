#pragma once
// When each numbered message ("fanout|<n>") reached its first and its last receiver, and
// how many receivers it reached, noted from any receiving thread.
#include <QString>
#include <array>
#include <atomic>
#include <chrono>

constexpr int MaxMessages = 10000;

struct Arrivals {
    std::array<std::atomic<int>, MaxMessages> count {};
    std::array<std::atomic<qint64>, MaxMessages> first {};
    std::array<std::atomic<qint64>, MaxMessages> last {};
};

inline qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline void noteArrival(Arrivals& arrivals, const QString& text)
{
    if (!text.startsWith(QStringLiteral("fanout|")))
        return;
    const int seq = text.mid(7).toInt();
    if (seq < 0 || seq >= MaxMessages)
        return;
    const qint64 t = nowNs();
    qint64 expected = 0;
    arrivals.first[seq].compare_exchange_strong(expected, t);
    qint64 last = arrivals.last[seq].load();
    while (t > last && !arrivals.last[seq].compare_exchange_weak(last, t)) { }
    arrivals.count[seq].fetch_add(1);
}
