/*
 * Drives KVHttpRequest and KVHttpQueue against a KVTestHttpPeer, which records what reaches it and
 * answers from queued replies or from a handler. A test checks both ends: what the peer recorded
 * and what the request or queue reports. Completions arrive through the main event loop, so a wait
 * for one has to process events, while a plain sleep keeps a reply that has arrived undelivered.
 * The numbers given to waitForRequests are totals since the peer was made, so inserting a request
 * into a test shifts the later ones.
 */
#include "Platform/Core/KVHttpQueue.h"
#include "Platform/Core/KVHttpRequest.h"
#include "common/KVTestHttpPeer.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <sched.h>
#include <thread>

using Error = KVHttpRequest::Error;

namespace {

// Sends asynchronously and waits, running the main event loop, for the completion.
KVHttpRequest::Ptr finish(KVHttpRequest::Ptr request, int timeoutMs = 5000)
{
    // The completion writes to this local, so the wait below has to stay in this frame.
    bool done = false;
    request->setCompletion([&done](KVHttpRequest &) { done = true; });
    request->startAsync();
    QElapsedTimer clock;
    clock.start();
    // processEvents returns as soon as nothing is pending, and the 20 ms cap makes a steady stream
    // of events give way to the deadline check.
    while (!done && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Null means only that the wait ran out. A request that failed also completes and comes back
    // non-null, so callers check failed() or error() separately.
    return done ? request : nullptr;
}

// Runs the event loop for the whole time even when nothing is expected, which gives an unwanted
// callback its chance to arrive before a test asserts that none came.
void spin(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// How many of the process's threads may run on fewer CPUs than the process was given.
int threadsKeptToFewerCpus(int processCpus)
{
    // Linux lists one directory per thread here, named by the thread id that sched_getaffinity
    // takes.
    int kept = 0;
    for (const QString &task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        cpu_set_t cpus;
        CPU_ZERO(&cpus);
        // A thread that ends between the listing and this call makes it fail and is left out. Only
        // the size of the mask is compared, not which CPUs are in it.
        if (sched_getaffinity(task.toInt(), sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) < processCpus)
            ++kept;
    }
    return kept;
}

// The i / 251 term breaks the 256-byte period of i * 7, so a range read from the wrong offset
// shows: byte 0 is 0, while byte 256 is 1792 + 1, which is 1 as a char. The whole pattern repeats
// only after 251 * 256 = 64256 bytes.
QByteArray pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + i / 251);
    return bytes;
}

} // namespace

// Every test makes its own peer, so request counts start at zero and no queued reply carries over
// from one test to the next.
class TestHttpClient : public QObject
{
    Q_OBJECT
private slots:
    void sendsExactURLAndHeaders()
    {
        KVTestHttpPeer peer;
        // Dot segments, percent escapes, a plus and a quote are what a URL parser likes to
        // normalise; the request line has to carry them byte for byte.
        const QByteArray target = "/a/../b/./c?x=%2F&y=a+b&z='&w=%E7%BD%91&e=";
        auto request = KVHttpRequest::make("POST", peer.url(target));
        request->addHeader("method", "down");
        request->addHeader("taskNo", "T-1");
        request->addHeader("file_range", "0-262144");
        request->addHeader("empty", "");
        QVERIFY(finish(request));
        QVERIFY(!request->failed());

        const KVTestHttpRecord got = peer.requests().value(0);
        QCOMPARE(got.requestLine, "POST " + target + " HTTP/1.1");
        QCOMPARE(got.header("method"), "down");
        // The list is searched case-sensitively, so this also shows that the capital N survived.
        QVERIFY(got.headerNames().contains("taskNo"));
        QVERIFY(got.headerNames().contains("file_range"));
        QCOMPARE(got.header("file_range"), "0-262144");
        // A header with an empty value must still be sent, not dropped as if it were unset.
        QVERIFY(got.headerNames().contains("empty"));
        // A null value means the header is absent. Without Expect, the client does not ask the
        // server for leave before it sends a body.
        QVERIFY(got.header("Expect").isNull());
        QVERIFY(got.header("Content-Type").isNull()); // no body, so no form label
        QCOMPARE(got.header("Content-Length"), "0");
    }

