// The block download engine against a local web API and transfer server.
#include "Transfer/KVDownloadTaskManager.h"
#include "Transfer/KVDownloadParts.h"
#include "common/KVTransferTestPeer.h"

#include "Model/KVAccountInfo.h"
#include "Protocol/KorvelWebServiceHelper.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <limits>
#include <sys/resource.h>

namespace {

using Kind = KVTransferTestPeer::Kind;

// Byte i depends on i/251 as well as i*7. With i*7 alone the bytes repeat after 256, so blocks of
// 262144 bytes would look alike and a block written at the wrong offset could pass. With the extra
// term byte 0 is 0, while byte 262144 is 1044 & 0xff = 20.
QByteArray pattern(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xff);
    return bytes;
}

// Keeps the event loop of this thread turning for the given time, so that timers and network
// replies are handled while the test waits; a plain sleep would hold them back.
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
    // Tests compare this list as a whole, so order, repeats and unexpected reports count as much
    // as the reports themselves. Tests that start a second download clear it in between.
    QStringList events;
    QList<qint64> times;
    QElapsedTimer clock;
    std::function<void(const QString &)> onEvent;

    Recorder() { clock.start(); }

    void failed(KVDownloadTaskManager *, const QString &msg) override { add("failed:" + msg); }
    void taskInfoBegin(KVDownloadTaskManager *) override { add("taskInfoBegin"); }
    void taskInfoFinished(KVDownloadTaskManager *) override { add("taskInfoFinished"); }
    void downloadBegin(KVDownloadTaskManager *) override { add("downloadBegin"); }
    // QString::number writes six significant digits, so expected values are spelled the same way:
    // one of two blocks gives "0.5", two of two gives "1".
    void downloading(float progress) override { add("downloading:" + QString::number(progress)); }
    void downloadFinished(KVDownloadTaskManager *) override { add("downloadFinished"); }

    // The failure is matched by its prefix because the message follows the colon.
    bool ended() const
    {
        return std::any_of(events.begin(), events.end(), [](const QString &e) {
            return e == "downloadFinished" || e.startsWith("failed:");
        });
    }
    // Waits for the end of the download, then a little more for anything that must not follow.
    bool waitForEnd(int ms = 5000)
    {
        // The wait stops at the first final report or at the time limit. The extra 100 ms then
        // lets a second final report or a stray progress report enter the list, where the
        // comparison in the test finds it. False means that no end came in time.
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

// The reply is taken by value, so the caller's copy keeps its own delay.
KVTestHttpReply delayed(int ms, KVTestHttpReply reply = KVTestHttpReply::withBody(""))
{
    reply.delayMs = ms;
    return reply;
}

// The reports of a complete download of `content`, which is one byte longer than a block. Progress
// counts blocks, not bytes: after the first of two blocks it is 1/2 = 0.5, although 262144 of
// 262145 bytes have arrived by then.
const QStringList kTwoBlocks{"taskInfoBegin",   "taskInfoFinished", "downloadBegin",
                             "downloading:0.5", "downloading:1",    "downloadFinished"};

} // namespace

