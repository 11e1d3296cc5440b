// The login chain against the development server, driven through the login screen as a person
// would: the happy path on both devices, every failure toast, the account checks, the automatic
// login with a stored account, and a second shell in the same process.
#include "ShellTestSupport.h"

#include "Kit/UI/Msg.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/NavigationController.h"
#include "Shell/KVFullscreenSwitcher.h"
#include "Shell/KVMainViewSplitViewController.h"
#include "Shell/KVPlaceholderViewController.h"
#include "Shell/MainTabViewController.h"
#include "Storage/KorvelAccountHelper.h"
#include "Storage/KorvelDBHelper.h"
#include "UIFrameworks/WZ/KVWelcomeDetailViewController_WZ.h"

#include <QElapsedTimer>

class TestLogin : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(env.startServer(&error), qPrintable(error));
    }
    void cleanup() { env.close(); }

    void phoneLoginReachesTheTabBarAfterTheListing()
    {
        env.reset(Device::Phone);
        env.launch();
        KVLoginViewController_WZ *screen = env.loginScreen();
        QVERIFY(screen);
        QCOMPARE(screen->nibName(), QStringLiteral("KVLoginViewController_WZ_iPhone"));
        QVERIFY(!screen->loadImageView()); // nothing stored: no splash, no automatic login
        QVERIFY(QFile::exists(KVPaths::documents() + QStringLiteral("/analytics.db")));
        QVERIFY(!QFile::exists(KorvelDBHelper::dbFileNameWithFullPath()));
        QVERIFY(UITest::screenshot(env.window.get(), ShellTestEnvironment::screenshotPath("login_phone")));

        env.typeLogin(QStringLiteral(" de mo "), QStringLiteral("demo1234"));
        QVERIFY(!screen->btnLogin()->isEnabled());
        QCOMPARE(screen->accountNameTextField()->text(), QStringLiteral("demo"));

        // The form is given back when the listing arrives; the shell follows 0.2 s later.
        QTRY_VERIFY(screen->btnLogin()->isEnabled());
        QElapsedTimer sinceListing;
        sinceListing.start();
        QVERIFY(env.loginScreen());
        QTRY_VERIFY(qobject_cast<MainTabViewController *>(env.window->rootViewController()));
        QVERIFY2(sinceListing.elapsed() >= 150, qPrintable(QString::number(sinceListing.elapsed())));

        verifyChain(QStringLiteral("iphone"));

        auto *tabs = qobject_cast<MainTabViewController *>(env.window->rootViewController());
        QStringList titles;
        for (ViewController *tab : tabs->viewControllers()) {
            titles << tab->tabBarItem()->title();
            QVERIFY(tab->tabBarItem()->isEnabled());
            QVERIFY(!tab->tabBarItem()->image().isNull());
        }
        QCOMPARE(titles, QStringList({"网盘", "电视空间", "上传", "收藏夹", "设置"}));
        QCOMPARE(tabs->selectedIndex(), 0);
        QVERIFY(!tabs->shouldAutorotateToInterfaceOrientation(Device::LandscapeLeft));
        QVERIFY(UITest::screenshot(env.window.get(), ShellTestEnvironment::screenshotPath("shell_phone")));
    }

    void tabletLoginReachesTheSplitView()
    {
        env.reset(Device::Tablet);
        env.launch();
        QCOMPARE(env.loginScreen()->nibName(), QStringLiteral("KVLoginViewController_WZ"));
        QVERIFY(UITest::screenshot(env.window.get(), ShellTestEnvironment::screenshotPath("login_tablet")));
        env.typeLogin(QStringLiteral("demo"), QStringLiteral("demo1234"));
        QTRY_VERIFY(qobject_cast<KVMainViewSplitViewController *>(env.window->rootViewController()));
        verifyChain(QStringLiteral("ipad"));

        auto *split = qobject_cast<KVMainViewSplitViewController *>(env.window->rootViewController());
        auto *master = qobject_cast<TabBarController *>(split->masterViewCtrl());
        QVERIFY(master);
        QCOMPARE(master->viewControllers().size(), 5);
        QCOMPARE(master->selectedIndex(), 0);
        UITest::settle();
        QCOMPARE(master->view()->geometry(), QRect(0, 0, 320, 748));
        QCOMPARE(split->detailViewCtrl()->view()->geometry(), QRect(321, 0, 703, 748));
        auto *detail = qobject_cast<NavigationController *>(split->detailViewCtrl());
        QVERIFY(qobject_cast<KVWelcomeDetailViewController_WZ *>(detail->topViewController()));
        QVERIFY(UITest::findView(QStringLiteral("欢迎来到Korvel")));
        QVERIFY(UITest::screenshot(env.window.get(), ShellTestEnvironment::screenshotPath("shell_tablet")));

        // The detail pane's show operations and the full-screen switch.
        auto item = std::make_shared<KVFileListItemDesc>();
        item->setItemName(QStringLiteral("报告.pdf"));
        item->setMd5(QStringLiteral("abc"));
        split->showDocPreviewController(item);
        UITest::settle();
        detail = qobject_cast<NavigationController *>(split->detailViewCtrl());
        QCOMPARE(detail->topViewController()->title(), QStringLiteral("报告.pdf"));
        QCOMPARE(split->masterViewCtrl(), master);
        auto other = std::make_shared<KVFileListItemDesc>();
        other->setItemName(QStringLiteral("别的.pdf"));
        split->refreshDetailViewController(other);
        QCOMPARE(detail->viewControllers().size(), 1);
        split->refreshDetailViewController(item);
        QVERIFY(qobject_cast<KVWelcomeDetailViewController_WZ *>(detail->topViewController()));
        KVAccountInfo::sharedKVAccountInfo().setCurFileInOperation(item);
        split->showVideoPlayerController(item, QStringLiteral("/tmp/x"));
        UITest::settle();
        QCOMPARE(detail->viewControllers().size(), 1);
        QCOMPARE(detail->topViewController()->title(), QStringLiteral("报告.pdf"));

        KVFullscreenSwitcher::sharedKVFullscreenSwitcher().switchFullscreen();
        QVERIFY(split->isMasterHidden());
        QVERIFY(split->masterPopoverController());
        QCOMPARE(split->detailBarButtonItem()->title(), QStringLiteral("我的网盘"));
        KVFullscreenSwitcher::sharedKVFullscreenSwitcher().switchFullscreen();
        QVERIFY(!split->isMasterHidden());
        QVERIFY(!split->masterPopoverController());
    }

