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

// The scheduler learns from a thread's past wake-ups: a thread that served several
// connections in turn woke many different clients, and for seconds afterwards the kernel
// places its one remaining client on another CPU at every reply (a cross-CPU wake-up and an
// idle exit per request) where a thread that served one client shares its client's CPU.
// An event-loop session whose connections all left therefore ends its thread, and the next
// connection bound to it starts a new one. Nothing is bound to the session meanwhile: its
// sockets are gone (their deferred deletes run as the thread finishes), and the session's
// data is not tied to the thread.
void TAstaThread::renewIfIdle()
{
    if (m_queue || clientCount.load() != 0 || servedClients < 2 || !isRunning())
        return;
    quit();
    wait();
    servedClients = 0;
    start();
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