    void readsStatusHeadersAndBody()
    {
        KVTestHttpPeer peer;
        KVTestHttpReply reply = KVTestHttpReply::withBody("<x/>", 500);
        reply.headers = {{"Zip_enable", "true"}};
        peer.enqueue(reply);
        auto request = finish(KVHttpRequest::make("GET", peer.url()));
        QVERIFY(request);
        QVERIFY(!request->failed()); // an HTTP error status is a response
        QCOMPARE(request->status(), 500);
        // The reply spells the name with a capital Z, so the lookup has to ignore case.
        QCOMPARE(request->responseHeader("zip_enable"), "true");
        // Null, not merely empty, is how a missing header differs from one sent with no value.
        QVERIFY(request->responseHeader("absent").isNull());
        QCOMPARE(request->responseBody(), "<x/>");
        QCOMPARE(peer.requests().value(0).method, "GET");
    }

    void streamsFileRangesAndWritesDestinations()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath("source");
        const QByteArray content = pattern(700000);
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        // Closing flushes the content to disk, because the request opens the file by its path and
        // not through this object.
        file.close();

        KVTestHttpPeer peer;
        // Echoing the body lets one request check both directions: the range read from the source
        // and the reply written to the destination.
        peer.setHandler([](const KVTestHttpRecord &r) { return KVTestHttpReply::withBody(r.body); });
        auto upload = KVHttpRequest::make("POST", peer.url("/up"));
        // Offset, then length: bytes 262144 to 562143 of the 700000, so the range neither starts
        // nor ends with the file.
        upload->setBodyFromFile(source, 262144, 300000);
        upload->setDestinationPath(dir.filePath("echo"));
        KVHttpProgress last;
        upload->setProgressHandler([&last](const KVHttpProgress &p) {
            // The transfer runs on another thread, but progress has to be reported on the main
            // one.
            QVERIFY(QThread::currentThread() == QCoreApplication::instance()->thread());
            last = p;
        });
        QVERIFY(finish(upload));
        QVERIFY(!upload->failed());
        QCOMPARE(peer.requests().value(0).body, content.mid(262144, 300000));
        QCOMPARE(peer.requests().value(0).header("Content-Type"), "application/octet-stream");
        // With a destination path the reply goes to the file, and nothing is kept in memory.
        QVERIFY(upload->responseBody().isEmpty());
        QFile echo(dir.filePath("echo"));
        QVERIFY(echo.open(QIODevice::ReadOnly));
        QCOMPARE(echo.readAll(), content.mid(262144, 300000));
        // The last report must cover the whole range, not stop at the last partial chunk.
        QCOMPARE(last.sent, 300000);

