// Block transfers through a KorvelWebService block queue, one block at a time, against the curl
// command line moving the same blocks on one kept-alive connection: through the development
// server ("block_download_ratio", "block_upload_ratio") and through the tests' minimal peer in
// this process ("..._peer_ratio"). Client and curl runs alternate in pairs; the figures are the
// medians over the pairs. Beside each rate: wall and CPU time per block of both sides (the client's
// CPU is the whole process's, so a thread that spins would show), and the median cost of the two
// hand-overs per block: from the sender to the network thread, and from the network thread's end of
// the request to its delivery on the main thread.
#include "../../tests/common/KVTestHttpPeer.h"
#include "../common/BenchSupport.h"
#include "Protocol/KorvelWebService.h"
#include "Protocol/KorvelWebServiceHelper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

namespace {

constexpr int kBlocks = 1000;
// An odd number of pairs leaves a single middle value for the median.
constexpr int kPairs = 9;
constexpr int kFileBlocks = 16; // the file moved; blocks cycle through it

// Sends count blocks one after another, each once the previous one's queue has finished.
class BlockRunner : public KorvelWebServiceDelegate
{
public:
    BlockRunner(const KVNetworkTaskPtr &task, const QString &file, bool download)
        : m_task(task)
        , m_file(file)
        , m_download(download)
    {
        // The service reports back to this object, whose handlers record failures and start the
        // next block.
        m_service.setDelegate(this);
    }

    // Wall time in seconds, or a negative number when a block failed.
    double run(int count)
    {
        // count must be at least 1: with 0, next() would call quit() before exec() has started the
        // loop, and exec() does not remember an earlier quit.
        m_left = count;
        m_failed = false;
        QElapsedTimer clock;
        clock.start();
        next();
        m_loop.exec();
        return m_failed ? -1 : clock.nsecsElapsed() / 1e9;
    }

private:
    void next()
    {
        // The test also counts down, so below it m_left is already the number of the block to
        // send. For a count of 3 the calls send 2, 1 and 0, and the fourth quits the loop. After a
        // failure the remaining blocks are not sent.
        if (m_left-- == 0 || m_failed)
            return m_loop.quit();
        // A run of 1000 blocks starts with 999 % 16 = 7, goes down to 0, then repeats 15 to 0.
        // cycledBlocks() must keep the same order, or curl would move a different sequence.
        const int index = m_left % kFileBlocks;
        if (m_download) {
            // The queue is opened, given one block and closed each time. Since the next block
            // waits for the finished callback, two blocks are never queued together.
            m_service.Service_Async_FSGetDownloadTaskBlockData_BeginQueue();
            m_service.Service_Async_FSGetDownloadTaskBlockData_AddQueue(m_task, index, index);
            m_service.Service_Async_FSGetDownloadTaskBlockData_EndQueue();
        } else {
            m_service.Service_Async_FSGetUploadTaskBlockData_BeginQueue();
            m_service.Service_Async_FSGetUploadTaskBlockData_AddQueue(m_task, index, m_file, index);
            m_service.Service_Async_FSGetUploadTaskBlockData_EndQueue();
        }
    }

    void onServiceReturn_FSGetDownloadTaskBlockData(int status, const QByteArray &data,
                                                    const KVNetworkTaskBlockPtr &block,
                                                    const QVariant &) override
    {
        // A whole reply (200) and a partial one (206) both count, but the body must have exactly
        // the block's size, so a truncated reply cannot pass as fast throughput. The flag stays
        // set until run() clears it.
        m_failed = m_failed || (status != 200 && status != 206) || data.size() != block->byteSize();
    }
    void onServiceReturn_FSGetuploadTaskBlockData(int status, const QVariant &) override
    {
        m_failed = m_failed || status != 200;
    }
    void onServiceReturn_FSGetDownloadTaskBlockData_FailedQueue(const KVNetworkTaskBlockPtr &,
                                                                const QVariant &) override
    {
        // Only records the failure. The loop ends when next() sees the flag, so run() relies on
        // the finished callback coming after a failed block too.
        m_failed = true;
    }
    void onServiceReturn_FSGetUploadTaskBlockData_FailedQueue(const KVNetworkTaskBlockPtr &,
                                                              const QVariant &) override
    {
        m_failed = true;
    }
    void onServiceReturn_FSGetDownloadTaskBlockData_FinishedQueue() override { next(); }
    void onServiceReturn_FSGetUploadTaskBlockData_FinishedQueue() override { next(); }

