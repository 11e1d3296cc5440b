/*
 * Moves HTTP requests through libcurl on one detached network thread and hands their outcomes
 * back. A request queued by add() is wrapped by begin() in a transfer, whose static callbacks
 * stream its body, headers and progress while the loop in run() drives the multi handle. Whatever
 * ends it, finish() stores the outcome in the request, recycles the curl handle, destroys the
 * transfer and calls end(), which sends asynchronous requests back through deliver(). A second
 * thread runs decoders before completions reach the main thread. Only the incoming list is locked;
 * transfers and spare handles belong to the network thread alone.
 */
#include "Platform/Core/KVHttpNetworkThread.h"

#include "Platform/Core/KVMainThread.h"

#include "Platform/Core/KVLog.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// A response body announced larger than this is not reserved for up front.
constexpr qint64 kMaxReserve = 64 * 1024 * 1024;
// Least time between two progress reports of a transfer; a changed report that completes either
// direction ignores it.
constexpr auto kProgressInterval = std::chrono::milliseconds(30);
constexpr long kUploadBufferSize = 256 * 1024;
// Receives in large reads: a 256 KiB block then takes a few calls of the body sink, not sixteen.
constexpr long kReceiveBufferSize = 256 * 1024;
// Idle handles beyond this number are freed. Open connections do not depend on it, since they live
// in the multi handle's cache.
constexpr int kSpareHandles = 16;

bool isHeader(const QByteArray &line, const char *name)
{
    return line.compare(name, Qt::CaseInsensitive) == 0;
}

} // namespace

// One request on the network thread: its curl handle, its body source and its sink.
class KVHttpTransfer
{
public:
    // The idle clock starts here, so time spent connecting counts towards the request's timeout.
    KVHttpTransfer(KVHttpRequest::Ptr r, CURL *e)
        : request(std::move(r))
        , easy(e)
        , lastActivity(Clock::now())
    {}
    // The curl handle is not freed here: finish() has already reset it and either kept or cleaned
    // it up.
    ~KVHttpTransfer()
    {
        curl_slist_free_all(headers);
        if (bodyFd >= 0)
            ::close(bodyFd);
        if (destinationFd >= 0)
            ::close(destinationFd);
    }

    // Answers the reason when the request cannot even begin.
    QString setUp();

    static size_t readBody(char *buffer, size_t size, size_t count, void *self);
    static int seekBody(void *self, curl_off_t offset, int origin);
    static size_t writeBody(char *data, size_t size, size_t count, void *self);
    static size_t readHeader(char *data, size_t size, size_t count, void *self);
    static int reportProgress(void *self, curl_off_t downTotal, curl_off_t down, curl_off_t upTotal,
                              curl_off_t up);

    // Keeps the request alive while curl holds a pointer into its body.
    KVHttpRequest::Ptr request;
    CURL *easy;
    // curl keeps this pointer without copying the list, so it may be freed only once the handle
    // has let go of it.
    curl_slist *headers = nullptr;
    int bodyFd = -1;
    qint64 bodyPosition = 0; // within the body
    int destinationFd = -1;
    // Set by the body callbacks, which can tell curl only that they failed; collectEnded() reads
    // it to report a File error with the path.
    QString fileFailure;
    KVHttpRequest::Headers responseHeaders;
    QByteArray responseBody;
    // Moved forward by readBody, writeBody and readHeader; both the timeout check and the poll
    // timeout count from it.
    Clock::time_point lastActivity;
    Clock::time_point lastProgress;
    // Fixed in setUp(), so that the frequent progress callback needs no lock when nobody listens.
    bool wantsProgress = false;
    KVHttpProgress progress;
    // curl writes into this buffer, so the handle must be reset before the transfer is destroyed.
    char errorText[CURL_ERROR_SIZE] = {};
};

