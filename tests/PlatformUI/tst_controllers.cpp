// Screens and their containers: navigation stacks, tabs, modal screens, the window's root, rotation.
#include "RecordingScreen.h"

#include "Platform/Core/KVMainThread.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/SplitViewController.h"
#include "Platform/UI/TabBarController.h"
#include "common/UITest.h"
#include "Platform/UI/Window.h"

#include <QPointer>
#include <QtTest>

// Lifecycle tests share one pattern: the screens append "name:event" lines to the shared log, and
// a test compares the whole list, so an extra, missing or reordered call fails. Clearing the log
// before a step limits the comparison to that step.
class TestControllers : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // The idiom is global and some tests set it to Tablet, so it is put back before the window
        // is made.
        Device::setIdiom(Device::Phone);
        log.clear();
        window = new Window;
        window->makeKeyAndVisible();
    }
    void cleanup()
    {
        delete window;
        // Runs the event loop so that deletions still pending happen before the next test begins.
        UITest::settle();
    }

    void pushAndPopCallTheLifecycleInOrder()
    {
        auto *root = new RecordingScreen("root", &log);
        auto *nav = new NavigationController(root);
        window->setRootViewController(nav);
        // The window is already on the screen, so setting its root loads and shows it at once.
        QCOMPARE(log, QStringList({"root:load", "root:willAppear", "root:didAppear"}));

        log.clear();
        // A QPointer turns null when its object is destroyed, which is how these tests see when a
        // screen dies.
        QPointer<RecordingScreen> second = new RecordingScreen("second", &log);
        nav->pushViewController(second, true);
        // The old screen is told first, the new one loads only then, and both "did" calls come
        // after both "will" calls. The list is complete when the push returns, although it was
        // asked to animate.
        QCOMPARE(log, QStringList({"root:willDisappear", "second:load", "second:willAppear",
                                   "root:didDisappear", "second:didAppear"}));
        QCOMPARE(nav->topViewController(), second.data());
        QCOMPARE(second->navigationController(), nav);
        QVERIFY(second->view()->isVisible());
        QVERIFY(!root->view()->isVisible());

        log.clear();
        QCOMPARE(nav->popViewController(true), second.data());
        // The root is not loaded again: its view was kept while it was covered.
        QCOMPARE(log, QStringList({"second:willDisappear", "root:willAppear", "second:didDisappear",
                                   "root:didAppear"}));
        QVERIFY(second); // the popped screen lives until the event loop turns
        UITest::settle();
        QVERIFY(!second);
        QVERIFY(nav->popViewController(false) == nullptr); // the root stays
    }

    void stackReplacementKeepsWhatStaysAndDestroysTheRest()
    {
        auto *a = new RecordingScreen("a", &log);
        auto *nav = new NavigationController(a);
        window->setRootViewController(nav);
        QPointer<RecordingScreen> b = new RecordingScreen("b", &log);
        QPointer<RecordingScreen> c = new RecordingScreen("c", &log);
        nav->pushViewController(b, false);
        nav->pushViewController(c, false);
        QCOMPARE(nav->viewControllers().size(), 3);

        const QList<ViewController *> popped = nav->popToRootViewController(false);
        // The popped screens are listed from the bottom up, without the root.
        QCOMPARE(popped, (QList<ViewController *>{b.data(), c.data()}));
        QCOMPARE(nav->topViewController(), a);

        auto *d = new RecordingScreen("d", &log);
        // a is in the old stack and in the new one, so it has to be kept and not destroyed with
        // the screens that were replaced.
        nav->setViewControllers({a, d});
        QCOMPARE(nav->topViewController(), d);
        UITest::settle();
        // Popped screens belong to nobody afterwards; the stack destroys them once the event loop
        // turns.
        QVERIFY(!b && !c);
        QVERIFY(d->isVisible());
        QVERIFY(!a->isVisible());
    }

    void screenThatReachesForItsContainerWhileLoadingIsShown_data()
    {
        // The same body runs once for each container, since both have to attach a child before its
        // view loads.
        QTest::addColumn<bool>("inTabs");
        QTest::newRow("navigation stack") << false;
        QTest::newRow("tab") << true;
    }
    void screenThatReachesForItsContainerWhileLoadingIsShown()
    {
        QFETCH(bool, inTabs);
        // A screen that covers its whole container with an overlay as it loads.
        class CoveringScreen : public RecordingScreen
        {
        public:
            using RecordingScreen::RecordingScreen;
            // Turns null if the container's view, its parent widget, is destroyed, so it also
            // shows that the view was not built a second time.
            QPointer<QWidget> cover;

        protected:
            void viewDidLoad() override
            {
                RecordingScreen::viewDidLoad();
                // Reaches for the container's view while this screen's own view is still loading.
                // The parent has to be set before the load, or this would go through a null
                // pointer.
                cover = new QWidget(parentViewController()->view());
            }
        };
        auto *screen = new CoveringScreen("root", &log);
        ViewController *container = nullptr;
        if (inTabs) {
            auto *tabs = new TabBarController;
            tabs->setViewControllers({screen});
            container = tabs;
        } else {
            container = new NavigationController(screen);
        }
        window->setRootViewController(container);
        // One entry of each kind: asking for the container's view in the middle of loading must
        // not load or show the screen twice.
        QCOMPARE(log, QStringList({"root:load", "root:willAppear", "root:didAppear"}));
        QVERIFY(screen->view()->isVisible());
        QCOMPARE(screen->view()->window(), window);
        // The overlay has to end up in the same window as the screen and not float as a window of
        // its own.
        QVERIFY(screen->cover && screen->cover->window() == window);
    }

    void backButtonAppearsOffTheRootAndPops()
    {
        auto *nav = new NavigationController(new RecordingScreen("root", &log));
        window->setRootViewController(nav);
        // There is nothing to go back to on the root.
        QVERIFY(!nav->navigationBar()->backButton());
        nav->pushViewController(new RecordingScreen("child", &log), false);
        QVERIFY(nav->navigationBar()->backButton());
        QVERIFY(UITest::findView("child")); // the title on the bar
        QVERIFY(UITest::tap(nav->navigationBar()->backButton()));
        QCOMPARE(nav->viewControllers().size(), 1);

        // A screen with its own left item shows no back button.
        auto *own = new RecordingScreen("own", &log);
        // The item has to be set before the push, so that the bar finds it when it first shows the
        // screen.
        own->navigationItem()->setLeftBarButtonItem(new BarButtonItem(QStringLiteral("左边")));
        auto *outer = new BarButtonItem(QStringLiteral("清空"));
        auto *inner = new BarButtonItem(QStringLiteral("选择"));
        own->navigationItem()->setRightBarButtonItems({outer, inner});
        nav->pushViewController(own, false);
        QVERIFY(!nav->navigationBar()->backButton());
        QVERIFY(UITest::findView("左边"));
        QVERIFY(outer->view()->x() > inner->view()->x()); // the first right item stands outermost
        // Taken before the hide, which may move the inner item at once.
        const int innerX = inner->view()->x();
        // The item stays in the list and only its view is hidden, so the bar has to react to
        // visibility and not just to changes of its items.
        outer->view()->hide(); // the bar closes the gap
        QVERIFY(inner->view()->x() > innerX);
    }

    void titleViewShrinksInANarrowBarAndGrowsBackInAWideOne()
    {
        // The screens are declared before the bar, so the bar is destroyed first and never
        // outlives the navigation items it shows.
        ViewController first, second;
        auto *title = new QWidget;
        title->resize(200, 30);
        first.navigationItem()->setTitleView(title);
        second.navigationItem()->setTitleView(new QWidget);
        NavigationBar bar;
        bar.show();
        bar.showItem(first.navigationItem(), QString(), {});
        bar.resize(120, NavigationBar::barHeight);
        // The title's own width is 200, more than the whole bar.
        QVERIFY(title->width() <= 120);
        bar.resize(320, NavigationBar::barHeight);
        // The size from before the squeeze has to be remembered; the shrunken one must not become
        // the new natural size.
        QCOMPARE(title->size(), QSize(200, 30));
        // (320 - 200) / 2 = 60.
        QCOMPARE(title->x(), 60); // centred

        // Its screen sizes it anew while the bar is narrow; another item is shown for a while.
        bar.resize(120, NavigationBar::barHeight);
        // A resize from outside replaces the remembered size, so the title should later come back
        // at 180 and not at 200.
        title->resize(180, 30);
        bar.showItem(second.navigationItem(), QString(), {});
        // The bar widens while the first title is not shown, so its size has to be restored when
        // its item returns.
        bar.resize(320, NavigationBar::barHeight);
        bar.showItem(first.navigationItem(), QString(), {});
        // Neither the old 200 nor a width fitted to the 120 bar.
        QCOMPARE(title->size(), QSize(180, 30));
    }

    void disabledTabsIgnoreTapsUntilEnabled()
    {
        auto *tabs = new TabBarController;
        auto *files = new NavigationController(new RecordingScreen("files", &log));
        auto *favourites = new NavigationController(new RecordingScreen("favourites", &log));
        files->tabBarItem()->setTitle(QStringLiteral("网盘"));
        favourites->tabBarItem()->setTitle(QStringLiteral("收藏夹"));
        tabs->setViewControllers({files, favourites});
        window->setRootViewController(tabs);
        QCOMPARE(tabs->selectedIndex(), 0);
        // Only the selected tab's screen is loaded; the other waits until it is first chosen.
        QCOMPARE(log, QStringList({"files:load", "files:willAppear", "files:didAppear"}));

        files->tabBarItem()->setEnabled(false);
        // Switches from code, which also loads the second screen, so no load entry appears in the
        // list further down.
        tabs->setSelectedIndex(1);
        // Cleared after the switch, so that an empty log means the tap did nothing.
        log.clear();
        // The tap itself succeeds, because the disabled tab can still be found by its title; only
        // the selection must not follow.
        QVERIFY(UITest::tap(QStringLiteral("网盘")));
        QCOMPARE(tabs->selectedIndex(), 1);
        QVERIFY(log.isEmpty());

        files->tabBarItem()->setEnabled(true);
        QVERIFY(UITest::tap(QStringLiteral("网盘")));
        QCOMPARE(tabs->selectedIndex(), 0);
        // Both screens were loaded earlier, so switching back only makes them disappear and
        // appear.
        QCOMPARE(log, QStringList({"favourites:willDisappear", "files:willAppear", "favourites:didDisappear",
                                   "files:didAppear"}));
        // The navigation stack's tab item is its root screen's: set on either, shown once.
        QCOMPARE(files->tabBarItem(), files->viewControllers().first()->tabBarItem());
    }

    void modalScreenCoversAndUncoversTheRoot()
    {
        auto *root = new RecordingScreen("root", &log);
        auto *nav = new NavigationController(root);
        window->setRootViewController(nav);
        log.clear();
        QPointer<RecordingScreen> modal = new RecordingScreen("modal", &log);
        root->presentViewController(modal, true);
        // The same order as for a push: the covered screen gets its calls although it stays in the
        // stack.
        QCOMPARE(log, QStringList({"root:willDisappear", "modal:load", "modal:willAppear",
                                   "root:didDisappear", "modal:didAppear"}));
        QCOMPARE(root->presentedViewController(), modal.data());
        // The presenter is the screen that was asked, not the navigation controller around it.
        QCOMPARE(modal->presentingViewController(), root);
        QCOMPARE(nav->visibleViewController(), modal.data());
        QCOMPARE(window->topViewController(), modal.data());
        // contentFrame() counts from the top of the window, while the screen's view is placed
        // below the status bar, hence the shift.
        QCOMPARE(modal->view()->geometry(), window->contentFrame().translated(0, -Window::statusBarHeight));
        QVERIFY(!nav->view()->isVisible()); // covered: off the screen, and not found by its texts
        QVERIFY(!UITest::findView("root"));

        log.clear();
        modal->dismissViewController(true); // a presented screen dismisses itself
        QCOMPARE(log, QStringList({"modal:willDisappear", "root:willAppear", "modal:didDisappear",
                                   "root:didAppear"}));
        // The link to the modal screen is cut at once, although the screen itself lives until the
        // event loop turns.
        QVERIFY(!root->presentedViewController());
        QVERIFY(nav->view()->isVisible());
        UITest::settle();
        QVERIFY(!modal);
    }

    void rootCanBeReplacedFromTheOldRootsOwnCode()
    {
        QPointer<RecordingScreen> login = new RecordingScreen("login", &log);
        window->setRootViewController(login);
        // The button is a child of the old root's view, so it dies with that root.
        auto *button = new Button(Button::RoundedRect, login->view());
        button->setTitle(QStringLiteral("登录"));
        button->setGeometry(10, 10, 100, 40);
        button->show();
        RecordingScreen *shell = nullptr;
        bool oldRootAliveAfterSwap = false;
        // With login as the context object, the connection ends when the screen is destroyed.
        connect(button, &QAbstractButton::clicked, login, [&] {
            shell = new RecordingScreen("shell", &log);
            window->setRootViewController(shell);
            // Were the old root deleted inside setRootViewController(), the button would be
            // destroyed in the middle of its own click, and the next line would use a dead object.
            oldRootAliveAfterSwap = bool(login); // still running its own code
            button->setTitle(QStringLiteral("已切换"));
        });
        log.clear();
        QVERIFY(UITest::tap(QStringLiteral("登录")));
        QVERIFY(oldRootAliveAfterSwap);
        QCOMPARE(window->rootViewController(), shell);
        // There is no "login:destroyed" here yet: that entry comes only once the event loop has
        // turned.
        QCOMPARE(log, QStringList({"login:willDisappear", "shell:load", "shell:willAppear",
                                   "login:didDisappear", "shell:didAppear"}));
        UITest::settle();
        QVERIFY(!login);
        QVERIFY(log.contains("login:destroyed"));
    }

    void replacingTheRootTakesItsModalScreensAlong()
    {
        auto *child = new RecordingScreen("child", &log);
        QPointer<NavigationController> nav = new NavigationController(child);
        window->setRootViewController(nav);
        QPointer<RecordingScreen> modal = new RecordingScreen("modal", &log);
        child->presentViewController(modal, false);
        log.clear();
        window->setRootViewController(new RecordingScreen("login", &log));
        // Only the modal screen was visible, so only it is told to disappear. The child beneath it
        // had its calls when it was covered and gets no second set.
        QCOMPARE(log, QStringList({"modal:willDisappear", "login:load", "login:willAppear",
                                   "modal:didDisappear", "login:didAppear"}));
        // The modal screen can still be used here because its deletion waits for the event loop.
        QVERIFY(!modal->view()->isVisible());
        QVERIFY(window->rootViewController()->view()->isVisible());
        UITest::settle();
        QVERIFY(!nav && !modal);
    }

    void delayedCallDiesWithItsScreen()
    {
        auto *nav = new NavigationController(new RecordingScreen("root", &log));
        window->setRootViewController(nav);
        QPointer<RecordingScreen> child = new RecordingScreen("child", &log);
        nav->pushViewController(child, false);
        int kept = 0, dropped = 0;
        // The second argument ties the call to an object's life. This one outlives the delay and
        // proves that the timers did run.
        afterDelay(20, nav, [&] { ++kept; });
        afterDelay(20, child, [&] { ++dropped; });
        // Popped at once, so the screen is destroyed during the wait and before its 20 ms are up.
        nav->popViewController(false);
        UITest::settle(80);
        QVERIFY(!child);
        QCOMPARE(kept, 1);
        QCOMPARE(dropped, 0);
    }

    void interfaceTurnsOnlyWhenTheTopScreenAccepts()
    {
        Device::setIdiom(Device::Tablet);
        // The window from init() was made for the phone, so it is replaced by one made after the
        // idiom changed.
        delete window;
        window = new Window;
        window->makeKeyAndVisible();
        auto *screen = new RecordingScreen("pad", &log);
        // Set before the screen becomes the root, because the window asks it for its orientations
        // at that moment.
        screen->acceptedMask = Device::MaskLandscape;
        screen->logQuestions = true;
        window->setRootViewController(screen);
        QCOMPARE(Device::interfaceOrientation(), int(Device::LandscapeRight));
        QCOMPARE(window->size(), QSize(1024, 768));
        // The status bar takes 20 of the 768 points in height.
        QCOMPARE(screen->view()->size(), QSize(1024, 748));

        log.clear();
        window->turnDevice(Device::Portrait);
        // The screen was asked once and refused; no appearance calls follow, and orientation and
        // size stay as they were.
        QCOMPARE(log, QStringList({"pad:asked1"}));
        QCOMPARE(Device::interfaceOrientation(), int(Device::LandscapeRight));
        QCOMPARE(window->size(), QSize(1024, 768));

        // The other landscape direction is within the mask, so the interface follows the device.
        window->turnDevice(Device::LandscapeLeft);
        QCOMPARE(Device::interfaceOrientation(), int(Device::LandscapeLeft));

        // A root that refuses the current orientation turns the interface to one it takes.
        auto *portraitOnly = new RecordingScreen("portrait", &log);
        // This screen keeps its default mask, which does not take the current landscape, so the
        // interface turns although the device was not moved.
        window->setRootViewController(portraitOnly);
        QCOMPARE(Device::interfaceOrientation(), int(Device::Portrait));
        QCOMPARE(window->size(), QSize(768, 1024));
        // Again 20 less than the window's height: 1024 - 20 = 1004.
        QCOMPARE(portraitOnly->view()->size(), QSize(768, 1004));
    }

    void splitViewHidesItsMasterBehindABarButtonAndAPopover()
    {
        Device::setIdiom(Device::Tablet);
        delete window;
        window = new Window;
        window->makeKeyAndVisible();
        struct Delegate : SplitViewControllerDelegate
        {
            // The split view makes the button and the popover and hands them over when it hides
            // the master; they are only borrowed here.
            BarButtonItem *button = nullptr;
            Popover *popover = nullptr;
            int shows = 0;
            void willHideViewController(SplitViewController *, ViewController *, BarButtonItem *b,
                                        Popover *p) override
            {
                button = b;
                popover = p;
                // The title is the delegate's to give, and the taps below find the button by it.
                b->setTitle(QStringLiteral("我的网盘"));
            }
            void willShowViewController(SplitViewController *, ViewController *, BarButtonItem *) override
            {
                ++shows;
            }
        } delegate;
        auto *master = new RecordingScreen("master", &log);
        // Both sides have to accept landscape for the window to come up as 1024 by 768.
        master->acceptedMask = Device::MaskLandscape;
        auto *detailRoot = new RecordingScreen("detail", &log);
        detailRoot->acceptedMask = Device::MaskLandscape;
        auto *detail = new NavigationController(detailRoot);
        auto *split = new SplitViewController;
        split->setDelegate(&delegate);
        split->setViewControllers({master, detail});
        window->setRootViewController(split);
        QCOMPARE(master->view()->geometry(), QRect(0, 0, 320, 748));
        // One point is left for the divider: the detail starts at 320 + 1 = 321 and is 1024 - 321
        // = 703 wide.
        QCOMPARE(detail->view()->geometry(), QRect(321, 0, 703, 748));

        split->toggleMasterVisible();
        QVERIFY(split->isMasterHidden());
        QVERIFY(delegate.button && delegate.popover);
        QVERIFY(!master->isVisible());
        // With the master gone, the detail takes its width and the divider's.
        QCOMPARE(detail->view()->geometry(), QRect(0, 0, 1024, 748));

        // The split view does not show the button by itself; until it is put on a bar there is
        // nothing to tap.
        detailRoot->navigationItem()->setLeftBarButtonItem(delegate.button);
        QVERIFY(UITest::tap(QStringLiteral("我的网盘")));
        QVERIFY(delegate.popover->isPopoverVisible());
        QCOMPARE(delegate.popover->arrowDirection(), int(Popover::ArrowUp));
        // The master's own view is shown inside the popover, so the screen counts as visible
        // again.
        QVERIFY(master->isVisible());
        QVERIFY(master->view()->isVisible());
        // A second tap on the same button closes the popover.
        QVERIFY(UITest::tap(QStringLiteral("我的网盘")));
        QVERIFY(!delegate.popover->isPopoverVisible());

        // The master has to come back from the popover to its place beside the detail.
        split->toggleMasterVisible();
        QCOMPARE(delegate.shows, 1);
        QVERIFY(master->isVisible());
        QCOMPARE(master->view()->geometry(), QRect(0, 0, 320, 748));

        // The split view lets its bar button go; the detail's navigation item and bar let go too.
        UITest::settle();
        // The button is destroyed by now, so a navigation item that still listed it would hold a
        // dangling pointer.
        QVERIFY(detailRoot->navigationItem()->leftBarButtonItems().isEmpty());
        QVERIFY(!UITest::findView(QStringLiteral("我的网盘")));
        detail->navigationBar()->resize(700, NavigationBar::barHeight); // lays the bar out again
    }

    void deletedBarItemsLeaveTheirNavigationItemsAndBars()
    {
        auto *root = new ViewController;
        auto *nav = new NavigationController(root);
        nav->setToolbarHidden(false);
        window->setRootViewController(nav);
        NavigationItem *item = root->navigationItem();
        // Parent of the items that are to go: deleting it deletes them all at once, without a call
        // to the navigation item or the toolbar.
        auto *owner = new QObject;
        auto *kept = new BarButtonItem(QStringLiteral("留下"));
        auto *gone = new BarButtonItem(QStringLiteral("删去"), owner);
        auto *goneRight = new BarButtonItem(QStringLiteral("右边"), owner);
        // An item around a custom view goes a different way from one with a title, so both kinds
        // are deleted.
        auto *goneCustom = new BarButtonItem(new Button(Button::RoundedRect), owner);
        // The doomed item stands first, so the one that stays has to move up to become
        // leftBarButtonItem().
        item->setLeftBarButtonItems({gone, kept});
        item->setRightBarButtonItems({goneRight, goneCustom});
        QVERIFY(UITest::findView(QStringLiteral("删去")));
        QVERIFY(UITest::findView(QStringLiteral("右边")));

        auto *toolGone = new BarButtonItem(QStringLiteral("工具"), owner);
        auto *toolKept = new BarButtonItem(QStringLiteral("保留"));
        nav->toolbar()->setItems({toolGone, BarButtonItem::flexibleSpace(), toolKept});
        QVERIFY(UITest::findView(QStringLiteral("工具")));

        delete owner; // the items' owner lets them go while they are shown
        // Checked before any event runs: the lists have to drop the items during the delete, not
        // some time later.
        QCOMPARE(item->leftBarButtonItems(), QList<BarButtonItem *>{kept});
        QCOMPARE(item->leftBarButtonItem(), kept);
        QVERIFY(item->rightBarButtonItems().isEmpty());
        QVERIFY(!item->rightBarButtonItem());
        // The flexible space and the kept item remain of the three.
        QCOMPARE(nav->toolbar()->items().size(), 2);
        UITest::settle();
        QVERIFY(!UITest::findView(QStringLiteral("删去")));
        QVERIFY(!UITest::findView(QStringLiteral("右边")));
        QVERIFY(!UITest::findView(QStringLiteral("工具")));
        QVERIFY(UITest::findView(QStringLiteral("留下")));
        QVERIFY(UITest::findView(QStringLiteral("保留")));

        // The bars still work with what is left: changes, relayouts, a new screen and back.
        kept->setTitle(QStringLiteral("还在"));
        // Finding the button by its new title shows that the kept item is still connected to its
        // view.
        QVERIFY(UITest::tap(QStringLiteral("还在")));
        window->turnDevice(Device::Portrait);
        nav->navigationBar()->resize(300, NavigationBar::barHeight);
        nav->toolbar()->resize(300, Toolbar::barHeight);
        // Pushing and popping makes the bar take its views down and build them again from the
        // root's item.
        nav->pushViewController(new ViewController, false);
        nav->popViewController(false);
        UITest::settle();
        QVERIFY(UITest::findView(QStringLiteral("还在")));
    }

    // A screen that holds off the window's input gives it back when it goes, also when it goes
    // because the window does: the window is still whole then.
    void screensGoWhileTheirWindowIsWhole()
    {
        // Its destructor calls into the window, so it tests when the window destroys its screens.
        // Children left to the QWidget destructor would go only after the window's own destructor
        // had finished.
        struct Holding : ViewController
        {
            QPointer<Window> held;
            // Points outside the screen, because the result is read after the screen is gone.
            bool *sawWindow;
            explicit Holding(bool *saw) : sawWindow(saw) {}
            ~Holding() override
            {
                *sawWindow = window() == held.data();
                // A screen that was never put in a window, or has already left one, has nothing to
                // give back.
                if (Window *w = window())
                    w->endIgnoringInteractionEvents();
            }
        };
        // Starts false, so the test also fails if the destructor does not run at all.
        bool sawWindow = false;
        // A second window, so that the shared one stays alive for cleanup().
        auto *doomed = new Window;
        auto *holding = new Holding(&sawWindow);
        doomed->setRootViewController(holding);
        doomed->show();
        holding->held = holding->window();
        // Needed for the check to mean anything: with a null pointer here, a screen without a
        // window would compare equal.
        QVERIFY(holding->held);
        holding->held->beginIgnoringInteractionEvents();
        delete doomed;
        QVERIFY(sawWindow);
    }

private:
    // The screens keep a pointer to this list, and at least their destruction is logged late, so
    // it has to outlive them; as a member it does.
    QStringList log;
    // Owned by the fixture from init() to cleanup(). A test that needs another window deletes this
    // one and leaves the new one here.
    Window *window = nullptr;
};

// Widgets need a QApplication, which this macro creates when the test is built with the widgets
// module.
QTEST_MAIN(TestControllers)
#include "tst_controllers.moc"
