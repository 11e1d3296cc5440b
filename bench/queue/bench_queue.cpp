// The upload queue's own cost per file: 100 album pictures (copies made and rows added as the album
// export makes them) sent through KVUploadTasksInDBManager with the pause between passes taken out,
// against curl sending the same task calls, blocks and closing calls, each kind in one process on
// one kept-alive connection. Client and curl runs alternate in pairs; figures are medians.
//
// upload_queue_ratio            curl's seconds / the queue's seconds (fire to the last row finished)
// upload_queue_fsyncs_per_file  fsync and fdatasync calls of this process per file, from the copy to
//                               the finished row (counted by wrapping the two calls, below)
// upload_queue_main_thread_ms   the longest stretch the main thread did not get to its event loop
//                               while the queue uploaded; a listener reads the rows on every report,
//                               as the upload list does when it reloads
#include "../common/BenchSupport.h"
#include "Analytics/DBAnalytics.h"
#include "Kit/KVCachedFileBuilder.h"
#include "Model/KVAccountInfo.h"
#include "Platform/Core/KVConfig.h"
#include "Platform/Core/KVPaths.h"
#include "Platform/Core/KVReachability.h"
#include "Protocol/KorvelWebServiceHelper.h"
#include "Protocol/jXMLToDictionaryReader.h"
#include "Storage/KVTasksDBHelper.h"
#include "Storage/KorvelDBHelper.h"
#include "Transfer/KVUploadTasksInDBManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <thread>

// Every sync of this process goes through these (SQLite's and QSaveFile's included): the executable's
// definitions come before libc's.
namespace {
std::atomic<long> g_syncs{0};
}

extern "C" int fsync(int fd)
{
    static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    ++g_syncs;
    return real(fd);
}

extern "C" int fdatasync(int fd)
{
    static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"));
    ++g_syncs;
    return real(fd);
}

namespace {

constexpr int kFiles = 100;
constexpr int kPairs = 5;
constexpr qint64 kPictureSize = 300000; // a full-screen JPEG of the album export: two blocks
const QString kUser = QStringLiteral("bench");
const QString kDiskID = QStringLiteral("d-bench");

// Different bytes for every file of every run, so that the server never holds one already.
QByteArray picture(int salt, int index)
{
    QByteArray bytes = Bench::pattern(kPictureSize);
    const QByteArray mark = QByteArray::number(salt) + '-' + QByteArray::number(index) + '-';
    bytes.replace(0, mark.size(), mark);
    return bytes;
}

// Counts the finished rows, and reads the rows on every report as the upload list does (its
// reload asks for the sections and for the rows of each of its two sections).
class Listener : public KVUploadTasksInDBManagerDelegate
{
public:
    int finished = 0;
    int failed = 0;
    bool reads = false; // whether it reads the rows as the upload list does
    std::function<void()> changed;

