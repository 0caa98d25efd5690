#include "RequestLogQueue.h"

#include <algorithm>
#include <iterator>

namespace {
std::atomic<quint64> queuesMade { 0 };

// The calling thread's shard, of the queue it last added to.
struct LocalShard {
    quint64 queue = 0;
    std::shared_ptr<void> shard;
};
thread_local LocalShard localShard;
} // namespace

RequestLogQueue::RequestLogQueue(std::size_t maxPending)
    : m_id(++queuesMade)
    , m_maxPending(maxPending)
{
}

RequestLogQueue::Shard& RequestLogQueue::ownShard()
{
    if (localShard.queue != m_id || !localShard.shard) {
        auto shard = std::make_shared<Shard>();
        {
            std::lock_guard lock(m_shardsMutex);
            m_shards.push_back(shard);
        }
        localShard.queue = m_id;
        localShard.shard = shard;
    }
    return *static_cast<Shard*>(localShard.shard.get());
}

bool RequestLogQueue::push(Entry entry)
{
    if (m_pending.fetch_add(1) >= m_maxPending.load(std::memory_order_relaxed)) {
        m_pending.fetch_sub(1);
        if (entry)
            m_droppedLines.fetch_add(1, std::memory_order_relaxed);
        else
            m_droppedTrim.store(true, std::memory_order_relaxed);
    } else {
        Shard& shard = ownShard();
        std::lock_guard lock(shard.mutex);
        shard.entries.emplace_back(m_next.fetch_add(1, std::memory_order_relaxed), std::move(entry));
    }
    // The entry is in before the flag is read: a batch that ends meanwhile either finds the
    // entry or leaves the flag clear for this thread to ask for a new one.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return !m_batching.load(std::memory_order_relaxed) && !m_batching.exchange(true);
}

std::vector<RequestLogQueue::Entry> RequestLogQueue::take(bool endBatchIfEmpty)
{
    std::vector<Entry> taken = takeAll();
    if (!taken.empty() || !endBatchIfEmpty)
        return taken;
    m_batching.store(false);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // An entry added while the flag was still set asked for no batch: it is taken now, and the
    // batch goes on.
    taken = takeAll();
    if (!taken.empty())
        m_batching.exchange(true);
    return taken;
}

std::vector<RequestLogQueue::Entry> RequestLogQueue::takeAll()
{
    std::vector<std::pair<quint64, Entry>> all;
    {
        std::lock_guard lock(m_shardsMutex);
        for (auto it = m_shards.begin(); it != m_shards.end();) {
            // A shard no thread holds any more (its thread ended or logs elsewhere) gets no
            // new entries: it goes once emptied.
            const bool abandoned = it->use_count() == 1;
            Shard& shard = **it;
            std::vector<std::pair<quint64, Entry>> entries;
            {
                std::lock_guard shardLock(shard.mutex);
                entries.swap(shard.entries);
            }
            std::move(entries.begin(), entries.end(), std::back_inserter(all));
            it = abandoned ? m_shards.erase(it) : std::next(it);
        }
    }
    m_pending.fetch_sub(all.size());
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Entry> taken;
    taken.reserve(all.size());
    for (auto& [order, entry] : all)
        taken.push_back(std::move(entry));
    return taken;
}

RequestLogQueue::Dropped RequestLogQueue::takeDropped()
{
    return { m_droppedLines.exchange(0), m_droppedTrim.exchange(false) };
}
