// The web service's four request queues and the transfer-server block requests.
#include "Protocol/KorvelReplyOutcome.h"
#include "Protocol/KorvelWebService.h"
#include "Protocol/KorvelWebServiceHelper.h"
#include "common/KVRecordingServiceDelegate.h"
#include "common/KVTestHttpPeer.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Keeps the event loop turning until the delegate has recorded at least count calls, or gives up
// after timeoutMs. More calls than asked for also pass, so a test that must rule out extras
// compares the exact size or names afterwards.
bool waitForCalls(const KVRecordingServiceDelegate &delegate, int count, int timeoutMs = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (delegate.calls.size() < count && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return delegate.calls.size() >= count;
}

// Runs the event loop for a fixed time, for checks that something does not happen. A plain sleep
// would also hold back the events that might bring an unwanted call, and so hide it.
void spin(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

KVTestHttpReply delayed(int ms, const QByteArray &body = {}, int status = 200)
{
    KVTestHttpReply reply = KVTestHttpReply::withBody(body, status);
    reply.delayMs = ms;
    return reply;
}

} // namespace

// The service and the delegate live as long as the test object, while the peer and the task are
// made anew for each test; init and cleanup must therefore leave no queued request or recorded
// call behind.
class TestWebServiceQueues : public QObject
{
    Q_OBJECT

    std::unique_ptr<KVTestHttpPeer> peer;
    KorvelWebService service;
    KVRecordingServiceDelegate delegate;
    KVNetworkTaskPtr task;
    QTemporaryDir dir;

private slots:
    // The peer comes first because both addresses are taken from it: the proxy URL, and the
    // transfer URL that the block requests are posted to.
    void init()
    {
        peer = std::make_unique<KVTestHttpPeer>();
        KorvelWebServiceHelper::setProxyURL(QString::fromUtf8(peer->url("/orxproxy/rest/api")));
        delegate.calls.clear();
        service.setDelegate(&delegate);
        task = std::make_shared<KVNetworkTask>();
        task->setID("S-77");
        task->setTask_no("T_9");
        task->setTransferURL(QString::fromUtf8(peer->url("/fs/transfer?node=3")));
        // 600000 bytes make three blocks: 0-262144, 262144-524288 and a short last one,
        // 524288-600000, of 75712 bytes.
        task->setBlocks(KVNetworkTaskBlock::split(600000));
    }

    // The queues are emptied while the peer still stands; in the other order, a request still
    // under way could lose its connection and report a failure into the next test.
    void cleanup()
    {
        service.Service_Async_GetFileThumb_ResetQueue();
        service.Service_Async_DownloadFile_ResetQueue();
        service.Service_Async_FSGetDownloadTaskBlockData_ResetQueue();
        service.Service_Async_FSGetUploadTaskBlockData_ResetQueue();
        peer.reset();
    }

    // Two batches of one block each. Every batch ends with its own finished call, so the recorded
    // calls grow from 2 to 4.
    void downloadBlockRequestsAndReplies()
    {
        QByteArray block(262144, 'b');
        peer->enqueue(KVTestHttpReply::withBody(block, 206));
        peer->enqueue(KVTestHttpReply::withBody("not found", 404));
        service.Service_Async_FSGetDownloadTaskBlockData_BeginQueue();
        // The 1 is the block's index in the task and "1" the tag that comes back with the reply; a
        // result of 0 means the request was taken.
        QCOMPARE(service.Service_Async_FSGetDownloadTaskBlockData_AddQueue(task, 1, "1"), 0);
        QCOMPARE(service.Service_Async_FSGetDownloadTaskBlockData_EndQueue(), 0);
        QVERIFY(waitForCalls(delegate, 2));
        service.Service_Async_FSGetDownloadTaskBlockData_BeginQueue();
        service.Service_Async_FSGetDownloadTaskBlockData_AddQueue(task, 2, "2");
        service.Service_Async_FSGetDownloadTaskBlockData_EndQueue();
        QVERIFY(waitForCalls(delegate, 4));

        const KVTestHttpRecord got = peer->requests().value(0);
        QCOMPARE(got.requestLine, QByteArray("POST /fs/transfer?node=3 HTTP/1.1"));
        QCOMPARE(got.header("method"), QByteArray("down"));
        QCOMPARE(got.header("taskNo"), QByteArray("T_9"));
        // The end of the range is exclusive: 524288 - 262144 = 262144 bytes, the size of the body
        // queued above.
        QCOMPARE(got.header("filerange"), QByteArray("262144-524288"));
        QCOMPARE(got.header("stid"), QByteArray("S-77"));
        // The list is searched case-sensitively, which pins the capital N in the name.
        QVERIFY(got.headerNames().contains("taskNo"));
        QVERIFY(got.body.isEmpty());
        QCOMPARE(peer->requests().value(1).header("filerange"), QByteArray("524288-600000"));

        QCOMPARE(delegate.names(),
                 QStringList({"FSGetDownloadTaskBlockData", "FSGetDownloadTaskBlockData_FinishedQueue",
                              "FSGetDownloadTaskBlockData", "FSGetDownloadTaskBlockData_FinishedQueue"}));
        QCOMPARE(delegate.calls[0].status, 206);
        QCOMPARE(delegate.calls[0].data, block);
        QCOMPARE(delegate.calls[0].block, task->blocks()[1]); // the same record comes back
        QCOMPARE(delegate.calls[0].tag, QVariant("1"));
        // An HTTP error is still an ordinary block reply, not a failed-queue call. The status
        // tells it apart, and the body "not found" is withheld: the data is null.
        QCOMPARE(delegate.calls[2].status, 404);
        QVERIFY(delegate.calls[2].data.isNull());
    }

    void uploadBlockSendsItsRangeOfTheFile()
    {
        const QString path = dir.filePath("cached.bin");
        QByteArray content(600000, Qt::Uninitialized);
        // The pattern repeats every 251 bytes, which does not divide the block size: block 1
        // starts with 262144 % 251 = 100 and block 2 with 200, so bytes read from another block's
        // start would not match.
        for (int i = 0; i < content.size(); ++i)
            content[i] = char(i % 251);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        // Closing writes out what QFile still buffers, before the service reads the file by its
        // path.
        file.close();

        peer->enqueue(KVTestHttpReply::withBody("", 200));
        service.Service_Async_FSGetUploadTaskBlockData_BeginQueue();
        QCOMPARE(service.Service_Async_FSGetUploadTaskBlockData_AddQueue(task, 2, path, "2"), 0);
        service.Service_Async_FSGetUploadTaskBlockData_EndQueue();
        QVERIFY(waitForCalls(delegate, 2));
        // Names are compared exactly: the reply is recorded with a small u in "upload", the
        // finished call with a capital one.
        QCOMPARE(delegate.names(),
                 QStringList({"FSGetuploadTaskBlockData", "FSGetUploadTaskBlockData_FinishedQueue"}));
        QCOMPARE(delegate.calls[0].status, 200);
        QCOMPARE(delegate.calls[0].tag, QVariant("2"));

        const KVTestHttpRecord got = peer->requests().value(0);
        QCOMPARE(got.header("method"), QByteArray("up"));
        QCOMPARE(got.header("filerange"), QByteArray("524288-600000"));
        QCOMPARE(got.body, content.mid(524288));
    }

    // Seven requests are more than one round can hold, so a limit of four shows as a peak of
    // exactly 4.
    void queuesRunFourAtATime()
    {
        std::atomic<int> active{0}, most{0};
        // The handler holds each request for 80 ms so that requests overlap. Handlers run at the
        // same time on different threads, hence the atomic counters.
        peer->setHandler([&](const KVTestHttpRecord &) {
            most = std::max(most.load(), ++active);
            QThread::msleep(80);
            --active;
            return KVTestHttpReply::withBody("<r status=\"ok\"/>");
        });
        service.Service_Async_GetFileThumb_BeginQueue();
        for (int i = 0; i < 7; ++i)
            QCOMPARE(service.Service_Async_GetFileThumb_AddQueue("AUTH", "D1", QString("F%1").arg(i), "2", i),
                     0);
        spin(50);
        QCOMPARE(peer->requestCount(), 0); // added, not started
        service.Service_Async_GetFileThumb_EndQueue();
        // Seven replies and one finished call, which comes last whatever order the replies arrive
        // in.
        QVERIFY(waitForCalls(delegate, 8));
        QCOMPARE(most.load(), 4);
        QCOMPARE(delegate.names().count("GetFileThumb"), 7);
        QCOMPARE(delegate.calls.last().name, QString("GetFileThumb_FinishedQueue"));
        QVERIFY(!KorvelReplyNode::root(delegate.calls[0].result).isNull());
    }

    // Block 0 loses its connection while blocks 1 and 2 still wait 300 ms for their answers. All
    // three are then reported as failed, block 0 first, and a single finished call closes the
    // batch: 3 + 1 = 4.
    void aFailedBlockEndsTheRestOfItsQueue()
    {
        peer->setHandler([](const KVTestHttpRecord &r) {
            return r.header("filerange").startsWith("0-") ? KVTestHttpReply::hangUp() : delayed(300);
        });
        service.Service_Async_FSGetDownloadTaskBlockData_BeginQueue();
        for (int i = 0; i < 3; ++i)
            service.Service_Async_FSGetDownloadTaskBlockData_AddQueue(task, i, QString::number(i));
        service.Service_Async_FSGetDownloadTaskBlockData_EndQueue();
        QVERIFY(waitForCalls(delegate, 4));
        spin(50);
        QCOMPARE(delegate.calls.size(), 4);
        QCOMPARE(delegate.names().count("FSGetDownloadTaskBlockData_FailedQueue"), 3);
        QCOMPARE(delegate.calls[0].block, task->blocks()[0]);
        QCOMPARE(delegate.calls.last().name, QString("FSGetDownloadTaskBlockData_FinishedQueue"));
    }

    void beginAndResetDropEarlierRequestsSilently()
    {
        peer->setHandler([](const KVTestHttpRecord &) { return delayed(200); });
        service.Service_Async_FSGetDownloadTaskBlockData_BeginQueue();
        service.Service_Async_FSGetDownloadTaskBlockData_AddQueue(task, 0, "old");
        service.Service_Async_FSGetDownloadTaskBlockData_EndQueue();
        // The old request must have reached the peer before the next batch begins; otherwise the
        // test would not show that a request under way is dropped.
        QVERIFY(peer->waitForRequests(1));
        service.Service_Async_FSGetDownloadTaskBlockData_BeginQueue(); // the new batch drops the old one
        service.Service_Async_FSGetDownloadTaskBlockData_AddQueue(task, 1, "new");
        service.Service_Async_FSGetDownloadTaskBlockData_EndQueue();
        QVERIFY(waitForCalls(delegate, 2));
        // Longer than the peer's 200 ms delay, so a reply to the old request would have turned up
        // by now.
        spin(300);
        QCOMPARE(delegate.calls.size(), 2);
        QCOMPARE(delegate.calls[0].tag, QVariant("new"));

        delegate.calls.clear();
        service.Service_Async_FSGetUploadTaskBlockData_BeginQueue();
        const QString path = dir.filePath("small");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QByteArray(600000, 'x')) == 600000);
        file.close();
        service.Service_Async_FSGetUploadTaskBlockData_AddQueue(task, 0, path, "0");
        service.Service_Async_FSGetUploadTaskBlockData_EndQueue();
        // The peer counts over the whole test: the old download, the new one and this upload make
        // three.
        QVERIFY(peer->waitForRequests(3));
        service.Service_Async_FSGetUploadTaskBlockData_ResetQueue();
        // Again longer than the 200 ms delay. After a reset not even the finished call comes.
        spin(400);
        QVERIFY(delegate.calls.isEmpty());
    }

    void urlDownloadQueue()
    {
        peer->enqueue(KVTestHttpReply::withBody("picture"));
        // Replies are handed out in order, so this one goes to the second download. It would
        // arrive only after the three-second limit.
        peer->enqueue(delayed(4000));
        const QString fast = QString::fromUtf8(peer->url("/p/1.jpg"));
        const QString slow = QString::fromUtf8(peer->url("/p/2.jpg"));
        service.Service_Async_DownloadFile_BeginQueue();
        QCOMPARE(service.Service_Async_DownloadFile_AddQueue(fast, "key1", "0"), 0);
        service.Service_Async_DownloadFile_EndQueue();
        QVERIFY(waitForCalls(delegate, 2));
        QCOMPARE(delegate.calls[0].name, QString("DownloadFile_Queue"));
        QCOMPARE(delegate.calls[0].data, QByteArray("picture"));
        QCOMPARE(delegate.calls[0].text, QString("key1"));
        QCOMPARE(peer->requests().value(0).method, QByteArray("GET"));

        // Three seconds without an answer is a time-out, reported with the URL, not the key.
        delegate.calls.clear();
        QElapsedTimer clock;
        clock.start();
        service.Service_Async_DownloadFile_BeginQueue();
        service.Service_Async_DownloadFile_AddQueue(slow, "key2", "1");
        service.Service_Async_DownloadFile_EndQueue();
        QVERIFY(waitForCalls(delegate, 2, 6000));
        // The bound lies 100 ms under three seconds to allow for timer tolerance; it rules out a
        // failure that came at once for another reason.
        QVERIFY(clock.elapsed() >= 2900);
        QCOMPARE(delegate.calls[0].name, QString("DownloadFile_FailedQueue"));
        QCOMPARE(delegate.calls[0].text, slow);
        QCOMPARE(delegate.calls[0].tag, QVariant("1"));
        QCOMPARE(delegate.calls[1].name, QString("DownloadFile_FinishedQueue"));
    }
};

QTEST_GUILESS_MAIN(TestWebServiceQueues)
#include "tst_webservice_queues.moc"
