// Crash safety of the upload queue: a child process queues several files and is killed
// (SIGKILL) at random points of its uploads, then restarted in the same home, against the
// development server. In the end no row is lost, none is left uploading, and every file is on
// the server exactly once with its MD5.
#include "devserver/DevServerTestSupport.h"

#include "Kit/Function.h"
#include "Kit/KVCachedFileBuilder.h"
#include "Model/KVAccountInfo.h"
#include "Platform/Core/KVPaths.h"
#include "Platform/Core/KVReachability.h"
#include "Protocol/KorvelWebServiceHelper.h"
#include "Storage/KVTasksDBHelper.h"
#include "Storage/KorvelDBHelper.h"
#include "Transfer/KVUploadTasksInDBManager.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A higher number of files keeps work waiting when a kill lands; each kill is followed by a
// restart on the same rows.
constexpr int kFiles = 5;
constexpr int kKills = 5;
const QString kUser = QStringLiteral("carol");
// The name and disk id must agree with kUser and with what useSession() sets. The empty list means
// that the files found on the server later were put there by the uploads.
const QByteArray kFixture = R"({"accounts": [
 {"name": "carol", "password": "carolpw12", "user_name": "carol", "disk_id": "d-carol", "items": []}]})";

// Depends on the index alone, so parent and child agree on the names without exchanging them.
QString fileName(int i)
{
    return QStringLiteral("2026-12-19_01-00-00_%1.caf").arg(i);
}

// Several blocks each, the last one partial.
QByteArray fileContent(int i)
{
    // File 0 is two full blocks and 1000 bytes, file 4 two blocks and 5000, so no two files have
    // the same size.
    QByteArray bytes(2 * KVNetworkTaskBlockSize + 1000 * (i + 1), Qt::Uninitialized);
    // The seed comes from the index, which lets the parent rebuild the same bytes and compare
    // their MD5 with the server's.
    QRandomGenerator generator(quint32(i + 1));
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return bytes;
}

// Account and proxy settings live in process-wide objects, so the parent and each child have to
// call this for themselves.
void useSession(const QString &api, const QString &authCode)
{
    KVAccountInfo &session = KVAccountInfo::sharedKVAccountInfo();
    session.KVUserInfo()->setUserName(kUser);
    session.KVUserInfo()->setDiskID(QStringLiteral("d-carol"));
    session.setAuthCode(authCode);
    KorvelWebServiceHelper::setProxyURL(api);
}

// The child: queues the files when asked, then runs the queue until no row waits.
int runChild()
{
    // The fake network state is set before the queue is first asked for, so the uploads do not
    // depend on the machine's real connection.
    KVReachability::setCurrent(std::make_shared<KVFakeReachability>(KVNetworkStatus::ReachableViaWiFi));
    useSession(qEnvironmentVariable("KV_CHILD_API"), qEnvironmentVariable("KV_CHILD_AUTH"));
    KVUploadTasksInDBManager &queue = KVUploadTasksInDBManager::sharedKVUploadTasksInDBManager();
    queue.setPassInterval(20);
    // Set for the first child only. Later ones must go on from the rows their predecessor left,
    // and queueing again would hide a lost row.
    if (qEnvironmentVariableIsSet("KV_CHILD_QUEUE")) {
        for (int i = 0; i < kFiles; ++i) {
            const QString path =
                KVCachedFileBuilder::sharedKVCachedFileBuilder().create(fileName(i), fileContent(i));
            auto row = std::make_shared<KVTaskDBItem>();
            row->setFileName(fileName(i));
            row->setDataPathName(path);
            row->setCreateDate(QStringLiteral("2026-12-19 01:00:00"));
            row->setUserName(kUser);
            row->setDirID(QStringLiteral("0"));
            // The cached file is made before its row, so no row names data that was never written.
            // Exit code 2 means queueing failed, 3 that the time ran out.
            if (path.isNull() || !queue.addTask(row))
                return 2;
        }
    }
    printf("queued\n");
    // Output to a pipe is buffered, so without the flush the parent would wait in vain for this
    // word. It comes after the queueing, so a kill cannot hit a half-filled queue.
    fflush(stdout);
    queue.run();
    queue.fire();
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const QList<KVTaskDBItemPtr> rows = queue.tasks();
        // Failed and stopped rows end the loop too, as does an empty list, so exit code 0 says
        // only that no work is left. The parent looks at the statuses itself.
        if (std::none_of(rows.begin(), rows.end(), [](const KVTaskDBItemPtr &row) {
                return row->status() == KVTaskStatusWait || row->status() == KVTaskStatusUploading;
            }))
            return 0;
        if (clock.elapsed() > 60000)
            return 3;
        // Runs the event loop between two checks; a plain sleep would hold up the transfers.
        QTest::qWait(20);
    }
}

} // namespace

class TestCrashSafety : public QObject
{
    Q_OBJECT
    KVDevServerProcess server;
    // Shared by the parent and every child, so that the database and the cached files survive each
    // kill.
    QTemporaryDir home;
    QString authCode;