        // A file that ends before its range, and one that is missing, fail without a response.
        for (const QString &path : {source, dir.filePath("missing")}) {
            auto shortBody = KVHttpRequest::make("POST", peer.url("/up"));
            // The range would end at 600000 + 262144 = 862144, beyond the 700000 bytes that the
            // source has.
            shortBody->setBodyFromFile(path, 600000, 262144);
            QVERIFY(finish(shortBody));
            QCOMPARE(shortBody->error(), Error::File);
        }
    }

    void timesOutWhenNothingMoves()
    {
        KVTestHttpPeer peer;
        KVTestHttpReply slow;
        // The reply comes long after the 200 ms timeout, so an end within 2000 ms can only come
        // from the timeout.
        slow.delayMs = 3000;
        peer.enqueue(slow);
        auto request = KVHttpRequest::make("POST", peer.url("/slow?sid=SECRET"));
        request->setTimeout(200);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(finish(request));
        QCOMPARE(request->error(), Error::Timeout);
        QVERIFY(clock.elapsed() < 2000);
        // Error texts may end up in logs, so the query string must stay out of them.
        QVERIFY(!request->errorString().contains("SECRET"));
    }

    // Requests awaited alone, each sent from the previous one's completion, keep the main thread
    // and the network thread on one core; every end (delivery or cancel) gives the CPUs back.
    void awaitedRequestsShareOneCoreUntilTheLastEnds()
    {
        // The count is relative to the CPUs this process may use, which can be fewer than the
        // machine has.
        cpu_set_t all;
        CPU_ZERO(&all);
        QCOMPARE(sched_getaffinity(0, sizeof all, &all), 0);
        const int cpus = CPU_COUNT(&all);
        if (cpus < 2)
            QSKIP("one CPU: nothing to keep to");
        KVTestHttpPeer peer;
        // The network thread has to exist before the baseline is taken, and this plain request
        // must leave no thread restricted.
        QVERIFY(finish(KVHttpRequest::make("GET", peer.url()))); // the network thread runs
        QCOMPARE(threadsKeptToFewerCpus(cpus), 0);

        KVTestHttpReply slow;
        // Each 100 ms delay holds a request open long enough to sample the affinities while it is
        // in flight.
        slow.delayMs = 100;
        peer.enqueue(slow);
        peer.enqueue(slow);
        int keptDuringSecond = -1;
        bool done = false;
        // Made before the first request because the first one's completion captures it and sends
        // it.
        auto second = KVHttpRequest::make("POST", peer.url());
        second->setAwaitedAlone(true);
        second->setCompletion([&](KVHttpRequest &) {
            // Sampled inside the completion: the CPUs are still held here and come back only after
            // the handler returns, which is what lets a chain of requests stay on one core.
            keptDuringSecond = threadsKeptToFewerCpus(cpus);
            done = true;
        });
        auto first = KVHttpRequest::make("POST", peer.url());
        first->setAwaitedAlone(true);
        // Sending from within the completion leaves no gap between the two requests in which the
        // affinities would have to be restored.
        first->setCompletion([&](KVHttpRequest &) { second->startAsync(); });
        first->startAsync();
        QVERIFY(peer.waitForRequests(2)); // the warm-up and the first
        QCOMPARE(threadsKeptToFewerCpus(cpus), 2); // the main thread and the network thread
        QTRY_VERIFY(done);
        QCOMPARE(keptDuringSecond, 2);
        QCOMPARE(threadsKeptToFewerCpus(cpus), 0);

        // Cancelled in flight: no completion comes, the CPUs come back at once.
        peer.enqueue(slow);
        auto cancelled = KVHttpRequest::make("POST", peer.url());
        cancelled->setAwaitedAlone(true);
        cancelled->startAsync();
        // The warm-up, the first, the second and this one make four.
        QVERIFY(peer.waitForRequests(4));
        QCOMPARE(threadsKeptToFewerCpus(cpus), 2);
        cancelled->cancel();
        // No event loop runs between cancel() and this check, so cancel() itself has to restore
        // the affinities.
        QCOMPARE(threadsKeptToFewerCpus(cpus), 0);

        // Requests not awaited alone leave the affinities alone.
        peer.enqueue(slow);
        auto plain = KVHttpRequest::make("POST", peer.url());
        plain->startAsync();
        QVERIFY(peer.waitForRequests(5));
        QCOMPARE(threadsKeptToFewerCpus(cpus), 0);
        QTRY_VERIFY(plain->isFinished());
    }

    void cancelledRequestCallsNothing()
    {
        KVTestHttpPeer peer;
        KVTestHttpReply slow;
        slow.delayMs = 100;
        peer.enqueue(slow);
        bool called = false;
        auto request = KVHttpRequest::make("POST", peer.url());
        request->setCompletion([&called](KVHttpRequest &) { called = true; });
        request->setProgressHandler([&called](const KVHttpProgress &) { called = true; });
        request->startAsync();
        // Waiting until the peer has the request makes the cancel hit one in flight and not one
        // still unsent.
        QVERIFY(peer.waitForRequests(1));
        request->cancel();
        // Longer than the reply's 100 ms delay, so a completion that was wrongly kept would have
        // come by now.
        spin(300);
        QVERIFY(!called);

        // Cancelled after its reply has already been queued for the main thread.
        auto quick = KVHttpRequest::make("GET", peer.url());
        quick->setCompletion([&called](KVHttpRequest &) { called = true; });
        quick->startAsync();
        QVERIFY(peer.waitForRequests(2));
        // Sleeping, unlike spin(), leaves the event loop idle: the reply arrives, but its delivery
        // is still pending when cancel() is called.
        QThread::msleep(100);
        quick->cancel();
        spin(100);
        QVERIFY(!called);
    }

    // A decoder runs off the main thread and the network thread, before the completion; requests
    // without one that end later wait behind it, so completions keep the order requests ended.
    void decodersRunOnTheDecodingThreadInEndOrder()
    {
        KVTestHttpPeer peer;
        peer.setHandler([](const KVTestHttpRecord &r) { return KVTestHttpReply::withBody(r.target); });
        const auto mainThread = std::this_thread::get_id();
        // Atomic because the decoder writes it on another thread.
        std::atomic<bool> decoderOnMain{false};
        QStringList order;
        auto slow = KVHttpRequest::make("GET", peer.url("/slow"));
        slow->setDecoder([&](const KVHttpRequest &r) {
            decoderOnMain = std::this_thread::get_id() == mainThread;
            QThread::msleep(300); // a large reply
            return std::any(r.responseBody().toUpper());
        });
        // any_cast throws unless the decoder stored exactly this type, so both lambdas have to
        // agree on QByteArray.
        slow->setCompletion([&](KVHttpRequest &r) { order << std::any_cast<QByteArray>(r.decoded()); });
        auto plain = KVHttpRequest::make("GET", peer.url("/plain"));
        plain->setCompletion([&](KVHttpRequest &r) {
            order << r.responseBody();
            QVERIFY(!r.decoded().has_value());
        });
        slow->startAsync();
        QVERIFY(peer.waitForRequests(1));
        QThread::msleep(50); // the slow one has ended and is being decoded
        plain->startAsync();
        QVERIFY(QTest::qWaitFor([&] { return order.size() == 2; }, 5000));
        // The upper case shows that the completion saw the decoder's result. The plain request was
        // sent about 50 ms into a 300 ms decode and still came second.
        QCOMPARE(order, (QStringList{"/SLOW", "/plain"}));
        QVERIFY(!decoderOnMain);

        // A request cancelled before its decoder ran: neither the decoder nor the completion runs.
        bool ran = false;
        auto cancelled = KVHttpRequest::make("GET", peer.url("/x"));
        cancelled->setDecoder([&](const KVHttpRequest &) {
            ran = true;
            return std::any();
        });
        cancelled->setCompletion([&](KVHttpRequest &) { ran = true; });
        // Its decoder occupies the decoding thread for 200 ms, so the other request's reply has to
        // queue behind it.
        auto blocker = KVHttpRequest::make("GET", peer.url("/blocker"));
        blocker->setDecoder([](const KVHttpRequest &) {
            QThread::msleep(200);
            return std::any();
        });
        bool blockerDone = false;
        blocker->setCompletion([&](KVHttpRequest &) { blockerDone = true; });
        blocker->startAsync();
        // The slow and the plain request from above count too, so the blocker is the third.
        QVERIFY(peer.waitForRequests(3));
        QThread::msleep(50);
        cancelled->startAsync();
        QVERIFY(peer.waitForRequests(4));
        QThread::msleep(50);
        // About 100 ms into the blocker's 200 ms, the request has its reply but its decoder has
        // not started.
        cancelled->cancel();
        QVERIFY(QTest::qWaitFor([&] { return blockerDone; }, 5000));
        // The blocker is done, so anything left of the cancelled request would run now.
        spin(100);
        QVERIFY(!ran);
    }

    void destroyingAQueueInFlightCallsNothing()
    {
        KVTestHttpPeer peer;
        peer.setHandler([](const KVTestHttpRecord &) {
            KVTestHttpReply reply;
            reply.delayMs = 100;
            return reply;
        });
        int calls = 0;
        auto *queue = new KVHttpQueue;
        queue->setFinishedHandler([&calls] { ++calls; });
        // Six requests against a limit of four leave two unsent, so the delete meets both running
        // and waiting ones.
        for (int i = 0; i < 6; ++i)
            queue->add(KVHttpRequest::make("GET", peer.url()), [&calls](KVHttpRequest &) { ++calls; });
        queue->go();
        QVERIFY(peer.waitForRequests(4));
        delete queue;
        // Outlasts the 100 ms replies, which arrive after the queue is gone.
        spin(300);
        QCOMPARE(calls, 0);
    }

    void queueRunsFourAtATimeInOrder()
    {
        KVTestHttpPeer peer;
        // Atomic because the peer runs the handler for several requests at once.
        std::atomic<int> active{0}, most{0};
        peer.setHandler([&](const KVTestHttpRecord &r) {
            most = std::max(most.load(), ++active);
            // Holding each request for 60 ms makes those running together overlap, so the peak is
            // visible.
            QThread::msleep(60);
            --active;
            return KVTestHttpReply::withBody(r.target);
        });
        KVHttpQueue queue;
        QList<QByteArray> order;
        int finished = 0;
        queue.setFinishedHandler([&] { ++finished; });
        queue.add(KVHttpRequest::make("GET", peer.url("/0")),
                  [&](KVHttpRequest &r) { order << r.responseBody(); });
        spin(100);
        QVERIFY(peer.requests().isEmpty()); // nothing starts before go()
        for (int i = 1; i < 10; ++i)
            queue.add(KVHttpRequest::make("GET", peer.url("/" + QByteArray::number(i))),
                      [&](KVHttpRequest &r) { order << r.responseBody(); });
        queue.go();
        QTRY_COMPARE_WITH_TIMEOUT(finished, 1, 5000);
        // Four requests that overlap may end in any order, so only the number of completions is
        // compared.
        QCOMPARE(order.size(), 10);
        QCOMPARE(most.load(), 4);
        const QList<KVTestHttpRecord> records = peer.requests();
        // Those four may also reach the peer in any order; each target only has to be one of /0 to
        // /3.
        for (int i = 0; i < 4; ++i) // the first four go out first
            QVERIFY(records[i].target.mid(1).toInt() < 4);
        QCOMPARE(queue.count(), 0);
    }

    void queueEndsTheRestWhenOneFails()
    {
        KVTestHttpPeer peer;
        peer.setHandler([](const KVTestHttpRecord &r) {
            if (r.target == "/fail")
                return KVTestHttpReply::hangUp();
            KVTestHttpReply reply;
            // Slow enough that the other requests are still unanswered when the first one hangs
            // up.
            reply.delayMs = 300;
            return reply;
        });
        KVHttpQueue queue;
        QList<Error> errors;
        int finished = 0;
        queue.setFinishedHandler([&] { ++finished; });
        queue.add(KVHttpRequest::make("GET", peer.url("/fail")),
                  [&](KVHttpRequest &r) { errors << r.error(); });
        for (int i = 0; i < 5; ++i)
            queue.add(KVHttpRequest::make("GET", peer.url("/slow")),
                      [&](KVHttpRequest &r) { errors << r.error(); });
        queue.go();
        // The queue reports its end once even when a request fails, and only after the remaining
        // ones have been reported.
        QTRY_COMPARE_WITH_TIMEOUT(finished, 1, 5000);
        QCOMPARE(errors.size(), 6);
        QCOMPARE(errors.first(), Error::Transport);
        QCOMPARE(errors.count(Error::Cancelled), 5); // every request is accounted for
        // At most the first four were sent; those still waiting are cancelled without reaching the
        // peer.
        QVERIFY(peer.requestCount() <= 4);

        // Reset drops silently: neither the requests nor the queue report.
        errors.clear();
        queue.add(KVHttpRequest::make("GET", peer.url("/slow")),
                  [&](KVHttpRequest &r) { errors << r.error(); });
        queue.go();
        queue.reset();
        // Outlasts the 300 ms reply to a request that go() may already have sent.
        spin(400);
        QVERIFY(errors.isEmpty());
        // Still the one report from the failed round above.
        QCOMPARE(finished, 1);
    }

    void syncSendWaitsForItsOwnRequestOnly()
    {
        KVTestHttpPeer peer;
        peer.setHandler([](const KVTestHttpRecord &r) { return KVTestHttpReply::withBody(r.target); });
        QStringList events;
        auto early = KVHttpRequest::make("GET", peer.url("/async"));
        early->setCompletion([&events](KVHttpRequest &) { events << "async"; });
        early->startAsync();
        QVERIFY(peer.waitForRequests(1));
        while (!early->isFinished()) // without running the event loop: its reply now waits for it
            QThread::msleep(5);

        bool timerFired = false;
        // A zero timer fires on the first turn of the event loop, so it gives away a synchronous
        // send that runs a nested one.
        QTimer::singleShot(0, [&timerFired] { timerFired = true; });
        auto sync = KVHttpRequest::make("GET", peer.url("/sync"));
        sync->setCompletion([&events](KVHttpRequest &) { events << "sync completion"; });
        sync->startSync();
        events << "sync returned";
        QCOMPARE(sync->responseBody(), "/sync");
        QVERIFY(!timerFired); // nothing else ran on this thread meanwhile
        spin(50);
        // The synchronous request's own completion is missing from the list: startSync() returns
        // the result to its caller and does not call it.
        QCOMPARE(events, QStringList({"sync returned", "async"}));
    }

    void sendsFromAWorkerThread()
    {
        KVTestHttpPeer peer;
        QThread *replyThread = nullptr;
        auto async = KVHttpRequest::make("GET", peer.url("/a"));
        async->setCompletion([&replyThread](KVHttpRequest &) { replyThread = QThread::currentThread(); });
        auto sync = KVHttpRequest::make("GET", peer.url("/s"));
        // A std::thread has no Qt event loop, so neither way of sending may depend on one in the
        // calling thread.
        std::thread worker([&] {
            async->startAsync();
            sync->startSync();
        });
        // The main thread is blocked here, so the synchronous send has to finish without its event
        // loop.
        worker.join();
        QVERIFY(!sync->failed());
        QCOMPARE(sync->status(), 200);
        QTRY_VERIFY_WITH_TIMEOUT(replyThread, 5000);
        // The thread that sent the request has ended by now; the completion goes to the main
        // thread whichever thread sent it.
        QCOMPARE(replyThread, QCoreApplication::instance()->thread());
    }

    void keepsTheConnectionAlive()
    {
        KVTestHttpPeer peer;
        for (int i = 0; i < 3; ++i)
            QVERIFY(finish(KVHttpRequest::make("POST", peer.url())));
        // finish() waits for each reply before the next send, so one connection can serve all
        // three.
        QCOMPARE(peer.connectionCount(), 1);
    }

    void refusesRedirectsAndOtherSchemes()
    {
        KVTestHttpPeer peer;
        KVTestHttpReply moved;
        moved.status = 302;
        moved.headers = {{"Location", "file:///etc/passwd"}};
        peer.enqueue(moved);
        auto redirected = finish(KVHttpRequest::make("GET", peer.url("/moved")));
        QVERIFY(redirected);
        QCOMPARE(redirected->status(), 302);
        // The count would be 2 if the redirect had been followed on the peer, and the 302 itself
        // comes back as an ordinary reply.
        QCOMPARE(peer.requestCount(), 1);

        const QByteArray port = QByteArray::number(peer.port());
        // The first address names the live peer, so only its scheme can be the reason to refuse
        // it. A refused request still completes, which finish() needs to return non-null.
        for (const QByteArray &url :
             {"ftp://127.0.0.1:" + port + "/x", QByteArray("file:///etc/passwd"), QByteArray("")}) {
            auto refused = finish(KVHttpRequest::make("GET", url));
            QVERIFY(refused);
            QCOMPARE(refused->error(), Error::UnsupportedURL);
        }
        QCOMPARE(peer.requestCount(), 1);
    }
};

// Nothing here needs a GUI, but the completions need the event loop of the application object that
// this macro creates.
QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_httpclient.moc"
