// The development server moving blocks: curl on one kept-alive connection sends 1,000 download
// and 1,000 upload blocks of 262,144 bytes through it, and the same requests through the tests'
// minimal peer, which only answers, as the reference.
#include "../../tests/common/KVTestHttpPeer.h"
#include "Model/KVAccountInfo.h"
#include "Model/KVNetworkTask.h"
#include "Protocol/KorvelWebServiceHelper.h"
#include "Protocol/jXMLToDictionaryReader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kBlocks = 1000;
constexpr int kRuns = 3;
constexpr int kFileBlocks = 16; // the file moved; the blocks cycle through it

KorvelServiceReply post(const QString &url)
{
    QProcess curl;
    curl.start("curl", {"-s", "-X", "POST", url});
    curl.waitForFinished(30000);
    return jXMLToDictionaryReader::dictionaryForXMLData(curl.readAllStandardOutput());
}

QString textAt(const KorvelServiceReply &reply, const QStringList &path)
{
    const QVariantMap *element = KorvelReply::root(reply);
    for (const QString &name : path)
        element = KorvelReply::child(element, name);
    return KorvelReply::text(element);
}

QString curlConfig(const QString &path, const KVNetworkTaskPtr &task, const QStringList &blockFiles, bool download)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QTextStream out(&file);
    out << "silent\nshow-error\nfail\n";
    for (int i = 0; i < kBlocks; ++i) {
        const auto block = task->blocks()[i % kFileBlocks];
        out << "url = \"" << task->transferURL() << "\"\n"
            << "request = \"POST\"\noutput = \"/dev/null\"\nheader = \"Expect:\"\n"
            << "header = \"method: " << (download ? "down" : "up") << "\"\n"
            << "header = \"taskNo: " << task->task_no() << "\"\n"
            << "header = \"filerange: " << block->start() << '-' << block->end() << "\"\n"
            << "header = \"stid: " << task->ID() << "\"\n";
        if (!download)
            out << "data-binary = \"@" << blockFiles[i % kFileBlocks] << "\"\n";
        if (i + 1 < kBlocks)
            out << "next\n";
    }
    return path;
}

double bestOf(const QString &config)
{
    double fastest = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer clock;
        clock.start();
        if (QProcess::execute("curl", {"-K", config}) != 0)
            return -1;
        fastest = std::min(fastest, clock.nsecsElapsed() / 1e9);
    }
    return fastest;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const qint64 blockSize = KVNetworkTaskBlockSize;
    const qint64 fileSize = kFileBlocks * blockSize;

    QFile fixture(dir.filePath("fixture.json"));
    fixture.open(QIODevice::WriteOnly);
    fixture.write(QStringLiteral("{\"accounts\": [{\"name\": \"bench\", \"password\": \"bench123\", \"items\": "
                                 "[{\"path\": \"/down.bin\", \"size\": %1}, {\"path\": \"/up\", \"dir\": true}]}]}")
                      .arg(fileSize)
                      .toUtf8());
    fixture.close();
    QByteArray content(fileSize, Qt::Uninitialized);
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char(i * 31 + i / 4093);
    const QString source = dir.filePath("source.bin");
    QStringList blockFiles;
    QFile sourceFile(source);
    sourceFile.open(QIODevice::WriteOnly);
    sourceFile.write(content);
    sourceFile.close();
    for (int i = 0; i < kFileBlocks; ++i) {
        blockFiles << dir.filePath(QString("block%1").arg(i));
        QFile part(blockFiles.last());
        part.open(QIODevice::WriteOnly);
        part.write(content.mid(i * blockSize, blockSize));
    }

    QProcess server;
    server.start(QCoreApplication::applicationDirPath() + "/../korvel-devserver",
                 {"--port", "0", "--quiet", "--state", dir.filePath("state"), "--fixture", fixture.fileName()});
    server.waitForReadyRead(30000);
    const QRegularExpressionMatch listening =
        QRegularExpression("listening on (127\\.0\\.0\\.1:\\d+)").match(QString::fromUtf8(server.readAllStandardOutput()));
    if (!listening.hasMatch()) {
        std::fprintf(stderr, "the development server did not start\n");
        return 1;
    }
    const QString host = listening.captured(1);

    // Log in and ask for one task each way, as the client does.
    KorvelWebServiceHelper::setCommCtrlURL("http://" + host + "/orxauth/rest/user/login");
    KorvelWebServiceHelper::setProxyURL("http://" + host + "/orxproxy/rest/api");
    const QString sid = textAt(post(KorvelWebServiceHelper::URL_LoginWZ("bench", "bench123")), {"result_info", "code"});
    const QString auth = textAt(post(KorvelWebServiceHelper::URL_Connect(sid)), {"user_info", "connect_code"});
    KVAccountInfo::sharedKVAccountInfo().setAuthCode(auth);
    const KorvelServiceReply root = post(KorvelWebServiceHelper::URL_GetFileListAPI(auth, "", "0"));
    QString downID, upID;
    for (const KVFileListItemDescPtr &item : KorvelWebServiceHelper::parseGetFileListResult(root))
        (item->itemName() == "up" ? upID : downID) = item->dirID();
    const auto down = std::make_shared<KVDownloadTask>();
    const auto up = std::make_shared<KVUploadTask>();
    if (!down->fillFromDownloadTaskReply(post(
            KorvelWebServiceHelper::URL_FSGetDownloadTaskAPI(auth, "", downID, "down.bin", fileSize))) ||
        !up->fillFromUploadTaskReply(post(KorvelWebServiceHelper::URL_FSGetUploadTaskAPI(
                                         auth, "", upID, "up.bin", source, fileSize, "2013-05-01 10:00:00")),
                                     source)) {
        std::fprintf(stderr, "no transfer tasks from the development server\n");
        return 1;
    }

    KVTestHttpPeer peer;
    peer.setRecording(false);
    const QByteArray downloadBody = content.left(blockSize);
    peer.setHandler([&downloadBody](const KVTestHttpRecord &r) {
        return r.header("method") == "down" ? KVTestHttpReply::withBody(downloadBody) : KVTestHttpReply();
    });
    const auto reference = std::make_shared<KVNetworkTask>();
    reference->setID("S1");
    reference->setTask_no("T1");
    reference->setTransferURL(QString::fromUtf8(peer.url("/fs")));
    reference->setBlocks(down->blocks());

    const double mib = kBlocks * double(blockSize) / (1024 * 1024);
    for (const bool download : {true, false}) {
        const char *name = download ? "download" : "upload";
        const KVNetworkTaskPtr task = download ? KVNetworkTaskPtr(down) : KVNetworkTaskPtr(up);
        const double ours = bestOf(curlConfig(dir.filePath(QString("%1.curl").arg(name)), task, blockFiles, download));
        const double peerTime =
            bestOf(curlConfig(dir.filePath(QString("%1-peer.curl").arg(name)), reference, blockFiles, download));
        if (ours < 0 || peerTime < 0) {
            std::fprintf(stderr, "%s blocks failed\n", name);
            return 1;
        }
        std::printf("devserver_%s_1000_blocks_s: %.3f\n", name, ours);
        std::printf("devserver_%s_mib_per_s: %.1f\n", name, mib / ours);
        std::printf("devserver_%s_ratio: %.3f\n", name, peerTime / ours);
    }
    server.terminate();
    server.waitForFinished(5000);
    return 0;
}
