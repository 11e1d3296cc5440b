// Offline mode and its end, the server-address dialogs, and the edition differences that one
// build reaches: the Falvik server buttons and login probe, the Rondell tabs.
#include "common/KVScreenTestEnvironment.h"

#include "Kit/Function.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/TextField.h"
#include "Shell/KVMainTabs.h"
#include "Shell/KVMainViewSplitViewController.h"
#include "Shell/MainTabViewController.h"
#include "Storage/KorvelAccountHelper.h"
#include "Storage/KorvelDBHelper.h"

// Runs the login screen and the shell behind it against a local test server, with a network status
// and an edition that the tests choose. The offline tests follow one path: log in without a
// network, land on the only enabled tab, then see the other tabs enabled once the status changes.
// The edition tests check what the login screen offers, where the login goes and which tabs
// result. The tests share one environment, so each resets it for a device and sets what it needs
// before launch. Cleanup then closes it and clears the edition.
class TestOfflineEditions : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this once before the tests, so they share one server. If it fails to start,
    // none of them runs.
    void initTestCase()
    {
        QString error;
        QVERIFY2(env.startServer(&error), qPrintable(error));
    }
    void cleanup()
    {
        env.close();
        // The edition is set outside the environment object's close(), so it is cleared here too.
        // Qt Test calls cleanup() after a failed test as well, and brenmoHidesEveryServerButton
        // sets no edition of its own.
        KVSetClientEditionForTesting(QString());
    }

    void offlineLoginOpensTheFavouritesUntilTheNetworkReturns()
    {
        env.reset(Device::Phone);
        env.network->setStatus(KVNetworkStatus::NotReachable);
        env.launch();
        env.typeLogin(QStringLiteral("demo"), QStringLiteral("demo1234"));
        QVERIFY(UITest::topAlert());
        QCOMPARE(UITest::topAlert()->message(), QStringLiteral("现在检测不到网络连接，现在进入离线模式"));
        QVERIFY(env.loginScreen()); // the shell comes 0.2 s later
        QTRY_VERIFY(qobject_cast<MainTabViewController *>(env.window->rootViewController()));
        auto *tabs = qobject_cast<TabBarController *>(env.window->rootViewController());
        QCOMPARE(enabledTabs(tabs), QList<bool>({false, false, false, true, false}));
        QCOMPARE(tabs->selectedIndex(), 3);
        // The offline login asks the server nothing and leaves no session code. The last step of
        // this test depends on that missing code.
        QVERIFY(env.requestNames().isEmpty());
        QVERIFY(KVAccountInfo::sharedKVAccountInfo().authCode().isEmpty());

        // The upload worker, started with the shell, enables the tabs again once the network is back.
        QTest::qWait(150);
        // Still offline after the wait, the tabs must not have changed. This ties the change
        // checked next to the network status and not to time passing.
        QCOMPARE(enabledTabs(tabs), QList<bool>({false, false, false, true, false}));
        env.network->setStatus(KVNetworkStatus::ReachableViaWWAN);
        QTRY_COMPARE(enabledTabs(tabs), QList<bool>({true, true, true, true, true}));

        // A tab that needs a session, opened online without one, brings the login screen back.
        QVERIFY(UITest::pressAlertButton(QStringLiteral("确定")));
        // The alert was left open until just now, so the shell had opened without waiting for its
        // button.
        QVERIFY(UITest::tap(QStringLiteral("设置")));
        QTRY_VERIFY(env.loginScreen());
    }

    // The account is stored and the network taken away before launch(), because the login starts
    // by itself: nothing is typed in this test.
    void offlineAutoLoginOnATablet()
    {
        env.reset(Device::Tablet);
        QVERIFY(KorvelDBHelper::createDB());
        KorvelAccountHelper &helper = KorvelAccountHelper::sharedKorvelAccountHelper();
        helper.setCurName(QStringLiteral("demo"));
        helper.setCurPwd(QStringLiteral("demo1234"));
        QVERIFY(helper.saveAccount());
        env.network->setStatus(KVNetworkStatus::NotReachable);
        env.launch();
        // In its parent's coordinates the splash runs from y = -20 to 748, being 768 high.
        QCOMPARE(env.loginScreen()->loadImageView()->geometry(), QRect(0, -20, 1024, 768));
        QVERIFY(env.loginScreen()->loadImageView()->isVisible());
        QCOMPARE(UITest::topAlert()->message(), QStringLiteral("现在检测不到网络连接，现在进入离线模式"));
        QTRY_VERIFY(qobject_cast<KVMainViewSplitViewController *>(env.window->rootViewController()));
        auto *split = qobject_cast<KVMainViewSplitViewController *>(env.window->rootViewController());
        // On a tablet the root is the split controller, and the tab bar is its master side.
        auto *master = qobject_cast<TabBarController *>(split->masterViewCtrl());
        QCOMPARE(enabledTabs(master), QList<bool>({false, false, false, true, false}));
        QCOMPARE(master->selectedIndex(), 3);
        QVERIFY(env.requestNames().isEmpty());
        env.network->setStatus(KVNetworkStatus::ReachableViaWiFi);
        QTRY_COMPARE(enabledTabs(master), QList<bool>({true, true, true, true, true}));
    }

    void brenmoHidesEveryServerButton()
    {
        env.reset(Device::Phone);
        env.launch();
        KVLoginViewController_WZ *screen = env.loginScreen();
        QVERIFY(screen->btnSetup()->isHidden());
        QVERIFY(screen->btnSetupPrivateNet()->isHidden());
        QVERIFY(screen->btnSetupPublicNet()->isHidden());
        // These two stay, which shows that the server buttons are hidden on their own and not
        // along with all the others.
        QVERIFY(!screen->btnReg()->isHidden());
        QVERIFY(!screen->btnResetPwd()->isHidden());
    }

    void falvikAddressDialogsStoreAddressesWithoutScheme()
    {
        env.reset(Device::Phone);
        env.setEdition(QStringLiteral("Falvik"));
        env.launch();
        KorvelAccountHelper &helper = KorvelAccountHelper::sharedKorvelAccountHelper();
        const QString server = env.server.hostPort();

        QVERIFY(UITest::tap(QStringLiteral("内网服务器")));
        AlertView *dialog = UITest::topAlert();
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), QStringLiteral("请输内网服务器地址"));
        QCOMPARE(dialog->textFieldAtIndex(0)->text(), helper.curNetworkAddress());
        // Three blanks count as empty, so the input is trimmed before the check. The refusal
        // leaves the old address in place.
        retype(dialog, QStringLiteral("   "));
        QVERIFY(UITest::pressAlertButton(QStringLiteral("确定")));
        QCOMPARE(UITest::topAlert()->message(), QStringLiteral("输入项不能为空"));
        QVERIFY(UITest::pressAlertButton(QStringLiteral("确定")));
        QCOMPARE(helper.curNetworkAddress(), server);

        // An address that nothing answers: the login probe falls back to the public address.
        QVERIFY(UITest::tap(QStringLiteral("内网服务器")));
        retype(UITest::topAlert(), QStringLiteral(" HTTPS://127.0.0.1:1 "));
        QVERIFY(UITest::pressAlertButton(QStringLiteral("确定")));
        QCOMPARE(helper.curNetworkAddress(), QStringLiteral("127.0.0.1:1"));
        QCOMPARE(KVUserDefaults::string(QStringLiteral("NetworkAddress_Falvik")),
                 QStringLiteral("127.0.0.1:1"));

        QVERIFY(UITest::tap(QStringLiteral("外网服务器")));
        QCOMPARE(UITest::topAlert()->title(), QStringLiteral("请输入外网服务器地址"));
        retype(UITest::topAlert(), QStringLiteral("http://") + server);
        QVERIFY(UITest::pressAlertButton(QStringLiteral("取消")));
        // Cancelling is tried before confirming, while the key is still unset. Afterwards a stored
        // value would hide a cancel that saves.
        QCOMPARE(KVUserDefaults::string(QStringLiteral("PublicAddress_Falvik")), QString());
        QVERIFY(UITest::tap(QStringLiteral("外网服务器")));
        retype(UITest::topAlert(), QStringLiteral("http://") + server);
        QVERIFY(UITest::pressAlertButton(QStringLiteral("确定")));
        QCOMPARE(helper.curPublicAddress(), server);
        QCOMPARE(KVUserDefaults::string(QStringLiteral("PublicAddress_Falvik")), server);

        env.typeLogin(QStringLiteral("demo"), QStringLiteral("demo1234"));
        QTRY_VERIFY(qobject_cast<MainTabViewController *>(env.window->rootViewController()));
        QCOMPARE(env.requestNames().first(), QStringLiteral("login"));
        // The two addresses now differ: the server API still uses the intranet one, while the
        // login URL has moved to the public one that answered.
        QCOMPARE(helper.curServerAPI(), QStringLiteral("http://127.0.0.1:1/orxproxy/rest/api"));
        QCOMPARE(KorvelWebServiceHelper::getCommCtrlURL(),
                 QStringLiteral("http://%1/orxauth/rest/user/login").arg(server));
        // Only Brenmo marks the bindings.
        QVERIFY(KVAccountInfo::sharedKVAccountInfo().KVUserInfo()->bindZRB().isNull());
        QCOMPARE(qobject_cast<TabBarController *>(env.window->rootViewController())->viewControllers().size(),
                 4);
    }

    // Being offline lets the login reach the shell without the server. With four tabs the
    // favourites sit at index 2, not 3 as in the five-tab shell.
    void rondellShowsFourTabsWithTheDisplayName()
    {
        env.reset(Device::Phone);
        env.setEdition(QStringLiteral("Rondell"));
        env.network->setStatus(KVNetworkStatus::NotReachable);
        env.launch();
        env.typeLogin(QStringLiteral("demo"), QStringLiteral("demo1234"));
        QTRY_VERIFY(qobject_cast<MainTabViewController *>(env.window->rootViewController()));
        auto *tabs = qobject_cast<TabBarController *>(env.window->rootViewController());
        QStringList titles;
        for (ViewController *tab : tabs->viewControllers())
            titles << tab->tabBarItem()->title();
        QCOMPARE(titles, QStringList({KVConfig::shared().displayName(), "上传", "收藏夹", "设置"}));
        QCOMPARE(enabledTabs(tabs), QList<bool>({false, false, true, false}));
        QCOMPARE(tabs->selectedIndex(), 2);
        // A tab that the edition lacks has position -1, so check the result before using it as an
        // index.
        QCOMPARE(KVMainTabPosition(KVMainTab::TVSpace), -1);
        QCOMPARE(KVMainTabPosition(KVMainTab::Settings), 3);
    }

private:
    // Gives one flag per tab in bar order, so comparing the list also checks the number of tabs.
    // It reads the tabs afresh on each call, which lets QTRY_COMPARE poll it.
    static QList<bool> enabledTabs(TabBarController *tabs)
    {
        QList<bool> enabled;
        for (ViewController *tab : tabs->viewControllers())
            enabled << tab->tabBarItem()->isEnabled();
        return enabled;
    }

    // The dialog opens with the current address filled in. Without clear() the typed text would be
    // added to it, and the blank input would not be blank.
    static void retype(AlertView *dialog, const QString &text)
    {
        TextField *field = dialog->textFieldAtIndex(0);
        field->clear();
        UITest::type(field, text);
    }

    KVScreenTestEnvironment env;
};

QTEST_MAIN(TestOfflineEditions)
#include "tst_offline_editions.moc"
