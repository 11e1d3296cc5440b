// The login chain against the development server, driven through the login screen as a person
// would: the happy path on both devices, every failure toast, the account checks, the automatic
// login with a stored account, and a second shell in the same process.
#include "common/KVScreenTestEnvironment.h"

#include "Browse/KVShowsItem.h"

#include "Kit/KVCachedFileBuilder.h"
#include "Kit/KVCurInterfaceOrientation.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Keyboard.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/NavigationController.h"
#include "Shell/KVFullscreenSwitcher.h"
#include "Shell/KVMainViewSplitViewController.h"
#include "Shell/KVPlaceholderViewController.h"
#include "Shell/MainTabViewController.h"
#include "Storage/KorvelAccountHelper.h"
#include "Storage/KorvelDBHelper.h"
#include "Transfer/KVDownloadParts.h"
#include "UIFrameworks/WZ/KVWelcomeDetailViewController_WZ.h"

#include <QElapsedTimer>
#include <QProcess>

// Each test resets the environment for a device, prepares what the case needs (a server fault, a
// stored account, an empty address) and then shows the login screen. That order matters, because a
// stored account starts the login as soon as the screen appears. The results are read from the
// window's root controller, the visible toasts and the server's record of requests. verifyChain
// holds the checks that the phone and tablet logins share, and storeAccount prepares the automatic
// login.
class TestLogin : public QObject
{
    Q_OBJECT
    // The visible views of the screen that the form stands over, by class name.
    static QStringList viewsUnderTheForm(KVLoginViewController_WZ *screen)
    {
        // Names are collected instead of a yes or no, so a failed comparison with the empty list
        // prints which views are covered.
        QStringList covered;
        const QRect form = screen->dynamicView()->geometry();
        // Direct children share the form's coordinates, so their rectangles can be compared as
        // they are. The form's own fields lie deeper and would otherwise count as covered.
        for (QWidget *child : screen->view()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (child != screen->dynamicView() && child->isVisible() && child->geometry().intersects(form))
                covered << QString::fromLatin1(child->metaObject()->className());
        }
        return covered;
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(env.startServer(&error), qPrintable(error));
    }
    void cleanup() { env.close(); }

    // Checks four moments in turn: the untouched screen, the form locked during the requests, the
    // short gap after the listing, and the finished shell.
    void phoneLoginReachesTheTabBarAfterTheListing()
    {
        env.reset(Device::Phone);
        env.launch();
        KVLoginViewController_WZ *screen = env.loginScreen();
        QVERIFY(screen);
        QCOMPARE(screen->nibName(), QStringLiteral("KVLoginViewController_WZ_iPhone"));
        QVERIFY(!screen->loadImageView()); // nothing stored: no splash, no automatic login
        // The start alone creates the analytics database but not the account database.
        QVERIFY(QFile::exists(KVPaths::documents() + QStringLiteral("/analytics.db")));
        QVERIFY(!QFile::exists(KorvelDBHelper::dbFileNameWithFullPath()));
        QVERIFY(UITest::screenshot(env.window.get(), KVScreenTestEnvironment::screenshotPath("login_phone")));

        // The blanks around and inside the name are dropped, and the field itself then shows the
        // shortened name.
        env.typeLogin(QStringLiteral(" de mo "), QStringLiteral("demo1234"));
        // The button is locked before typeLogin returns, so a second press cannot start a second
        // chain.
        QVERIFY(!screen->btnLogin()->isEnabled());
        QCOMPARE(screen->accountNameTextField()->text(), QStringLiteral("demo"));

        // The form is given back when the listing arrives; the shell follows 0.2 s later.
        QElapsedTimer waited;
        waited.start();
        // Polled in 2 ms steps, finer than those of QTRY_VERIFY, because the moment the button
        // comes back starts the measurement below. After 5 seconds the loop gives up.
        while (!screen->btnLogin()->isEnabled() && waited.elapsed() < 5000)
            QTest::qWait(2);
        // The loop also ends on its time limit; this tells the two ends apart.
        QVERIFY(screen->btnLogin()->isEnabled());
        QElapsedTimer sinceListing;
        sinceListing.start();
        // At this moment the login screen must still be the one shown, or there would be no gap to
        // measure.
        QVERIFY(env.loginScreen());
        QTRY_VERIFY(qobject_cast<MainTabViewController *>(env.window->rootViewController()));
        // The bound is 150 ms and not 200 because the clock starts a little after the button came
        // back. If that is noticed 10 ms late, about 190 ms are left to measure.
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
        QVERIFY(UITest::screenshot(env.window.get(), KVScreenTestEnvironment::screenshotPath("shell_phone")));
    }

