// The transfer engines against the development server: a 256 MiB download through
// KVDownloadTaskManager and the block phase of a 256 MiB upload through KVUploadTaskManager, each
// against curl moving the same blocks on one kept-alive connection; the whole-file MD5 of a 1 GiB
// file against md5sum; and the peak resident memory of a 1 GiB download in a process of its own.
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

int fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    return 1;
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
        return fail("the development server did not start");
    const QString host = server.host();
    const QString auth = Bench::logIn(host, "bench", "bench123");
    QMap<QString, QString> ids;
    for (const KVFileListItemDescPtr &item : KorvelWebServiceHelper::parseGetFileListResult(
             Bench::post(KorvelWebServiceHelper::URL_GetFileListAPI(auth, "", "0"))))
        ids.insert(item->itemName(), item->dirID());

    // Download.
    const QString downloaded = dir.filePath("downloaded.bin");
    const double ours = Bench::fastest(
        kRuns, [&](int) { return Download().run(ids["big.bin"], "big.bin", kTransferSize, downloaded); });
    QFile::remove(downloaded);
    const auto downTask = std::make_shared<KVDownloadTask>();
    if (!KorvelWebServiceHelper::fillFromDownloadTaskReply(*downTask, Bench::post(KorvelWebServiceHelper::URL_FSGetDownloadTaskAPI(
            auth, "", ids["big.bin"], "big.bin", kTransferSize))))
        return fail("no download task");
    // curl stores the blocks too, as the client does, each in a file of its own.
    QDir().mkpath(dir.filePath("curl-down"));
    const QString downConfig = Bench::curlConfig(dir.filePath("down.curl"), downTask, downTask->blocks(), {},
                                                 dir.filePath("curl-down"));
    const double curlDown = Bench::fastest(kRuns, [&](int) {
        return Bench::timeProcess("curl", {"-K", downConfig});
    });
    if (ours < 0 || curlDown < 0)
        return fail("the download failed");
    Bench::printRates("download", "curl", kTransferSize / kMiB, ours, curlDown);

    // Upload: a new content each run, so that the server never holds it already.
    const QString source = dir.filePath("up.bin");
    if (!writePattern(source, kTransferSize, 1))
        return fail("cannot write the upload file");
    const double oursUp = Bench::fastest(kRuns, [&](int run) {
        setFirstByte(source, char(run));
        return Upload().run(ids["up"], QString("up%1.bin").arg(run), source);
    });
    QStringList blockFiles;
    {
        QFile file(source);
        file.open(QIODevice::ReadOnly);
        blockFiles = Bench::writeBlockFiles(dir.path(), file.read(kBlockFiles * KVNetworkTaskBlockSize));
    }
    const double curlUp = Bench::fastest(kRuns, [&](int run) {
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
    });
    QFile::remove(source);
    if (oursUp < 0 || curlUp < 0)
        return fail("the upload failed");
    Bench::printRates("upload", "curl", kTransferSize / kMiB, oursUp, curlUp);

    // Whole-file MD5, both from the page cache.
    const QString big = dir.filePath("big.bin");
    if (!writePattern(big, kBigSize, 2))
        return fail("cannot write the 1 GiB file");
    const double oursMD5 = Bench::fastest(kRuns, [&](int) {
        QElapsedTimer clock;
        clock.start();
        return Function::sharedFunction().getMD5Data(big).isNull() ? -1 : clock.nsecsElapsed() / 1e9;
    });
    const double md5sum = Bench::fastest(kRuns, [&](int) { return Bench::timeProcess("md5sum", {big}); });
    QFile::remove(big);
    if (oursMD5 < 0 || md5sum < 0)
        return fail("the MD5 failed");
    Bench::printRates("md5", "md5sum", kBigSize / kMiB, oursMD5, md5sum);

    // Peak memory of a 1 GiB download, in a process of its own.
    QProcess child;
    const QString hugePath = dir.filePath("huge.bin");
    child.start(QCoreApplication::applicationFilePath(),
                {"--rss-child", host, auth, ids["huge.bin"], QString::number(kBigSize), hugePath});
    child.waitForFinished(600000);
    QFile::remove(hugePath);
    if (child.exitCode() != 0)
        return fail("the 1 GiB download failed");
    std::printf("download_peak_rss_mib: %.1f\n", child.readAllStandardOutput().trimmed().toDouble() / 1024);
    return 0;
}
