#pragma once
// TAstaThread: a session of the server socket's session threading models, with the thread
// that serves its requests (the server's handler keeps the session's data under it, from
// SessionStarted to SessionEnded). The server socket's sessions run an event loop: the
// connections bound to one (several pooled ones, or a persistent session's one client) do
// their socket input and output on its thread and their database requests are served
// there. A session made with a job queue serves the queue's jobs instead.
#include "middleware/AstaTypes.h"

#include <QThread>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class TAstaThread;
class TCustomWinSocket;

class TAstaJobQueue {
public:
    using Job = std::function<void(TAstaThread*)>;
    // False when the queue was stopped (the job is dropped).
    bool push(Job job);
    // Waits for a job; false once the queue is stopped (jobs still waiting are dropped).
    bool pop(Job& job);
    void stop();

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Job> m_jobs;
    bool m_stopped = false;
};

class TAstaThread : public QThread {
    Q_OBJECT
public:
    // With a queue the thread serves the queue's jobs; without one it runs an event loop
    // (context() is an object that lives on it, for queued calls).
    TAstaThread(std::shared_ptr<TAstaJobQueue> queue, int index, QObject* parent = nullptr);
    ~TAstaThread() override;

    int SessionIndex() const { return m_index; }
    // Persistent sessions: the client the session belongs to; null for pooled ones.
    TCustomWinSocket* ClientSocket() const { return m_client; }

    std::shared_ptr<TAstaJobQueue> queuePtr() const { return m_queue; }
    void setClientSocket(TCustomWinSocket* client) { m_client = client; }
    QObject* context() const { return m_context; }
    // Ends the thread after the job or event it handles now (queued jobs are dropped).
    void stop();
    // Pooled: a session whose connections all left, after serving several, runs its next
    // ones on a new thread. Called on the thread that binds connections to sessions.
    void renewIfIdle();
    // Connections bound to the session (pooled).
    std::atomic<int> clientCount { 0 };
    // Connections bound to the session since its thread started (pooled).
    int servedClients = 0;

protected:
    void run() override;

private:
    std::shared_ptr<TAstaJobQueue> m_queue;
    int m_index;
    TCustomWinSocket* m_client = nullptr;
    QObject* m_context = nullptr;
};