    void tabletLoginReachesTheSplitView()
    {
        env.reset(Device::Tablet);
        env.launch();
        // The tablet's nib name has no device suffix, unlike the phone's.
        QCOMPARE(env.loginScreen()->nibName(), QStringLiteral("KVLoginViewController_WZ"));
        QVERIFY(UITest::screenshot(env.window.get(), KVScreenTestEnvironment::screenshotPath("login_tablet")));
        env.typeLogin(QStringLiteral("demo"), QStringLiteral("demo1234"));
        QTRY_VERIFY(qobject_cast<KVMainViewSplitViewController *>(env.window->rootViewController()));
        verifyChain(QStringLiteral("ipad"));

        auto *split = qobject_cast<KVMainViewSplitViewController *>(env.window->rootViewController());
        auto *master = qobject_cast<TabBarController *>(split->masterViewCtrl());
        QVERIFY(master);
        QCOMPARE(master->viewControllers().size(), 5);
        QCOMPARE(master->selectedIndex(), 0);
        UITest::settle();
        // The master covers columns 0 to 319 and the detail pane 321 to 1023; column 320 between
        // them is the divider.
        QCOMPARE(master->view()->geometry(), QRect(0, 0, 320, 748));
        QCOMPARE(split->detailViewCtrl()->view()->geometry(), QRect(321, 0, 703, 748));
        auto *detail = qobject_cast<NavigationController *>(split->detailViewCtrl());
        QVERIFY(qobject_cast<KVWelcomeDetailViewController_WZ *>(detail->topViewController()));
        QVERIFY(UITest::findView(QStringLiteral("欢迎来到Korvel")));
        QVERIFY(UITest::screenshot(env.window.get(), KVScreenTestEnvironment::screenshotPath("shell_tablet")));

        // The detail pane's show operations and the full-screen switch.
        auto item = std::make_shared<KVFileListItemDesc>();
        item->setItemName(QStringLiteral("报告.pdf"));
        item->setMd5(QStringLiteral("abc"));
        split->showDocPreviewController(item);
        UITest::settle();
        // Read again after the call, since showing a document may put another navigation
        // controller into the pane.
        detail = qobject_cast<NavigationController *>(split->detailViewCtrl());
        // Compares shared pointers, so the screen must hold this very item and not a copy with the
        // same name.
        QCOMPARE(dynamic_cast<KVShowsItem *>(detail->topViewController())->shownItem(), item);
        QVERIFY(!detail->navigationBar()->backgroundImage().isNull()); // the shell's bar, not a bare one
        QCOMPARE(split->masterViewCtrl(), master);
        // A refresh acts on the pane only when it names the item on show. The other document
        // leaves a single controller there, and the shown one brings the welcome screen back.
        auto other = std::make_shared<KVFileListItemDesc>();
        other->setItemName(QStringLiteral("别的.pdf"));
        split->refreshDetailViewController(other);
        QCOMPARE(detail->viewControllers().size(), 1);
        split->refreshDetailViewController(item);
        QVERIFY(qobject_cast<KVWelcomeDetailViewController_WZ *>(detail->topViewController()));
        // The session's current file is set before the player is shown, and it is the same item as
        // the argument, so the title checked below is right for both.
        KVAccountInfo::sharedKVAccountInfo().setCurFileInOperation(item);
        split->showVideoPlayerController(item, QStringLiteral("/tmp/x"));
        UITest::settle();
        // The player takes the welcome screen's place instead of being stacked on it.
        QCOMPARE(detail->viewControllers().size(), 1);
        QCOMPARE(detail->topViewController()->title(), QStringLiteral("报告.pdf"));

        // The switcher is one object for the whole process. The first call hides the master and
        // gives the detail pane a button and a pop-over for it; the second undoes this, so the
        // tests after it find the panes as usual.
        KVFullscreenSwitcher::sharedKVFullscreenSwitcher().switchFullscreen();
        QVERIFY(split->isMasterHidden());
        QVERIFY(split->masterPopoverController());
        QCOMPARE(split->detailBarButtonItem()->title(), QStringLiteral("我的网盘"));
        KVFullscreenSwitcher::sharedKVFullscreenSwitcher().switchFullscreen();
        QVERIFY(!split->isMasterHidden());
        QVERIFY(!split->masterPopoverController());
    }

