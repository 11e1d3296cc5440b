#pragma once
// A repeating timer on the main run loop (the platform's scheduled timer): fires every interval
// until stopped or destroyed. Main thread only.
#include <functional>
#include <memory>

class QTimer;

class KVTimer
{
public:
    KVTimer();
    ~KVTimer();
    KVTimer(const KVTimer &) = delete;
    KVTimer &operator=(const KVTimer &) = delete;

    // (Re)starts the timer with a new interval and action.
    void start(int intervalMs, std::function<void()> action);
    void stop();
    bool isActive() const;
    int interval() const;

private:
    std::unique_ptr<QTimer> m_timer;
    std::function<void()> m_action;
};
