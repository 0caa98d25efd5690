#include "middleware/AstaThread.h"

bool TAstaJobQueue::push(Job job)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped)
            return false;
        m_jobs.push_back(std::move(job));
    }
    m_cv.notify_one();
    return true;
}

bool TAstaJobQueue::pop(Job& job)
{
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [this] { return m_stopped || !m_jobs.empty(); });
    if (m_stopped)
        return false;
    job = std::move(m_jobs.front());
    m_jobs.pop_front();
    return true;
}

void TAstaJobQueue::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_jobs.clear();
    }
    m_cv.notify_all();
}

TAstaThread::TAstaThread(std::shared_ptr<TAstaJobQueue> queue, int index, QObject* parent)
    : QThread(parent)
    , m_queue(std::move(queue))
    , m_index(index)
{
    setObjectName(QStringLiteral("AstaSession%1").arg(index));
    if (!m_queue) {
        m_context = new QObject;
        m_context->moveToThread(this);
    }
}

TAstaThread::~TAstaThread()
{
    stop();
    wait();
    delete m_context;
}

void TAstaThread::stop()
{
    if (m_queue)
        m_queue->stop();
    else
        quit();
}

void TAstaThread::run()
{
    if (!m_queue) {
        exec();
        return;
    }
    TAstaJobQueue::Job job;
    while (m_queue->pop(job)) {
        job(this);
        job = nullptr;
    }
}