    void failuresStopTheChainWithAToast_data()
    {
        // An empty fault means the server answers normally and the account itself causes the
        // failure. The blanks around some toast texts belong to the expected text.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("toast");
        const QString demo = QStringLiteral("demo"), pwd = QStringLiteral("demo1234");
        QTest::newRow("wrong password") << "" << demo << "wrong"
                                        << "  帐号或密码错误  ";
        QTest::newRow("login not 200") << "login status=500" << demo << pwd << "  无法获得云服务  ";
        QTest::newRow("login unreadable") << "login body=short" << demo << pwd << "  无法获得云服务  ";
        // The message is percent-encoded because blanks separate the parts of a command. The
        // server's own words reach the toast here, while a bad status or an unreadable body gives
        // a fixed text.
        QTest::newRow("connect error")
            << "qorta_api_connect error=999 msg=connect%20refused" << demo << pwd << "connect refused";
        QTest::newRow("connect not 200")
            << "qorta_api_connect status=500" << demo << pwd << "  无法获得我的云服务  ";
        QTest::newRow("connect unreadable")
            << "qorta_api_connect body=short" << demo << pwd << "  无法获得我的云服务  ";
        QTest::newRow("account expired") << ""
                                         << "expired"
                                         << "expired1"
                                         << "您的帐号已到期，请登录PC网页版进行续费";
        QTest::newRow("disk info error")
            << "qorta_api_disk_info error=123 msg=disk%20busy" << demo << pwd << "disk busy";
        QTest::newRow("disk info not 200")
            << "qorta_api_disk_info status=500" << demo << pwd << "  无法获得我的云服务  ";
        // Unlike the connect and disk info errors, a listing error does not show the server's
        // message: "x" is sent and a fixed text is expected.
        QTest::newRow("listing error")
            << "qorta_api_file_list_id error=1 msg=x" << demo << pwd << " 获取文件目录发生错误，请重试 ";
        QTest::newRow("listing not 200")
            << "qorta_api_file_list_id status=500" << demo << pwd << "无法连接到网络,请检查相关网络配置";
        // The server drops the connection without an answer, so there is no status to judge and
        // the toast speaks of the network.
        QTest::newRow("no response") << "login drop=before" << demo << pwd << "  网络链接发生错误  ";
    }

