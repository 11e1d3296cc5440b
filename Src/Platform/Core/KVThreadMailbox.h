#pragma once
// Hands work to the thread a mailbox lives on. The items pass through a std::mutex, not
// only through Qt's event queue: ThreadSanitizer cannot see into an uninstrumented Qt, so
// a handover it can see keeps its reports about our code, not about Qt's.
#include <QObject>

#include <deque>
#include <functional>
#include <mutex>

class QThread;

class KVThreadMailbox : public QObject
{
    Q_OBJECT
public:
    // The mailbox moves to thread; it must be destroyed there (or after it ended).
    explicit KVThreadMailbox(QThread *thread);

    // Runs fn on the mailbox's thread, in posting order. Safe from any thread.
    void post(std::function<void()> fn);

private:
    Q_INVOKABLE void runOne();

    std::mutex m_lock;
    std::deque<std::function<void()>> m_items;
};
