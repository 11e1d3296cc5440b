// The document previewer in the tablet's detail pane: a PDF, GB18030 text in its page (entities,
// a capital extension), a kind the view cannot show, bytes that are not GB18030, the time-out,
// and an item whose cached file is missing.
#include "PreviewTestSupport.h"

#include "Browse/KVDocPreviewViewController.h"
#include "Kit/UI/Loading.h"
#include "Platform/Media/DocumentView.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/View.h"
#include "UIFrameworks/WZ/KVWelcomeDetailViewController_WZ.h"

#include <QScrollBar>

using namespace KVScreenTest;
using namespace PreviewTest;

// Drives the document previewer inside a real tablet split view and checks what ends up in the
// detail pane, on the overlay and in the toasts. One environment and one root listing serve the
// whole run, while the shell around them is built before each test and torn down after it. A test
// picks an item from the listing, usually puts its bytes in the local cache, shows a previewer for
// it and then waits on the event loop for the load to end. Failing and abandoned loads take the
// previewer off the stack, so those tests follow it through weak pointers.
class TestDocPreview : public QObject
{
    Q_OBJECT

    KVScreenTestEnvironment m_env;
    TabletShell m_shell;
    // Filled once in initTestCase and handed to every shell, so the descriptors the tests look up
    // here are the ones the master list was built from.
    QList<KVFileListItemDescPtr> m_root;

    // Caches the item first, because the previewer reads the local copy. Answers null when the
    // listing lacks the name or caching fails, so callers check the result before using it. The
    // raw pointer is only good while the screen stays on the stack.
    KVDocPreviewViewController *open(const QString &name)
    {
        const KVFileListItemDescPtr desc = named(m_root, name);
        if (!desc || !cache(desc))
            return nullptr;
        auto *screen = new KVDocPreviewViewController(KVFileOpenViewController::tabletLayout, desc);
        m_shell.show(screen);
        return screen;
    }

    // Polls up to 500 times with 10 ms waits, about five seconds, and answers false if the load is
    // still running then. It reads the screen on every turn, so it suits only loads that leave the
    // previewer in place; a failing one may delete it during the wait.
    static bool ended(KVDocPreviewViewController *screen)
    {
        for (int i = 0; i < 500 && !screen->isLoadFinished(); ++i)
            QTest::qWait(10);
        return screen->isLoadFinished();
    }

    // Returns as soon as a toast is up, or an empty list after about three seconds, which then
    // fails the caller's comparison instead of hanging.
    static QStringList waitForToasts()
    {
        for (int i = 0; i < 300 && UITest::visibleToasts().isEmpty(); ++i)
            QTest::qWait(10);
        return UITest::visibleToasts();
    }

private slots:
    void initTestCase()
    {
        Device::setIdiom(Device::Tablet);
        QString error;
        QVERIFY2(PreviewTest::start(m_env, &error), qPrintable(error));
        m_root = m_env.listing("0");
    }

    void init() { m_shell.build(m_root); }

