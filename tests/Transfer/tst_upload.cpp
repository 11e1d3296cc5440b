// The block upload engine against a local web API and transfer server.
#include "Kit/Function.h"
#include "Platform/Core/KVMainThread.h"
#include "Transfer/KVUploadTaskManager.h"
#include "common/KVTransferTestPeer.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>
#include <thread>

namespace {

using Kind = KVTransferTestPeer::Kind;

// Content that differs from block to block, so that lost, repeated or swapped blocks show up when
// the received bytes are compared. i * 13 alone repeats after 256 bytes, and i / 509 shifts it
// slowly: byte 0 is 0, byte 512 is 1, and byte 262144, the first of a second block, is 515 & 0xff
// = 3.
QByteArray pattern(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 13 + i / 509) & 0xff);
    return bytes;
}

// Keeps the calling thread's event loop turning for at least ms milliseconds. A plain sleep would
// hold back the timers and queued calls whose effect, or absence, the cases want to see.
void spin(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Writes each report down as one string, so a case can compare the whole course of an upload,
// order and repeats included, with a list. A report may come on a worker thread while the main
// thread polls, hence the lock around both lists.
class Recorder : public KVUploadTaskManagerDelegate
{
public:
    QStringList events;
    QStringList offMainThread; // reports that came on another thread
    std::mutex lock;

    void failed(KVUploadTaskManager *, const QString &msg) override { add("failed:" + msg); }
    void taskInfoBegin(KVUploadTaskManager *) override { add("taskInfoBegin"); }
    void taskInfoFinished(KVUploadTaskManager *) override { add("taskInfoFinished"); }
    void uploading(KVUploadTaskManager *, float progress) override
    {
        // QString::number drops trailing zeros: 0.5f becomes "0.5" and 1.0f becomes "1", which is
        // the spelling the expected lists use.
        add("uploading:" + QString::number(progress));
    }
    void uploadFinished(KVUploadTaskManager *) override { add("uploadFinished"); }

    // Returns a copy taken under the lock, so callers can walk it while further reports are added.
    QStringList all()
    {
        std::lock_guard guard(lock);
        return events;
    }
    // An upload has ended once either closing report is in, a success or a failure with whatever
    // message.
    bool ended()
    {
        const QStringList now = all();
        return std::any_of(now.begin(), now.end(),
                           [](const QString &e) { return e == "uploadFinished" || e.startsWith("failed:"); });
    }
    // Pumps events until a closing report or the timeout, and returns false if none came. It has
    // to be called on the main thread, because reports meant for that thread need its event loop.
    bool waitForEnd(int ms = 5000)
    {
        QElapsedTimer wait;
        wait.start();
        while (!ended() && wait.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Goes on for 100 ms after the end, so that a surplus report, such as a second failure,
        // still lands in the list and breaks the comparison.
        spin(100);
        return ended();
    }

private:
    void add(const QString &event)
    {
        std::lock_guard guard(lock);
        events << event;
        if (!isMainThread())
            offMainThread << event;
    }
};

// Takes the reply by value and changes the copy's delay; without a reply of its own the caller
// gets an empty body.
KVTestHttpReply delayed(int ms, KVTestHttpReply reply = KVTestHttpReply::withBody(""))
{
    reply.delayMs = ms;
    return reply;
}

// The first `times` requests of a kind get the reply.
KVTransferTestPeer::Fault first(Kind faulty, int times, KVTestHttpReply reply)
{
    // Captures by value, as the returned function outlives this call. number counts the requests
    // of one kind from 1, so times = 5 catches requests 1 to 5 and leaves the sixth, and the other
    // kinds, to the server's normal answer.
    return [=](Kind kind, int number, const KVTestHttpRecord &) -> std::optional<KVTestHttpReply> {
        if (kind == faulty && number <= times)
            return reply;
        return std::nullopt;
    };
}

// The full course for a file of two blocks. Progress counts blocks, not bytes: after the first of
// two it is 0.5, although 262144 of 262145 bytes have gone by then.
const QStringList kTwoBlocks{"taskInfoBegin", "taskInfoFinished", "uploading:0.5", "uploading:1",
                             "uploadFinished"};
// Well-formed XML that reports an error; the cases expect its code and text back as "code:601
// msg:参数错误", also when it comes with HTTP status 200.
const QByteArray kErrorReply = "<root status=\"error\"><error_info><code>601</code><msg>参数错误</msg>"
                               "</error_info></root>";

} // namespace

class TestUpload : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<KVTransferTestPeer> server;
    // One byte more than a block, the smallest file that needs two: 262144 + 1 = 262145 bytes.
    QByteArray content = pattern(KVNetworkTaskBlockSize + 1);

    QString path() const { return dir->filePath("cached_data/a.caf"); }
    // Replaces the whole file, so a case can swap the content that init() wrote for its own. The
    // file is flushed and closed when the QFile goes out of scope.
    void write(const QByteArray &bytes)
    {
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    void start(KVUploadTaskManager &manager) { manager.upload("D1", "42", "a.caf", path()); }

private slots:
    // Runs before each test function and each data row, so requests, faults and files of one row
    // don't reach the next. The folder must exist before write() can create the file in it.
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir(dir->path()).mkpath("cached_data"));
        server = std::make_unique<KVTransferTestPeer>();
        write(content);
    }

    // Started on a worker thread, as the queue does: only taskInfoBegin is reported there.
    void sendsBlocksThenCloses()
    {
        KVUploadTaskManager manager;
        Recorder recorder;
        manager.setDelegate(&recorder);
        // The main thread stays in waitForEnd() meanwhile, since the later reports are delivered
        // there; joining first would leave them undelivered.
        std::thread worker([&] { start(manager); });
        QVERIFY(recorder.waitForEnd());
        worker.join();
        QCOMPARE(recorder.all(), kTwoBlocks);
        QCOMPARE(recorder.offMainThread, QStringList{"taskInfoBegin"});
        QCOMPARE(server->uploaded(), content);
        // Ranges are half open: the second starts at the offset where the first ends and covers
        // the one byte that is left.
        QCOMPARE(server->ranges(Kind::UploadBlock), (QList<QByteArray>{"0-262144", "262144-262145"}));

        const KVTestHttpRecord task = server->requests(Kind::UploadTask).first();
        QCOMPARE(KVTransferTestPeer::queryValue(task, "md5").constData(),
                 qPrintable(Function::sharedFunction().getMD5Data(path())));
        QCOMPARE(KVTransferTestPeer::queryValue(task, "fsize"), QByteArray("262145"));
        QCOMPARE(KVTransferTestPeer::queryValue(task, "dirid"), QByteArray("42"));
        QCOMPARE(KVTransferTestPeer::queryValue(task, "fname"), QByteArray("a.caf"));
        QVERIFY(QDateTime::fromString(QString::fromUtf8(KVTransferTestPeer::queryValue(task, "lastmodified")),
                                      "yyyy-MM-dd HH:mm:ss")
                    .isValid());
        // One closing call for the whole file, not one per block.
        const QList<KVTestHttpRecord> ends = server->requests(Kind::EndUp);
        QCOMPARE(ends.size(), 1);
        QCOMPARE(KVTransferTestPeer::queryValue(ends.first(), "taskNo"), QByteArray("N1"));
        QCOMPARE(KVTransferTestPeer::queryValue(ends.first(), "stid"), QByteArray("T1"));
    }

    // The boundary case: 262144 bytes make one block, with no empty second one after it. Progress
    // therefore goes straight to 1.
    void fileOfOneFullBlock()
    {
        write(pattern(KVNetworkTaskBlockSize));
        KVUploadTaskManager manager;
        Recorder recorder;
        manager.setDelegate(&recorder);
        start(manager);
        QVERIFY(recorder.waitForEnd());
        QCOMPARE(recorder.all(),
                 (QStringList{"taskInfoBegin", "taskInfoFinished", "uploading:1", "uploadFinished"}));
        QCOMPARE(server->ranges(Kind::UploadBlock), QList<QByteArray>{"0-262144"});
        QCOMPARE(server->count(Kind::EndUp), 1);
    }

    // When the task reply says the file is there, the upload ends at once: neither
    // taskInfoFinished nor progress is reported, and no closing call is made.
    void fileOnTheServerAlreadyIsNotSent()
    {
        server->setFileExists(true);
        KVUploadTaskManager manager;
        Recorder recorder;
        manager.setDelegate(&recorder);
        start(manager);
        QVERIFY(recorder.waitForEnd());
        QCOMPARE(recorder.all(), (QStringList{"taskInfoBegin", "uploadFinished"}));
        QCOMPARE(server->count(Kind::UploadBlock), 0);
        QCOMPARE(server->count(Kind::EndUp), 0);
    }

    // Each row gives the fault to inject, the exact reports expected and how many block requests
    // the server must have seen, retries included.
    void outcomes_data()
    {
        QTest::addColumn<KVTransferTestPeer::Fault>("fault");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<int>("blockRequests");

        const QStringList begun{"taskInfoBegin"};
        // The first four reports of a good upload, up to "uploading:1". A closing call that fails
        // comes after the last block, so these precede its failure.
        const QStringList sent = kTwoBlocks.mid(0, 4);
        QTest::newRow("task request without answer") << first(Kind::UploadTask, 1, KVTestHttpReply::hangUp())
                                                     << (begun + QStringList{"failed:failed"}) << 0;
        QTest::newRow("task reply 500")
            << first(Kind::UploadTask, 1, KVTestHttpReply::withBody(kErrorReply, 500))
            << (begun + QStringList{"failed:httpstatus is not 200, but 500"}) << 0;
        QTest::newRow("task reply error")
            << first(Kind::UploadTask, 1, KVTestHttpReply::withBody(kErrorReply))
            << (begun + QStringList{"failed:code:601 msg:参数错误"}) << 0;
        QTest::newRow("task reply neither ok nor error")
            << first(Kind::UploadTask, 1, KVTestHttpReply::withBody("<root status=\"later\"/>"))
            << (begun + QStringList{"failed:failed"}) << 0;
        // An HTTP answer with the wrong status ends the upload at the first request, even one from
        // the 2xx range; retries are for requests that got no answer.
        QTest::newRow("block 206 is refused")
            << first(Kind::UploadBlock, 1, KVTestHttpReply::withBody("", 206))
            << QStringList{"taskInfoBegin", "taskInfoFinished",
                           "failed:FSGetUploadTaskBlockData failed ! (httpstatus:206)"}
            << 1;
        // Five failures and one success for the first block, then one request for the second: 5 +
        // 1 + 1 = 7.
        QTest::newRow("five transport failures are retried")
            << first(Kind::UploadBlock, 5, KVTestHttpReply::hangUp()) << kTwoBlocks << 7;
        // The first try and its five retries fail, which makes 6 requests; the second block is not
        // tried.
        QTest::newRow("a sixth transport failure gives up")
            << first(Kind::UploadBlock, 6, KVTestHttpReply::hangUp())
            << QStringList{"taskInfoBegin", "taskInfoFinished", "failed:bad blocks !"} << 6;
        // The outcome is the closing call's: the server keeps the file only once it answered.
        QTest::newRow("closing call without answer")
            << first(Kind::EndUp, 1, KVTestHttpReply::hangUp()) << (sent + QStringList{"failed:failed"}) << 2;
        QTest::newRow("closing call 500")
            << first(Kind::EndUp, 1, KVTestHttpReply::withBody("", 500))
            << (sent + QStringList{"failed:httpstatus is not 200, but 500"}) << 2;
        QTest::newRow("closing call error") << first(Kind::EndUp, 1, KVTestHttpReply::withBody(kErrorReply))
                                            << (sent + QStringList{"failed:code:601 msg:参数错误"}) << 2;
        // An empty body counts as success here, while a task reply that says neither ok nor error
        // is a failure.
        QTest::newRow("closing call with an empty answer")
            << first(Kind::EndUp, 1, KVTestHttpReply::withBody("")) << kTwoBlocks << 2;
    }

    void outcomes()
    {
        QFETCH(KVTransferTestPeer::Fault, fault);
        QFETCH(QStringList, events);
        QFETCH(int, blockRequests);
        server->setFault(fault);
        KVUploadTaskManager manager;
        Recorder recorder;
        manager.setDelegate(&recorder);
        start(manager);
        // Longer than the default, because the retry rows go through five waits before they end.
        QVERIFY(recorder.waitForEnd(8000));
        QCOMPARE(recorder.all(), events);
        QCOMPARE(server->count(Kind::UploadBlock), blockRequests);
    }

    void retryWaitsHalfASecond()
    {
        server->setFault(first(Kind::UploadBlock, 1, KVTestHttpReply::hangUp()));
        KVUploadTaskManager manager;
        Recorder recorder;
        manager.setDelegate(&recorder);
        // Started before the upload, so the time covers the whole run. The check is a lower bound:
        // a slow machine can't make it fail.
        QElapsedTimer clock;
        clock.start();
        start(manager);
        QVERIFY(recorder.waitForEnd());
        QCOMPARE(recorder.all(), kTwoBlocks);
        QVERIFY(clock.elapsed() >= KVUploadTaskManager::retryDelayMs);
    }

    // Each start that cannot go on still reports, so the queue never waits forever.
    void startsThatCannotGoOnReport_data()
    {
        QTest::addColumn<QString>("dirID");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::newRow("no folder") << QString() << "a.caf"
                                   << "params error";
        QTest::newRow("no such file") << "42"
                                      << "gone.caf"
                                      << "file not found";
        QTest::newRow("a folder") << "42"
                                  << ""
                                  << "file not found";
        QTest::newRow("empty file") << "42"
                                    << "empty.caf"
                                    << "empty file";
    }

    void startsThatCannotGoOnReport()
    {
        QFETCH(QString, dirID);
        QFETCH(QString, file);
        QFETCH(QString, message);
        // Creates a file of zero bytes, closed again at the end of the statement. The rows that
        // don't use it are not affected.
        QFile(dir->filePath("cached_data/empty.caf")).open(QIODevice::WriteOnly);
        KVUploadTaskManager manager;
        Recorder recorder;
        manager.setDelegate(&recorder);
        manager.upload("D1", dirID, "a.caf", dir->filePath("cached_data/" + file));
        QVERIFY(recorder.waitForEnd());
        // The failure is the only report, without a taskInfoBegin before it, and nothing has gone
        // out to the server.
        QCOMPARE(recorder.all(), QStringList{"failed:" + message});
        QCOMPARE(server->http().requestCount(), 0);
    }

    void fileGoneBetweenBlocks()
    {
        // Three blocks, 2 * 262144 + 1 = 524289 bytes, so that there is more to read after the
        // first one.
        write(pattern(2 * KVNetworkTaskBlockSize + 1));
        // Removes the file while the first block request is being answered, then lets the normal
        // answer go out. The upload finds the file missing when it turns to a later block.
        server->setFault([this](Kind kind, int, const KVTestHttpRecord &) -> std::optional<KVTestHttpReply> {
            if (kind == Kind::UploadBlock)
                QFile::remove(path());
            return std::nullopt;
        });
        KVUploadTaskManager manager;
        Recorder recorder;
        manager.setDelegate(&recorder);
        start(manager);
        QVERIFY(recorder.waitForEnd());
        // Looks at the last report alone, as progress may come before it. The closing call must
        // not follow, or the server would be told that a partial file is complete.
        QCOMPARE(recorder.all().last(), QStringLiteral("failed:file not found"));
        QCOMPARE(server->count(Kind::EndUp), 0);
    }

    void stopDuringTaskRequest_data()
    {
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<QStringList>("events");
        // A stop at this stage is not silent: the task reply is still handled, and what it says
        // decides the end. With blocks to send it is "failed:stop"; with the file there already,
        // the upload still counts as finished.
        QTest::newRow("blocks to send")
            << false << QStringList{"taskInfoBegin", "taskInfoFinished", "failed:stop"};
        QTest::newRow("file on the server") << true << QStringList{"taskInfoBegin", "uploadFinished"};
    }

    void stopDuringTaskRequest()
    {
        QFETCH(bool, fileExists);
        QFETCH(QStringList, events);
        server->setFileExists(fileExists);
        // Holds the task reply back for 300 ms, which leaves time for stop() to fall between
        // request and reply.
        server->setFault([](Kind kind, int, const KVTestHttpRecord &) -> std::optional<KVTestHttpReply> {
            if (kind == Kind::UploadTask)
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return std::nullopt;
        });
        KVUploadTaskManager manager;
        Recorder recorder;
        manager.setDelegate(&recorder);
        start(manager);
        QVERIFY(server->waitForRequests(1));
        manager.stop();
        QVERIFY(recorder.waitForEnd());
        QCOMPARE(recorder.all(), events);
        QCOMPARE(server->count(Kind::UploadBlock), 0);
    }

    void stopDuringBlocks_data()
    {
        QTest::addColumn<bool>("transportFailure");
        QTest::newRow("block request") << false;
        QTest::newRow("retry scheduled") << true;
    }

    // Nothing is reported or sent after the stop; the next upload starts clean.
    void stopDuringBlocks()
    {
        QFETCH(bool, transportFailure);
        // Atomic because the fault function reads it while requests are answered and the test
        // switches it off between the two uploads.
        std::atomic<bool> faulty{true};
        server->setFault([&](Kind kind, int, const KVTestHttpRecord &) -> std::optional<KVTestHttpReply> {
            if (kind != Kind::UploadBlock || !faulty)
                return std::nullopt;
            // A hang-up leads to a retry, while the delayed answer leaves the block request open
            // when stop() comes.
            return transportFailure ? KVTestHttpReply::hangUp() : delayed(300, KVTestHttpReply::withBody(""));
        });
        KVUploadTaskManager manager;
        Recorder recorder;
        manager.setDelegate(&recorder);
        start(manager);
        // Counts the task request too: 1 + 5 = 6 when blocks fail, or 1 + 1 = 2 with the first
        // block pending. One more failed block would end the upload with "bad blocks !", so the
        // stop has to come before that.
        const int requestsBeforeStop = transportFailure ? 1 + 5 : 2; // retries used up, the last one waiting
        QVERIFY(server->waitForRequests(requestsBeforeStop, 8000));
        // Gives the client time to notice the last hang-up and schedule its retry, so that the
        // stop meets a waiting timer.
        spin(100);
        manager.stop();
        // Long enough for the held answer to arrive and for a retry that was left scheduled to go
        // out; either would show in the checks below.
        spin(900);
        QCOMPARE(server->http().requestCount(), requestsBeforeStop);
        QCOMPARE(recorder.all(), (QStringList{"taskInfoBegin", "taskInfoFinished"}));

        faulty = false;
        recorder.events.clear();
        // The same manager and delegate are used again, so a stop flag, block position or retry
        // left over from the first run would change the reports.
        start(manager);
        QVERIFY(recorder.waitForEnd());
        QCOMPARE(recorder.all(), kTwoBlocks);
        QCOMPARE(server->uploaded(), content);
    }
};

// Sets up a QCoreApplication without a GUI, which gives the cases their event loop. The moc file
// is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestUpload)
#include "tst_upload.moc"
