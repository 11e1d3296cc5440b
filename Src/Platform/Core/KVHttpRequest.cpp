/*
 * Carries a request from configuration to its callbacks, moving once from Idle through Running to
 * Ended. start() queues it on the network thread, which calls end() when the outcome is set; that
 * wakes a synchronous waiter or sends the request on to deliverCompletion() on the main thread.
 * One mutex guards the state and the callbacks, so cancel() can drop them while other threads
 * work.
 */
#include "Platform/Core/KVHttpRequest.h"

#include "Platform/Core/KVHttpNetworkThread.h"
#include "Platform/Core/KVMainThread.h"

#include <chrono>

namespace {

KVHttpRequest::TimesObserver timesObserver; // main thread only

} // namespace

qint64 kvHttpNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void KVHttpRequest::setTimesObserver(TimesObserver observer)
{
    timesObserver = std::move(observer);
}

KVHttpRequest::Ptr KVHttpRequest::make(const QByteArray &method, const QByteArray &url)
{
    return Ptr(new KVHttpRequest(method, url));
}

KVHttpRequest::Ptr KVHttpRequest::makeAnswered(int tag, const QVariantMap &userInfo, int status,
                                               const Headers &headers, const QByteArray &body)
{
    Ptr request = make("POST", QByteArray());
    request->m_tag = tag;
    request->m_userInfo = userInfo;
    request->m_status = status;
    request->m_responseHeaders = headers;
    request->m_responseBody = body;
    // Being past Idle, it is ignored by start(), and startSync() returns at once.
    request->m_state = State::Ended;
    return request;
}

KVHttpRequest::KVHttpRequest(const QByteArray &method, const QByteArray &url)
    : m_method(method)
    , m_url(url)
{}

void KVHttpRequest::addHeader(const QByteArray &name, const QByteArray &value)
{
    m_requestHeaders.append({name, value});
}

// This and setBodyFromFile() undo each other, so the last one called decides the body.
void KVHttpRequest::setBody(const QByteArray &body)
{
    m_body = body;
    m_bodyFile.clear();
    m_bodyLength = -1;
}

void KVHttpRequest::setBodyFromFile(const QString &path, qint64 offset, qint64 length)
{
    m_body.clear();
    m_bodyFile = path;
    m_bodyOffset = offset;
    // A negative length becomes 0, since -1 would mean that the body is in memory.
    m_bodyLength = qMax<qint64>(length, 0);
}

void KVHttpRequest::setProgressHandler(ProgressHandler handler)
{
    std::lock_guard guard(m_lock);
    m_progress = std::move(handler);
}

void KVHttpRequest::setCompletion(Completion completion)
{
    std::lock_guard guard(m_lock);
    m_completion = std::move(completion);
}

void KVHttpRequest::startAsync()
{
    start(false);
}

void KVHttpRequest::startSync()
{
    start(true);
    std::unique_lock lock(m_lock);
    // The state is tested under the lock, so an end that comes before the wait is not missed.
    m_ended.wait(lock, [this] { return m_state == State::Ended; });
}

void KVHttpRequest::start(bool sync)
{
    {
        std::lock_guard guard(m_lock);
        // Starting a second time does nothing.
        if (m_state != State::Idle)
            return;
        m_state = State::Running;
        m_sync = sync;
    }
    m_times.started = kvHttpNow();
    if (m_awaitedAlone && !sync && isMainThread()) {
        // The share is taken before the request is queued, so the threads already sit on one core
        // at the first hand-over.
        m_holdsCore = true;
        KVHttpNetworkThread::shared().shareCoreWithMain(true);
    }
    KVHttpNetworkThread::shared().add(shared_from_this());
}

void KVHttpRequest::cancel()
{
    {
        // Flag and callbacks change under one lock, so a delivery sees either an uncancelled
        // request or no callback to run.
        std::lock_guard guard(m_lock);
        if (m_cancelled.exchange(true))
            return;
        // Let go of what the callbacks hold (often their owner) at once.
        m_completion = nullptr;
        m_progress = nullptr;
    }
    KVHttpNetworkThread::shared().wake();
    releaseCore();
}

void KVHttpRequest::releaseCore()
{
    // Both cancel() and deliverCompletion() come here; the exchange lets only one of them give the
    // share back.
    if (!m_holdsCore.exchange(false))
        return;
    if (isMainThread())
        KVHttpNetworkThread::shared().shareCoreWithMain(false);
    else
        runOnMain([] { KVHttpNetworkThread::shared().shareCoreWithMain(false); });
}

// Leaves the callbacks in place, so end() still delivers the Cancelled outcome.
void KVHttpRequest::abort()
{
    if (!m_aborted.exchange(true))
        KVHttpNetworkThread::shared().wake();
}

bool KVHttpRequest::isFinished() const
{
    std::lock_guard guard(m_lock);
    return m_state == State::Ended;
}

// When a name occurs more than once, the first value is returned.
QByteArray KVHttpRequest::responseHeader(const QByteArray &name) const
{
    for (const auto &[key, value] : m_responseHeaders) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return QByteArray();
}

void KVHttpRequest::end()
{
    bool deliver;
    {
        std::lock_guard guard(m_lock);
        m_times.ended = kvHttpNow();
        m_state = State::Ended;
        // A cancel that comes after this check is caught again in deliverCompletion().
        deliver = !m_sync && !m_cancelled;
    }
    m_ended.notify_all();
    if (deliver)
        KVHttpNetworkThread::shared().deliver(shared_from_this());
}

void KVHttpRequest::deliverProgress(const KVHttpProgress &progress)
{
    ProgressHandler handler;
    {
        std::lock_guard guard(m_lock);
        if (m_cancelled)
            return;
        // Copied and then called without the lock, so that the handler can call cancel(), which
        // takes the same lock.
        handler = m_progress;
    }
    if (handler)
        handler(progress);
}

void KVHttpRequest::deliverCompletion()
{
    m_times.delivered = kvHttpNow();
    Completion completion;
    bool cancelled = false;
    {
        std::lock_guard guard(m_lock);
        if (m_cancelled) {
            cancelled = true;
        } else {
            // Moved out, so what the completion captured is freed when this call returns, even if
            // the request lives on.
            completion = std::move(m_completion);
            m_completion = nullptr;
            m_progress = nullptr;
        }
    }
    if (cancelled)
        return releaseCore();
    if (timesObserver)
        timesObserver(*this, m_times);
    if (completion)
        completion(*this);
    // After the completion, which may have sent the next one: the core stays shared between them.
    releaseCore();
}
