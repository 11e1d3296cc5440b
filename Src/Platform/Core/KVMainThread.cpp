#include "Platform/Core/KVMainThread.h"

#include "Platform/Core/KVThreadMailbox.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <mutex>

namespace {

KVThreadMailbox *mainBox = nullptr; // never freed

// Made on the main thread as the application object is made, so the mailbox exists
// before any worker thread can post to it.
void makeMainMailbox()
{
    if (!mainBox)
        mainBox = new KVThreadMailbox(QCoreApplication::instance()->thread());
}
Q_COREAPP_STARTUP_FUNCTION(makeMainMailbox)

} // namespace

bool isMainThread()
{
    auto *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void runOnMain(std::function<void()> fn)
{
    mainBox->post(std::move(fn));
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
