// Log-out from the settings tab (its own process: the local store keeps the first home it opened):
// the user's upload stopped and rows kept, the other user's rows untouched, the files and the
// stored account gone, and nothing sent with the old session afterwards.
#include "SettingsTestSupport.h"

#include "Storage/KVLocalDiskManager.h"
#include "Storage/KVTasksDBHelper.h"
#include "Storage/KorvelAccountHelper.h"
#include "Storage/KorvelDBHelper.h"
#include "UIFrameworks/WZ/KVCachedInfoViewController_WZ.h"

class TestLogout : public QObject, private SettingsTestSupport
{
    Q_OBJECT
public:
    TestLogout()
        : SettingsTestSupport(environment)
    {}

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(env.startServer(&error), qPrintable(error));
    }
    void cleanup() { env.close(); }

    void logOutEndsTheSessionAndStopsTheQueue()
    {
        KVSetupViewController *screen = openSettings(Device::Phone, QStringLiteral("demo"), QStringLiteral("demo1234"));
        QVERIFY(screen);
        KVAccountInfo &session = KVAccountInfo::sharedKVAccountInfo();
        const QString oldAuthCode = session.authCode();
        const QString me = session.KVUserInfo()->userName(); // the rows' owner
        QVERIFY(!oldAuthCode.isEmpty());
        QTRY_COMPARE(KVScreenTestEnvironment::uploadQueue().status(), int(KVUploadQueueStatusRunning));

        // Two rows of this user, the first one being sent (its blocks held up by the server), and
        // two of another user.
        KVTasksDBHelper &tasks = KVTasksDBHelper::sharedKVTasksDBHelper();
        QDir().mkpath(KVCachedDataFolder());
        const auto row = [](const QString &user, int status, int n) {
            const QString path = KVCachedDataFolder() + QStringLiteral("/%1-%2.jpg").arg(user).arg(n);
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write(QByteArray(600000, char('a' + n)));
            auto item = std::make_shared<KVTaskDBItem>();
            item->setFileName(QStringLiteral("%1-%2.jpg").arg(user).arg(n));
            item->setDataPathName(path);
            item->setUserName(user);
            item->setStatus(status);
            item->setDirID(QStringLiteral("0"));
            item->setCreateDate(QStringLiteral("2013-05-01 10:00:00"));
            return item;
        };
        QVERIFY(env.server.control(QStringLiteral("up delay=3000")));
        QVERIFY(tasks.addTask(row(QStringLiteral("other"), KVTaskStatusWait, 1)));
        QVERIFY(tasks.addTask(row(QStringLiteral("other"), KVTaskStatusStopped, 2)));
        QVERIFY(tasks.addTask(row(me, KVTaskStatusWait, 3)));
        QVERIFY(tasks.addTask(row(me, KVTaskStatusWait, 4)));
        QTRY_VERIFY_WITH_TIMEOUT(tasks.getTasks(me).constFirst()->status() ==
                                     KVTaskStatusUploading,
                                 10000);
        QTRY_VERIFY(env.requestNames().contains(QLatin1String("qorta_api_file_upload_task_id")));

        // A favourite that log-out removes.
        const QString folder = KVCachedDataFolder();
        QDir().mkpath(folder);
        QFile favourite(folder + QStringLiteral("/kept.txt"));
        QVERIFY(favourite.open(QIODevice::WriteOnly));
        favourite.write("kept");
        favourite.close();
        auto desc = std::make_shared<KVFileListItemDesc>();
        desc->setItemName(QStringLiteral("kept.txt"));
        desc->setDirID(QStringLiteral("k1"));
        QVERIFY(KVLocalDiskManager::sharedKVLocalDiskManager().addFileToDB(favourite.fileName(), desc, true));

        // Cancelling changes nothing.
        screen->tableView()->tapRow({5, 0});
        QCOMPARE(UITest::topAlert()->message(),
                 QStringLiteral("您确定要注销帐号吗？注销后，您的收藏夹内的所有文件将被清空！"));
        QVERIFY(UITest::pressAlertButton(QStringLiteral("取消")));
        QCOMPARE(session.authCode(), oldAuthCode);
        QVERIFY(shellTabs());

        screen->tableView()->tapRow({5, 0});
        QVERIFY(UITest::pressAlertButton(QStringLiteral("确定")));
        const qsizetype sentBefore = env.server.requestLines().size();
        UITest::settle();
        KVLoginViewController_WZ *login = env.loginScreen();
        QVERIFY(login);
        QVERIFY(!login->loadImageView()); // no stored account: no splash, no automatic login
        QCOMPARE(login->accountNameTextField()->text(), QString());
        QCOMPARE(login->pwdTextField()->text(), QString());
        QCOMPARE(KVScreenTestEnvironment::uploadQueue().status(), int(KVUploadQueueStatusStopped));
        QCOMPARE(session.authCode(), QString());
        QCOMPARE(session.sessionID(), QString());
        QVERIFY(session.KVUserInfo()->userName().isEmpty());
        QVERIFY(!QFile::exists(favourite.fileName()));
        QVERIFY(!KorvelAccountHelper::sharedKorvelAccountHelper().loadAccount());

        const auto statuses = [&tasks](const QString &user) {
            QList<int> list;
            for (const KVTaskDBItemPtr &task : tasks.getTasks(user))
                list << task->status();
            return list;
        };
        QCOMPARE(statuses(me), QList<int>({KVTaskStatusStopped, KVTaskStatusStopped}));
        QCOMPARE(statuses(QStringLiteral("other")), QList<int>({KVTaskStatusWait, KVTaskStatusStopped}));

        // The network going and coming back, and an offline login, send nothing for the old account.
        env.network->setStatus(KVNetworkStatus::NotReachable);
        QVERIFY(UITest::tap(QStringLiteral("登录")));
        UITest::pressAlertButton(QStringLiteral("确定"));
        QTRY_VERIFY(shellTabs());
        QVERIFY(session.KVUserInfo()->userName().isEmpty());
        env.network->setStatus(KVNetworkStatus::ReachableViaWiFi);
        QTest::qWait(400);
        for (const QString &line : env.server.requestLines().mid(sentBefore))
            QVERIFY2(!line.contains(oldAuthCode), qPrintable(line));
        QCOMPARE(statuses(me), QList<int>({KVTaskStatusStopped, KVTaskStatusStopped}));
        QCOMPARE(statuses(QStringLiteral("other")), QList<int>({KVTaskStatusWait, KVTaskStatusStopped}));
        env.server.control(QStringLiteral("clear"));

    }

    // After a log-out the same user's next login queues the stopped rows again, also when an
    // offline start came in between (its shell left the queue running).
    void theNextLoginQueuesTheRowsAgain_data()
    {
        QTest::addColumn<bool>("offlineFirst");
        QTest::newRow("straight") << false;
        QTest::newRow("after an offline start") << true;
    }
    void theNextLoginQueuesTheRowsAgain()
    {
        QFETCH(bool, offlineFirst);
        KVSetupViewController *screen = openSettings(Device::Phone, QStringLiteral("demo"), QStringLiteral("demo1234"));
        QVERIFY(screen);
        QTRY_COMPARE(KVScreenTestEnvironment::uploadQueue().status(), int(KVUploadQueueStatusRunning));
        const QString me = KVAccountInfo::sharedKVAccountInfo().KVUserInfo()->userName();
        KVTasksDBHelper &tasks = KVTasksDBHelper::sharedKVTasksDBHelper();
        auto item = std::make_shared<KVTaskDBItem>();
        item->setFileName(QStringLiteral("again.jpg"));
        item->setDataPathName(QStringLiteral("/nonexistent/again.jpg"));
        item->setUserName(me);
        item->setStatus(KVTaskStatusStopped);
        item->setDirID(QStringLiteral("0"));
        item->setCreateDate(QStringLiteral("2013-05-01 10:00:00"));
        QVERIFY(tasks.addTask(item));
        screen->switchUser();
        UITest::settle();
        QVERIFY(env.loginScreen());
        QCOMPARE(KVScreenTestEnvironment::uploadQueue().status(), int(KVUploadQueueStatusStopped));
        if (offlineFirst) {
            // A start without network with another account stored: its offline shell runs the
            // queue for that account, which has nothing waiting, so the queue stays running.
            KorvelAccountHelper &account = KorvelAccountHelper::sharedKorvelAccountHelper();
            account.setCurName(QStringLiteral("someone"));
            account.setCurPwd(QStringLiteral("pass1234"));
            QVERIFY(account.saveAccount());
            env.network->setStatus(KVNetworkStatus::NotReachable);
            // A new start's first screen, in the same window (the engine keeps its state).
            env.window->setRootViewController(korvelAppDelegate::makeLoginScreen());
            UITest::settle();
            UITest::pressAlertButton(QStringLiteral("确定"));
            QTRY_VERIFY(shellTabs());
            QTest::qWait(200);
            QCOMPARE(KVScreenTestEnvironment::uploadQueue().status(), int(KVUploadQueueStatusRunning));
            QCOMPARE(tasks.getTasks(me).constFirst()->status(), int(KVTaskStatusStopped)); // not this user's start
            KVAccountInfo::sharedKVAccountInfo().setAuthCode(QLatin1String("")); // as a start has it
            // The network back, the settings tab of the offline shell, with no login, opens the
            // login screen.
            env.network->setStatus(KVNetworkStatus::ReachableViaWiFi);
            shellTabs()->setSelectedIndex(KVMainTabPosition(KVMainTab::Settings));
            QTRY_VERIFY(env.loginScreen());
        }
        env.typeLogin(QStringLiteral("demo"), QStringLiteral("demo1234"));
        QTRY_VERIFY(shellTabs());
        // Queued again, then failed for want of its file: no longer stopped.
        QTRY_VERIFY(!tasks.getTasks(me).isEmpty() &&
                    tasks.getTasks(me).constFirst()->status() != KVTaskStatusStopped);
    }


private:
    KVScreenTestEnvironment environment;
};

QTEST_MAIN(TestLogout)
#include "tst_logout.moc"
