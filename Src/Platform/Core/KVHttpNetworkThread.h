#pragma once
// The HTTP client's one network thread: a libcurl multi handle whose connection cache every
// request shares. Requests are handed over with add(); the thread ends each one by setting its
// outcome and calling KVHttpRequest::end(). Only KVHttpRequest talks to it.
#include "Platform/Core/KVHttpRequest.h"

#include <curl/curl.h>

#include <QObject>

#include <sched.h>
#include <sys/types.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class KVHttpTransfer;

class KVHttpNetworkThread
{
public:
    static KVHttpNetworkThread &shared();

    void add(KVHttpRequest::Ptr request);
    // Makes the thread look at its transfers now (a request was cancelled).
    void wake();
    // Main thread only. While some request that is awaited alone is running, the main thread and
    // the network thread are kept to the core the main thread was on when the first one started;
    // their own affinities come back when the last one has been delivered or cancelled.
    void shareCoreWithMain(bool share);
    // Runs fn on the main thread, after what was posted before.
    void postToMain(std::function<void()> fn);
    // Hands an ended asynchronous request to its completion on the main thread: through the
    // decoding thread when it has a decoder, or while earlier requests are still there, so that
    // completions keep the order in which the requests ended. Network thread only.
    void deliver(KVHttpRequest::Ptr request);

private:
    KVHttpNetworkThread();
    void run();
    void takeNewRequests();
    void begin(KVHttpRequest::Ptr request);
    void collectEnded();
    void endCancelledAndIdle();
    long pollTimeout() const;
    void finish(KVHttpTransfer *transfer, KVHttpRequest::Error error, const QString &reason);
    CURL *takeEasyHandle();

    CURLM *m_multi = nullptr;
    std::mutex m_lock; // guards m_incoming
    std::vector<KVHttpRequest::Ptr> m_incoming;
    // Network thread only.
    std::vector<std::unique_ptr<KVHttpTransfer>> m_transfers;
    std::vector<CURL *> m_spareHandles;
    std::thread m_thread;
    std::atomic<pid_t> m_threadId{0}; // the network thread's, once it runs

    // Main thread only.
    int m_coreSharers = 0;
    bool m_sharingCore = false;
    cpu_set_t m_mainCpus;
    cpu_set_t m_networkCpus;
};
