#pragma once
// One HTTP request of the app's HTTP client and, once it has ended, its outcome.
//
// Requests run on the client's one network thread (libcurl, connections kept alive and shared).
// An asynchronous request hands its outcome to its completion on the main thread (through the
// client's decoding thread first when it has a decoder, in the order requests end); a synchronous
// one blocks the calling thread until that one request has ended and calls no completion: the
// caller reads the outcome itself. Only http and https URLs are fetched; redirects are not
// followed (a 3xx arrives as any other status).
//
// Configure a request before starting it; read its outcome only after it has ended. A request
// runs once.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>

#include <any>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

struct KVHttpProgress
{
    qint64 sent = 0;
    qint64 sendTotal = 0;
    qint64 received = 0;
    qint64 receiveTotal = 0; // 0 while the length is not known
};

// When one asynchronous request passed each hand-over, in nanoseconds of the steady clock: started
// (by its sender), taken up by the network thread, ended there, and delivered to its completion on
// the main thread. Kept so that the cost of the hand-overs can be measured where they happen.
struct KVHttpTimes
{
    qint64 started = 0;
    qint64 taken = 0;
    qint64 ended = 0;
    qint64 delivered = 0;
};
// The steady clock in nanoseconds, as KVHttpTimes holds it.
qint64 kvHttpNow();

class KVHttpRequest : public std::enable_shared_from_this<KVHttpRequest>
{
public:
    using Ptr = std::shared_ptr<KVHttpRequest>;
    using Completion = std::function<void(KVHttpRequest &)>;
    using ProgressHandler = std::function<void(const KVHttpProgress &)>;
    using Decoder = std::function<std::any(const KVHttpRequest &)>;
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    // Why a request got no response.
    enum class Error { None, Transport, Timeout, Cancelled, UnsupportedURL, File };

    static constexpr int kDefaultTimeoutMs = 10000;

    // The URL is sent exactly as given (no normalising of its path or query).
    static Ptr make(const QByteArray &method, const QByteArray &url);

    // A request that has already ended with this response and is never sent: lets tests and
    // fuzzers hand a response straight to the code that reads it.
    static Ptr makeAnswered(int tag, const QVariantMap &userInfo, int status, const Headers &headers,
                            const QByteArray &body);

    const QByteArray &method() const { return m_method; }
    const QByteArray &url() const { return m_url; }

    // Extra request headers, sent as given (names keep their case and underscores), in order.
    void addHeader(const QByteArray &name, const QByteArray &value);
    const Headers &requestHeaders() const { return m_requestHeaders; }

    void setBody(const QByteArray &body);
    // The body is length bytes of the file from offset on, streamed while sending. A file
    // that cannot be read, or ends early, fails the request.
    void setBodyFromFile(const QString &path, qint64 offset, qint64 length);

    // The request fails with Timeout when nothing moves for this long (connecting included).
    void setTimeout(int ms) { m_timeoutMs = ms; }
    int timeout() const { return m_timeoutMs; }

    // The request's kind and the caller's information; both come back with the outcome.
    void setTag(int tag) { m_tag = tag; }
    int tag() const { return m_tag; }
    void setUserInfo(const QVariantMap &info) { m_userInfo = info; }
    const QVariantMap &userInfo() const { return m_userInfo; }

    // Writes the response body to this file (created or truncated) instead of keeping it.
    void setDestinationPath(const QString &path) { m_destinationPath = path; }
    const QString &destinationPath() const { return m_destinationPath; }

    // The sender waits for this request alone and sends the next one only from its completion
    // (blocks one at a time). While such requests follow one another from the main thread, the
    // main thread and the network thread keep to one core, so each hand-over between them is a
    // switch on that core rather than the wake-up of an idle one.
    void setAwaitedAlone(bool awaited) { m_awaitedAlone = awaited; }
    bool isAwaitedAlone() const { return m_awaitedAlone; }

