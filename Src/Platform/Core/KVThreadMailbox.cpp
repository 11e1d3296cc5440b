#include "Platform/Core/KVThreadMailbox.h"

#include <QThread>

KVThreadMailbox::KVThreadMailbox(QThread *thread)
{
    moveToThread(thread);
}

void KVThreadMailbox::post(std::function<void()> fn)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_items.push_back(std::move(fn));
    // One queued call per item, each taking one item: order is kept, and by name so that
    // the event itself is made inside Qt. Made under the lock, so that what the poster did
    // here is seen to come before the item runs, and before the mailbox goes on its thread.
    QMetaObject::invokeMethod(this, "runOne", Qt::QueuedConnection);
}

void KVThreadMailbox::runOne()
{
    std::function<void()> fn;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_items.empty())
            return;
        fn = std::move(m_items.front());
        m_items.pop_front();
    }
    fn();
}
