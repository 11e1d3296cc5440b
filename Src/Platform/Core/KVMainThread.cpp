#include "Platform/Core/KVMainThread.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

bool isMainThread()
{
    auto *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void runOnMain(std::function<void()> fn)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

void runOnMainAndWait(std::function<void()> fn)
{
    if (isMainThread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::BlockingQueuedConnection);
}

void afterDelay(int ms, const QObject *context, std::function<void()> fn)
{
    QTimer::singleShot(ms, context, std::move(fn));
}
