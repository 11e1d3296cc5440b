// The transfer engines against the development server: a 256 MiB download through
// KVDownloadTaskManager and the block phase of a 256 MiB upload through KVUploadTaskManager, each
// against curl moving the same blocks on one kept-alive connection; a 1 GiB download through the
// engine against curl's plain GET of the same file to a file ("download_get_ratio"); the
// whole-file MD5 of a 1 GiB file against md5sum; and the peak resident memory of a 1 GiB download
// in a process of its own. Client and reference runs alternate in pairs; figures are medians.
#include "../common/BenchSupport.h"
#include "Kit/Function.h"
#include "Protocol/KorvelWebServiceHelper.h"
#include "Transfer/KVDownloadTaskManager.h"
#include "Transfer/KVUploadTaskManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kTransferSize = 256 * kMiB;
constexpr qint64 kBigSize = 1024 * kMiB;
constexpr int kRuns = 2;
constexpr int kPairs = 5;
constexpr int kBlockFiles = 16; // curl's upload bodies cycle through them

bool writePattern(const QString &path, qint64 size, char salt)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk(4 * kMiB, Qt::Uninitialized);
    for (qsizetype i = 0; i < chunk.size(); ++i)
        chunk[i] = char(i * 31 + i / 4093 + salt);
    for (qint64 left = size; left > 0; left -= chunk.size())
        if (file.write(chunk.constData(), std::min<qint64>(left, chunk.size())) < 0)
            return false;
    return true;
}

void setFirstByte(const QString &path, char value)
{
    QFile file(path);
    file.open(QIODevice::ReadWrite);
    file.write(&value, 1);
}

// One download to its end; seconds, or a negative number on failure.
class Download : public KVDownloadTaskManagerDelegate
{
public:
    double run(const QString &fileID, const QString &name, qint64 size, const QString &path)
    {
        KVDownloadTaskManager manager;
        manager.setDelegate(this);
        m_ok = false;
        QElapsedTimer clock;
        clock.start();
        manager.download(fileID, "", path, name, size);
        m_loop.exec();
        return m_ok ? clock.nsecsElapsed() / 1e9 : -1;
    }

private:
    void failed(KVDownloadTaskManager *, const QString &message) override
    {
        std::fprintf(stderr, "download failed: %s\n", qPrintable(message));
        m_loop.quit();
    }
    void downloadFinished(KVDownloadTaskManager *) override
    {
        m_ok = true;
        m_loop.quit();
    }
    bool m_ok = false;
    QEventLoop m_loop;
};

// The block phase of one upload: from the task's arrival (the first block goes out at once) to the
// last block accepted; the closing call is waited for but not counted.
class Upload : public KVUploadTaskManagerDelegate
{
public:
    double run(const QString &dirID, const QString &name, const QString &path)
    {
        KVUploadTaskManager manager;
        manager.setDelegate(this);
        m_ok = false;
        m_blockSeconds = -1;
        manager.upload("", dirID, name, path);
        m_loop.exec();
        return m_ok ? m_blockSeconds : -1;
    }

private:
    void taskInfoFinished(KVUploadTaskManager *) override { m_clock.start(); }
    void uploading(KVUploadTaskManager *, float progress) override
    {
        if (progress >= 1)
            m_blockSeconds = m_clock.nsecsElapsed() / 1e9;
    }
    void failed(KVUploadTaskManager *, const QString &message) override
    {
        std::fprintf(stderr, "upload failed: %s\n", qPrintable(message));
        m_loop.quit();
    }
    void uploadFinished(KVUploadTaskManager *) override
    {
        m_ok = m_blockSeconds > 0;
        if (!m_ok)
            std::fprintf(stderr, "upload finished without its blocks (the server held the file)\n");
        m_loop.quit();
    }
    QElapsedTimer m_clock;
    double m_blockSeconds = -1;
    bool m_ok = false;
    QEventLoop m_loop;
};

// The child of the memory figure: one download, then its peak resident set in KiB.
int rssChild(const QStringList &args)
{
    Bench::useServer(args.value(0), args.value(1));
    if (Download().run(args.value(2), "huge.bin", args.value(3).toLongLong(), args.value(4)) < 0)
        return 1;
    QFile status("/proc/self/status");
    status.open(QIODevice::ReadOnly);
    const QRegularExpressionMatch peak = QRegularExpression("VmHWM:\\s+(\\d+) kB").match(status.readAll());
    std::printf("%s\n", qPrintable(peak.captured(1)));
    return peak.hasMatch() ? 0 : 1;
}