// An empty answer means the handle is ready to be added. Spare handles arrive with their options
// reset, so every option has to be set again here. Files opened before a failure are closed by the
// destructor.
QString KVHttpTransfer::setUp()
{
    KVHttpRequest &r = *request;
    {
        std::lock_guard guard(r.m_lock);
        wantsProgress = !r.m_sync && r.m_progress;
    }
    // Lets collectEnded() find the transfer that belongs to a finished handle.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy, CURLOPT_URL, r.m_url.constData());
    // Any other scheme, such as file, makes curl fail with an unsupported protocol, which
    // collectEnded() reports as UnsupportedURL.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L); // the URL goes out as the caller made it
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    // Keeps curl from using signals for its timeouts, which would disturb the other threads of the
    // process.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TCP_NODELAY, 1L);
    // curl also unpacks the reply, so writeBody() receives plain bytes while Content-Length still
    // counts the packed ones.
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip");
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &KVHttpTransfer::writeBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &KVHttpTransfer::readHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    // Despite its name this must be 0, or curl never calls the progress callback.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &KVHttpTransfer::reportProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);

    // A length of 0 or more means a file body, even an empty one; with -1 the body is whatever
    // m_body holds.
    const bool hasBody = r.m_bodyLength >= 0 || !r.m_body.isEmpty();
    if (r.m_method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (r.m_method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        // Methods other than GET and HEAD take curl's POST path and only have their name replaced,
        // so a PUT sends its body through the same code.
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        if (r.m_method != "POST")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, r.m_method.constData());
        if (r.m_bodyLength >= 0) {
            // The file is opened when the network thread takes the request, not when the caller
            // starts it, so it has to exist until then.
            bodyFd = ::open(QFile::encodeName(r.m_bodyFile).constData(), O_RDONLY | O_CLOEXEC);
            if (bodyFd < 0)
                return QStringLiteral("cannot read %1").arg(r.m_bodyFile);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(r.m_bodyLength));
            curl_easy_setopt(easy, CURLOPT_READFUNCTION, &KVHttpTransfer::readBody);
            curl_easy_setopt(easy, CURLOPT_READDATA, this);
            curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &KVHttpTransfer::seekBody);
            curl_easy_setopt(easy, CURLOPT_SEEKDATA, this);
            curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferSize);
        } else {
            // The explicit size lets a body contain zero bytes; without it curl would measure the
            // data as a C string.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(r.m_body.size()));
            // curl does not copy this data. The body must stay unchanged until the transfer ends.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.m_body.constData());
        }
    }

    bool hasContentType = false;
    for (const auto &[name, value] : r.m_requestHeaders) {
        hasContentType = hasContentType || isHeader(name, "Content-Type");
        // curl sends "Name;" as a header with an empty value.
        const QByteArray line = value.isEmpty() ? name + ';' : name + ": " + value;
        // The list copies the text, so line may go out of scope. A name X-A with value 1 becomes
        // "X-A: 1".
        headers = curl_slist_append(headers, line.constData());
    }
    // A server that is slow to say "100 Continue" would stall every large body.
    headers = curl_slist_append(headers, "Expect:");
    // curl would otherwise label every POST body as a form.
    if (!hasContentType)
        headers =
            curl_slist_append(headers, hasBody ? "Content-Type: application/octet-stream" : "Content-Type:");
    // An entry with a colon and no value removes curl's own header of that name, which is how
    // Expect and an unwanted Content-Type disappear. The list is handed over last because
    // appending to an empty list creates its head.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

    // Opening comes before any traffic: an unwritable path fails the request unsent, and an
    // existing file is emptied even if the transfer fails later.
    if (!r.m_destinationPath.isEmpty()) {
        destinationFd = ::open(QFile::encodeName(r.m_destinationPath).constData(),
                               O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (destinationFd < 0)
            return QStringLiteral("cannot write %1").arg(r.m_destinationPath);
    }
    return QString();
}

// Feeds curl the next piece of the file range, using pread so that the position lives in
// bodyPosition alone. With offset 1000, length 300 and position 200, it reads at most 100 bytes
// from file offset 1200; the next call finds nothing wanted and returns 0, which ends the body.
size_t KVHttpTransfer::readBody(char *buffer, size_t size, size_t count, void *self)
{
    auto *t = static_cast<KVHttpTransfer *>(self);
    const KVHttpRequest &r = *t->request;
    const qint64 wanted = std::min<qint64>(qint64(size * count), r.m_bodyLength - t->bodyPosition);
    if (wanted <= 0)
        return 0;
    const ssize_t got = ::pread(t->bodyFd, buffer, size_t(wanted), r.m_bodyOffset + t->bodyPosition);
    // The length has already been announced to the server, so a file that stops short, or a read
    // error, has to abort the transfer instead of ending the body early.
    if (got <= 0) {
        t->fileFailure = QStringLiteral("%1 ends before the body does").arg(r.m_bodyFile);
        return CURL_READFUNC_ABORT;
    }
    t->bodyPosition += got;
    t->lastActivity = Clock::now();
    return size_t(got);
}

