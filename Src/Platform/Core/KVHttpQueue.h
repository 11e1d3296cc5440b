#pragma once
// A request queue of the HTTP client: runs at most four of its requests at a time, in the
// order they were added, and reports once all of them have ended. When one request fails
// (no response), the queue cancels the others and reports each of them as failed too, so no
// caller loses track of a request. Main thread only.
#include "Platform/Core/KVHttpRequest.h"

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class KVHttpQueue
{
public:
    static constexpr int kMaxConcurrent = 4;

    KVHttpQueue() = default;
    KVHttpQueue(const KVHttpQueue &) = delete;
    KVHttpQueue &operator=(const KVHttpQueue &) = delete;
    // Cancels what it still holds, without any callback.
    ~KVHttpQueue();

    // Called once all the requests of a started queue have ended.
    void setFinishedHandler(std::function<void()> handler) { m_finished = std::move(handler); }

    // completion is called when the request ends, as for a request sent alone; a request that
    // the queue cancels after a failure ends as Cancelled (failed()) through it.
    void add(KVHttpRequest::Ptr request, KVHttpRequest::Completion completion);
    // Starts the queue; requests already running keep running.
    void go();
    // Cancels and drops every request, silently: no completion and no finished call follow.
    void reset();

    int count() const { return int(m_waiting.size() + m_running.size()); }

private:
    struct Entry
    {
        KVHttpRequest::Ptr request;
        KVHttpRequest::Completion completion;
    };

    void startWaiting();
    void ended(KVHttpRequest &request);
    void failRemaining();

    std::deque<Entry> m_waiting;
    std::vector<Entry> m_running;
    std::function<void()> m_finished;
    bool m_started = false;
    bool m_failing = false; // one request failed: the others are being ended
    // Changes on every reset, so that a callback that resets the queue ends the work in hand.
    unsigned m_generation = 0;
    // Expires with the queue, which a callback may destroy.
    std::shared_ptr<int> m_life = std::make_shared<int>();
};