    void uploadTasksInDBManager(KVUploadTasksInDBManager *q, const KVTaskDBItemPtr &row) override
    {
        reload(q);
        if (row->status() == KVTaskStatusFinished)
            ++finished;
        if (row->status() == KVTaskStatusError)
            ++failed;
        if (changed)
            changed();
    }
    void uploadTasksInDBManager(KVUploadTasksInDBManager *q, int rowID, float progress) override
    {
        reload(q);
        if (progress == 0 && rowID != 0) { // a failed transfer reports progress 0
            for (const KVTaskDBItemPtr &row : q->tasks())
                if (row->ID() == rowID && row->status() == KVTaskStatusError)
                    ++failed;
            if (changed)
                changed();
        }
    }
    void uploadTasksInDBManager(KVUploadTasksInDBManager *q) override { reload(q); }
    void uploadTasksInDBManager(KVUploadTasksInDBManager *q, int) override { reload(q); }

private:
    void reload(KVUploadTasksInDBManager *q) const
    {
        if (!reads)
            return;
        for (int read = 0; read < 3; ++read)
            q->tasks();
    }
};

struct ClientRun
{
    double seconds = -1;
    double syncsPerFile = -1;
    double addMsPerFile = -1;
    double addSyncsPerFile = -1;
    double mainThreadMs = -1;
};

// Copies the pictures and queues their rows, as the album export does; false when one failed.
bool addPictures(int salt, const QString &dirID)
{
    KVUploadTasksInDBManager &queue = KVUploadTasksInDBManager::sharedKVUploadTasksInDBManager();
    for (int i = 0; i < kFiles; ++i) {
        const QString name = QStringLiteral("2027-01-04_10-00-00_%1.jpg").arg(salt * 1000 + i);
        const QString path = KVCachedFileBuilder::sharedKVCachedFileBuilder().create(name, picture(salt, i));
        auto row = std::make_shared<KVTaskDBItem>();
        row->setFileName(name);
        row->setDataPathName(path);
        row->setCreateDate(QStringLiteral("2027-01-04_10-00-00"));
        row->setUserName(kUser);
        row->setDirID(dirID);
        if (path.isNull() || !queue.addTask(row)) {
            std::fprintf(stderr, "could not queue %s\n", qPrintable(name));
            return false;
        }
    }
    return true;
}

// The queue sends the pictures. Without the export, the rows are all queued before the clock
// starts at fire, and the listener does not read (the queue's own cost); with it, the queue runs
// while the export thread queues them and the listener reads as the upload list does.
ClientRun runQueue(int salt, const QString &dirID, Listener &listener, bool withExport)
{
    KVUploadTasksInDBManager &queue = KVUploadTasksInDBManager::sharedKVUploadTasksInDBManager();
    ClientRun result;
    const long syncsAtStart = g_syncs.load();
    QElapsedTimer adding;
    adding.start();
    if (!withExport && !addPictures(salt, dirID))
        return result;
    result.addMsPerFile = adding.nsecsElapsed() / 1e6 / kFiles;
    result.addSyncsPerFile = double(g_syncs.load() - syncsAtStart) / kFiles;

    listener.finished = 0;
    listener.failed = 0;
    QEventLoop loop;
    listener.changed = [&] {
        if (listener.finished + listener.failed == kFiles)
            loop.quit();
    };
    // The main thread's longest stretch away from its event loop.
    Bench::MainThreadGaps gaps;
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);

    QElapsedTimer clock;
    clock.start();
    gaps.start();
    listener.reads = withExport;
    queue.fire();
    std::thread exporter;
    std::atomic<bool> exported{true};
    if (withExport)
        exporter = std::thread([&] { exported = addPictures(salt, dirID); });
    loop.exec();
    if (exporter.joinable())
        exporter.join();
    listener.reads = false;
    const double seconds = clock.nsecsElapsed() / 1e9;
    gaps.stop();
    listener.changed = nullptr;
    queue.cancleAllTasks(); // the queue rests between runs
    if (listener.finished != kFiles || !exported) {
        std::fprintf(stderr, "%d of %d files finished, %d failed\n", listener.finished, kFiles, listener.failed);
        return result;
    }
    result.seconds = seconds;
    result.syncsPerFile = double(g_syncs.load() - syncsAtStart) / kFiles;
    result.mainThreadMs = std::max<qint64>(0, gaps.longestNs() - 1000000) / 1e6;
    KVTasksDBHelper::sharedKVTasksDBHelper().removeTasksByFinished();
    return result;
}

// The same files' requests through curl: the task calls in one process, then, from their answers,
// every block and closing call in another. Seconds of the two processes, or a negative number.
class CurlRun
{
public:
    CurlRun(const QString &folder, const QString &auth, const QString &dirID)
        : m_folder(folder)
        , m_auth(auth)
        , m_dirID(dirID)
    {}

