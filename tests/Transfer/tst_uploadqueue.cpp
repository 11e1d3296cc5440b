// The upload queue engine: its one worker, the network and Wi-Fi policy, the start-up clean-up,
// ordering, per-user rows and the listeners, against a local web API and transfer server.
#include "Kit/Function.h"
#include "Kit/KVCachedFileBuilder.h"
#include "Model/KVAccountInfo.h"
#include "Platform/Core/KVPaths.h"
#include "Platform/Core/KVReachability.h"
#include "Storage/KVConfSection.h"
#include "Storage/KVSqlite.h"
#include "Storage/KVTasksDBHelper.h"
#include "Storage/KorvelDBHelper.h"
#include "Transfer/KVUploadTasksInDBManager.h"
#include "common/KVTransferTestPeer.h"
#include "common/RecordingScreenBridge.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Kind = KVTransferTestPeer::Kind;

KVUploadTasksInDBManager &queue()
{
    return KVUploadTasksInDBManager::sharedKVUploadTasksInDBManager();
}

// Direct access to the rows behind the queue's back: changes made through here are not announced
// to its listeners.
KVTasksDBHelper &taskStore()
{
    return KVTasksDBHelper::sharedKVTasksDBHelper();
}

// Sets the session's user for the whole process. Rows, start and stop of the queue follow this
// name, so a case that changes it has to put it back.
void setUser(const QString &name)
{
    KVAccountInfo::sharedKVAccountInfo().KVUserInfo()->setUserName(name);
}

// Derives the path from the file name with the application's own cache functions, so a copy
// written by makeRow and a later check for its presence refer to the same file.
QString copyPath(const QString &fileName)
{
    return KVCachedDataFolder() + '/' + KVCachedFileName(fileName, KVCachedFileExtension(fileName));
}

// A row for a file whose local copy holds size bytes (none when size < 0), not yet stored.
KVTaskDBItemPtr makeRow(const QString &fileName, qint64 size = 1000, int status = KVTaskStatusWait,
                        const QString &user = QStringLiteral("alice"))
{
    // Size 0 still creates an empty file; a negative size leaves the row pointing at a path where
    // nothing exists.
    if (size >= 0) {
        QFile file(copyPath(fileName));
        // The fill letter depends on the length of the name: "a.jpg" has 5 characters, so its copy
        // is filled with 'f'.
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(size, char('a' + fileName.size() % 26)));
    }
    auto item = std::make_shared<KVTaskDBItem>();
    item->setFileName(fileName);
    item->setDataPathName(copyPath(fileName));
    item->setCreateDate(QStringLiteral("2026-12-19 01:00:00"));
    item->setUserName(user);
    item->setStatus(status);
    item->setDirID(QStringLiteral("42"));
    return item;
}

// Goes to the store and not through KVUploadTasksInDBManager::addTask, so no "insert" call reaches
// the listener. The returned item is the one built here; cases that need the database ID read the
// row again with getTasks.
KVTaskDBItemPtr queueFile(const QString &fileName, qint64 size = 1000, int status = KVTaskStatusWait,
                          const QString &user = QStringLiteral("alice"))
{
    KVTaskDBItemPtr item = makeRow(fileName, size, status, user);
    taskStore().addTask(item);
    return item;
}

// "name:status" of the user's rows.
QStringList rows(const QString &user = QStringLiteral("alice"))
{
    QStringList result;
    for (const KVTaskDBItemPtr &item : taskStore().getTasks(user))
        result << item->fileName() + ':' + QString::number(item->status());
    return result;
}

// Names come from the requests that open an upload, so a file counts as soon as it is asked for,
// even if its transfer is later stopped.
QStringList uploadedNames(KVTransferTestPeer &server)
{
    QStringList names;
    for (const KVTestHttpRecord &record : server.requests(Kind::UploadTask))
        names << QString::fromUtf8(KVTransferTestPeer::queryValue(record, "fname"));
    return names;
}

