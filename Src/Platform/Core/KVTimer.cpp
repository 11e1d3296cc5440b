#include "Platform/Core/KVTimer.h"

#include <QTimer>

KVTimer::KVTimer()
    : m_timer(std::make_unique<QTimer>())
{
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] {
        // The action may stop or restart this timer: it runs from a copy.
        const std::function<void()> action = m_action;
        if (action)
            action();
    });
}

KVTimer::~KVTimer() = default;

void KVTimer::start(int intervalMs, std::function<void()> action)
{
    m_action = std::move(action);
    m_timer->start(intervalMs);
}

void KVTimer::stop()
{
    m_timer->stop();
}

bool KVTimer::isActive() const
{
    return m_timer->isActive();
}

int KVTimer::interval() const
{
    return m_timer->interval();
}