    KorvelWebService m_service;
    KVNetworkTaskPtr m_task;
    QString m_file;
    bool m_download;
    int m_left = 0;
    bool m_failed = false;
    QEventLoop m_loop;
};

// The task's first kFileBlocks blocks, again and again, count in all, in the client's order.
QList<KVNetworkTaskBlockPtr> cycledBlocks(const KVNetworkTaskPtr &task, int count)
{
    QList<KVNetworkTaskBlockPtr> blocks;
    // The body sees left after the decrement, as next() does with m_left, so the indexes run from
    // count - 1 down to 0 before the modulo.
    for (int left = count; left-- > 0;)
        blocks << task->blocks()[left % kFileBlocks];
    return blocks;
}

// Both directions against one server: prints "<prefix>_<direction>..." figures; false on failure.
bool compare(const QString &prefix, const KVNetworkTaskPtr &down, const KVNetworkTaskPtr &up,
             const QString &source, const QStringList &blockFiles, const QString &dir)
{
    const double mib = kBlocks * double(KVNetworkTaskBlockSize) / (1024 * 1024);
    for (const bool download : {true, false}) {
        const char *name = download ? "download" : "upload";
        const KVNetworkTaskPtr task = download ? down : up;
        BlockRunner runner(task, source, download);
        const QString config =
            Bench::curlConfig(QString("%1/%2-%3.curl").arg(dir, prefix, name), task,
                              cycledBlocks(task, kBlocks), download ? QStringList() : blockFiles);
        runner.run(50); // warm up the connection and the page cache
        std::vector<double> toNetwork, toMain;
        KVHttpRequest::setTimesObserver([&](const KVHttpRequest &, const KVHttpTimes &times) {
            toNetwork.push_back((times.taken - times.started) / 1e3);
            toMain.push_back((times.delivered - times.ended) / 1e3);
        });
        double clientCpu = 0, curlCpu = 0;
        const Bench::Paired figures = Bench::paired(
            kPairs,
            [&](int) {
                const double before = Bench::cpuSeconds(RUSAGE_SELF);
                const double seconds = runner.run(kBlocks);
                clientCpu += Bench::cpuSeconds(RUSAGE_SELF) - before;
                return seconds;
            },
            [&](int) {
                const double before = Bench::cpuSeconds(RUSAGE_CHILDREN);
                const double seconds = Bench::timeProcess("curl", {"-K", config});
                curlCpu += Bench::cpuSeconds(RUSAGE_CHILDREN) - before;
                return seconds;
            });
        KVHttpRequest::setTimesObserver(nullptr);
        if (figures.failed()) {
            std::fprintf(stderr, "%s %s blocks failed\n", qPrintable(prefix), name);
            return false;
        }
        const QString figure =
            prefix.endsWith("peer") ? QString("block_%1_peer").arg(name) : QString("block_%1").arg(name);
        std::printf("%s_client_mib_per_s: %.1f\n", qPrintable(figure), mib / figures.client);
        std::printf("%s_curl_mib_per_s: %.1f\n", qPrintable(figure), mib / figures.reference);
        std::printf("%s_ratio: %.3f\n", qPrintable(figure), figures.ratio);
        const double perBlock = 1e6 / kBlocks;
        std::printf("%s_client_wall_us_per_block: %.1f\n", qPrintable(figure), figures.client * perBlock);
        std::printf("%s_client_cpu_us_per_block: %.1f\n", qPrintable(figure), clientCpu / kPairs * perBlock);
        std::printf("%s_curl_wall_us_per_block: %.1f\n", qPrintable(figure), figures.reference * perBlock);
        std::printf("%s_curl_cpu_us_per_block: %.1f\n", qPrintable(figure), curlCpu / kPairs * perBlock);
        std::printf("%s_handover_to_network_us: %.1f\n", qPrintable(figure), Bench::median(toNetwork));
        std::printf("%s_handover_to_main_us: %.1f\n", qPrintable(figure), Bench::median(toMain));
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const qint64 blockSize = KVNetworkTaskBlockSize;
    const qint64 fileSize = kFileBlocks * blockSize;

    const QByteArray content = Bench::pattern(fileSize);
    const QString source = dir.filePath("source.bin");
    {
        // The enclosing scope closes the file, which flushes its buffered bytes before the uploads
        // read it by path.
        QFile file(source);
        file.open(QIODevice::WriteOnly);
        file.write(content);
    }
    const QStringList blockFiles = Bench::writeBlockFiles(dir.path(), content);
    Bench::printLoad();

    // Through the development server, with the tasks it gives.
    Bench::DevServer server;
    // The account starts with one file to download, sized to kFileBlocks blocks, and one folder to
    // upload into.
    if (!server.start(dir.path(),
                      QStringLiteral("{\"accounts\": [{\"name\": \"bench\", \"password\": \"bench123\", "
                                     "\"items\": [{\"path\": \"/down.bin\", \"size\": %1}, "
                                     "{\"path\": \"/up\", \"dir\": true}]}]}")
                          .arg(fileSize)
                          .toUtf8())) {
        std::fprintf(stderr, "the development server did not start\n");
        return 1;
    }
    const QString auth = Bench::logIn(server.host(), "bench", "bench123");
    QString downID, upID;
    // The conditional picks the variable to assign: the item named "up" sets upID and any other
    // name sets downID, so the listing should hold nothing beyond these two.
    for (const KVFileListItemDescPtr &item : KorvelWebServiceHelper::parseGetFileListResult(
             Bench::post(KorvelWebServiceHelper::URL_GetFileListAPI(auth, "", "0"))))
        (item->itemName() == "up" ? upID : downID) = item->dirID();
    const auto down = std::make_shared<KVDownloadTask>();
    const auto up = std::make_shared<KVUploadTask>();
    // The conditions run in order, so the upload task is requested only once the download task is
    // filled. The upload needs at least 16 blocks because the runs use indexes 0 to 15.
    if (!KorvelWebServiceHelper::fillFromDownloadTaskReply(
            *down, Bench::post(KorvelWebServiceHelper::URL_FSGetDownloadTaskAPI(auth, "", downID, "down.bin",
                                                                                fileSize))) ||
        !KorvelWebServiceHelper::fillFromUploadTaskReply(
            *up,
            Bench::post(KorvelWebServiceHelper::URL_FSGetUploadTaskAPI(auth, "", upID, "up.bin", source,
                                                                       fileSize, "2013-05-01 10:00:00")),
            source) ||
        up->blocks().size() < kFileBlocks) {
        std::fprintf(stderr, "no transfer tasks from the development server\n");
        return 1;
    }
    if (!compare("devserver", down, up, source, blockFiles, dir.path()))
        return 1;

    // Through the minimal peer, which only answers.
    KVTestHttpPeer peer;
    // One block of content is enough here, since the runner checks the size of a download and not
    // its bytes.
    Bench::serveBlocks(peer, content.left(blockSize));
    // No server hands out a task in this part, so one is built by hand, with its blocks split from
    // the length of the same content. It serves both directions.
    const auto task = std::make_shared<KVNetworkTask>();
    task->setID("S1");
    task->setTask_no("T1");
    task->setTransferURL(QString::fromUtf8(peer.url("/transfer")));
    task->setBlocks(KVNetworkTaskBlock::split(content.size()));
    if (!compare("peer", task, task, source, blockFiles, dir.path()))
        return 1;
    Bench::printLoad();
    return 0;
}