    double run(int salt)
    {
        const QString dir = QStringLiteral("%1/curl-%2").arg(m_folder).arg(salt);
        QDir().mkpath(dir);
        QStringList names, paths;
        QFile taskConfig(dir + "/tasks.curl");
        taskConfig.open(QIODevice::WriteOnly);
        QTextStream tasks(&taskConfig);
        tasks << "silent\nshow-error\nfail\n";
        for (int i = 0; i < kFiles; ++i) {
            names << QStringLiteral("2027-01-04_11-00-00_%1.jpg").arg(salt * 1000 + i);
            paths << QStringLiteral("%1/%2").arg(dir).arg(i);
            QFile file(paths.last());
            file.open(QIODevice::WriteOnly);
            file.write(picture(salt, i));
            file.close();
            tasks << "url = \""
                  << KorvelWebServiceHelper::URL_FSGetUploadTaskAPI(m_auth, kDiskID, m_dirID, names.last(),
                                                                    paths.last(), kPictureSize,
                                                                    QStringLiteral("2027-01-04 11:00:00"))
                  << "\"\nrequest = \"POST\"\noutput = \"" << paths.last() << ".task\"\n";
            if (i + 1 < kFiles)
                tasks << "next\n";
        }
        tasks.flush();
        taskConfig.close();
        const double taskSeconds = Bench::timeProcess("curl", {"-K", taskConfig.fileName()});
        if (taskSeconds < 0)
            return -1;

        QFile blockConfig(dir + "/blocks.curl");
        blockConfig.open(QIODevice::WriteOnly);
        QTextStream blocks(&blockConfig);
        blocks << "silent\nshow-error\nfail\n";
        for (int i = 0; i < kFiles; ++i) {
            QFile answer(paths[i] + ".task");
            answer.open(QIODevice::ReadOnly);
            const auto shared = std::make_shared<KVUploadTask>();
            KVUploadTask &task = *shared;
            if (!KorvelWebServiceHelper::fillFromUploadTaskReply(
                    task, jXMLToDictionaryReader::dictionaryForXMLData(answer.readAll()), paths[i]) ||
                task.file_exist() == QLatin1String("true") || task.blocks().isEmpty()) {
                std::fprintf(stderr, "no upload task for %s\n", qPrintable(names[i]));
                return -1;
            }
            QFile file(paths[i]);
            file.open(QIODevice::ReadOnly);
            QDir().mkpath(paths[i] + "-blocks");
            const QStringList blockFiles = Bench::writeBlockFiles(paths[i] + "-blocks", file.readAll());
            Bench::writeCurlBlocks(blocks, shared, Bench::listOf(task.blocks()), blockFiles);
            blocks << "next\n"
                   << "url = \"" << KorvelWebServiceHelper::URL_FSGetUploadTaskEndAPI(shared) << "\"\n"
                   << "request = \"POST\"\noutput = \"/dev/null\"\n";
            if (i + 1 < kFiles)
                blocks << "next\n";
        }
        blocks.flush();
        blockConfig.close();
        const double blockSeconds = Bench::timeProcess("curl", {"-K", blockConfig.fileName()});
        return blockSeconds < 0 ? -1 : taskSeconds + blockSeconds;
    }

private:
    QString m_folder;
    QString m_auth;
    QString m_dirID;
};

// A sync through each way the client syncs must be counted, or the figure means nothing.
bool syncsAreCounted(const QString &folder)
{
    const long before = g_syncs.load();
    QSaveFile file(folder + "/probe");
    file.open(QIODevice::WriteOnly);
    file.write("probe");
    file.commit();
    const bool saveFileCounted = g_syncs.load() > before;
    KorvelDBHelper::addGlobalSectionValue(QStringLiteral("bench_probe"), QStringLiteral("1"));
    return saveFileCounted && g_syncs.load() > before + 1;
}

