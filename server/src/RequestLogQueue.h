#pragma once
// The request log's lines on their way from the session threads to the GUI thread.
//
// Every request of every session thread adds a line (and a trim), so one queue under one
// mutex made the threads of a busy pooled server wait for each other on every request. Each
// thread adds to a queue of its own instead; the GUI thread takes all of them together, in
// the order the lines were added.
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class RequestLogQueue {
public:
    // A line for the log, or a trim (no line).
    using Entry = std::optional<QString>;

    RequestLogQueue();

    // From any thread. True when the caller must have a batch shown: none was posted or
    // timed since the last one ended.
    bool push(Entry entry);
    // On the GUI thread: all entries queued so far, oldest first. With endBatchIfEmpty,
    // finding none ends the batch (the next push asks for one again).
    std::vector<Entry> take(bool endBatchIfEmpty);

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
    std::mutex m_shardsMutex;
    std::vector<std::shared_ptr<Shard>> m_shards; // guarded by m_shardsMutex
};