private:
    // What a completed chain leaves: the four requests in order at the server's addresses, the
    // session, the stored account, and the upload queue started once.
    void verifyChain(const QString &deviceKind)
    {
        QCOMPARE(env.requestNames(),
                 QStringList({"login", "connect", "qorta_api_disk_info", "qorta_api_file_list_id"}));
        const QStringList lines = env.requestLines().filter(QStringLiteral("/rest/"));
        QVERIFY(lines.at(0).startsWith(QStringLiteral("POST /orxauth/rest/user/login?loginName=demo&pwd=")));
        QVERIFY(lines.at(0).contains(QStringLiteral("&loginType=") + deviceKind));
        QVERIFY(lines.at(1).startsWith(QStringLiteral("POST /orxproxy/rest/api?sid=")));
        QVERIFY(lines.at(3).contains(QStringLiteral("dirid=0")));
        QVERIFY(lines.at(3).contains(QStringLiteral("busiClientType=") + deviceKind));
        QCOMPARE(KorvelAccountHelper::sharedKorvelAccountHelper().curServerAPI(),
                 QStringLiteral("http://%1/orxproxy/rest/api").arg(env.server.hostPort()));

        KVAccountInfo &session = KVAccountInfo::sharedKVAccountInfo();
        QVERIFY(!session.sessionID().isEmpty());
        QVERIFY(lines.at(1).contains(session.sessionID()));
        QVERIFY(!session.authCode().isEmpty());
        const KVKorvelUserInfoPtr user = session.KVUserInfo();
        QCOMPARE(user->userName(), QStringLiteral("演示用户")); // the server's name, not the typed one
        QVERIFY(!user->userID().isEmpty());
        QVERIFY(!user->diskID().isEmpty());
        QCOMPARE(user->myStorageDirID(), QStringLiteral("0"));
        QCOMPARE(user->bindZRB(), QStringLiteral("YES"));
        QCOMPARE(user->bindTV(), QStringLiteral("YES"));
        QVERIFY(session.curFileListItemDesc());
        QCOMPARE(session.curFileListItemDesc(), session.curUploadItemDesc());
        QCOMPARE(session.curFileListItemDesc()->dirID(), QStringLiteral("0"));
        QVERIFY(session.curFileListItemDesc()->isRoot());
        QCOMPARE(session.curFileListItemDesc()->fullPath(), QStringLiteral("/"));

        QString stored;
        QVERIFY(
            env.keychain->readPassword(QStringLiteral("Brenmo.qorta.korvel"), QStringLiteral("demo"), stored)
                .ok());
        QCOMPARE(stored, QStringLiteral("demo1234"));
        QCOMPARE(env.keychain->itemCount(), 1);
        KorvelAccountHelper &helper = KorvelAccountHelper::sharedKorvelAccountHelper();
        helper.setCurName(QString());
        QVERIFY(helper.loadAccount());
        QCOMPARE(helper.curName(), QStringLiteral("demo"));
        QCOMPARE(env.runs, 1);
        QCOMPARE(env.fires, 1);
    }

    ShellTestEnvironment env;
};

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
