#pragma once
// A serial work queue on a thread of its own: jobs run one at a time, in the order given.
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class KVSerialQueue
{
public:
    explicit KVSerialQueue(const QString &name);
    // Runs the jobs still queued, then stops the thread.
    ~KVSerialQueue();
    KVSerialQueue(const KVSerialQueue &) = delete;
    KVSerialQueue &operator=(const KVSerialQueue &) = delete;

    void async(std::function<void()> job);
    // Runs the job on the queue and waits for it. Never call it from the queue itself, nor from a
    // thread that a queued job waits for.
    void sync(const std::function<void()> &job);

private:
    void run();

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::thread m_thread;
};