    // Starts this same program again, with an argument that main() turns into runChild(). Home,
    // server address and login code travel in the environment.
    void startChild(QProcess &child, bool queueFiles)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KORVEL_HOME", home.path());
        env.insert("KV_CHILD_API", server.apiBase());
        env.insert("KV_CHILD_AUTH", authCode);
        if (queueFiles)
            env.insert("KV_CHILD_QUEUE", "1");
        child.setProcessEnvironment(env);
        // The child's messages go to the parent's error output, while its standard output stays
        // readable for the "queued" check.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {"--queue-child"});
    }

    // Reads the database from the parent process, so it also works when the child is dead.
    QMap<QString, int> statuses() const
    {
        QMap<QString, int> result;
        for (const KVTaskDBItemPtr &row : KVTasksDBHelper::sharedKVTasksDBHelper().getTasks(kUser))
            result.insert(row->fileName(), row->status());
        return result;
    }

    // Name -> (count, MD5) of the files in the server's root folder.
    QMap<QString, QPair<int, QString>> serverFiles()
    {
        DevTest::Session session(server.port());
        session.authCode = authCode;
        const KorvelServiceReply reply =
            session.call("qorta_api_file_list_id", {{"dirid", "0"}, {"thumbtype", "2"}});
        QMap<QString, QPair<int, QString>> files;
        for (const KorvelReplyNode &e : KorvelReplyNode::root(reply).child(u"entries").children(u"entry")) {
            // A name seen for the first time starts at zero, so a file uploaded twice ends with a
            // count of 2 instead of being overwritten in the map.
            auto &file = files[e.textAt(u"name")];
            ++file.first;
            file.second = e.textAt(u"md5");
        }
        return files;
    }

private slots:
    void initTestCase()
    {
        KVDevServerProcess::Options options;
        options.fixture = kFixture;
        options.faults = {"up delay=60"}; // blocks take a while, so kills land inside uploads
        QVERIFY2(server.start(options), qPrintable(server.errorText()));
        DevTest::Session session(server.port());
        QVERIFY(session.login(kUser, "carolpw12"));
        // Kept for the children and for serverFiles(), which reuse this login instead of making
        // their own.
        authCode = session.authCode;
        KVPaths::setHome(home.path());
        useSession(server.apiBase(), authCode);
        // Needs the home set above, and must be done before the first child starts, as the
        // children expect the database to exist.
        QVERIFY(KorvelDBHelper::createDB());
    }

    void killedAtRandomPointsThenRestarted()
    {
        const quint32 seed = QRandomGenerator::global()->generate();
        // Logged so that a failing run can be repeated with the same waiting times.
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);
        for (int kill = 0; kill < kKills; ++kill) {
            QProcess child;
            startChild(child, kill == 0);
            QVERIFY(child.waitForReadyRead(10000));
            QVERIFY(child.readAll().contains("queued"));
            // Gives 50 to 699 milliseconds, counted from the moment the rows are known to be
            // queued.
            QTest::qWait(random.bounded(50, 700));
            child.kill(); // SIGKILL, unless the child is done already
            // waitForFinished() returns false for a process that has already ended, so the state
            // is asked first.
            QVERIFY(child.state() == QProcess::NotRunning || child.waitForFinished(5000));

            // Every file is still a row, or its row was finished and cleared at a restart.
            const QMap<QString, int> rows = statuses();
            const QMap<QString, QPair<int, QString>> stored = serverFiles();
            for (int i = 0; i < kFiles; ++i)
                QVERIFY2(rows.contains(fileName(i)) || stored.contains(fileName(i)), qPrintable(fileName(i)));
            // Files go up one after another, so a kill can leave at most one row marked as
            // uploading.
            QVERIFY(std::count(rows.begin(), rows.end(), int(KVTaskStatusUploading)) <= 1);
        }

        QProcess last;
        // This child is not killed and has to clear up whatever the kills left behind.
        startChild(last, false);
        QVERIFY(last.waitForFinished(60000));
        QCOMPARE(last.exitCode(), 0);

        const QMap<QString, int> rows = statuses();
        // Rows that were finished earlier may have been cleared already, so only those still
        // present are checked; the server's list below covers all files.
        for (auto it = rows.begin(); it != rows.end(); ++it)
            QVERIFY2(it.value() == KVTaskStatusFinished,
                     qPrintable(it.key() + ": " + QString::number(it.value())));
        const QMap<QString, QPair<int, QString>> stored = serverFiles();
        QCOMPARE(stored.size(), kFiles);
        for (int i = 0; i < kFiles; ++i) {
            QCOMPARE(stored.value(fileName(i)).first, 1);
            QCOMPARE(stored.value(fileName(i)).second, DevTest::md5(fileContent(i)));
            // Once a file is uploaded its local copy must be gone, or the cache folder would keep
            // growing.
            QVERIFY(!QFile::exists(KVCachedDataFolder() + '/' + KVCachedFileName(fileName(i), "caf")));
        }
    }
};

// Written out instead of using a QTest macro, because the child has to branch off before any test
// runs. The application object comes first, as the child's event loop needs it too.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--queue-child") == 0)
        return runChild();
    TestCrashSafety test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crashsafety.moc"