// Writes the four callback overloads into one list of texts, so that a case can check their order
// relative to each other and not just that they came.
class Listener : public KVUploadTasksInDBManagerDelegate
{
public:
    QStringList calls;
    bool offMainThread = false;

    void uploadTasksInDBManager(KVUploadTasksInDBManager *, int index) override
    {
        add("insert:" + QString::number(index));
    }
    void uploadTasksInDBManager(KVUploadTasksInDBManager *, const KVTaskDBItemPtr &row) override
    {
        // The status is turned into text at once, because the row is a shared object whose status
        // may change after the call.
        add("row:" + row->fileName() + ':' + QString::number(row->status()));
    }
    void uploadTasksInDBManager(KVUploadTasksInDBManager *) override { add("all"); }
    void uploadTasksInDBManager(KVUploadTasksInDBManager *, int rowID, float progress) override
    {
        // QString::number drops trailing zeros, so half done reads "0.5" and complete reads "1".
        add("progress:" + QString::number(rowID) + ':' + QString::number(progress));
    }

private:
    void add(const QString &call)
    {
        // Once set, the flag stays set, so a single call from another thread is still visible at
        // the end of the case.
        offMainThread = offMainThread || QThread::currentThread() != QCoreApplication::instance()->thread();
        calls << call;
    }
};

// Alert texts are compared character by character. This one has a half-width comma, while the next
// one uses a full-width comma.
const QString kNoNetwork = QStringLiteral("无法连接到网络,请检查相关网络配置");
const QString kCellularConfirm = QStringLiteral("您现在的网络不是WIFI环境，继续使用可能会消耗较大流量！");
const QString kWifiOnly = QStringLiteral("您在客户端设置中选择了仅在WIFI状态下上传下载文件！");

} // namespace

// The queue and its worker live as long as the process, while home, server and screen bridge are
// new for each case. Cases run in the order they are declared, which the start-up case relies on.
class TestUploadQueue : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<KVTransferTestPeer> server;
    std::unique_ptr<RecordingScreenBridge> screens;
    // One fake network serves the whole run: it is installed once, and cases change its status in
    // place.
    std::shared_ptr<KVFakeReachability> network = std::make_shared<KVFakeReachability>();
    Listener listener;

    QStringList alertMessages() const
    {
        QStringList messages;
        for (const RecordingScreenBridge::Alert &alert : screens->alerts)
            messages << alert.message;
        return messages;
    }
    // Waits until none of the user's rows waits or is being sent any more.
    bool waitForIdle(int ms = 8000)
    {
        // Looks at alice's rows alone, the default of rows(). Polling with qWait keeps the main
        // event loop running, which the callbacks to the main thread need; a plain sleep would
        // hold them back.
        QElapsedTimer clock;
        clock.start();
        auto busy = [] {
            const QStringList now = rows();
            return std::any_of(now.begin(), now.end(),
                               [](const QString &r) { return r.endsWith(":0") || r.endsWith(":4"); });
        };
        while (busy() && clock.elapsed() < ms)
            QTest::qWait(10);
        // The extra wait lets reports still on their way arrive, and the rows are then read again.
        // A false result means that a row was still at 0 or 4 after the time limit.
        QTest::qWait(100);
        return !busy();
    }
    void setWifiOnly(const QString &value)
    {
        // A null value removes the setting altogether, which is a different case from storing
        // "false" or "true".
        if (value.isNull()) {
            KVSqliteDatabase db(KorvelDBHelper::dbFileNameWithFullPath(), KVSqliteDatabase::Mode::ReadWrite);
            QVERIFY(db.exec("DELETE FROM conf WHERE section = 'upload_wifi_only'"));
        } else {
            QVERIFY(KorvelDBHelper::addSectionValue(KVConfSection::UploadWifiOnly, value));
        }
    }

