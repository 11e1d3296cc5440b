// The block download engine against a local web API and transfer server.
#include "Transfer/KVDownloadTaskManager.h"
#include "common/KVTransferTestPeer.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

namespace {

using Kind = KVTransferTestPeer::Kind;

QByteArray pattern(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xff);
    return bytes;
}

void spin(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Every report as text, with the time it came.
class Recorder : public KVDownloadTaskManagerDelegate
{
public:
    QStringList events;
    QList<qint64> times;
    QElapsedTimer clock;
    std::function<void(const QString &)> onEvent;

    Recorder() { clock.start(); }

    void failed(KVDownloadTaskManager *, const QString &msg) override { add("failed:" + msg); }
    void taskInfoBegin(KVDownloadTaskManager *) override { add("taskInfoBegin"); }
    void taskInfoFinished(KVDownloadTaskManager *) override { add("taskInfoFinished"); }
    void downloadBegin(KVDownloadTaskManager *) override { add("downloadBegin"); }
    void downloading(float progress) override { add("downloading:" + QString::number(progress)); }
    void downloadFinished(KVDownloadTaskManager *) override { add("downloadFinished"); }

    bool ended() const
    {
        return std::any_of(events.begin(), events.end(), [](const QString &e) {
            return e == "downloadFinished" || e.startsWith("failed:");
        });
    }
    // Waits for the end of the download, then a little more for anything that must not follow.
    bool waitForEnd(int ms = 5000)
    {
        QElapsedTimer wait;
        wait.start();
        while (!ended() && wait.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        spin(100);
        return ended();
    }

private:
    void add(const QString &event)
    {
        events << event;
        times << clock.elapsed();
        if (onEvent)
            onEvent(event);
    }
};

KVTestHttpReply delayed(int ms, KVTestHttpReply reply = KVTestHttpReply::withBody(""))
{
    reply.delayMs = ms;
    return reply;
}

const QStringList kTwoBlocks{"taskInfoBegin",   "taskInfoFinished", "downloadBegin",
                             "downloading:0.5", "downloading:1",    "downloadFinished"};

} // namespace

class TestDownload : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<KVTransferTestPeer> server;
    QByteArray content = pattern(KVNetworkTaskBlockSize + 1);

    QString path() const { return dir->filePath("cached_data/file.bin"); }
    QByteArray saved() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    void start(KVDownloadTaskManager &manager, const QString &to = QString())
    {
        manager.download("F1", "D1", to.isNull() ? path() : to, "file.bin", content.size());
    }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir(dir->path()).mkpath("cached_data"));
        server = std::make_unique<KVTransferTestPeer>();
        server->setContent(content);
    }

    void fetchesBlocksInOrderAndReports()
    {
        // A longer file at the path is replaced, not overwritten in part.
        QFile old(path());
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(pattern(3 * KVNetworkTaskBlockSize).toHex());
        old.close();

        KVDownloadTaskManager manager;
        Recorder recorder;
        manager.setDelegate(&recorder);
        start(manager);
        QVERIFY(recorder.waitForEnd());
        QCOMPARE(recorder.events, kTwoBlocks);
        QCOMPARE(server->ranges(Kind::DownloadBlock), (QList<QByteArray>{"0-262144", "262144-262145"}));
        QCOMPARE(saved(), content);
        const KVTestHttpRecord task = server->requests(Kind::DownloadTask).first();
        QCOMPARE(KVTransferTestPeer::queryValue(task, "fileid"), QByteArray("F1"));
        const KVTestHttpRecord block = server->requests(Kind::DownloadBlock).first();
        QCOMPARE(block.header("taskNo"), QByteArray("N1"));
        QCOMPARE(block.header("stid"), QByteArray("T1"));
        QVERIFY(block.body.isEmpty());
    }

    void emptyFileIsFinishedWithoutBlocks()
    {
        server->setContent({});
        KVDownloadTaskManager manager;
        Recorder recorder;
        manager.setDelegate(&recorder);
        manager.download("F1", "D1", path(), "empty.txt", 0);
        QVERIFY(recorder.waitForEnd());
        QCOMPARE(recorder.events,
                 (QStringList{"taskInfoBegin", "taskInfoFinished", "downloadBegin", "downloadFinished"}));
        QCOMPARE(server->count(Kind::DownloadBlock), 0);
        QVERIFY(QFileInfo::exists(path()));
        QCOMPARE(QFileInfo(path()).size(), 0);
    }

    void outcomes_data()
    {
        QTest::addColumn<KVTransferTestPeer::Fault>("fault");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<int>("blockRequests");

        const QStringList taskFailed{"taskInfoBegin", "failed:获取下载任务失败!"};
        const QStringList firstBlockRejected{"taskInfoBegin", "taskInfoFinished", "downloadBegin",
                                             "failed:下载失败"};
        auto onTask = [](KVTestHttpReply reply) -> KVTransferTestPeer::Fault {
            return [reply](Kind kind, int, const KVTestHttpRecord &) -> std::optional<KVTestHttpReply> {
                if (kind == Kind::DownloadTask)
                    return reply;
                return std::nullopt;
            };
        };
        // The first `times` requests of block `index` get the reply.
        auto onBlock = [](int index, int times, KVTestHttpReply reply) -> KVTransferTestPeer::Fault {
            auto seen = std::make_shared<std::atomic<int>>(0);
            return [=](Kind kind, int, const KVTestHttpRecord &r) -> std::optional<KVTestHttpReply> {
                const QByteArray start = QByteArray::number(index * KVNetworkTaskBlockSize) + '-';
                if (kind == Kind::DownloadBlock && r.header("filerange").startsWith(start) &&
                    (*seen)++ < times)
                    return reply;
                return std::nullopt;
            };
        };
        const QByteArray errorReply = "<qorta_api_file_download_task_id status=\"error\"><error_info>"
                                      "<code>751</code><msg>没有权限</msg></error_info>"
                                      "</qorta_api_file_download_task_id>";

        QTest::newRow("task request without answer") << onTask(KVTestHttpReply::hangUp()) << taskFailed << 0;
        QTest::newRow("task reply 500") << onTask(KVTestHttpReply::withBody(errorReply, 500))
                                        << QStringList{"taskInfoBegin", "failed:http_status:500"} << 0;
        QTest::newRow("task reply error")
            << onTask(KVTestHttpReply::withBody(errorReply))
            << QStringList{"taskInfoBegin", "failed:code:751 msg:没有权限"} << 0;
        QTest::newRow("task reply neither ok nor error")
            << onTask(KVTestHttpReply::withBody("<qorta_api_file_download_task_id status=\"busy\"/>"))
            << taskFailed << 0;
        QTest::newRow("task reply without a task")
            << onTask(KVTestHttpReply::withBody("<qorta_api_file_download_task_id status=\"ok\"/>"))
            << taskFailed << 0;
        QTest::newRow("block 404 is not retried")
            << onBlock(0, 1, KVTestHttpReply::withBody("", 404)) << firstBlockRejected << 1;
        QTest::newRow("block one byte short")
            << onBlock(1, 1, KVTestHttpReply::withBody(pattern(0)))
            << QStringList{"taskInfoBegin", "taskInfoFinished", "downloadBegin", "downloading:0.5",
                           "failed:下载失败"}
            << 2;
        QTest::newRow("block 206 of the right length")
            << onBlock(0, 1, KVTestHttpReply::withBody(pattern(KVNetworkTaskBlockSize), 206)) << kTwoBlocks
            << 2;
        QTest::newRow("two transport failures are retried")
            << onBlock(0, 2, KVTestHttpReply::hangUp()) << kTwoBlocks << 4;
        QTest::newRow("a third transport failure gives up")
            << onBlock(0, 3, KVTestHttpReply::hangUp())
            << QStringList{"taskInfoBegin", "taskInfoFinished", "downloadBegin", "failed:bad blocks !"} << 3;
        QTest::newRow("retries are counted per block")
            << KVTransferTestPeer::Fault([first = onBlock(0, 2, KVTestHttpReply::hangUp()),
                                          second = onBlock(1, 2, KVTestHttpReply::hangUp())](
                                             Kind kind, int n, const KVTestHttpRecord &r) {
                   auto reply = first(kind, n, r);
                   return reply ? reply : second(kind, n, r);
               })
            << kTwoBlocks << 6;
    }

    void outcomes()
    {
        QFETCH(KVTransferTestPeer::Fault, fault);
        QFETCH(QStringList, events);
        QFETCH(int, blockRequests);
        server->setFault(fault);
        KVDownloadTaskManager manager;
        Recorder recorder;
        manager.setDelegate(&recorder);
        start(manager);
        QVERIFY(recorder.waitForEnd(8000));
        QCOMPARE(recorder.events, events);
        QCOMPARE(server->count(Kind::DownloadBlock), blockRequests);
        if (events.last() == "downloadFinished")
            QCOMPARE(saved(), content);
    }

    // The largest size a task reply can carry starts at once with the first block (blocks are made
    // as they are asked for); one byte more is an unusable task.
    void largestClaimedSize()
    {
        server->setContent(content, KVNetworkTaskMaxByteCount);
        {
            KVDownloadTaskManager manager;
            Recorder recorder;
            manager.setDelegate(&recorder);
            start(manager);
            QVERIFY(recorder.waitForEnd(8000));
            const QString first =
                "downloading:" + QString::number(float(1) / float(std::numeric_limits<qint32>::max()));
            QCOMPARE(recorder.events, (QStringList{"taskInfoBegin", "taskInfoFinished", "downloadBegin", first,
                                                   "failed:下载失败"}));
            QCOMPARE(server->ranges(Kind::DownloadBlock), (QList<QByteArray>{"0-262144", "262144-524288"}));
        }
        server->setContent(content, KVNetworkTaskMaxByteCount + 1);
        KVDownloadTaskManager manager;
        Recorder recorder;
        manager.setDelegate(&recorder);
        start(manager);
        QVERIFY(recorder.waitForEnd(8000));
        QCOMPARE(recorder.events, (QStringList{"taskInfoBegin", "failed:获取下载任务失败!"}));
        QCOMPARE(server->count(Kind::DownloadBlock), 2);
    }

    void missingArgumentsFailAtOnce()
    {
        KVDownloadTaskManager manager;
        Recorder recorder;
        manager.setDelegate(&recorder);
        manager.download(QString(), "D1", path(), "file.bin", 1);
        manager.download("F1", "D1", QString(), "file.bin", 1);
        QCOMPARE(recorder.events, (QStringList{"failed:该文件不能预览", "failed:该文件不能预览"}));
        spin(100);
        QCOMPARE(server->http().requestCount(), 0);
    }

    void retryWaitsHalfASecond()
    {
        server->setFault([](Kind kind, int n, const KVTestHttpRecord &) -> std::optional<KVTestHttpReply> {
            if (kind == Kind::DownloadBlock && n == 1)
                return KVTestHttpReply::hangUp();
            return std::nullopt;
        });
        KVDownloadTaskManager manager;
        Recorder recorder;
        manager.setDelegate(&recorder);
        QElapsedTimer clock;
        clock.start();
        start(manager);
        QVERIFY(recorder.waitForEnd());
        QCOMPARE(recorder.events, kTwoBlocks);
        QVERIFY2(clock.elapsed() >= KVDownloadTaskManager::retryDelayMs,
                 qPrintable(QString::number(clock.elapsed())));
    }

    // A local file that cannot be created or written fails the download; it is never finished.
    void localFileFailures_data()
    {
        QTest::addColumn<bool>("createFails");
        QTest::newRow("file cannot be created") << true;
        QTest::newRow("file cannot be written") << false;
    }

    void localFileFailures()
    {
        QFETCH(bool, createFails);
        const QString target = createFails ? dir->filePath("missing-folder/file.bin") : path();
        // Before the first block arrives, the file becomes a folder.
        server->setFault(
            [target](Kind kind, int, const KVTestHttpRecord &) -> std::optional<KVTestHttpReply> {
                if (kind == Kind::DownloadBlock && QFile::remove(target))
                    QDir().mkpath(target);
                return std::nullopt;
            });
        KVDownloadTaskManager manager;
        Recorder recorder;
        manager.setDelegate(&recorder);
        start(manager, target);
        QVERIFY(recorder.waitForEnd());
        QCOMPARE(recorder.events.last(), QStringLiteral("failed:下载失败"));
        QVERIFY(!recorder.events.contains("downloadFinished"));
        QCOMPARE(server->count(Kind::DownloadBlock), createFails ? 0 : 1);
    }

    void stopInEachPhase_data()
    {
        QTest::addColumn<Kind>("phase");
        QTest::addColumn<bool>("transportFailure");
        QTest::newRow("task request") << Kind::DownloadTask << false;
        QTest::newRow("block request") << Kind::DownloadBlock << false;
        QTest::newRow("retry scheduled") << Kind::DownloadBlock << true;
    }

    // After stop nothing is reported or sent; the manager then downloads again from a clean state.
    void stopInEachPhase()
    {
        QFETCH(Kind, phase);
        QFETCH(bool, transportFailure);
        std::atomic<bool> faulty{true};
        server->setFault([&](Kind kind, int, const KVTestHttpRecord &) -> std::optional<KVTestHttpReply> {
            if (kind != phase || !faulty)
                return std::nullopt;
            return transportFailure ? KVTestHttpReply::hangUp() : delayed(300, KVTestHttpReply::withBody(""));
        });
        KVDownloadTaskManager manager;
        Recorder recorder;
        manager.setDelegate(&recorder);
        start(manager);
        // After two transport failures the last retry waits; the stop comes then.
        const int requestsBeforeStop = phase == Kind::DownloadTask ? 1 : 1 + (transportFailure ? 2 : 1);
        QVERIFY(server->waitForRequests(requestsBeforeStop));
        spin(transportFailure ? 100 : 50);
        manager.stop();
        spin(900);
        QCOMPARE(server->http().requestCount(), requestsBeforeStop);
        QVERIFY(!recorder.ended());

        faulty = false;
        recorder.events.clear();
        start(manager);
        QVERIFY(recorder.waitForEnd());
        QCOMPARE(recorder.events, kTwoBlocks);
        QCOMPARE(saved(), content);
    }

    // A task reply of a download given up meanwhile never feeds the next one.
    void lateTaskReplyOfAnEarlierDownloadIsIgnored()
    {
        server->setFault([](Kind kind, int n, const KVTestHttpRecord &) -> std::optional<KVTestHttpReply> {
            if (kind == Kind::DownloadTask && n == 1)
                return delayed(400,
                               KVTestHttpReply::withBody("<qorta_api_file_download_task_id status=\"ok\">"
                                                         "<task><tid>OLD</tid><task_no>OLD</task_no>"
                                                         "<transfer_url>http://127.0.0.1:1/</transfer_url>"
                                                         "<size>5</size></task>"
                                                         "</qorta_api_file_download_task_id>"));
            return std::nullopt;
        });
        KVDownloadTaskManager manager;
        Recorder recorder;
        manager.setDelegate(&recorder);
        start(manager, dir->filePath("cached_data/other.bin"));
        QVERIFY(server->waitForRequests(1));
        recorder.events.clear();
        start(manager);
        QVERIFY(recorder.waitForEnd());
        spin(500);
        QCOMPARE(recorder.events, kTwoBlocks);
        QCOMPARE(saved(), content);
    }
};

QTEST_GUILESS_MAIN(TestDownload)
#include "tst_download.moc"
