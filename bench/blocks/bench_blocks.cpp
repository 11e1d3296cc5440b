// Block transfers through a KorvelWebService block queue, one block at a time, against the curl
// command line moving the same blocks on one kept-alive connection, both against the same
// local server in this process.
#include "../../tests/common/KVTestHttpPeer.h"
#include "../common/BenchSupport.h"
#include "Protocol/KorvelWebService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

namespace {

constexpr int kBlocks = 1000;
constexpr int kRuns = 3;
constexpr int kFileBlocks = 16; // the uploaded file; blocks cycle through it

// Sends count blocks one after another, each once the previous one's queue has finished.
class BlockRunner : public KorvelWebServiceDelegate
{
public:
    BlockRunner(const KVNetworkTaskPtr &task, const QString &file, bool download)
        : m_task(task)
        , m_file(file)
        , m_download(download)
    {
        m_service.setDelegate(this);
    }

    // Wall time in seconds, or a negative number when a block failed.
    double run(int count)
    {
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
        if (m_left-- == 0 || m_failed)
            return m_loop.quit();
        const int index = m_left % kFileBlocks;
        if (m_download) {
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
        m_failed = m_failed || status != 200 || data.size() != block->byteSize();
    }
    void onServiceReturn_FSGetuploadTaskBlockData(int status, const QVariant &) override
    {
        m_failed = m_failed || status != 200;
    }
    void onServiceReturn_FSGetDownloadTaskBlockData_FailedQueue(const KVNetworkTaskBlockPtr &,
                                                                const QVariant &) override
    {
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

// The same requests as a curl config file: one process, one connection, "next" between them.
QString curlConfig(const QString &dir, const KVNetworkTaskPtr &task, const QStringList &blockFiles,
                   bool download, int count)
{
    const QString path = dir + (download ? "/down.curl" : "/up.curl");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QTextStream out(&file);
    out << "silent\nshow-error\n";
    for (int i = count; i-- > 0;) {
        const auto block = task->blocks()[i % kFileBlocks];
        out << "url = \"" << task->transferURL() << "\"\n"
            << "output = \"/dev/null\"\n"
            << "header = \"Expect:\"\n"
            << "header = \"method: " << (download ? "down" : "up") << "\"\n"
            << "header = \"taskNo: " << task->task_no() << "\"\n"
            << "header = \"filerange: " << block->start() << '-' << block->end() << "\"\n"
            << "header = \"stid: " << task->ID() << "\"\n"
            << "data-binary = \"" << (download ? QString() : "@" + blockFiles[i % kFileBlocks]) << "\"\n";
        if (i > 0)
            out << "next\n";
    }
    return path;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const qint64 blockSize = KVNetworkTaskBlockSize;

    const QByteArray content = Bench::pattern(kFileBlocks * blockSize);
    const QString source = dir.filePath("source.bin");
    {
        QFile file(source);
        file.open(QIODevice::WriteOnly);
        file.write(content);
    }
    const QStringList blockFiles = Bench::writeBlockFiles(dir.path(), content);

    KVTestHttpPeer server;
    Bench::serveBlocks(server, content.left(blockSize));

    const auto task = std::make_shared<KVNetworkTask>();
    task->setID("S1");
    task->setTask_no("T1");
    task->setTransferURL(QString::fromUtf8(server.url("/transfer")));
    task->setBlocks(KVNetworkTaskBlock::split(content.size()));

    const double mib = kBlocks * double(blockSize) / (1024 * 1024);
    for (const bool download : {true, false}) {
        const char *name = download ? "download" : "upload";
        BlockRunner runner(task, source, download);
        const QString config = curlConfig(dir.path(), task, blockFiles, download, kBlocks);
        runner.run(50); // warm up the connection and the page cache
        const double ours = Bench::fastest(kRuns, [&](int) { return runner.run(kBlocks); });
        const double curl = Bench::fastest(kRuns, [&](int) {
            return Bench::timeProcess("curl", {"-K", config});
        });
        if (ours < 0 || curl < 0) {
            std::fprintf(stderr, "block %s failed (client %s, curl %s)\n", name, ours < 0 ? "failed" : "ok",
                         curl < 0 ? "failed" : "ok");
            return 1;
        }
        Bench::printRates(QString("block_") + name, "curl", mib, ours, curl);
    }
    return 0;
}