    void cleanup()
    {
        // An alert left by a test, such as the one for a missing file, is closed before its window
        // goes, so the next test does not find it through topAlert.
        for (AlertView *alert : UITest::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        m_shell.window.reset();
        UITest::settle(50);
    }

    void theTextPage()
    {
        // The ampersands of the input become entities but those of the new entities do not: "a<b"
        // must give "a&lt;b", never "a&amp;lt;b". The line break passes unchanged because the text
        // sits in a pre element.
        QCOMPARE(KVDocPreviewViewController::textPage("a<b && c>d\n"),
                 QStringLiteral("<HTML><head><title>Text View</title></head><BODY><pre>a&lt;b &amp;&amp; "
                                "c&gt;d\n</pre></BODY></HTML>"));
    }

    void aPdfInThePane()
    {
        KVDocPreviewViewController *screen = open("说明.pdf");
        QVERIFY(screen);
        // Checked before anything here waits, since the overlay goes away once the load ends.
        QVERIFY(!screen->loading()->hud()->isHidden());
        QVERIFY(ended(screen));
        QTRY_VERIFY(screen->loading()->hud()->isHidden());
        QCOMPARE(screen->webDoc()->content(), DocumentView::Content::Pdf);
        QCOMPARE(screen->webDoc()->pageCount(), 1);
        QCOMPARE(screen->title(), QStringLiteral("说明.pdf"));
        QCOMPARE(View::frame(screen->webDoc()), QRect(0, 44, 703, 704));
        QVERIFY(m_shell.detail()->isNavigationBarHidden());
        UITest::settle(200);
        UITest::screenshot(m_shell.window.get(), screenshotPath("doc-pdf-tablet.png"));
        // The guard finds the load ended and stays quiet.
        screen->timeoutLoadDoc();
        QVERIFY(UITest::visibleToasts().isEmpty());
    }

    // Opened as a person opens it (a tap in the master list, the download, the split view's new
    // stack), a text fills the detail pane's width, with the master pane shown and hidden, in
    // either landscape orientation.
    void theTextFillsThePane_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::newRow("landscape right") << int(Device::LandscapeRight);
        QTest::newRow("landscape left") << int(Device::LandscapeLeft);
    }
    void theTextFillsThePane()
    {
        QFETCH(int, orientation);
        m_shell.window->turnDevice(orientation);
        UITest::settle(100);
        QCOMPARE(Device::interfaceOrientation(), orientation);
        const KVFileListItemDescPtr desc = named(m_root, "中文说明.txt");
        // The row is found by comparing shared pointers, not names, so this works only because the
        // list holds the same descriptor objects as m_root.
        m_shell.list()->tableView()->tapRow({0, int(m_shell.list()->items().indexOf(desc))});
        KVDocPreviewViewController *screen = nullptr;
        // The assignment sits inside the retried condition: the cast stays null until the download
        // is done and the previewer tops the detail stack, and the last try leaves the pointer
        // set.
        QTRY_VERIFY_WITH_TIMEOUT(
            (screen = qobject_cast<KVDocPreviewViewController *>(m_shell.detail()->topViewController())), 10000);
        QVERIFY(ended(screen));
        QTRY_VERIFY(screen->loading()->hud()->isHidden());
        QWidget *pane = m_shell.detail()->view();
        // Measures anew at each call, so one check serves every pane width. At 703 the screen's
        // view must be 703 wide and the text must start at 0 and be 703 wide too; a page still
        // laid out for the former width fails.
        const auto fillsThePane = [&] {
            const QRect text = screen->webDoc()->geometry();
            return screen->view()->width() == pane->width() && text.left() == 0 &&
                   text.width() == screen->view()->width();
        };
        QCOMPARE(pane->width(), 703);
        QVERIFY2(fillsThePane(), qPrintable(QStringLiteral("text %1 wide in a pane of %2")
                                                .arg(screen->webDoc()->width()).arg(pane->width())));
        // Both orientations would write the same picture name, so only one of them saves it.
        if (orientation == Device::LandscapeRight)
            UITest::screenshot(m_shell.window.get(), screenshotPath("doc-text-width-tablet.png"));

        // The same button hides the master pane and, tapped again below, brings it back: the pane
        // goes from 703 to 1024 and returns to 703.
        QVERIFY(UITest::tap(screen->topToolbarFullScreenItem()->customView()));
        UITest::settle(400);
        QVERIFY(m_shell.split->isMasterHidden());
        QCOMPARE(pane->width(), 1024);
        QVERIFY2(fillsThePane(), qPrintable(QStringLiteral("text %1 wide in a pane of %2")
                                                .arg(screen->webDoc()->width()).arg(pane->width())));
        if (orientation == Device::LandscapeRight)
            UITest::screenshot(m_shell.window.get(), screenshotPath("doc-text-width-fullscreen-tablet.png"));

        QVERIFY(UITest::tap(screen->topToolbarFullScreenItem()->customView()));
        UITest::settle(400);
        QCOMPARE(pane->width(), 703);
        QVERIFY(fillsThePane());
    }