int runBench()
{
    QTemporaryDir dir;
    Bench::DevServer server;
    if (!server.start(dir.path(), QStringLiteral("{\"accounts\": [{\"name\": \"bench\", \"password\": \"bench123\", "
                                                 "\"user_name\": \"bench\", \"disk_id\": \"d-bench\", "
                                                 "\"items\": [{\"path\": \"/up\", \"dir\": true}]}]}")
                                      .toUtf8()))
        return Bench::fail("the development server did not start");
    const QString auth = Bench::logIn(server.host(), "bench", "bench123");
    QString dirID;
    for (const KVFileListItemDescPtr &item : KorvelWebServiceHelper::parseGetFileListResult(
             Bench::post(KorvelWebServiceHelper::URL_GetFileListAPI(auth, kDiskID, "0"))))
        if (item->itemName() == "up")
            dirID = item->dirID();
    if (dirID.isEmpty())
        return Bench::fail("no upload folder on the development server");

    // The session of a logged-in user, on Wi-Fi, with its databases in a home of its own.
    KVPaths::setHome(dir.filePath("home"));
    KVAccountInfo &session = KVAccountInfo::sharedKVAccountInfo();
    session.KVUserInfo()->setUserName(kUser);
    session.KVUserInfo()->setUserID(QStringLiteral("u-bench"));
    session.KVUserInfo()->setDiskID(kDiskID);
    // Usage records go to the development server too.
    KVConfig::shared().setValue(QStringLiteral("default_server_host"), server.host());
    KVReachability::setCurrent(std::make_shared<KVFakeReachability>(KVNetworkStatus::ReachableViaWiFi));
    if (!KorvelDBHelper::createDB() || !DBAnalytics::sharedDBAnalytics().createDBIfNotExist())
        return Bench::fail("no databases");
    if (!syncsAreCounted(dir.path()))
        return Bench::fail("the syncs of this process are not counted");

    KVUploadTasksInDBManager &queue = KVUploadTasksInDBManager::sharedKVUploadTasksInDBManager();
    Listener listener;
    queue.addDelegate(&listener);
    queue.setPassInterval(0);
    queue.run();

    Bench::printLoad();
    CurlRun curl(dir.path(), auth, dirID);
    // A first run of each side warms the connections, the server and the page cache.
    if (runQueue(1, dirID, listener, false).seconds < 0 || curl.run(2) < 0)
        return Bench::fail("the warm-up failed");
    std::vector<double> adds, addSyncs, mainThreadSending;
    int salt = 10;
    const Bench::Paired figures = Bench::paired(
        kPairs,
        [&](int) {
            const ClientRun run = runQueue(++salt, dirID, listener, false);
            adds.push_back(run.addMsPerFile);
            addSyncs.push_back(run.addSyncsPerFile);
            mainThreadSending.push_back(run.mainThreadMs);
            return run.seconds;
        },
        [&](int) { return curl.run(++salt); });
    if (figures.failed())
        return Bench::fail("a run failed");
    // The main thread while the export queues rows and the list reads them, and every sync of a
    // file's life, from its copy to its finished row.
    std::vector<double> syncs, mainThread;
    for (int run = 0; run < kPairs; ++run) {
        const ClientRun exported = runQueue(++salt, dirID, listener, true);
        if (exported.seconds < 0)
            return Bench::fail("a run with the export failed");
        syncs.push_back(exported.syncsPerFile);
        mainThread.push_back(exported.mainThreadMs);
    }
    std::printf("upload_queue_client_s: %.3f\n", figures.client);
    std::printf("upload_queue_curl_s: %.3f\n", figures.reference);
    std::printf("upload_queue_ratio: %.3f\n", figures.ratio);
    std::printf("upload_queue_fsyncs_per_file: %.2f\n", Bench::median(syncs));
    std::printf("upload_queue_add_ms_per_file: %.2f\n", Bench::median(adds));
    std::printf("upload_queue_add_fsyncs_per_file: %.2f\n", Bench::median(addSyncs));
    std::printf("upload_queue_main_thread_ms: %.1f\n", Bench::median(mainThread));
    std::printf("upload_queue_main_thread_ms_sending_only: %.1f\n", Bench::median(mainThreadSending));
    Bench::printLoad();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int code = runBench();
    std::fflush(stdout);
    // The queue's worker lives as long as the process: end it here rather than unwind under it.
    std::_Exit(code);
}
