// The development server moving blocks: curl on one kept-alive connection sends 1,000 download
// and 1,000 upload blocks of 262,144 bytes through it, and the same requests through the tests'
// minimal peer, which only answers, as the reference.
#include "../../tests/common/KVTestHttpPeer.h"
#include "../common/BenchSupport.h"
#include "Model/KVNetworkTask.h"
#include "Protocol/KorvelWebServiceHelper.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kBlocks = 1000;
constexpr int kRuns = 3;
constexpr int kFileBlocks = 16; // the file moved; the blocks cycle through it

// The task's first kFileBlocks blocks, again and again, kBlocks in all.
QList<KVNetworkTaskBlockPtr> cycledBlocks(const KVNetworkTaskPtr &task)
{
    // Needs at least kFileBlocks blocks in the task, which a file of exactly that many blocks
    // gives. The last entry, 999, is block 999 % 16 = 7.
    QList<KVNetworkTaskBlockPtr> blocks;
    for (int i = 0; i < kBlocks; ++i)
        blocks << task->blocks()[i % kFileBlocks];
    return blocks;
}

double bestOf(const QString &config)
{
    return Bench::fastest(kRuns, [&](int) { return Bench::timeProcess("curl", {"-K", config}); });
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
    QFile sourceFile(source);
    sourceFile.open(QIODevice::WriteOnly);
    sourceFile.write(content);
    sourceFile.close();
    // curlConfig picks body i % 16 and cycledBlocks picks range i % 16, so an uploaded body holds
    // the bytes of the source that its filerange names.
    const QStringList blockFiles = Bench::writeBlockFiles(dir.path(), content);

    // Declared after dir, so the server is stopped before the folder with its state is deleted.
    Bench::DevServer server;
    if (!server.start(dir.path(),
                      QStringLiteral("{\"accounts\": [{\"name\": \"bench\", \"password\": \"bench123\", "
                                     "\"items\": [{\"path\": \"/down.bin\", \"size\": %1}, "
                                     "{\"path\": \"/up\", \"dir\": true}]}]}")
                          .arg(fileSize)
                          .toUtf8())) {
        std::fprintf(stderr, "the development server did not start\n");
        return 1;
    }

    // Log in and ask for one task each way, as the client does.
    const QString auth = Bench::logIn(server.host(), "bench", "bench123");
    const KorvelServiceReply root = Bench::post(KorvelWebServiceHelper::URL_GetFileListAPI(auth, "", "0"));
    QString downID, upID;
    // The fixture puts two entries in the root, so whatever is not "up" is taken for the file.
    for (const KVFileListItemDescPtr &item : KorvelWebServiceHelper::parseGetFileListResult(root))
        (item->itemName() == "up" ? upID : downID) = item->dirID();
    const auto down = std::make_shared<KVDownloadTask>();
    const auto up = std::make_shared<KVUploadTask>();
    if (!KorvelWebServiceHelper::fillFromDownloadTaskReply(*down, Bench::post(
            KorvelWebServiceHelper::URL_FSGetDownloadTaskAPI(auth, "", downID, "down.bin", fileSize))) ||
        !KorvelWebServiceHelper::fillFromUploadTaskReply(*up, Bench::post(KorvelWebServiceHelper::URL_FSGetUploadTaskAPI(
                                         auth, "", upID, "up.bin", source, fileSize, "2013-05-01 10:00:00")),
                                     source)) {
        std::fprintf(stderr, "no transfer tasks from the development server\n");
        return 1;
    }

    KVTestHttpPeer peer;
    // Download requests are answered with the first block whatever their range: the size is that
    // of a full block, and curl writes the bytes to /dev/null.
    Bench::serveBlocks(peer, content.left(blockSize));
    // Built by hand, without a server reply, from fixed ids and the peer's address. The download's
    // ranges serve both directions, since curlConfig tells them apart by the bodies and not by the
    // task.
    const auto reference = std::make_shared<KVNetworkTask>();
    reference->setID("S1");
    reference->setTask_no("T1");
    reference->setTransferURL(QString::fromUtf8(peer.url("/fs")));
    reference->setBlocks(down->blocks());

    // 1,000 blocks of 262,144 bytes are 250 MiB; the conversion to double keeps the division from
    // dropping a fraction.
    const double mib = kBlocks * double(blockSize) / (1024 * 1024);
    for (const bool download : {true, false}) {
        const char *name = download ? "download" : "upload";
        const KVNetworkTaskPtr task = download ? KVNetworkTaskPtr(down) : KVNetworkTaskPtr(up);
        // An empty list makes curlConfig write a download.
        const QStringList bodies = download ? QStringList() : blockFiles;
        const double ours = bestOf(
            Bench::curlConfig(dir.filePath(QString("%1.curl").arg(name)), task, cycledBlocks(task), bodies));
        const double peerTime = bestOf(Bench::curlConfig(dir.filePath(QString("%1-peer.curl").arg(name)),
                                                         reference, cycledBlocks(reference), bodies));
        // Tested before the divisions below, as a failed side comes back as -1 seconds.
        if (ours < 0 || peerTime < 0) {
            std::fprintf(stderr, "%s blocks failed\n", name);
            return 1;
        }
        std::printf("devserver_%s_1000_blocks_s: %.3f\n", name, ours);
        std::printf("devserver_%s_mib_per_s: %.1f\n", name, mib / ours);
        // Below 1 the development server took longer than the peer: 0.5 s against 0.4 s prints
        // 0.800, beside a rate of 500.0 MiB per second.
        std::printf("devserver_%s_ratio: %.3f\n", name, peerTime / ours);
    }
    return 0;
}