void printPaired(const QString &figure, const QString &reference, double mib, const Bench::Paired &paired)
{
    std::printf("%s_client_mib_per_s: %.1f\n", qPrintable(figure), mib / paired.client);
    std::printf("%s_%s_mib_per_s: %.1f\n", qPrintable(figure), qPrintable(reference), mib / paired.reference);
    std::printf("%s_ratio: %.3f\n", qPrintable(figure), paired.ratio);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == "--rss-child")
        return rssChild(args.mid(2));

    QTemporaryDir dir;
    Bench::DevServer server;
    if (!server.start(
            dir.path(),
            QStringLiteral("{\"accounts\": [{\"name\": \"bench\", \"password\": \"bench123\", \"items\": ["
                           "{\"path\": \"/big.bin\", \"size\": %1, \"seed\": 3},"
                           "{\"path\": \"/huge.bin\", \"size\": %2, \"seed\": 4},"
                           "{\"path\": \"/up\", \"dir\": true}]}]}")
                .arg(kTransferSize)
                .arg(kBigSize)
                .toUtf8()))
        return Bench::fail("the development server did not start");
    const QString host = server.host();
    const QString auth = Bench::logIn(host, "bench", "bench123");
    QMap<QString, QString> ids;
    for (const KVFileListItemDescPtr &item : KorvelWebServiceHelper::parseGetFileListResult(
             Bench::post(KorvelWebServiceHelper::URL_GetFileListAPI(auth, "", "0"))))
        ids.insert(item->itemName(), item->dirID());

    Bench::printLoad();
    // Download.
    const QString downloaded = dir.filePath("downloaded.bin");
    const auto downTask = std::make_shared<KVDownloadTask>();
    if (!KorvelWebServiceHelper::fillFromDownloadTaskReply(*downTask, Bench::post(KorvelWebServiceHelper::URL_FSGetDownloadTaskAPI(
            auth, "", ids["big.bin"], "big.bin", kTransferSize))))
        return Bench::fail("no download task");
    // curl stores the blocks too, as the client does, each in a file of its own.
    QDir().mkpath(dir.filePath("curl-down"));
    const QString downConfig = Bench::curlConfig(dir.filePath("down.curl"), downTask, downTask->blocks(), {},
                                                 dir.filePath("curl-down"));
    const Bench::Paired down = Bench::paired(
        kPairs, [&](int) { return Download().run(ids["big.bin"], "big.bin", kTransferSize, downloaded); },
        [&](int) { return Bench::timeProcess("curl", {"-K", downConfig}); });
    QFile::remove(downloaded);
    if (down.failed())
        return Bench::fail("the download failed");
    printPaired("download", "curl", kTransferSize / kMiB, down);

    // The whole 1 GiB file: the engine's blocks against one plain GET, both to a file.
    const QString bigDownloaded = dir.filePath("big-downloaded.bin");
    const QString getOutput = dir.filePath("big-get.bin");
    const QString mediaURL = "http://" + host + "/media/" + ids["huge.bin"];
    const Bench::Paired whole = Bench::paired(
        kPairs, [&](int) { return Download().run(ids["huge.bin"], "huge.bin", kBigSize, bigDownloaded); },
        [&](int) { return Bench::timeProcess("curl", {"-s", "-f", "-o", getOutput, mediaURL}); });
    const bool sameSize = QFileInfo(bigDownloaded).size() == kBigSize && QFileInfo(getOutput).size() == kBigSize;
    QFile::remove(bigDownloaded);
    QFile::remove(getOutput);
    if (whole.failed() || !sameSize)
        return Bench::fail("the 1 GiB download failed");
    printPaired("download_get", "curl_get", kBigSize / kMiB, whole);

    // Upload: a new content each run, so that the server never holds it already.
    const QString source = dir.filePath("up.bin");
    if (!writePattern(source, kTransferSize, 1))
        return Bench::fail("cannot write the upload file");
    int uploads = 0;
    const auto oursUp = [&](int) {
        ++uploads;
        setFirstByte(source, char(uploads));
        return Upload().run(ids["up"], QString("up%1.bin").arg(uploads), source);
    };
    QStringList blockFiles;
    {
        QFile file(source);
        file.open(QIODevice::ReadOnly);
        blockFiles = Bench::writeBlockFiles(dir.path(), file.read(kBlockFiles * KVNetworkTaskBlockSize));
    }
    const auto curlUp = [&](int run) {
        setFirstByte(source, char(100 + run));
        const auto task = std::make_shared<KVUploadTask>();
        if (!KorvelWebServiceHelper::fillFromUploadTaskReply(*task, Bench::post(KorvelWebServiceHelper::URL_FSGetUploadTaskAPI(
                                               auth, "", ids["up"], QString("curl%1.bin").arg(run), source,
                                               kTransferSize, "2026-12-19 01:00:00")),
                                           source) ||
            task->blocks().isEmpty())
            return -1.0;
        return Bench::timeProcess(
            "curl", {"-K", Bench::curlConfig(dir.filePath("up.curl"), task, task->blocks(), blockFiles)});
    };
    const Bench::Paired up = Bench::paired(kPairs, oursUp, curlUp);
    QFile::remove(source);
    if (up.failed())
        return Bench::fail("the upload failed");
    printPaired("upload", "curl", kTransferSize / kMiB, up);

    // Whole-file MD5, both from the page cache.
    const QString big = dir.filePath("big.bin");
    if (!writePattern(big, kBigSize, 2))
        return Bench::fail("cannot write the 1 GiB file");
    const double oursMD5 = Bench::fastest(kRuns, [&](int) {
        QElapsedTimer clock;
        clock.start();
        return Function::sharedFunction().getMD5Data(big).isNull() ? -1 : clock.nsecsElapsed() / 1e9;
    });
    const double md5sum = Bench::fastest(kRuns, [&](int) { return Bench::timeProcess("md5sum", {big}); });
    QFile::remove(big);
    if (oursMD5 < 0 || md5sum < 0)
        return Bench::fail("the MD5 failed");
    Bench::printRates("md5", "md5sum", kBigSize / kMiB, oursMD5, md5sum);

    // Peak memory of a 1 GiB download, in a process of its own.
    QProcess child;
    const QString hugePath = dir.filePath("huge.bin");
    child.start(QCoreApplication::applicationFilePath(),
                {"--rss-child", host, auth, ids["huge.bin"], QString::number(kBigSize), hugePath});
    child.waitForFinished(600000);
    QFile::remove(hugePath);
    if (child.exitCode() != 0)
        return Bench::fail("the 1 GiB download failed");
    std::printf("download_peak_rss_mib: %.1f\n", child.readAllStandardOutput().trimmed().toDouble() / 1024);
    Bench::printLoad();
    return 0;
}