    void failuresStopTheChainWithAToast()
    {
        QFETCH(QString, fault);
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, toast);
        env.reset(Device::Phone);
        // The fault is set before the launch so that it is in place for the first request.
        if (!fault.isEmpty())
            QVERIFY(env.server.control(fault));
        env.launch();
        KVLoginViewController_WZ *screen = env.loginScreen();
        env.typeLogin(name, password);
        QTRY_VERIFY(UITest::visibleToasts().contains(toast));
        // Whatever step failed, the button and both fields must be usable again, or the user could
        // not try once more.
        QVERIFY(screen->btnLogin()->isEnabled());
        QVERIFY(screen->accountNameTextField()->isEnabled());
        QVERIFY(screen->pwdTextField()->isEnabled());
        // A wrong password is the one failure for which an emptied field and the focus are
        // checked.
        if (toast == QLatin1String("  帐号或密码错误  ")) {
            QCOMPARE(screen->pwdTextField()->text(), QString());
            QVERIFY(screen->pwdTextField()->hasFocus());
        }
        // Longer than the 0.2 s between the listing and the shell, so a shell that was still on
        // its way would show up here.
        QTest::qWait(300);
        QCOMPARE(env.loginScreen(), screen); // no shell
        // The queue starts with a completed chain, as verifyChain checks; a failed one must leave
        // it stopped.
        QCOMPARE(KVScreenTestEnvironment::uploadQueue().status(), int(KVUploadQueueStatusStopped));
    }

    // As a person does it, in an active window: after the wrong password the next keys go into the
    // emptied password field.
    void wrongPasswordGivesTheFocusBackToThePasswordField()
    {
        env.reset(Device::Phone);
        env.launch();
        // Qt gives no widget the keyboard focus in an inactive window, and
        // QApplication::focusWidget() would be null below.
        QVERIFY(QTest::qWaitForWindowActive(env.window.get()));
        KVLoginViewController_WZ *screen = env.loginScreen();
        screen->accountNameTextField()->setText(QStringLiteral("demo"));
        screen->pwdTextField()->setFocus();
        QTRY_VERIFY(screen->pwdTextField()->hasFocus());
        UITest::type(screen->pwdTextField(), QStringLiteral("wrong"));
        QVERIFY(UITest::tap(screen->btnLogin()));
        QTRY_VERIFY(UITest::visibleToasts().contains(QStringLiteral("  帐号或密码错误  ")));
        QCOMPARE(QApplication::focusWidget(), screen->pwdTextField());
        // The keys go to whichever widget has the focus, not to the field by name. Had the field
        // not been emptied, its text would still begin with "wrong".
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("demo1234"));
        QCOMPARE(screen->pwdTextField()->text(), QStringLiteral("demo1234"));
    }

    // A press on the login button while the keyboard is up keeps the keyboard, so the form stays
    // under the pointer and the release completes the click.
    void loginButtonWorksWhileTheKeyboardIsUp()
    {
        env.reset(Device::Phone);
        env.launch();
        QVERIFY(QTest::qWaitForWindowActive(env.window.get()));
        KVLoginViewController_WZ *screen = env.loginScreen();
        screen->accountNameTextField()->setText(QStringLiteral("demo"));
        screen->pwdTextField()->setFocus();
        UITest::type(screen->pwdTextField(), QStringLiteral("wrong"));
        // The form is raised together with the keyboard, so the position is taken once the
        // keyboard is up.
        QTRY_VERIFY(Keyboard::shared().isVisible());
        // Measured in the window: the button moves with the form, so its position inside the form
        // would not change.
        const QPoint raised = screen->btnLogin()->mapTo(env.window.get(), QPoint(0, 0));
        // Press and release are sent apart to look at the state between them; a single click call
        // would hide it.
        QTest::mousePress(screen->btnLogin(), Qt::LeftButton);
        // Lets the event loop run, so that a hiding keyboard or a sinking form would have begun to
        // show.
        QTest::qWait(20);
        QVERIFY(Keyboard::shared().isVisible());
        QCOMPARE(screen->btnLogin()->mapTo(env.window.get(), QPoint(0, 0)), raised);
        // A button counts as clicked only if the release still lands on it, which is why the form
        // must not move in between.
        QTest::mouseRelease(screen->btnLogin(), Qt::LeftButton);
        QTRY_VERIFY(UITest::visibleToasts().contains(QStringLiteral("  帐号或密码错误  ")));
    }

    void accountChecksComeBeforeAnyRequest_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("toast");
        QTest::newRow("neither") << ""
                                 << ""
                                 << "  请填写帐号和密码  ";
        QTest::newRow("no name") << ""
                                 << "demo1234"
                                 << "  请填写帐号  ";
        // Blanks are removed from the name before the check, so three of them count as no name.
        QTest::newRow("blanks for a name") << "   "
                                           << "demo1234"
                                           << "  请填写帐号  ";
        QTest::newRow("no password") << "demo"
                                     << ""
                                     << "  请填写密码  ";
    }

    void accountChecksComeBeforeAnyRequest()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, toast);
        env.reset(Device::Phone);
        env.launch();
        env.typeLogin(name, password);
        QTRY_VERIFY(UITest::visibleToasts().contains(toast));
        QVERIFY(env.loginScreen()->btnLogin()->isEnabled());
        // The empty record shows that the check ended the login on the client; a refusal by the
        // server would have left a request.
        QVERIFY(env.requestNames().isEmpty());
    }

    void noServerAddressAsksForOne()
    {
        env.reset(Device::Phone);
        // The address has two sources, the one that is set and the configured default. Both must
        // be empty, or the login would fall back on the other.
        env.setServerAddress(QString());
        KVConfig::shared().setValue(QStringLiteral("default_server_host"), QString());
        env.launch();
        env.typeLogin(QStringLiteral("demo"), QStringLiteral("demo1234"));
        // Brings the configuration back from its file for the tests that follow. It stands before
        // the check because a failed QTRY_VERIFY returns from the test and would leave the default
        // empty.
        KVConfig::shared().load(KVConfig::shared().loadedPath());
        QTRY_VERIFY(UITest::visibleToasts().contains(QStringLiteral("  请先设置服务器  ")));
        QVERIFY(env.requestNames().isEmpty());
    }

    // The start removes the download parts that killed clients left, and nothing else.
    void launchRemovesPartsOfEndedProcesses()
    {
        env.reset(Device::Phone);
        // A short real process supplies a process number whose owner has certainly ended.
        QProcess ended;
        ended.start(QStringLiteral("true"), {});
        QVERIFY(ended.waitForStarted());
        // Read while the process object still has it: after the end QProcess answers 0.
        const qint64 dead = ended.processId();
        QVERIFY(ended.waitForFinished());
        QVERIFY(KVMakeCachedDataFolder());
        const QString good = KVCachedDataFolder() + QStringLiteral("/0cc175b9c0f1b6a831c399e269772661.pdf");
        // Three files must stay: a finished one, a part that belongs to this running process, and
        // a part whose name carries no process number.
        const QStringList kept{good, KVDownloadParts::path(good, QCoreApplication::applicationPid(), 1),
                               KVCachedDataFolder() + QStringLiteral("/x.part")};
        // It differs from the kept part in the process number alone, so nothing else can decide
        // which of the two goes.
        const QString abandoned = KVDownloadParts::path(good, dead, 1);
        // The files are empty, as their names are what counts, and each is closed when the QFile
        // goes out of scope.
        for (const QString &path : kept + QStringList{abandoned}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        env.launch();
        QVERIFY(!QFileInfo::exists(abandoned));
        for (const QString &path : kept)
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    }

    void storedAccountLogsInByItselfAgainAfterALogOut()
    {
        env.reset(Device::Phone);
        // Stored before the launch, because the login screen looks for an account when it comes
        // up.
        storeAccount(QStringLiteral("demo"), QStringLiteral("demo1234"));
        env.launch();
        KVLoginViewController_WZ *screen = env.loginScreen();
        // With a stored account the splash covers the form while the login runs by itself; the
        // fields below it are filled all the same.
        QVERIFY(screen->loadImageView() && screen->loadImageView()->isVisible());
        QCOMPARE(screen->loadImageView()->geometry(), QRect(0, -20, 320, 480));
        QCOMPARE(screen->accountNameTextField()->text(), QStringLiteral("demo"));
        QCOMPARE(screen->pwdTextField()->text(), QStringLiteral("demo1234"));
        QTRY_VERIFY(qobject_cast<MainTabViewController *>(env.window->rootViewController()));
        // One complete chain is four requests, the ones verifyChain lists by name.
        QCOMPARE(env.requestNames().size(), 4);

        // Back to a login screen (a log-out or the login check) and in again.
        KVScreenBridge::current()->showLoginScreen();
        // Waiting for the login screen first keeps the next wait from being met by the old tab
        // bar.
        QTRY_VERIFY(env.loginScreen());
        QTRY_VERIFY(qobject_cast<MainTabViewController *>(env.window->rootViewController()));
        // The second login runs the whole chain again, 4 + 4, and does not reuse the first
        // session.
        QCOMPARE(env.requestNames().size(), 8);
        QCOMPARE(KVScreenTestEnvironment::uploadQueue().status(), int(KVUploadQueueStatusRunning));
    }

    void aLoginScreenWithoutAutoLoginOnlyFillsTheForm()
    {
        env.reset(Device::Tablet);
        storeAccount(QStringLiteral("demo"), QStringLiteral("demo1234"));
        // The window is built by hand instead of through env.launch(), since the flag has to be
        // cleared before the screen is shown.
        env.window = std::make_unique<Window>();
        auto *screen = korvelAppDelegate::makeLoginScreen();
        screen->setIsAutoLogin(false);
        env.window->setRootViewController(screen);
        env.window->makeKeyAndVisible();
        QCOMPARE(screen->accountNameTextField()->text(), QStringLiteral("demo"));
        // The splash view exists here because an account is stored, but it stays hidden. With
        // nothing stored there is no such view.
        QVERIFY(!screen->loadImageView()->isVisible());
        // Gives an automatic login time to start, so that the empty record means something.
        QTest::qWait(300);
        QVERIFY(env.requestNames().isEmpty());
        QCOMPARE(env.loginScreen(), screen);
    }

    void theKeyboardRaisesTheFormAndTheReturnKeyMovesOn_data()
    {
        QTest::addColumn<int>("idiom");
        // The lift is how far the centre of the form rises while the keyboard is up.
        QTest::addColumn<int>("lift");
        QTest::newRow("phone") << int(Device::Phone) << 90;
        QTest::newRow("tablet") << int(Device::Tablet) << 150;
    }

    void theKeyboardRaisesTheFormAndTheReturnKeyMovesOn()
    {
        QFETCH(int, idiom);
        QFETCH(int, lift);
        env.reset(Device::Idiom(idiom));
        env.launch();
        KVLoginViewController_WZ *screen = env.loginScreen();
        // Taken before the tap, as the reference for both directions. With a centre resting at
        // 240, a lift of 90 puts it at 150, since y grows downwards.
        const int resting = screen->dynamicView()->geometry().center().y();
        QVERIFY(UITest::tap(screen->accountNameTextField()));
        QTRY_COMPARE(screen->dynamicView()->geometry().center().y(), resting - lift);
        QCOMPARE(viewsUnderTheForm(screen), QStringList()); // the raised form covers nothing
        // Return in the name field moves on to the password; Return there gives up the focus, and
        // with it the form sinks back.
        UITest::typeReturn(screen->accountNameTextField());
        QVERIFY(screen->pwdTextField()->hasFocus());
        UITest::typeReturn(screen->pwdTextField());
        QVERIFY(!screen->pwdTextField()->hasFocus());
        // Back at exactly the resting height, so raising and lowering leave no offset behind.
        QTRY_COMPARE(screen->dynamicView()->geometry().center().y(), resting);
        QCOMPARE(viewsUnderTheForm(screen), QStringList());
        QVERIFY(screen->view()->findChild<Label *>()->isVisible()); // the name is back
    }

    void screensAcceptTheirDevicesOrientations()
    {
        env.reset(Device::Phone);
        env.launch();
        KVCurInterfaceOrientation &record = KVCurInterfaceOrientation::sharedKVCurInterfaceOrientation();
        // Neither orientation accepted below is 0, so a later value shows that a call has written
        // to the shared record.
        record.setCur(0);
        KVLoginViewController_WZ *screen = env.loginScreen();
        QVERIFY(!screen->shouldAutorotateToInterfaceOrientation(Device::LandscapeRight));
        QCOMPARE(record.cur(), 0); // a refusal records nothing
        // Accepting an orientation also records it, so this question has a side effect that other
        // code can read.
        QVERIFY(screen->shouldAutorotateToInterfaceOrientation(Device::Portrait));
        QCOMPARE(record.cur(), int(Device::Portrait));
        QCOMPARE(screen->supportedInterfaceOrientations(), Device::MaskPortrait);

        // The device kind changes under the living screen: its answers follow the kind at the time
        // of the call, not the one it was created for.
        Device::setIdiom(Device::Tablet);
        QVERIFY(!screen->shouldAutorotateToInterfaceOrientation(Device::Portrait));
        QVERIFY(screen->shouldAutorotateToInterfaceOrientation(Device::LandscapeLeft));
        QCOMPARE(record.cur(), int(Device::LandscapeLeft));
        QCOMPARE(screen->supportedInterfaceOrientations(), Device::MaskAll);
        // The welcome and split screens belong to the tablet and are asked while that kind is set;
        // both refuse portrait.
        KVWelcomeDetailViewController_WZ welcome;
        QVERIFY(welcome.shouldAutorotateToInterfaceOrientation(Device::LandscapeRight));
        QVERIFY(!welcome.shouldAutorotateToInterfaceOrientation(Device::Portrait));
        KVMainViewSplitViewController split;
        QVERIFY(!split.shouldAutorotateToInterfaceOrientation(Device::Portrait));
        Device::setIdiom(Device::Phone);
    }

private:
    // What a completed chain leaves: the four requests in order at the server's addresses, the
    // session, the stored account, and the upload queue started once.
    void verifyChain(const QString &deviceKind)
    {
        // Comparing the whole list fixes the order and also fails on a repeated or additional
        // request.
        QCOMPARE(env.requestNames(),
                 QStringList({"login", "connect", "qorta_api_disk_info", "qorta_api_file_list_id"}));
        // With other lines filtered out, positions 0 to 3 match the four requests above.
        const QStringList lines = env.requestLines().filter(QStringLiteral("/rest/"));
        // Stops at "pwd=": the name has to arrive without its blanks, while the password's value
        // is not compared.
        QVERIFY(lines.at(0).startsWith(QStringLiteral("POST /orxauth/rest/user/login?loginName=demo&pwd=")));
        QVERIFY(lines.at(0).contains(QStringLiteral("&loginType=") + deviceKind));
        QVERIFY(lines.at(1).startsWith(QStringLiteral("POST /orxproxy/rest/api?sid=")));
        QVERIFY(lines.at(3).contains(QStringLiteral("dirid=0")));
        QVERIFY(lines.at(3).contains(QStringLiteral("busiClientType=") + deviceKind));
        QCOMPARE(KorvelAccountHelper::sharedKorvelAccountHelper().curServerAPI(),
                 QStringLiteral("http://%1/orxproxy/rest/api").arg(env.server.hostPort()));

        KVAccountInfo &session = KVAccountInfo::sharedKVAccountInfo();
        QVERIFY(!session.sessionID().isEmpty());
        // The session number the login returned must be the one the connect request carried.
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
        // Browsing and uploading begin in the same folder, the root.
        QCOMPARE(session.curFileListItemDesc(), session.curUploadItemDesc());
        QCOMPARE(session.curFileListItemDesc()->dirID(), QStringLiteral("0"));
        QVERIFY(session.curFileListItemDesc()->isRoot());
        QCOMPARE(session.curFileListItemDesc()->fullPath(), QStringLiteral("/"));

        QString stored;
        QVERIFY(
            env.keychain->readPassword(QStringLiteral("Brenmo.qorta.korvel"), QStringLiteral("demo"), stored)
                .ok());
        QCOMPARE(stored, QStringLiteral("demo1234"));
        // One entry and no more: a login stores its password once.
        QCOMPARE(env.keychain->itemCount(), 1);
        KorvelAccountHelper &helper = KorvelAccountHelper::sharedKorvelAccountHelper();
        // The name is cleared first, so the one found afterwards must come from the stored account
        // and not from the login just made.
        helper.setCurName(QString());
        QVERIFY(helper.loadAccount());
        QCOMPARE(helper.curName(), QStringLiteral("demo"));
        QCOMPARE(KVScreenTestEnvironment::uploadQueue().status(), int(KVUploadQueueStatusRunning));
    }

    void storeAccount(const QString &name, const QString &password)
    {
        // The start does not create this database, so it has to exist before the account is saved
        // into it.
        QVERIFY(KorvelDBHelper::createDB());
        KorvelAccountHelper &helper = KorvelAccountHelper::sharedKorvelAccountHelper();
        helper.setCurName(name);
        helper.setCurPwd(password);
        // The address is saved with the account, so the automatic login finds this run's server.
        helper.setCurNetworkAddress(env.server.hostPort());
        QVERIFY(helper.saveAccount());
    }

    // One environment serves the whole class, which is why each test begins with a reset.
    KVScreenTestEnvironment env;
};

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