private slots:
    void initTestCase()
    {
        // Both settings are made before the first case starts the worker, so its first pass
        // already sees the fake network and the short interval.
        KVReachability::setCurrent(network);
        queue().setPassInterval(30);
    }

    void init()
    {
        home = std::make_unique<QTemporaryDir>();
        // The home comes before the database and the cache folder, so that both are created in
        // this case's directory.
        KVPaths::setHome(home->path());
        setUser(QStringLiteral("alice"));
        QVERIFY(KorvelDBHelper::createDB());
        QVERIFY(KVMakeCachedDataFolder());
        server = std::make_unique<KVTransferTestPeer>();
        screens = std::make_unique<RecordingScreenBridge>();
        // Undoes the network state a previous case may have left. The listener is a member too, so
        // its calls are cleared for the same reason.
        network->setStatus(KVNetworkStatus::ReachableViaWiFi);
        listener.calls.clear();
        queue().addDelegate(&listener);
    }

    // Each case leaves the queue stopped and idle for the next home.
    void cleanup()
    {
        // The stop comes first and the server goes last, after a short wait, so a transfer being
        // ended does not lose its server or screen bridge midway. Qt Test runs this after a failed
        // case as well.
        queue().cancleAllTasks();
        queue().removeDelegate(&listener);
        QTest::qWait(50);
        screens.reset();
        server.reset();
    }

    // Runs first: the worker starts here, once for the process.
    void startUpCleansTheRows()
    {
        queueFile("a.jpg", 10, KVTaskStatusFinished);
        queueFile("b.jpg", 10, KVTaskStatusUploading);
        queueFile("c.jpg", 10, KVTaskStatusError);
        queueFile("d.jpg", 10, KVTaskStatusStopped);
        queueFile("e.jpg", 10, KVTaskStatusWait);
        queueFile("f.jpg", 10, KVTaskStatusFinished, "bob");
        queueFile("g.jpg", 10, KVTaskStatusUploading, "bob");
        // Adding rows to the store does not start the queue, and the later check for zero requests
        // shows that run() does not set it going either.
        QCOMPARE(queue().status(), int(KVUploadQueueStatusStopped));
        queue().run();
        // Alice's finished row is deleted and her others return to waiting. Bob loses his finished
        // row too, but his uploading row keeps its 4.
        QTRY_COMPARE(rows(), (QStringList{"b.jpg:0", "c.jpg:0", "d.jpg:0", "e.jpg:0"}));
        QCOMPARE(rows("bob"), QStringList{"g.jpg:4"});
        QTRY_VERIFY(screens->enableTabItemsCalls > 0); // each pass re-enables the tabs once online
        QCOMPARE(server->http().requestCount(), 0);    // stopped: nothing is sent
    }

    void oneWorkerHoweverOftenRunIsCalled()
    {
        // On Linux this directory has one entry per thread of the process, so its size is the
        // thread count.
        const int threads = QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
        for (int i = 0; i < 5; ++i)
            queue().run();
        QTest::qWait(50);
        QCOMPARE(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), threads);
    }

    void sendsTheUsersWaitingRowsInOrder()
    {
        // One byte more than a block makes two blocks, which gives the progress values 0.5 and 1
        // expected below.
        queueFile("1.jpg", KVNetworkTaskBlockSize + 1);
        // A failed row is included on purpose: starting a stopped queue puts it back to waiting,
        // so it is sent in its place between the other two.
        queueFile("2.jpg", 10, KVTaskStatusError);
        queueFile("3.jpg", 10);
        queueFile("bob.jpg", 10, KVTaskStatusWait, "bob");
        queue().fire();
        QCOMPARE(queue().status(), int(KVUploadQueueStatusRunning));
        QVERIFY(waitForIdle());
        QCOMPARE(rows(), (QStringList{"1.jpg:1", "2.jpg:1", "3.jpg:1"}));
        QCOMPARE(uploadedNames(*server), (QStringList{"1.jpg", "2.jpg", "3.jpg"}));
        QCOMPARE(server->count(Kind::EndUp), 3);
        // Finished copies are gone; bob's row and copy are untouched.
        QVERIFY(!QFile::exists(copyPath("1.jpg")));
        QVERIFY(!QFile::exists(copyPath("3.jpg")));
        QCOMPARE(rows("bob"), QStringList{"bob.jpg:0"});
        QVERIFY(QFile::exists(copyPath("bob.jpg")));

        // Progress calls carry the database ID and not the file name, so the ID is read back from
        // the store.
        const int first = taskStore().getTasks("alice").first()->ID();
        // The expected start in order: the list changed, the first row was taken (4), its two
        // blocks were reported, and it finished (1).
        QCOMPARE(listener.calls.mid(0, 5),
                 (QStringList{"all", "row:1.jpg:4", "progress:" + QString::number(first) + ":0.5",
                              "progress:" + QString::number(first) + ":1", "row:1.jpg:1"}));
        // Three files with two status changes each, to 4 and then to 1, make six calls.
        QCOMPARE(listener.calls.filter("row:").size(), 6);
        QVERIFY(!listener.offMainThread);
    }

    // A login's start while an earlier shell (of another user) left the queue running: fire does
    // nothing, the start puts this user's stopped rows back to waiting, no one else's, and leaves
    // the failed ones. Stopped, it is fire.
    void aLoginStartRequeuesTheUsersStoppedRows()
    {
        setUser(QString()); // the start after a log-out: no one's rows
        queue().fire();
        QCOMPARE(queue().status(), int(KVUploadQueueStatusStopped)); // nothing to queue for no one
        // Sets the state directly, since fire just declined to start the queue without a user.
        queue().setStatus(KVUploadQueueStatusRunning);
        setUser(QStringLiteral("alice"));
        queueFile("stopped.jpg", 10, KVTaskStatusStopped);
        queueFile("failed.jpg", 10, KVTaskStatusError);
        queueFile("bob.jpg", 10, KVTaskStatusStopped, "bob");
        queue().fire();
        // Leaves time for several passes, so unchanged rows mean that they were left alone and not
        // merely that the worker had not looked yet.
        QTest::qWait(150);
        QCOMPARE(rows(), (QStringList{"stopped.jpg:3", "failed.jpg:2"}));
        // Cleared so that the first entry belongs to resumeForLogin. Reading it with value(0)
        // gives an empty string if nothing came, where first() would require an entry.
        listener.calls.clear();
        queue().resumeForLogin();
        QCOMPARE(listener.calls.value(0), QStringLiteral("all"));
        QVERIFY(waitForIdle());
        QCOMPARE(rows(), (QStringList{"stopped.jpg:1", "failed.jpg:2"}));
        QCOMPARE(rows("bob"), QStringList{"bob.jpg:3"});
        QCOMPARE(uploadedNames(*server), QStringList{"stopped.jpg"});

        // Neither a finished nor a failed row is changed by the stop. The start that follows acts
        // as fire and therefore sends the failed row as well, which ends at 1.
        queue().cancleAllTasks();
        QCOMPARE(queue().status(), int(KVUploadQueueStatusStopped));
        queue().resumeForLogin();
        QCOMPARE(queue().status(), int(KVUploadQueueStatusRunning));
        QVERIFY(waitForIdle());
        QCOMPARE(rows(), (QStringList{"stopped.jpg:1", "failed.jpg:1"}));
    }

    void noNetworkStopsWithOneAlert()
    {
        network->setStatus(KVNetworkStatus::NotReachable);
        queueFile("a.jpg");
        queue().fire();
        // fire starts the queue and a later worker pass finds no network and stops it, hence the
        // retrying comparison.
        QTRY_COMPARE(queue().status(), int(KVUploadQueueStatusStopped));
        // Gives further passes the time to raise a second alert, which the next check would catch.
        QTest::qWait(150);
        QCOMPARE(alertMessages(), QStringList{kNoNetwork});
        QCOMPARE(screens->alerts.first().buttons, QStringList{"确定"});
        // A stop for lack of network leaves the row at 0; a stop by cancleAllTasks would have made
        // it 3.
        QCOMPARE(rows(), QStringList{"a.jpg:0"});
        QCOMPARE(server->http().requestCount(), 0);
    }

    void cellularPolicy_data()
    {
        QTest::addColumn<QString>("wifiOnly");
        QTest::addColumn<QString>("message");
        QTest::newRow("false asks") << "false" << kCellularConfirm;
        QTest::newRow("true refuses") << "true" << kWifiOnly;
        // The null string makes setWifiOnly delete the setting, and its absence has to count as
        // Wi-Fi only.
        QTest::newRow("missing refuses") << QString() << kWifiOnly;
    }

    // Each fire asks (or refuses) once and stops; the rows stay waiting.
    void cellularPolicy()
    {
        QFETCH(QString, wifiOnly);
        QFETCH(QString, message);
        setWifiOnly(wifiOnly);
        network->setStatus(KVNetworkStatus::ReachableViaWWAN);
        queueFile("a.jpg");
        for (int fire = 1; fire <= 2; ++fire) {
            queue().fire();
            // Alerts add up over the rounds, so the count must equal the round number. Once the
            // alert is visible the queue has to be stopped already, as the next check does not
            // retry.
            QTRY_COMPARE(screens->alerts.size(), fire);
            QCOMPARE(queue().status(), int(KVUploadQueueStatusStopped));
        }
        QTest::qWait(150);
        QCOMPARE(alertMessages(), (QStringList{message, message}));
        QCOMPARE(rows(), QStringList{"a.jpg:0"});
        QCOMPARE(server->http().requestCount(), 0);
    }

    // "继续使用" lets the queue go on over the cellular link without asking again, until the next
    // fire or addTask; "取消" leaves it stopped.
    void cellularConfirmation()
    {
        setWifiOnly("false");
        network->setStatus(KVNetworkStatus::ReachableViaWWAN);
        queueFile("a.jpg");
        queueFile("b.jpg");
        queue().fire();
        QTRY_COMPARE(screens->alerts.size(), 1);
        QCOMPARE(screens->alerts.first().buttons, (QStringList{"取消", "继续使用"}));
        // The number is the button's position in the list above: 1 is "继续使用" and 0 is "取消".
        screens->press(1);
        QCOMPARE(queue().status(), int(KVUploadQueueStatusRunning));
        QVERIFY(waitForIdle());
        QCOMPARE(rows(), (QStringList{"a.jpg:1", "b.jpg:1"}));
        // Two files went out after one answer, so the second row did not raise the question again.
        QCOMPARE(screens->alerts.size(), 1);

        // A new row re-arms the question; "取消" stops the queue.
        QVERIFY(queue().addTask(makeRow("c.jpg")));
        queue().fire();
        QTRY_COMPARE(screens->alerts.size(), 2);
        screens->press(0);
        QCOMPARE(queue().status(), int(KVUploadQueueStatusStopped));
        // The flag belongs to a process-wide object, so one left set would carry over into the
        // following cases.
        QVERIFY(!Function::sharedFunction().isAlertTrue());
        QTest::qWait(150);
        QCOMPARE(rows(), (QStringList{"a.jpg:1", "b.jpg:1", "c.jpg:0"}));
    }

    void missingLocalCopyFailsThatRowOnly()
    {
        // Size -1 stores the row without writing a file.
        queueFile("gone.jpg", -1);
        queueFile("b.jpg");
        queue().fire();
        QVERIFY(waitForIdle());
        QCOMPARE(rows(), (QStringList{"gone.jpg:2", "b.jpg:1"}));
        QCOMPARE(uploadedNames(*server), QStringList{"b.jpg"});
        // The row is taken before its copy is looked for, so the listener sees 4 and then 2, with
        // no progress between them.
        QCOMPARE(listener.calls.mid(0, 3), (QStringList{"all", "row:gone.jpg:4", "row:gone.jpg:2"}));
    }

    // The two rows cover both ends of a transfer: a refusal before a block is sent, and one at the
    // closing call after the data has gone.
    void failedTransferKeepsTheCopy_data()
    {
        QTest::addColumn<Kind>("faulty");
        QTest::newRow("task refused") << Kind::UploadTask;
        QTest::newRow("closing call refused") << Kind::EndUp;
    }

    void failedTransferKeepsTheCopy()
    {
        QFETCH(Kind, faulty);
        // The function sees each request before it is answered: a returned reply is sent in place
        // of the normal one, and nullopt leaves the server to answer as usual. With n == 1 just
        // the first request of that kind fails, so "b.caf" gets through.
        server->setFault(
            [faulty](Kind kind, int n, const KVTestHttpRecord &) -> std::optional<KVTestHttpReply> {
                if (kind == faulty && n == 1)
                    return KVTestHttpReply::withBody("", 500);
                return std::nullopt;
            });
        queueFile("a.caf");
        queueFile("b.caf");
        queue().fire();
        QVERIFY(waitForIdle());
        QCOMPARE(rows(), (QStringList{"a.caf:2", "b.caf:1"}));
        // A copy is deleted after success alone; a failed row still needs its file for the next
        // attempt.
        QVERIFY(QFile::exists(copyPath("a.caf")));
        QVERIFY(!QFile::exists(copyPath("b.caf")));
        const int id = taskStore().getTasks("alice").first()->ID();
        // A failure sets the shown progress back to 0.
        QVERIFY(listener.calls.contains("progress:" + QString::number(id) + ":0"));
    }

    // The stop frees the worker at once; the rows wait for the next fire.
    void cancelDuringTransfer()
    {
        // Delays every block by 150 ms and then lets it through, so a transfer of three blocks is
        // still under way when the stop comes.
        server->setFault([](Kind kind, int, const KVTestHttpRecord &) -> std::optional<KVTestHttpReply> {
            if (kind == Kind::UploadBlock)
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
            return std::nullopt;
        });
        queueFile("a.jpg", 3 * KVNetworkTaskBlockSize);
        queueFile("b.jpg", 10);
        queue().fire();
        // Waits for a block to reach the server, so the stop hits a running transfer and not a row
        // still waiting.
        QTRY_VERIFY(server->count(Kind::UploadBlock) >= 1);
        queue().cancleAllTasks();
        QCOMPARE(queue().status(), int(KVUploadQueueStatusStopped));
        // Checked without retrying: when cancleAllTasks returns, both the row being sent and the
        // waiting one are already recorded as stopped.
        QCOMPARE(rows(), (QStringList{"a.jpg:3", "b.jpg:3"}));
        QCOMPARE(listener.calls.last(), QStringLiteral("all"));
        const int sent = server->http().requestCount();
        // Longer than the 150 ms delay of a block, so a transfer still going on would raise the
        // request count.
        QTest::qWait(400);
        QCOMPARE(server->http().requestCount(), sent);

        // An empty function ends the delays, so the second attempt runs at normal speed.
        server->setFault({});
        queue().fire();
        QVERIFY(waitForIdle());
        QCOMPARE(rows(), (QStringList{"a.jpg:1", "b.jpg:1"}));
    }

    // The task reply of an upload stopped while it was asked for comes after the stop: the row
    // stays stopped, and the next fire sends it.
    void stopDuringTaskRequestKeepsTheRowStopped()
    {
        // Holds back the first task reply alone; the second attempt, with n == 2, is answered at
        // once.
        server->setFault([](Kind kind, int n, const KVTestHttpRecord &) -> std::optional<KVTestHttpReply> {
            if (kind == Kind::UploadTask && n == 1)
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return std::nullopt;
        });
        queueFile("a.jpg");
        queue().fire();
        QTRY_COMPARE(server->count(Kind::UploadTask), 1);
        queue().cancleAllTasks();
        // The reply held for 300 ms has arrived by now. It must not start sending blocks or move
        // the row away from 3.
        QTest::qWait(500);
        QCOMPARE(rows(), QStringList{"a.jpg:3"});
        QCOMPARE(server->count(Kind::UploadBlock), 0);

        queue().fire();
        QVERIFY(waitForIdle());
        QCOMPARE(rows(), QStringList{"a.jpg:1"});
    }

    // A stop the store cannot record (here: the session has no user any more) still frees the
    // worker, whose stopped transfer never reports; the queue stays running and goes on.
    void unrecordedStopFreesTheWorker()
    {
        server->setFault([](Kind kind, int, const KVTestHttpRecord &) -> std::optional<KVTestHttpReply> {
            if (kind == Kind::UploadBlock)
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
            return std::nullopt;
        });
        queueFile("a.jpg", 3 * KVNetworkTaskBlockSize);
        queue().fire();
        QTRY_VERIFY(server->count(Kind::UploadBlock) >= 1);
        // Without a user the store refuses to stop rows, so the cancel fails and the queue keeps
        // its running state.
        setUser(QString());
        queue().cancleAllTasks();
        // Put back at once, as rows(), the worker's next pass and the stop in cleanup all depend
        // on the user.
        setUser(QStringLiteral("alice"));
        QCOMPARE(queue().status(), int(KVUploadQueueStatusRunning));

        server->setFault({});
        queueFile("b.jpg", 10);
        // The first row stays at 4 because no one recorded its stop, so waitForIdle would run into
        // its limit. The finished "b.jpg" is the proof that the worker was freed.
        QTRY_COMPARE_WITH_TIMEOUT(rows(), (QStringList{"a.jpg:4", "b.jpg:1"}), 5000);
    }

    // The task reply of an upload stopped meanwhile comes while the next row is being sent: it
    // neither ends that upload nor marks its row.
    void lateReportOfAStoppedUpload()
    {
        // Timing of the overlap: the first task reply is held for 300 ms and each of the second
        // file's two blocks for 100 ms, so the late reply can fall into the second upload.
        server->setFault([](Kind kind, int n, const KVTestHttpRecord &) -> std::optional<KVTestHttpReply> {
            if (kind == Kind::UploadTask && n == 1)
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            if (kind == Kind::UploadBlock)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return std::nullopt;
        });
        queueFile("a.jpg");
        queueFile("b.jpg", 2 * KVNetworkTaskBlockSize);
        queue().fire();
        QTRY_COMPARE(server->count(Kind::UploadTask), 1);
        queue().cancleAllTasks();
        // With the stopped row deleted, the next fire goes straight to "b.jpg" instead of sending
        // "a.jpg" again.
        QVERIFY(taskStore().removeTask(taskStore().getTasks("alice").first()->ID()));
        queue().fire();
        QVERIFY(waitForIdle());
        // Lets the held reply arrive even if the second upload was done before it.
        QTest::qWait(300);
        QCOMPARE(rows(), QStringList{"b.jpg:1"});
        QCOMPARE(uploadedNames(*server), (QStringList{"a.jpg", "b.jpg"}));
        // The file is two blocks long, 2 x 262144 = 524288 bytes, and each range appears once, so
        // the late reply caused no repeated or dropped block.
        QCOMPARE(server->ranges(Kind::UploadBlock), (QList<QByteArray>{"0-262144", "262144-524288"}));
    }

    // A swipe deletes the row after the worker read it and before it takes it: the take changes no
    // row, nothing is sent, and the next row goes as usual.
    void aTakeAfterTheRowsDeletionSendsNothing()
    {
        const KVTaskDBItemPtr doomed = queueFile("doomed.jpg", 10);
        queueFile("next.jpg", 10);
        const int doomedID = taskStore().getTasks("alice").first()->ID();
        // The value -2 means that the hook has not run yet; 1 at the end means that one row was
        // deleted. It is atomic because the hook is called from the worker's pass while the test
        // runs on.
        std::atomic<int> deleted{-2};
        // Acts on the first row alone and just once, so "next.jpg" passes the hook untouched.
        queue().setBeforeTakeForTesting([&deleted, doomedID](int rowID) {
            if (rowID == doomedID && deleted == -2)
                deleted = taskStore().removeTaskUnlessUploading(rowID);
        });
        // Removes the hook even when a check returns early. The queue outlives this function, and
        // the hook refers to a local variable.
        const auto unhook = qScopeGuard([] { queue().setBeforeTakeForTesting({}); });
        queue().fire();
        QVERIFY(waitForIdle());
        QCOMPARE(deleted.load(), 1);
        QCOMPARE(rows(), QStringList{"next.jpg:1"});
        QCOMPARE(uploadedNames(*server), QStringList{"next.jpg"});
        // The listener hears of a row being sent after the take succeeded, so a refused take stays
        // silent.
        QVERIFY(!listener.calls.contains("row:doomed.jpg:4"));
        // And the store's own answer: a take of a row that is gone, or no longer waiting, is refused.
        QVERIFY(!taskStore().takeTask(doomedID));
        const KVTaskDBItemPtr stopped = queueFile("stopped.jpg", 10, KVTaskStatusStopped);
        const int stoppedID = taskStore().getTasks("alice").last()->ID();
        // The row exists but is at 3, so the take fails and, as the next check shows, leaves the
        // status alone.
        QVERIFY(!taskStore().takeTask(stoppedID));
        QCOMPARE(rows(), (QStringList{"next.jpg:1", "stopped.jpg:3"}));
        Q_UNUSED(doomed);
        Q_UNUSED(stopped);
    }

    void addTaskReportsTheInsertIndex()
    {
        // Bob's row goes in first to show that the index counts within the user's own list:
        // "a.jpg" is 0, so "b.jpg" is reported as 1 and not 2.
        queueFile("bob.jpg", 10, KVTaskStatusWait, "bob");
        queueFile("a.jpg", 10, KVTaskStatusFinished);
        QVERIFY(queue().addTask(makeRow("b.jpg")));
        QVERIFY(!queue().addTask(nullptr));
        QVERIFY(!queue().addTask(makeRow(QString())));
        // The refused null and nameless rows announce nothing, so one call remains.
        QCOMPARE(listener.calls, QStringList{"insert:1"});
        QCOMPARE(queue().tasks().size(), 2);
    }

    void removeActiveTasksDeletesTheUsersRows()
    {
        queueFile("a.jpg");
        queueFile("b.jpg", 10, KVTaskStatusFinished);
        queueFile("bob.jpg", 10, KVTaskStatusWait, "bob");
        // Finished rows go as well as waiting ones, and the listener gets one call for the whole
        // list instead of one per row.
        QVERIFY(queue().removeActiveTasks());
        QVERIFY(rows().isEmpty());
        QCOMPARE(rows("bob"), QStringList{"bob.jpg:0"});
        QCOMPARE(listener.calls, QStringList{"all"});
    }

    // A listener that was removed, or went away, is never called.
    void listenersThatLeaveAreNotCalled()
    {
        Listener removed;
        queue().addDelegate(&removed);
        queue().removeDelegate(&removed);
        // This listener is destroyed without a removeDelegate call, so the queue must not reach
        // for its old address when it next reports.
        auto gone = std::make_unique<Listener>();
        queue().addDelegate(gone.get());
        gone.reset();
        // One that removes itself while it is told.
        struct SelfRemoving : Listener
        {
            void uploadTasksInDBManager(KVUploadTasksInDBManager *manager) override
            {
                Listener::uploadTasksInDBManager(manager);
                manager->removeDelegate(this);
            }
        } once;
        // Removing a listener from inside its own callback changes the list while the queue is
        // going through it; the listener registered earlier must still get its later calls.
        queue().addDelegate(&once);
        queueFile("a.jpg");
        queue().fire();
        QVERIFY(waitForIdle());
        QCOMPARE(removed.calls, QStringList());
        // A single "all" and no row or progress entries show that the removal took effect before
        // the upload's further reports.
        QCOMPARE(once.calls, QStringList{"all"});
        QVERIFY(listener.calls.contains("row:a.jpg:1"));
    }
};

// The main event loop comes from a QCoreApplication, which is enough here because the screens are
// replaced by a recording bridge.
QTEST_GUILESS_MAIN(TestUploadQueue)
#include "tst_uploadqueue.moc"