// QtTest runs init before each test function and again for each data row, so no row sees the
// files, request counts or faults of the one before.
class TestDownload : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<KVTransferTestPeer> server;
    // One byte over a block is the smallest content that needs two blocks, and it makes the last
    // one a single byte, which tests the end of the range.
    QByteArray content = pattern(KVNetworkTaskBlockSize + 1);

    // The file lies in a subfolder, so the temporary folder around it can hold paths outside the
    // download folder, such as a folder that does not exist.
    QString path() const { return dir->filePath("cached_data/file.bin"); }
    QStringList partFiles() const
    {
        return QDir(dir->filePath("cached_data")).entryList({"*.part"}, QDir::Files);
    }
    // The checks return from this helper and not from its caller; QtTest still records the test as
    // failed.
    static void writeFile(const QString &at, const QByteArray &bytes)
    {
        QFile file(at);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    // The marker text keeps a file that cannot be opened apart from an empty one, so a comparison
    // with empty content cannot pass by mistake.
    QByteArray saved() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // A null `to` stands for the usual path. A test that wants to pass a null path to the engine
    // must therefore call download itself.
    void start(KVDownloadTaskManager &manager, const QString &to = QString())
    {
        manager.download("F1", "D1", to.isNull() ? path() : to, "file.bin", content.size());
    }

private slots:
    void init()
    {
        // Replacing the pointer deletes the previous temporary folder with its contents. The
        // subfolder is made here because the engine is expected to fail, not to create it, when
        // the folder is missing.
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir(dir->path()).mkpath("cached_data"));
        server = std::make_unique<KVTransferTestPeer>();
        server->setContent(content);
    }

    void fetchesBlocksInOrderAndReports()
    {
        // A longer file at the path is replaced, not overwritten in part.
        QFile old(path());
        // The old file is 6 * 262144 bytes of hex text against 262145 bytes of new content. If the
        // engine wrote over it without cutting it, the old tail would remain and the comparison of
        // the saved bytes would fail.
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(pattern(3 * KVNetworkTaskBlockSize).toHex());
        old.close();

        KVDownloadTaskManager manager;
        Recorder recorder;
        manager.setDelegate(&recorder);
        start(manager);
        QVERIFY(recorder.waitForEnd());
        QCOMPARE(recorder.events, kTwoBlocks);
        // The end of a range is exclusive: "262144-262145" asks for the single last byte.
        QCOMPARE(server->ranges(Kind::DownloadBlock), (QList<QByteArray>{"0-262144", "262144-262145"}));
        QCOMPARE(saved(), content);
        // The task request names the file in its query, while a block request names its task in
        // headers and sends no body.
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
        // No "downloading" report is expected, since progress is reported per block and there are
        // none. The file must be created all the same, with size 0.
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
        // A fault is called for a request and either returns a reply to send in its place or
        // nullopt, which leaves the normal answer of the server. `events` is the whole expected
        // report list, and `blockRequests` counts retries too.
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
            // A Fault is copied on its way from the table to the server. The shared pointer makes
            // the copies use one counter; a counter held by value would start afresh in each copy.
            auto seen = std::make_shared<std::atomic<int>>(0);
            return [=](Kind kind, int, const KVTestHttpRecord &r) -> std::optional<KVTestHttpReply> {
                // The dash ends the number. Without it the start of block 1, "262144", would also
                // match block 10, which starts at 2621440.
                const QByteArray start = QByteArray::number(index * KVNetworkTaskBlockSize) + '-';
                // The counter stands last in the condition, so it moves only for requests of this
                // block; task requests and other blocks do not use up `times`.
                if (kind == Kind::DownloadBlock && r.header("filerange").startsWith(start) &&
                    (*seen)++ < times)
                    return reply;
                return std::nullopt;
            };
        };
        // The same body is sent with two statuses. With 500 the HTTP status is reported and the
        // body is not; with the default status the code and message inside it are reported.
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
        // Block 1 is a single byte, so an empty body is one byte short. The count of 2, one
        // request for each block, shows that a wrong length ends the download without a retry.
        QTest::newRow("block one byte short")
            << onBlock(1, 1, KVTestHttpReply::withBody(pattern(0)))
            << QStringList{"taskInfoBegin", "taskInfoFinished", "downloadBegin", "downloading:0.5",
                           "failed:下载失败"}
            << 2;
        // The first 262144 bytes of the pattern are the real first block, so the saved file can
        // still be compared with the content.
        QTest::newRow("block 206 of the right length")
            << onBlock(0, 1, KVTestHttpReply::withBody(pattern(KVNetworkTaskBlockSize), 206)) << kTwoBlocks
            << 2;
        // Block 0 takes two failures and one success, block 1 takes one request: 3 + 1 = 4.
        QTest::newRow("two transport failures are retried")
            << onBlock(0, 2, KVTestHttpReply::hangUp()) << kTwoBlocks << 4;
        // A block gets three attempts in all. Running out of them gives another message than a
        // block that the server answered wrongly.
        QTest::newRow("a third transport failure gives up")
            << onBlock(0, 3, KVTestHttpReply::hangUp())
            << QStringList{"taskInfoBegin", "taskInfoFinished", "downloadBegin", "failed:bad blocks !"} << 3;
        // Each block fails twice and then succeeds: 3 + 3 = 6 requests. If the count of failures
        // ran on from block 0 to block 1, the first failure of block 1 would be the third and end
        // the download.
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
        // Failed attempts are followed by a pause, four of them in the last row, so this limit is
        // longer than the default.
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
        // The server claims a size far beyond the content it holds; the claim alone decides how
        // many blocks the engine counts.
        server->setContent(content, KVNetworkTaskMaxByteCount);
        {
            KVDownloadTaskManager manager;
            Recorder recorder;
            manager.setDelegate(&recorder);
            start(manager);
            QVERIFY(recorder.waitForEnd(8000));
            // The claimed size is counted as 2147483647 blocks, the most a qint32 holds, so the
            // first block reports about 4.65661e-10. The expected text is computed in float
            // because the delegate receives a float.
            const QString first =
                "downloading:" + QString::number(float(1) / float(std::numeric_limits<qint32>::max()));
            QCOMPARE(recorder.events, (QStringList{"taskInfoBegin", "taskInfoFinished", "downloadBegin",
                                                   first, "failed:下载失败"}));
            // The second request asks for a full block, as the claimed size demands, but the
            // content has one byte left at 262144. The download therefore ends there.
            QCOMPARE(server->ranges(Kind::DownloadBlock), (QList<QByteArray>{"0-262144", "262144-524288"}));
        }
        server->setContent(content, KVNetworkTaskMaxByteCount + 1);
        KVDownloadTaskManager manager;
        Recorder recorder;
        manager.setDelegate(&recorder);
        start(manager);
        QVERIFY(recorder.waitForEnd(8000));
        QCOMPARE(recorder.events, (QStringList{"taskInfoBegin", "failed:获取下载任务失败!"}));
        // The server is the same for both downloads and its count goes on, so 2 means that the
        // second download asked for no block.
        QCOMPARE(server->count(Kind::DownloadBlock), 2);
    }

    void missingArgumentsFailAtOnce()
    {
        KVDownloadTaskManager manager;
        Recorder recorder;
        manager.setDelegate(&recorder);
        // Called directly, because the start helper would replace a null path with the usual one.
        manager.download(QString(), "D1", path(), "file.bin", 1);
        manager.download("F1", "D1", QString(), "file.bin", 1);
        // Compared before the event loop runs again, so the failures must be reported from inside
        // the download calls. The wait that follows is for requests that might be sent later.
        QCOMPARE(recorder.events, (QStringList{"failed:该文件不能预览", "failed:该文件不能预览"}));
        spin(100);
        QCOMPARE(server->http().requestCount(), 0);
    }

    void retryWaitsHalfASecond()
    {
        // `n` counts the requests of one kind from 1, so this hits the first block request
        // although a task request came before it.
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
        // This proves a lower bound only: the clock also covers the task request and the blocks.
        QVERIFY2(clock.elapsed() >= KVDownloadTaskManager::retryDelayMs,
                 qPrintable(QString::number(clock.elapsed())));
    }

    // A local file that cannot be created or written, or put in place, fails the download; it is
    // never finished.
    void localFileFailures_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("blockRequests");
        // The request count shows how far each download gets: none before the local file exists,
        // one when the first block cannot be written, two when just the last step fails.
        QTest::newRow("file cannot be created") << "create" << 0;
        QTest::newRow("file cannot be written") << "write" << 1;
        QTest::newRow("file cannot be put in place") << "rename" << 2;
    }

    void localFileFailures()
    {
        QFETCH(QString, failure);
        QFETCH(int, blockRequests);
        const QString target = failure == "create" ? dir->filePath("missing-folder/file.bin") : path();
        // No file may grow past 1000 bytes: the first block's write fails.
        struct rlimit fileSizeBefore;
        getrlimit(RLIMIT_FSIZE, &fileSizeBefore);
        // Set up before the limit is changed, because a failing check returns from the function at
        // once. Otherwise the small limit would stay in force for the tests that follow in this
        // process.
        auto restoreFileSize = qScopeGuard([&] {
            setrlimit(RLIMIT_FSIZE, &fileSizeBefore);
            std::signal(SIGXFSZ, SIG_DFL);
        });
        if (failure == "write") {
            // By default this signal ends the process. Once it is ignored, a write past the limit
            // fails with an error that the engine can report.
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit small = fileSizeBefore;
            // Only the soft limit is lowered. It can be raised again up to the hard limit, whereas
            // a lowered hard limit could not be restored without privileges.
            small.rlim_cur = 1000;
            setrlimit(RLIMIT_FSIZE, &small);
        }
        // Before the first block arrives, the path becomes a folder.
        if (failure == "rename")
            server->setFault(
                [target](Kind kind, int, const KVTestHttpRecord &) -> std::optional<KVTestHttpReply> {
                    // A file cannot be renamed over a folder, so both blocks are fetched and
                    // written and the failure comes at the very end. The folder test skips the
                    // call for the second block.
                    if (kind == Kind::DownloadBlock && !QFileInfo(target).isDir())
                        QDir().mkpath(target);
                    return std::nullopt;
                });
        KVDownloadTaskManager manager;
        Recorder recorder;
        manager.setDelegate(&recorder);
        start(manager, target);
        QVERIFY(recorder.waitForEnd());
        // The rows fail at different points and so have different reports before the last one;
        // just the end is common to them.
        QCOMPARE(recorder.events.last(), QStringLiteral("failed:下载失败"));
        QVERIFY(!recorder.events.contains("downloadFinished"));
        QCOMPARE(server->count(Kind::DownloadBlock), blockRequests);
        QCOMPARE(partFiles(), QStringList());
    }

    // A download that fails or is stopped half-way leaves the earlier copy at the path as it was,
    // and no temporary file.
    void unfinishedDownloadKeepsTheEarlierCopy_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("second block rejected") << "fail";
        QTest::newRow("stopped after the first block") << "stop";
        QTest::newRow("engine destroyed after the first block") << "destroy";
    }

    void unfinishedDownloadKeepsTheEarlierCopy()
    {
        QFETCH(QString, end);
        // Hex text differs from the download from its first byte ('0' against 0). The plain
        // pattern would equal the first 1000 bytes of the new content, which would make a partly
        // overwritten file harder to tell from the old one.
        const QByteArray good = pattern(1000).toHex();
        writeFile(path(), good);
        server->setFault([end](Kind kind, int n, const KVTestHttpRecord &) -> std::optional<KVTestHttpReply> {
            // The second block is refused, or held back for two seconds so that the stop or the
            // destruction comes while its request is open.
            if (kind == Kind::DownloadBlock && n == 2)
                return end == "fail" ? KVTestHttpReply::withBody("", 404) : delayed(2000);
            return std::nullopt;
        });
        auto manager = std::make_unique<KVDownloadTaskManager>();
        Recorder recorder;
        manager->setDelegate(&recorder);
        start(*manager);
        if (end == "fail") {
            QVERIFY(recorder.waitForEnd());
            QCOMPARE(recorder.events.last(), QStringLiteral("failed:下载失败"));
        } else {
            QVERIFY(server->waitForRequests(2)); // the task, the first block
            // A request seen by the server does not mean that the engine has handled the reply.
            // The progress report does, so the part is looked for after it.
            QVERIFY(QTest::qWaitFor([&] { return recorder.events.contains("downloading:0.5"); }, 5000));
            QCOMPARE(partFiles().size(), 1); // the first block is written beside the path
            if (end == "stop")
                manager->stop();
            else
                manager.reset();
            // Gives work still queued after the stop or the destruction a chance to run before the
            // files are checked.
            spin(100);
        }
        QCOMPARE(saved(), good);
        QCOMPARE(partFiles(), QStringList());
    }

    // The process ends half-way (killed): the earlier copy at the path is intact.
    void killedDownloadKeepsTheEarlierCopy()
    {
        const QByteArray good = pattern(1000).toHex();
        writeFile(path(), good);
        server->setFault([](Kind kind, int n, const KVTestHttpRecord &) -> std::optional<KVTestHttpReply> {
            // Five seconds keep the child waiting for its second block while the parent notices
            // the request and kills it.
            if (kind == Kind::DownloadBlock && n == 2)
                return delayed(5000);
            return std::nullopt;
        });
        // posix_spawn runs no code between fork and exec, which ThreadSanitizer's runs allow.
        const QList<QByteArray> args{QFile::encodeName(QCoreApplication::applicationFilePath()),
                                     "--download-child",
                                     KorvelWebServiceHelper::getProxyURL().toUtf8(),
                                     KVAccountInfo::sharedKVAccountInfo().authCode().toUtf8(),
                                     QFile::encodeName(path()),
                                     QByteArray::number(content.size())};
        // The pointers refer to the bytes held by `args`, which must therefore live until the
        // spawn call has returned. The list has to end with a null pointer.
        std::vector<char *> argv;
        for (const QByteArray &arg : args)
            argv.push_back(const_cast<char *>(arg.constData()));
        argv.push_back(nullptr);
        pid_t child = 0;
        QCOMPARE(posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ), 0);
        // The second block is asked for once the first is written.
        const bool halfWay = QTest::qWaitFor([&] { return server->count(Kind::DownloadBlock) == 2; }, 20000);
        ::kill(child, SIGKILL);
        int status = 0;
        // A killed process keeps its id until its parent has waited for it. The removal below goes
        // by whether the process is gone, so the wait must come first.
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(halfWay);
        // Confirms that the child was ended by the signal and did not exit by itself, so none of
        // its own cleaning up could have removed the part.
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(saved(), good);
        // Its part stays behind until a start removes the parts of processes that are gone.
        QCOMPARE(partFiles().size(), 1);
        QCOMPARE(KVDownloadParts::removeAbandoned(dir->filePath("cached_data")), 1);
        QCOMPARE(partFiles(), QStringList());
        QCOMPARE(saved(), good);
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
        // The fault reads this flag at each request, so one switch makes the server answer
        // normally for the second download.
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
        // Both waits end before the awaited thing happens: 50 ms is less than the 300 ms of the
        // held reply, and 100 ms is less than the half second before a retry.
        spin(transportFailure ? 100 : 50);
        manager.stop();
        // Longer than the held reply and the retry pause, so a late report or a further request
        // would show up in the checks below.
        spin(900);
        QCOMPARE(server->http().requestCount(), requestsBeforeStop);
        QVERIFY(!recorder.ended());

        faulty = false;
        recorder.events.clear();
        // The same manager is used again. Left-over state, such as the failures already counted or
        // a progress value, would change the reports or the file.
        start(manager);
        QVERIFY(recorder.waitForEnd());
        QCOMPARE(recorder.events, kTwoBlocks);
        QCOMPARE(saved(), content);
    }

    // A task reply of a download given up meanwhile never feeds the next one.
    void lateTaskReplyOfAnEarlierDownloadIsIgnored()
    {
        server->setFault([](Kind kind, int n, const KVTestHttpRecord &) -> std::optional<KVTestHttpReply> {
            // The late reply is well formed and names another task of 5 bytes, so using it would
            // change the reports or the saved file.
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
        // The first task request must have reached the server before the second is sent; otherwise
        // the delayed answer could go to the wrong download.
        QVERIFY(server->waitForRequests(1));
        recorder.events.clear();
        // Started with no stop in between: a new download on the same manager must by itself
        // replace the one still waiting.
        start(manager);
        QVERIFY(recorder.waitForEnd());
        // The new download may end before the 400 ms of the old reply are over. This wait lets
        // that reply arrive before the reports are compared.
        spin(500);
        QCOMPARE(recorder.events, kTwoBlocks);
        QCOMPARE(saved(), content);
    }
};

// The child of killedDownloadKeepsTheEarlierCopy: one download against the parent's server,
// which the parent kills half-way.
int downloadChild(const QStringList &args)
{
    // A spawned program starts with fresh globals, so the settings the parent holds in memory have
    // to come as arguments. The order is that of the parent's list after the option: proxy
    // address, auth code, path, size.
    KorvelWebServiceHelper::setProxyURL(args.value(0));
    KVAccountInfo::sharedKVAccountInfo().setAuthCode(args.value(1));
    KVDownloadTaskManager manager;
    manager.download("F1", "D1", args.value(2), "file.bin", args.value(3).toLongLong());
    // Nothing here quits the loop, so the child stays alive until it is killed, even if its
    // download ends.
    return QCoreApplication::exec();
}

// Written by hand, not by a QtTest macro, because the same program also serves as the child
// process.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Decided before QtTest sees the arguments, since it would reject an option it does not know.
    if (app.arguments().value(1) == QLatin1String("--download-child"))
        return downloadChild(app.arguments().mid(2));
    TestDownload test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_download.moc"