int KVHttpTransfer::seekBody(void *self, curl_off_t offset, int origin)
{
    // curl rewinds when it sends the body again on a fresh connection.
    auto *t = static_cast<KVHttpTransfer *>(self);
    // An offset equal to the length is valid and leaves nothing to send.
    if (origin != SEEK_SET || offset < 0 || offset > t->request->m_bodyLength)
        return CURL_SEEKFUNC_CANTSEEK;
    t->bodyPosition = offset;
    return CURL_SEEKFUNC_OK;
}

// Takes each piece of the unpacked body. Returning fewer bytes than were given makes curl abort
// the transfer, which is how a failed write ends the request.
size_t KVHttpTransfer::writeBody(char *data, size_t size, size_t count, void *self)
{
    auto *t = static_cast<KVHttpTransfer *>(self);
    const size_t length = size * count;
    t->lastActivity = Clock::now();
    // The status is not looked at here, so the body of an error response goes to the destination
    // file as well.
    if (t->destinationFd < 0) {
        t->responseBody.append(data, qsizetype(length));
        return length;
    }
    // write() may accept only part of the data; the loop carries on from the first byte not yet
    // written.
    for (size_t written = 0; written < length;) {
        const ssize_t n = ::write(t->destinationFd, data + written, length - written);
        if (n <= 0) {
            t->fileFailure = QStringLiteral("cannot write %1").arg(t->request->m_destinationPath);
            return 0;
        }
        written += size_t(n);
    }
    return length;
}

// curl calls this once per header line, including the status line and the blank line that closes
// the block.
size_t KVHttpTransfer::readHeader(char *data, size_t size, size_t count, void *self)
{
    auto *t = static_cast<KVHttpTransfer *>(self);
    const size_t length = size * count;
    t->lastActivity = Clock::now();
    const QByteArray line = QByteArray(data, qsizetype(length)).trimmed();
    if (line.startsWith("HTTP/")) {
        t->responseHeaders.clear(); // a new response (after an interim one)
        return length;
    }
    const qsizetype colon = line.indexOf(':');
    // Skips the blank line and anything without a name before the colon.
    if (colon <= 0)
        return length;
    const QByteArray name = line.left(colon).trimmed();
    const QByteArray value = line.mid(colon + 1).trimmed();
    // Repeated names are kept as separate entries, in the order they arrived.
    t->responseHeaders.append({name, value});
    if (t->destinationFd < 0 && isHeader(name, "Content-Length")) {
        // The announced length only saves reallocations. 5 MiB is reserved at once, 100 MiB is
        // left to grow as data arrives, and text that is not a number converts to 0 and reserves
        // nothing.
        const qint64 announced = value.toLongLong();
        if (announced > 0 && announced <= kMaxReserve)
            t->responseBody.reserve(qsizetype(announced));
    }
    return length;
}

// Runs on the network thread, often without any change. Each path returns 0, because another value
// could make curl abort the transfer.
int KVHttpTransfer::reportProgress(void *self, curl_off_t downTotal, curl_off_t down, curl_off_t upTotal,
                                   curl_off_t up)
{
    auto *t = static_cast<KVHttpTransfer *>(self);
    if (!t->wantsProgress)
        return 0;
    // curl passes download before upload and total before current, the reverse of the struct's
    // order.
    const KVHttpProgress now{qint64(up), qint64(upTotal), qint64(down), qint64(downTotal)};
    const bool changed = now.sent != t->progress.sent || now.received != t->progress.received ||
                         now.receiveTotal != t->progress.receiveTotal;
    const auto time = Clock::now();
    // The closing report skips the interval, or it could be lost for good: after 990 of 1000 bytes
    // at 0 ms, 1000 of 1000 at 5 ms is still sent.
    const bool complete = (now.sendTotal > 0 && now.sent == now.sendTotal) ||
                          (now.receiveTotal > 0 && now.received == now.receiveTotal);
    if (!changed || (!complete && time - t->lastProgress < kProgressInterval))
        return 0;
    t->progress = now;
    t->lastProgress = time;
    // The lambda holds the request itself, since the transfer may be gone by the time the main
    // thread runs it.
    KVHttpNetworkThread::shared().postToMain([request = t->request, now] { request->deliverProgress(now); });
    return 0;
}

