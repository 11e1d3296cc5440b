#include "Platform/Core/KVMainThread.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <condition_variable>
#include <mutex>
#include <vector>

bool isMainThread()
{
    auto *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

namespace {

// Functions for the main thread pass through a mutex of our own rather than through Qt's event
// queue alone, so that the handover is visible to ThreadSanitizer (Qt's own locks are not).
class KVMainQueue : public QObject
{
    Q_OBJECT
public:
    static KVMainQueue &shared()
    {
        static KVMainQueue *queue = new KVMainQueue; // lives as long as the process
        return *queue;
    }

    void post(std::function<void()> fn)
    {
        bool first;
        {
            std::lock_guard guard(m_lock);
            first = m_waiting.empty();
            m_waiting.push_back(std::move(fn));
        }
        if (first)
            QMetaObject::invokeMethod(this, "drain", Qt::QueuedConnection);
    }

    Q_INVOKABLE void drain()
    {
        std::vector<std::function<void()>> batch;
        {
            std::lock_guard guard(m_lock);
            batch.swap(m_waiting);
        }
        for (auto &fn : batch)
            fn();
    }

private:
    KVMainQueue() { moveToThread(QCoreApplication::instance()->thread()); }

    std::mutex m_lock;
    std::vector<std::function<void()>> m_waiting;
};

} // namespace

void runOnMain(std::function<void()> fn)
{
    KVMainQueue::shared().post(std::move(fn));
}

void runOnMainAndWait(std::function<void()> fn)
{
    if (isMainThread()) {
        fn();
        return;
    }
    std::mutex lock;
    std::condition_variable ran;
    bool done = false;
    KVMainQueue::shared().post([&] {
        fn();
        std::lock_guard guard(lock);
        done = true;
        ran.notify_one();
    });
    std::unique_lock wait(lock);
    ran.wait(wait, [&done] { return done; });
}

void afterDelay(int ms, const QObject *context, std::function<void()> fn)
{
    QTimer::singleShot(ms, context, std::move(fn));
}

#include "KVMainThread.moc"
