// The picture previewer in the real shells (logged in through the login screen), at their real
// sizes: a picture tapped in a folder list fades in, and a swipe slides the next one in from the
// right, drawn as a user sees it.
#include "common/KVScreenTestEnvironment.h"

#include "Browse/KVPicPreviewViewController.h"
#include "Kit/UI/Loading.h"
#include "Platform/Media/ZoomImageView.h"
#include "Platform/UI/ViewTransition.h"
#include "Shell/KVMainViewSplitViewController.h"
#include "Shell/MainTabViewController.h"
#include "UIFrameworks/WZ/KVFolderListController_WZ.h"

using namespace KVScreenTest;

class TestPicShell : public QObject
{
    Q_OBJECT

    KVScreenTestEnvironment env;

    // The previewer in front: the top of the presented stack, or of the tablet's detail pane.
    KVPicPreviewViewController *previewer() const
    {
        ViewController *top = UITest::topViewController(env.window.get());
        if (auto *split = qobject_cast<KVMainViewSplitViewController *>(top))
            top = split->detailNavigationController();
        if (auto *nav = qobject_cast<NavigationController *>(top))
            top = nav->topViewController();
        return qobject_cast<KVPicPreviewViewController *>(top);
    }

    static bool shown(KVPicPreviewViewController *screen)
    {
        return !screen->scrollView()->image().isNull() && screen->loading()->hud()->isHidden();
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(env.startServer(&error), qPrintable(error));
    }

    void cleanup()
    {
        ViewTransition::setInstant(true);
        env.close();
    }

    void aTappedPictureFadesInAndASwipeSlides_data()
    {
        QTest::addColumn<int>("idiom");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("next");
        // Pictures of their own: the local store keeps the first home's connection.
        QTest::newRow("phone") << int(Device::Phone) << "日出.jpg" << "海边.jpg";
        QTest::newRow("tablet") << int(Device::Tablet) << "夜景.jpg" << "日出.jpg";
    }
    void aTappedPictureFadesInAndASwipeSlides()
    {
        QFETCH(int, idiom);
        QFETCH(QString, first);
        QFETCH(QString, next);
        const bool tablet = idiom == Device::Tablet;
        QVERIFY(env.launchShell(Device::Idiom(idiom)));
        TabBarController *tabs = tablet
            ? qobject_cast<TabBarController *>(
                  qobject_cast<KVMainViewSplitViewController *>(env.window->rootViewController())->masterViewCtrl())
            : qobject_cast<MainTabViewController *>(env.window->rootViewController());
        QVERIFY(tabs);
        NavigationController *files = filesStack(tabs);
        QTRY_VERIFY(qobject_cast<KVFolderListController_WZ *>(files->topViewController()));
        tapItem(qobject_cast<KVFolderListController_WZ *>(files->topViewController()), QStringLiteral("图片"));
        QTRY_COMPARE(files->viewControllers().size(), 2);
        auto *pictures = qobject_cast<KVFolderListController_WZ *>(files->topViewController());
        QVERIFY(pictures);

        ViewTransition::setInstant(false);
        tapItem(pictures, first);
        QTRY_VERIFY(previewer());
        KVPicPreviewViewController *screen = previewer();
        ZoomImageView *view = screen->scrollView();
        QTRY_VERIFY_WITH_TIMEOUT(shown(screen), 10000);
        QCOMPARE(ViewTransition::lastRequest(view)->type, ViewTransition::Fade);
        QTRY_VERIFY(!ViewTransition::isRunning(view));
        QCOMPARE(view->width(), tablet ? 703 : 320);
        QVERIFY(UITest::screenshot(env.window.get(), screenshotPath(tablet ? "picture-shell-tablet.png"
                                                                           : "picture-shell-phone.png")));

        // A finger to the left: the next picture slides in from the right.
        const QRect area = view->rect();
        UITest::swipe(view, area.center() + QPoint(80, 0), area.center() - QPoint(80, 0));
        QTRY_COMPARE(screen->desc()->itemName(), next);
        QCOMPARE(ViewTransition::lastRequest(view),
                 (ViewTransition::Request{ViewTransition::Push, ViewTransition::FromRight, 500}));
        QVERIFY(ViewTransition::isRunning(view));
        // Mid-slide, for the picture of it (a slow machine may have ended it by then).
        QTRY_VERIFY(ViewTransition::progressOf(view) >= 0.4 || !ViewTransition::isRunning(view));
        QVERIFY(UITest::screenshot(env.window.get(), screenshotPath(tablet ? "picture-slide-tablet.png"
                                                                           : "picture-slide-phone.png")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(screen), 10000);
        QCOMPARE(ViewTransition::lastRequest(view)->type, ViewTransition::Fade);
        QTRY_VERIFY(!ViewTransition::isRunning(view));
    }
};

QTEST_MAIN(TestPicShell)
#include "tst_picshell.moc"