// The client's decoding thread: runs the decoders of ended requests, one at a time in the order
// they ended, and passes each request on to its completion on the main thread.
class KVHttpDecodingThread
{
public:
    static KVHttpDecodingThread &shared()
    {
        static KVHttpDecodingThread *thread = new KVHttpDecodingThread; // lives as long as the process
        return *thread;
    }

    void post(KVHttpRequest::Ptr request)
    {
        // Counted before the request is queued, so the decoding thread cannot subtract it first
        // and pending() cannot read zero while it waits.
        ++m_pending;
        {
            std::lock_guard guard(m_lock);
            m_requests.push_back(std::move(request));
        }
        m_wake.notify_one();
    }

    // Requests handed over and not yet passed on to the main thread.
    int pending() const { return m_pending.load(); }

    void release(std::any value)
    {
        {
            std::lock_guard guard(m_lock);
            m_released.push_back(std::move(value));
        }
        m_wake.notify_one();
    }

private:
    KVHttpDecodingThread()
    {
        // Started in the constructor's body, when the lock, the condition and both lists already
        // exist.
        std::thread thread([this] { run(); });
        // Linux limits a thread name to 15 characters and rejects longer ones.
        pthread_setname_np(thread.native_handle(), "korvel-decode");
        thread.detach();
    }

    void run()
    {
        for (;;) {
            // Declared inside the loop so that the thread does not keep the last request alive
            // while it waits for the next.
            KVHttpRequest::Ptr request;
            std::vector<std::any> released;
            {
                // The lock covers only the taking of work. Decoders and destructors run without
                // it, so a slow one does not block post() on the network thread.
                std::unique_lock lock(m_lock);
                m_wake.wait(lock, [this] { return !m_requests.empty() || !m_released.empty(); });
                released.swap(m_released);
                if (!m_requests.empty()) {
                    request = std::move(m_requests.front());
                    m_requests.pop_front();
                }
            }
            released.clear(); // freed here, not on the main thread
            // Empty when only released values woke the thread.
            if (!request)
                continue;
            // Requests without a decoder also pass through here to keep their place in line. A
            // cancelled one skips decoding but still goes to the main thread, where
            // deliverCompletion() gives back its share of the core.
            if (request->m_decoder && !request->isCancelled())
                request->m_decoded = request->m_decoder(*request);
            runOnMain([request] { request->deliverCompletion(); });
            // Only after the main thread has it: a request that ends now and sees none pending
            // goes to the main thread straight, behind this one.
            --m_pending;
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<KVHttpRequest::Ptr> m_requests;
    std::vector<std::any> m_released;
    std::atomic<int> m_pending{0};
};

void KVHttpRequest::releaseElsewhere(std::any value)
{
    KVHttpDecodingThread::shared().release(std::move(value));
}

KVHttpNetworkThread &KVHttpNetworkThread::shared()
{
    static KVHttpNetworkThread *thread = new KVHttpNetworkThread; // lives as long as the process
    return *thread;
}

// curl's global set-up has to precede its other calls, and the thread starts last because run()
// uses m_multi at once.
KVHttpNetworkThread::KVHttpNetworkThread()
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    m_multi = curl_multi_init();
    curl_multi_setopt(m_multi, CURLMOPT_MAXCONNECTS, 32L);
    m_thread = std::thread([this] { run(); });
    m_thread.detach();
}

// The request is queued before the wake-up, so the pass that follows finds it.
void KVHttpNetworkThread::add(KVHttpRequest::Ptr request)
{
    {
        std::lock_guard guard(m_lock);
        m_incoming.push_back(std::move(request));
    }
    wake();
}

// curl allows this call from any thread. A wake-up that comes while the thread is not polling
// makes its next poll return at once, so none is lost.
void KVHttpNetworkThread::wake()
{
    curl_multi_wakeup(m_multi);
}

void KVHttpNetworkThread::postToMain(std::function<void()> fn)
{
    runOnMain(std::move(fn));
}

void KVHttpNetworkThread::deliver(KVHttpRequest::Ptr request)
{
    KVHttpDecodingThread &decoding = KVHttpDecodingThread::shared();
    // Only the network thread posts to the decoding thread, so a count read as zero here cannot
    // rise before the request is on its way to the main thread.
    if (request->m_decoder || decoding.pending() > 0)
        decoding.post(std::move(request));
    else
        runOnMain([request = std::move(request)] { request->deliverCompletion(); });
}

void KVHttpNetworkThread::shareCoreWithMain(bool share)
{
    // Only the first sharer and the last one to leave go further. For two overlapping requests the
    // count goes 1, 2, 1, 0, and the cores change at the first and last step. Each true must
    // therefore be matched by exactly one false.
    if (share ? m_coreSharers++ > 0 : --m_coreSharers > 0)
        return;
    // Still 0 until run() has stored it; sharing is then skipped, though the count stands.
    const pid_t network = m_threadId.load();
    if (!share) {
        // The saved masks are put back only if the threads were really moved; after a failed
        // attempt they may not hold usable values.
        if (std::exchange(m_sharingCore, false)) {
            sched_setaffinity(network, sizeof m_networkCpus, &m_networkCpus);
            sched_setaffinity(0, sizeof m_mainCpus, &m_mainCpus);
        }
        return;
    }
    // On an idle machine the scheduler puts a thread that is woken on an idle core, whose wake-up
    // costs tens of microseconds; on one core a hand-over costs a switch.
    const int cpu = sched_getcpu();
    // Both masks are saved before either thread is moved, and the network thread must be allowed
    // on the main thread's core.
    if (network == 0 || cpu < 0 || sched_getaffinity(0, sizeof m_mainCpus, &m_mainCpus) != 0 ||
        sched_getaffinity(network, sizeof m_networkCpus, &m_networkCpus) != 0 ||
        !CPU_ISSET(cpu, &m_networkCpus))
        return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0)
        return;
    // Either both threads move or neither: if the second call fails, the first is undone.
    if (sched_setaffinity(network, sizeof one, &one) != 0) {
        sched_setaffinity(0, sizeof m_mainCpus, &m_mainCpus);
        return;
    }
    m_sharingCore = true;
}

