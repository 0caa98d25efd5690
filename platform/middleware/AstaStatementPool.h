#pragma once
// TAstaStatementPool: the threads on which the server socket runs its clients' long
// statements, away from the threads that serve the other clients. A statement that is still
// running after a short slice on its serving thread is stopped there by its handler and set
// aside (TAstaServerSocket::SetAside): it then runs again, from the start, on one of these
// threads, and its reply goes back to its connection when it is done. At most `limit` such
// statements run at once (a connection has one request served at a time, so a client has
// at most one); a statement beyond that gets an error reply at once instead.
//
// The threads are made as they are needed, up to the limit, each a session of its own for
// the server's handler (SessionStarted when made, SessionEnded when it is freed), and end
// with the pool.
#include "middleware/AstaThread.h"

#include <QList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class TAstaStatementPool {
public:
    using MakeWorker = std::function<TAstaThread*(const std::shared_ptr<TAstaJobQueue>& queue, int index)>;
    explicit TAstaStatementPool(MakeWorker make);
    ~TAstaStatementPool();

    // Takes one of limit places; false (nothing taken) when all are taken. Any thread.
    bool reserve(int limit);
    // Runs job on a worker; the place reserve took is released after it. Any thread.
    void run(TAstaJobQueue::Job job);
    // Long statements that run (or wait for their worker) now.
    int running() const { return m_reserved.load(); }
    // Ends the workers after their job (jobs not started are dropped) and frees them; a new
    // job afterwards starts new ones.
    void stop();

private:
    MakeWorker m_make;
    std::mutex m_mutex;
    std::shared_ptr<TAstaJobQueue> m_queue;
    QList<TAstaThread*> m_workers;
    int m_idle = 0;
    std::atomic<int> m_reserved { 0 };
};