    // Upload and download progress, on the main thread, for asynchronous requests.
    void setProgressHandler(ProgressHandler handler);
    // Called once on the main thread when an asynchronous request has ended, unless it was
    // cancelled first.
    void setCompletion(Completion completion);
    // Turns the outcome of an asynchronous request into what its completion needs, off the main
    // thread: it runs on the client's decoding thread (not the network thread) after the request
    // ended and before the completion, unless the request was cancelled. It must touch nothing but
    // the request. Synchronous requests never run it.
    void setDecoder(Decoder decoder) { m_decoder = std::move(decoder); }
    bool hasDecoder() const { return bool(m_decoder); }
    // The decoder's result; empty when none ran. takeDecoded moves it out (on the main thread).
    const std::any &decoded() const { return m_decoded; }
    std::any takeDecoded() { return std::exchange(m_decoded, std::any()); }
    // Lets go of a value on the decoding thread, so that freeing a large decoded reply does not
    // hold up the main thread.
    static void releaseElsewhere(std::any value);

    void startAsync();
    // Blocks until this request has ended. Never call it from the network thread.
    void startSync();
    // After cancel() no callback of this request begins. Called on the main thread, where the
    // callbacks run, that means no callback at all. The request then ends as Cancelled.
    void cancel();
    bool isCancelled() const { return m_cancelled.load(); }
    // Ends the request as Cancelled (also one not started yet, once started); unlike cancel(),
    // its completion still runs.
    void abort();

    // Outcome.
    bool isFinished() const;                               // ended, with or without a response
    bool failed() const { return m_error != Error::None; } // ended without a response
    Error error() const { return m_error; }
    // Why it failed; secrets of an embedded URL are masked.
    const QString &errorString() const { return m_errorString; }
    int status() const { return m_status; }
    // Case-insensitive; a null array when absent.
    QByteArray responseHeader(const QByteArray &name) const;
    const Headers &responseHeaders() const { return m_responseHeaders; }
    const QByteArray &responseBody() const { return m_responseBody; }

    // Called on the main thread with the times of every asynchronous request as it is delivered
    // (benchmarks); none by default. Set it on the main thread.
    using TimesObserver = std::function<void(const KVHttpRequest &, const KVHttpTimes &)>;
    static void setTimesObserver(TimesObserver observer);
    const KVHttpTimes &times() const { return m_times; }

private:
    KVHttpRequest(const QByteArray &method, const QByteArray &url);
    friend class KVHttpTransfer;
    friend class KVHttpNetworkThread;
    friend class KVHttpDecodingThread;

    enum class State { Idle, Running, Ended };

    void start(bool sync);
    // The network thread's end of the request: outcome set, then handed over.
    void end();
    void deliverProgress(const KVHttpProgress &progress);
    void deliverCompletion();
    void releaseCore();

    // Set before start, read by the network thread.
    QByteArray m_method;
    QByteArray m_url;
    Headers m_requestHeaders;
    QByteArray m_body;
    QString m_bodyFile;
    qint64 m_bodyOffset = 0;
    qint64 m_bodyLength = -1; // -1: the body is m_body
    int m_timeoutMs = kDefaultTimeoutMs;
    int m_tag = 0;
    QVariantMap m_userInfo;
    QString m_destinationPath;
    bool m_sync = false;
    bool m_awaitedAlone = false;
    std::atomic<bool> m_holdsCore{false}; // counted by the core sharing of the main thread
    Decoder m_decoder;

    // Written by the decoding thread, read on the main thread after the handover.
    std::any m_decoded;

    // Each written by the thread that passes that point, read after the handover that follows.
    KVHttpTimes m_times;

    // Written by the network thread, read after the end.
    Error m_error = Error::None;
    QString m_errorString;
    int m_status = 0;
    Headers m_responseHeaders;
    QByteArray m_responseBody;

    bool shouldStop() const { return m_cancelled.load() || m_aborted.load(); }

    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_aborted{false};
    mutable std::mutex m_lock; // guards the state and the callbacks
    std::condition_variable m_ended;
    State m_state = State::Idle;
    Completion m_completion;
    ProgressHandler m_progress;
};