void KVHttpNetworkThread::run()
{
    // The affinity calls take this kernel thread id, not the pthread handle.
    m_threadId = pid_t(gettid());
    for (;;) {
        takeNewRequests();
        int running = 0;
        curl_multi_perform(m_multi, &running);
        // Comes before the timeout check, so a transfer that has just completed is not ended as
        // timed out in the same pass.
        collectEnded();
        endCancelledAndIdle();
        curl_multi_poll(m_multi, nullptr, 0, int(pollTimeout()), nullptr);
    }
}

void KVHttpNetworkThread::takeNewRequests()
{
    std::vector<KVHttpRequest::Ptr> incoming;
    {
        // The list is swapped out so that add() need not wait while begin() opens files.
        std::lock_guard guard(m_lock);
        incoming.swap(m_incoming);
    }
    for (auto &request : incoming)
        begin(std::move(request));
}

CURL *KVHttpNetworkThread::takeEasyHandle()
{
    if (m_spareHandles.empty())
        return curl_easy_init();
    CURL *easy = m_spareHandles.back();
    m_spareHandles.pop_back();
    return easy;
}

void KVHttpNetworkThread::begin(KVHttpRequest::Ptr request)
{
    // The transfer joins the list before the checks below, because finish() looks for it there.
    m_transfers.push_back(std::make_unique<KVHttpTransfer>(std::move(request), takeEasyHandle()));
    KVHttpTransfer *transfer = m_transfers.back().get();
    transfer->request->m_times.taken = kvHttpNow();
    // A request stopped while it was queued ends here without touching its files or the network.
    if (transfer->request->shouldStop())
        return finish(transfer, KVHttpRequest::Error::Cancelled, QStringLiteral("cancelled"));
    const QString failure = transfer->setUp();
    if (!failure.isEmpty())
        return finish(transfer, KVHttpRequest::Error::File, failure);
    curl_multi_add_handle(m_multi, transfer->easy);
}

