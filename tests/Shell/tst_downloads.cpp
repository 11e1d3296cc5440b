// Downloads started in the real shells at their real sizes: the tablet download screen in the
// split view's detail pane, and a phone download started from search results.
#include "common/KVScreenTestEnvironment.h"

#include "Browse/KVDownloadViewController.h"
#include "Browse/KVFileDownloadProgressViewController.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/ProgressView.h"
#include "Platform/UI/SearchBar.h"
#include "Platform/UI/TextField.h"
#include "Platform/UI/View.h"
#include "Shell/KVMainViewSplitViewController.h"
#include "Shell/MainTabViewController.h"
#include "UIFrameworks/WZ/KVFileListTableViewController_WZ.h"
#include "UIFrameworks/WZ/KVFileListViewController_WZ.h"

using namespace KVScreenTest;

class TestDownloads : public QObject
{
    Q_OBJECT

    KVScreenTestEnvironment env;

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(env.startServer(&error), qPrintable(error));
    }

    // Qt Test runs this after failed tests too, so a test that returns early from a QVERIFY still
    // has its shell closed.
    void cleanup() { env.close(); }

    // The label and the bar stand centred in the 703-point detail pane, the bar whole inside it.
    void tabletDownloadIsCentredInTheDetailPane()
    {
        QVERIFY(env.launchShell(Device::Tablet));
        auto *split = qobject_cast<KVMainViewSplitViewController *>(env.window->rootViewController());
        QVERIFY(split);
        NavigationController *files = filesStack(qobject_cast<TabBarController *>(split->masterViewCtrl()));
        auto *root = qobject_cast<KVFileListTableViewController_WZ *>(files->topViewController());
        QVERIFY(root);
        tapItem(root, QStringLiteral("文档"));
        // The folder opens with a delay. Before the stack holds two controllers, the top one would
        // still be the root list.
        QTRY_COMPARE(files->viewControllers().size(), 2);
        auto *docs = qobject_cast<KVFolderListController_WZ *>(files->topViewController());

        // Without the delay a small file could finish and its screen be replaced before it is
        // measured. times=1 limits the delay to one download.
        QVERIFY(env.server.control(QStringLiteral("down delay=3000 times=1")));
        tapItem(docs, QStringLiteral("说明.pdf"));
        NavigationController *detail = split->detailNavigationController();
        // Read without a wait: the tap has to put the download screen on the detail stack before
        // it returns.
        auto *screen = qobject_cast<KVDownloadViewController *>(detail->topViewController());
        QVERIFY(screen);
        QTRY_VERIFY(!screen->labelSize()->text().isEmpty()); // the download began
        UITest::settle(400);
        const QWidget *pane = screen->view();
        // The master pane takes 320 points and the divider 1, which leaves 703 of 1024.
        QCOMPARE(pane->width(), 703);
        for (const QWidget *shown : {static_cast<QWidget *>(screen->labelSize()),
                                     static_cast<QWidget *>(screen->progressView())}) {
            const QRect frame = View::frame(const_cast<QWidget *>(shown));
            // Whole-number rounding needs the one point of tolerance: 703 / 2 is 351, and a frame
            // 200 wide at x 251 has its centre at 350.
            QVERIFY2(qAbs(frame.center().x() - pane->width() / 2) <= 1,
                     qPrintable(QStringLiteral("%1 wide at %2").arg(frame.width()).arg(frame.x())));
            // QRect::right() is the last column inside the frame, so 702 is the largest value that
            // fits.
            QVERIFY(frame.left() >= 0 && frame.right() < pane->width());
        }
        QVERIFY(UITest::screenshot(env.window.get(), screenshotPath("tablet_download_in_detail_pane")));
        // It still ends in the document's place in the pane.
        QTRY_VERIFY_WITH_TIMEOUT(!qobject_cast<KVDownloadViewController *>(
                                     split->detailNavigationController()->topViewController()),
                                 10000);
    }

    // A download from the search results has the navigation bar with its title and "返回"; back
    // on the list, the search still holds the bar hidden.
    void phoneDownloadFromSearchResultsHasItsBar()
    {
        QVERIFY(env.launchShell(Device::Phone));
        auto *tabs = qobject_cast<MainTabViewController *>(env.window->rootViewController());
        QVERIFY(tabs);
        NavigationController *files = filesStack(tabs);
        auto *root = qobject_cast<KVFileListViewController_WZ *>(files->topViewController());
        QVERIFY(root);

        // The search has to hide the bar first; otherwise a bar seen later would not show that the
        // download brought it back.
        root->activeSearchBar();
        QVERIFY(files->isNavigationBarHidden());
        // Another file than the tablet's: the local store keeps one connection for the process.
        UITest::type(root->searchBar()->textField(), QStringLiteral("readme"));
        UITest::typeReturn(root->searchBar()->textField());
        QTRY_VERIFY(named(root->searchItems(), QStringLiteral("readme.txt")));
        // The row counts in the search results, not in the folder's own items, and is tapped in
        // the results table.
        const int row =
            int(root->searchItems().indexOf(named(root->searchItems(), QStringLiteral("readme.txt"))));

        QVERIFY(env.server.control(QStringLiteral("down delay=3000 times=1")));
        root->searchDisplayController()->searchResultsTableView()->tapRow({0, row});
        QTRY_VERIFY(qobject_cast<KVFileDownloadProgressViewController *>(files->topViewController()));
        UITest::settle(400);
        // The controller's flag and the widget's real visibility are checked apart, as one could
        // change without the other.
        QVERIFY(!files->isNavigationBarHidden());
        QVERIFY(files->navigationBar()->isVisible());
        QVERIFY(UITest::findView(QStringLiteral("我的文件")));
        QWidget *back = UITest::findView(QStringLiteral("返回"));
        QVERIFY(back);
        QVERIFY(UITest::screenshot(env.window.get(), screenshotPath("phone_download_from_search")));

        QVERIFY(UITest::tap(back));
        QTRY_COMPARE(files->topViewController(), root);
        QVERIFY(root->searchDisplayController()->isActive());
        QVERIFY(files->isNavigationBarHidden());
    }
};

QTEST_MAIN(TestDownloads)
#include "tst_downloads.moc"
