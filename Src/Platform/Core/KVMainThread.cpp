#include "Platform/Core/KVMainThread.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace {

// Work for the main thread passes through a std::mutex, not only through Qt's event queue:
// the handover is then visible to ThreadSanitizer, which cannot see into an uninstrumented Qt.
// Each post queues one drain call and each drain call takes one item, so order is kept.
struct Mailbox
{
    std::mutex lock;
    std::deque<std::function<void()>> items;
};

Mailbox &mailbox()
{
    static Mailbox *box = new Mailbox; // lives for the whole process
    return *box;
}

void runOneItem()
{
    std::function<void()> fn;
    {
        std::lock_guard<std::mutex> guard(mailbox().lock);
        if (mailbox().items.empty())
            return;
        fn = std::move(mailbox().items.front());
        mailbox().items.pop_front();
    }
    fn();
}

// Receives the drain calls. Made on the main thread as the application starts and invoked by
// name, so that Qt allocates and frees each call itself: a call object built by our own
// (instrumented) code on a worker and read on the main thread would look like a race.
class KVMainReceiver : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE void drain() { runOneItem(); }
};

QObject *receiver = nullptr;

void makeReceiver()
{
    receiver = new KVMainReceiver; // lives for the whole process
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(makeReceiver)

bool isMainThread()
{
    auto *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void runOnMain(std::function<void()> fn)
{
    {
        std::lock_guard<std::mutex> guard(mailbox().lock);
        mailbox().items.push_back(std::move(fn));
    }
    QMetaObject::invokeMethod(receiver, "drain", Qt::QueuedConnection);
}

void runOnMainAndWait(std::function<void()> fn)
{
    if (isMainThread()) {
        fn();
        return;
    }
    std::mutex lock;
    std::condition_variable doneChanged;
    bool done = false;
    runOnMain([&] {
        fn();
        std::lock_guard<std::mutex> guard(lock);
        done = true;
        doneChanged.notify_one();
    });
    std::unique_lock<std::mutex> guard(lock);
    doneChanged.wait(guard, [&done] { return done; });
}

void afterDelay(int ms, const QObject *context, std::function<void()> fn)
{
    QTimer::singleShot(ms, context, std::move(fn));
}

#include "KVMainThread.moc"