    void textIsReadAsGB18030_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::newRow("gb18030") << "中文说明.txt" << "欢迎使用云盘。\n第二行 a<b && c>d\n";
        QTest::newRow("capital extension") << "README.TXT" << "大写扩展名\n";
    }
    void textIsReadAsGB18030()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        KVDocPreviewViewController *screen = open(name);
        QVERIFY(screen);
        QVERIFY(ended(screen));
        QCOMPARE(screen->webDoc()->content(), DocumentView::Content::Text);
        // Trimmed on both sides, so the final line break does not count, while the break between
        // the two lines does. The expected "a<b && c>d" is plain, which shows that the page's
        // entities were turned back into characters.
        QCOMPARE(screen->webDoc()->plainText().trimmed(), text.trimmed());
        QVERIFY(UITest::visibleToasts().isEmpty());
        if (name == "中文说明.txt") {
            UITest::settle(200);
            UITest::screenshot(m_shell.window.get(), screenshotPath("doc-text-tablet.png"));
        }
    }

    void whatCannotBeShownFails_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("spreadsheet") << "表格.xlsx";
        // The extension is one the previewer reads, so this row fails on its bytes, whereas the
        // spreadsheet fails on its kind.
        QTest::newRow("not GB18030") << "乱码.txt";
    }
    void whatCannotBeShownFails()
    {
        QFETCH(QString, name);
        const KVFileListItemDescPtr desc = named(m_root, name);
        QVERIFY(desc && cache(desc));
        // Held weakly from the start: the screen may go while it is being shown.
        const QPointer<KVDocPreviewViewController> screen =
            new KVDocPreviewViewController(KVFileOpenViewController::tabletLayout, desc);
        m_shell.show(screen);
        QCOMPARE(waitForToasts(), QStringList{"  文档预览失败!  "});
        // The screen may already be deleted here; if it still lives, the failure must have counted
        // as an end of the load.
        QVERIFY(!screen || screen->isLoadFinished());
        QVERIFY(!screen || screen->loading()->hud()->isHidden());
        // The welcome screen takes the pane, rather than a blank previewer staying in it.
        QTRY_VERIFY(qobject_cast<KVWelcomeDetailViewController_WZ *>(m_shell.detail()->topViewController()));
        // A single controller means the welcome screen replaced the previewer and was not pushed
        // over it.
        QCOMPARE(m_shell.detail()->viewControllers().size(), 1);
        QTRY_VERIFY(!screen);
    }

    void aLoadStillRunningAfterTenSecondsIsAbandoned()
    {
        const KVFileListItemDescPtr desc = named(m_root, "说明.pdf");
        QVERIFY(cache(desc));
        const QPointer<KVDocPreviewViewController> screen =
            new KVDocPreviewViewController(KVFileOpenViewController::tabletLayout, desc);
        // The stack is set directly and nothing waits before the time-out is called by hand, so
        // the load is still under way at that moment and the test need not last ten seconds.
        m_shell.detail()->setViewControllers({screen}, false);
        screen->view(); // loads, and the guard starts
        QVERIFY(screen->isTimeoutRunning());
        QVERIFY(!screen->isLoadFinished());
        screen->timeoutLoadDoc();
        // Read without polling: the toast has to be up by the time timeoutLoadDoc returns.
        QCOMPARE(UITest::visibleToasts(), QStringList{"  文档预览超时!  "});
        QTRY_VERIFY(!screen || screen->loading()->hud()->isHidden());
        // The abandoned load's own end does not come after, while the screen lasts.
        UITest::settle(500);
        QVERIFY(!screen || !screen->isLoadFinished());
        QVERIFY(qobject_cast<KVWelcomeDetailViewController_WZ *>(m_shell.detail()->topViewController()));
        QTRY_VERIFY(!screen);
    }

    void theGuardGoesWithTheScreen()
    {
        QPointer<KVDocPreviewViewController> screen = open("另一个.txt");
        QVERIFY(screen && screen->isTimeoutRunning());
        // Replaces the previewer while its guard is still running; the weak pointer must then
        // clear, so a pending guard may not keep the screen alive.
        m_shell.show(new ViewController);
        UITest::settle(100);
        QVERIFY(!screen);
    }

    void aMissingFileHidesTheOverlayWithTheAlert()
    {
        const KVFileListItemDescPtr desc = named(m_root, "说明.pdf");
        QVERIFY(cache(desc));
        // The item is cached first and only its file removed, so the store still names a path that
        // no longer exists. An item the store never had takes the quiet route tested next.
        QVERIFY(QFile::remove(KVLocalDiskManager::sharedKVLocalDiskManager().getDataLink(desc)));
        auto *screen = new KVDocPreviewViewController(KVFileOpenViewController::tabletLayout, desc);
        m_shell.show(screen);
        AlertView *alert = UITest::topAlert();
        QVERIFY(alert);
        QCOMPARE(alert->message(), QStringLiteral("找不到文件，或已经删除"));
        QTRY_VERIFY(screen->loading()->hud()->isHidden());
        QVERIFY(!screen->isTimeoutRunning());
    }

    void anItemNotInTheStoreLeavesThePaneEmpty()
    {
        // Built without open(), which would have cached the item.
        auto *screen = new KVDocPreviewViewController(KVFileOpenViewController::tabletLayout, named(m_root, "readme"));
        m_shell.show(screen);
        QTRY_VERIFY(screen->loading()->hud()->isHidden());
        QCOMPARE(screen->webDoc()->content(), DocumentView::Content::None);
        QVERIFY(!UITest::topAlert());
    }

    // The page shows no scroll indicators, and still scrolls.
    void thePageHidesItsScrollIndicators()
    {
        KVDocPreviewViewController *screen = open("说明.pdf");
        QVERIFY(screen);
        QVERIFY(ended(screen));
        QCOMPARE(screen->webDoc()->content(), DocumentView::Content::Pdf);
        QTRY_VERIFY(screen->loading()->hud()->isHidden());
        UITest::settle(200);
        const QList<QScrollBar *> bars = screen->webDoc()->findChildren<QScrollBar *>();
        // Without this an empty list would let the loop below pass having checked nothing.
        QVERIFY(!bars.isEmpty());
        for (QScrollBar *bar : bars)
            QVERIFY(!bar->isVisible());
        // A maximum above 0 means the page is taller than its viewport, so the bars are hidden
        // although there is something to scroll.
        const auto scrolls = [](QScrollBar *bar) { return bar->orientation() == Qt::Vertical && bar->maximum() > 0; };
        QVERIFY(std::any_of(bars.begin(), bars.end(), scrolls));
        UITest::screenshot(m_shell.window.get(), screenshotPath("doc-pdf-no-indicators-tablet.png"));
    }
};

QTEST_MAIN(TestDocPreview)
#include "tst_docpreview.moc"
