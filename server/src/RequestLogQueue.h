#pragma once
// The request log's lines on their way from the session threads to the GUI thread.
//
// Every request of every session thread adds a line (and a trim), so one queue under one
// mutex made the threads of a busy pooled server wait for each other on every request. Each
// thread adds to a queue of its own instead; the GUI thread takes all of them together, in
// the order the lines were added.
//
// What waits for the GUI thread is bounded: while that thread is busy (an import, a backup,
// a repair) the threads go on serving, and their lines would pile up without end. Past
// maxPending entries waiting, new ones are dropped and counted; the GUI thread learns how
// many when it takes the queue.
#include <QString>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class RequestLogQueue {
public:
    // A line for the log, or a trim (no line).
    using Entry = std::optional<QString>;

    static constexpr std::size_t defaultMaxPending = 10000;
    explicit RequestLogQueue(std::size_t maxPending = defaultMaxPending);
    void setMaxPending(std::size_t maxPending) { m_maxPending.store(maxPending); }
    std::size_t maxPending() const { return m_maxPending.load(); }

    // From any thread. True when the caller must have a batch shown: none was posted or
    // timed since the last one ended. An entry beyond maxPending waiting is dropped.
    bool push(Entry entry);
    // On the GUI thread: all entries queued so far, oldest first. With endBatchIfEmpty,
    // finding none ends the batch (the next push asks for one again).
    std::vector<Entry> take(bool endBatchIfEmpty);
    // On the GUI thread: the lines dropped since the last call, and whether a trim was.
    struct Dropped {
        quint64 lines = 0;
        bool trim = false;
    };
    Dropped takeDropped();
    // Entries waiting now.
    std::size_t pending() const { return m_pending.load(); }

private:
    struct Shard {
        std::mutex mutex;
        std::vector<std::pair<quint64, Entry>> entries; // guarded by mutex
    };
    Shard& ownShard();
    std::vector<Entry> takeAll();

    const quint64 m_id; // tells this queue's shards from another queue's on one thread
    std::atomic<quint64> m_next { 0 }; // the order of entries across threads
    std::atomic<bool> m_batching { false }; // a batch is posted or timed
    std::atomic<std::size_t> m_maxPending;
    std::atomic<std::size_t> m_pending { 0 }; // entries in the shards
    std::atomic<quint64> m_droppedLines { 0 };
    std::atomic<bool> m_droppedTrim { false };
    std::mutex m_shardsMutex;
    std::vector<std::shared_ptr<Shard>> m_shards; // guarded by m_shardsMutex
};