void KVHttpNetworkThread::collectEnded()
{
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        KVHttpTransfer *transfer = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
        // Copied now, since removing the handle in finish() invalidates the message.
        const CURLcode code = message->data.result;
        // This means a response arrived, whatever its status: a 404 also ends with Error::None.
        if (code == CURLE_OK) {
            finish(transfer, KVHttpRequest::Error::None, QString());
            continue;
        }
        KVHttpRequest::Error error = KVHttpRequest::Error::Transport;
        // Checked first, because for a failed file curl reports only that a callback aborted.
        if (!transfer->fileFailure.isEmpty())
            error = KVHttpRequest::Error::File;
        else if (code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_URL_MALFORMAT)
            error = KVHttpRequest::Error::UnsupportedURL;
        else if (code == CURLE_OPERATION_TIMEDOUT)
            error = KVHttpRequest::Error::Timeout;
        QString reason = QString::fromUtf8(curl_easy_strerror(code));
        if (!transfer->fileFailure.isEmpty())
            reason += QStringLiteral(": ") + transfer->fileFailure;
        else if (transfer->errorText[0])
            reason += QStringLiteral(": ") + QString::fromUtf8(transfer->errorText);
        finish(transfer, error, reason);
    }
}

// Applies the request's timeout to silence, not to total time: with 10000 ms, a download of
// several minutes goes on as long as data keeps arriving within that span.
void KVHttpNetworkThread::endCancelledAndIdle()
{
    const auto now = Clock::now();
    for (size_t i = 0; i < m_transfers.size();) {
        KVHttpTransfer *transfer = m_transfers[i].get();
        const auto idle = now - transfer->lastActivity;
        if (transfer->request->shouldStop())
            finish(transfer, KVHttpRequest::Error::Cancelled, QStringLiteral("cancelled"));
        else if (idle >= std::chrono::milliseconds(transfer->request->timeout()))
            finish(transfer, KVHttpRequest::Error::Timeout,
                   QStringLiteral("timed out after %1 ms without data").arg(transfer->request->timeout()));
        else
            ++i; // finish() removes the transfer from the list
    }
}

long KVHttpNetworkThread::pollTimeout() const
{
    // With nothing running there is nothing to time out: sleep until a request wakes the thread.
    long timeout = m_transfers.empty() ? 3600 * 1000 : 1000;
    long curlTimeout = -1;
    curl_multi_timeout(m_multi, &curlTimeout);
    // curl answers -1 when it has no timer of its own.
    if (curlTimeout >= 0)
        timeout = std::min(timeout, curlTimeout);
    const auto now = Clock::now();
    for (const auto &transfer : m_transfers) {
        const auto deadline =
            transfer->lastActivity + std::chrono::milliseconds(transfer->request->timeout());
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        // The cast drops fractions, so 1 ms is added: with 9.6 ms left, a sleep of 9 would end
        // before the deadline, while 10 reaches it. A deadline already passed gives 0, and the
        // poll returns at once.
        timeout = std::min<long>(timeout, std::max<long>(left + 1, 0));
    }
    return timeout;
}

// The one way out for each transfer, including those never added to the multi handle, for which
// the removal does nothing. On failure, headers and body received so far are dropped and the
// status stays 0.
void KVHttpNetworkThread::finish(KVHttpTransfer *transfer, KVHttpRequest::Error error, const QString &reason)
{
    curl_multi_remove_handle(m_multi, transfer->easy);
    KVHttpRequest &r = *transfer->request;
    r.m_error = error;
    if (error == KVHttpRequest::Error::None) {
        long status = 0;
        curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
        r.m_status = int(status);
        r.m_responseHeaders = std::move(transfer->responseHeaders);
        r.m_responseBody = std::move(transfer->responseBody);
    } else {
        r.m_errorString = kvMaskSecrets(reason);
    }

    // Makes the handle forget its pointers into the transfer before that is destroyed; connections
    // in the cache stay open.
    curl_easy_reset(transfer->easy);
    if (int(m_spareHandles.size()) < kSpareHandles)
        m_spareHandles.push_back(transfer->easy);
    else
        curl_easy_cleanup(transfer->easy);

    // Its own reference, because erasing the transfer drops the one that r relies on.
    const KVHttpRequest::Ptr request = transfer->request;
    const auto it = std::find_if(m_transfers.begin(), m_transfers.end(),
                                 [transfer](const auto &t) { return t.get() == transfer; });
    m_transfers.erase(it); // closes the files
    // Last, so that whoever is woken or called finds the outcome complete and the destination file
    // closed.
    request->end();
}
