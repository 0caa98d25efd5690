/*
 * Runs long statements on worker threads that all share one job queue. reserve bounds how many run
 * at once, and run hands the job to an idle worker or makes a new one. stop swaps in a fresh queue
 * so the pool can be used again.
 */
#include "middleware/AstaStatementPool.h"

TAstaStatementPool::TAstaStatementPool(MakeWorker make)
    : m_make(std::move(make))
    , m_queue(std::make_shared<TAstaJobQueue>())
{
}

TAstaStatementPool::~TAstaStatementPool()
{
    stop();
}

bool TAstaStatementPool::reserve(int limit)
{
    // If another thread changes the count, compare_exchange_weak reloads now and the limit is
    // checked again: with limit 4 and two callers seeing 3, only one of them gets a place.
    int now = m_reserved.load();
    do {
        if (now >= limit)
            return false;
    } while (!m_reserved.compare_exchange_weak(now, now + 1));
    return true;
}

void TAstaStatementPool::run(TAstaJobQueue::Job job)
{
    std::shared_ptr<TAstaJobQueue> queue;
    {
        std::lock_guard lock(m_mutex);
        queue = m_queue;
        // m_idle counts workers free for a job, so each run either takes one of them or makes a
        // worker.
        if (m_idle == 0) {
            // Each reserved place has a worker: the number of workers stays within the limit.
            TAstaThread* worker = m_make(queue, int(m_workers.size()));
            m_workers.append(worker);
            worker->start();
        } else {
            --m_idle;
        }
    }
    // The wrapper releases the place and marks the worker idle only after the job finishes.
    const bool queued = queue->push([this, job = std::move(job)](TAstaThread* worker) {
        job(worker);
        --m_reserved;
        std::lock_guard lock(m_mutex);
        ++m_idle;
    });
    if (!queued)
        --m_reserved;
}

void TAstaStatementPool::stop()
{
    QList<TAstaThread*> workers;
    {
        std::lock_guard lock(m_mutex);
        m_queue->stop();
        m_queue = std::make_shared<TAstaJobQueue>();
        workers.swap(m_workers);
        m_idle = 0;
    }
    for (TAstaThread* worker : workers) {
        // The wait is done outside m_mutex, because a finishing job's wrapper locks it to
        // increment m_idle.
        worker->wait();
        delete worker;
    }
    // Jobs that were dropped release nothing themselves.
    std::lock_guard lock(m_mutex);
    // Jobs dropped from the stopped queue never ran their wrapper, so the count is reset here.
    m_reserved = 0;
    m_idle = 0;
}
