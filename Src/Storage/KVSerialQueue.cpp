/*
 * Passes jobs to one worker thread through a locked deque and a condition variable. async appends
 * a job and wakes the worker, sync queues a job the same way and waits for its end, and run takes
 * jobs from the front until the queue is stopping and empty.
 */
#include "Storage/KVSerialQueue.h"

#include <pthread.h>

// m_thread is the last member declared, so the lock and the deque exist before run starts using
// them.
KVSerialQueue::KVSerialQueue(const QString &name)
    : m_thread([this] { run(); })
{
    // The kernel keeps at most 15 characters of a thread name.
    pthread_setname_np(m_thread.native_handle(), name.left(15).toUtf8().constData());
}

KVSerialQueue::~KVSerialQueue()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void KVSerialQueue::async(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void KVSerialQueue::sync(const std::function<void()> &job)
{
    std::mutex doneLock;
    std::condition_variable doneWake;
    bool done = false;
    async([&] {
        job();
        // Notifying under the lock keeps sync from returning and destroying doneWake while it is
        // still in use.
        std::lock_guard<std::mutex> guard(doneLock);
        done = true;
        doneWake.notify_one();
    });
    std::unique_lock<std::mutex> wait(doneLock);
    doneWake.wait(wait, [&] { return done; });
}

void KVSerialQueue::run()
{
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        if (m_jobs.empty())
            return; // stopping, and nothing left to run
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        // The lock is released during the job, so other threads and the job itself can call async.
        lock.unlock();
        job();
        lock.lock();
    }
}
