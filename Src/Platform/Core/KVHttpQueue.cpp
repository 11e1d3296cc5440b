/*
 * Moves requests from a waiting deque into a running list of at most four, and every ended request
 * lets the next ones in through ended(). The first request without a response puts the queue into
 * its failing state, where the rest are aborted but still started, since only a started request
 * reaches its completion. When both lists are empty the queue stops itself and calls the finished
 * handler.
 */
#include "Platform/Core/KVHttpQueue.h"

#include <algorithm>

KVHttpQueue::~KVHttpQueue()
{
    reset();
}

void KVHttpQueue::add(KVHttpRequest::Ptr request, KVHttpRequest::Completion completion)
{
    m_waiting.push_back({std::move(request), std::move(completion)});
    if (m_started)
        startWaiting();
}

void KVHttpQueue::go()
{
    m_started = true;
    startWaiting();
}

void KVHttpQueue::reset()
{
    // An ended() still on the stack compares this number after its completion returns, and then
    // leaves the queue alone.
    ++m_generation;
    for (const Entry &entry : m_running)
        entry.request->cancel();
    m_running.clear();
    m_waiting.clear();
    m_started = false;
    m_failing = false;
}

void KVHttpQueue::startWaiting()
{
    while (int(m_running.size()) < kMaxConcurrent && !m_waiting.empty()) {
        Entry entry = std::move(m_waiting.front());
        m_waiting.pop_front();
        if (m_failing)
            entry.request->abort();
        // The queue cancels its running requests when it goes, so this never outlives it.
        entry.request->setCompletion([this](KVHttpRequest &request) { ended(request); });
        // The entry is moved away on the next line, so the start needs its own pointer.
        KVHttpRequest::Ptr request = entry.request;
        m_running.push_back(std::move(entry));
        request->startAsync();
    }
}

void KVHttpQueue::failRemaining()
{
    m_failing = true;
    for (const Entry &entry : m_running)
        entry.request->abort();
    // The waiting ones are aborted as they start.
}

void KVHttpQueue::ended(KVHttpRequest &request)
{
    const auto it = std::find_if(m_running.begin(), m_running.end(),
                                 [&request](const Entry &e) { return e.request.get() == &request; });
    if (it == m_running.end())
        return;
    // Taken out before its completion runs, so count() no longer includes it there.
    Entry entry = std::move(*it);
    m_running.erase(it);
    if (request.failed() && !m_failing)
        failRemaining();

    const std::weak_ptr<int> life = m_life;
    const unsigned generation = m_generation;
    if (entry.completion)
        entry.completion(request);
    if (life.expired() || generation != m_generation)
        return; // the callback destroyed or reset the queue

    startWaiting();
    if (m_running.empty() && m_waiting.empty() && m_started) {
        m_started = false;
        m_failing = false;
        // Copied, because the handler may replace itself or destroy the queue while it runs.
        const auto finished = m_finished;
        if (finished)
            finished();
    }
}
