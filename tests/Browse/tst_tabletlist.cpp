// The tablet folder list in a split view whose detail pane records what it is asked to show:
// pictures by the server's flag, documents and music through the tablet download screen or
// straight from the store, videos streamed, deletes that reach the detail pane first, a silent
// failed search, and the selection after a tap on an empty folder.
#include "common/KVScreenTestEnvironment.h"

#include "Browse/KVDownloadViewController.h"
#include "Browse/KVShowsItem.h"
#include "Kit/UI/AsyncImageView.h"
#include "Kit/UI/Loading.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/TabBarController.h"
#include "Platform/UI/TextField.h"
#include "Shell/KVMainTabs.h"
#include "Shell/KVMainViewSplitViewController.h"
#include "Shell/KVPlaceholderViewController.h"
#include "Storage/KVLocalDiskManager.h"
#include "UIFrameworks/WZ/KVFileListTableViewController_WZ.h"
#include "UIFrameworks/WZ/KVFileListViewController_WZ.h"

using namespace KVScreenTest;

// One server environment and one viewers recorder serve every test here, while init() builds a
// fresh window, split view and list before each. A test taps a row in m_root, then compares the
// calls recorded by m_split or m_viewers, the requests in the server log and the visible toasts.
class TestTabletList : public QObject
{
    Q_OBJECT

    KVScreenTestEnvironment m_env;
    // Shared with KVFileViewers from initTestCase() on, so the tests read the same list of calls
    // that the viewers write; init() empties it.
    std::shared_ptr<RecordingViewers> m_viewers = std::make_shared<RecordingViewers>();
    std::unique_ptr<Window> m_window;
    // init() sets this and the two pointers below anew; cleanup() destroys the window without
    // resetting them, so use them only between the two.
    RecordingSplitView *m_split = nullptr;
    NavigationController *m_master = nullptr;
    KVFileListTableViewController_WZ *m_root = nullptr;

    // Looks the row up by name, so tests don't depend on the listing's order. An unknown name
    // gives row -1 and a failure; QVERIFY2 then returns from this helper only, and the calling
    // test goes on.
    void tapRow(KVFolderListController_WZ *screen, const QString &name)
    {
        const int row = int(screen->items().indexOf(named(screen->items(), name)));
        QVERIFY2(row >= 0, qPrintable(name));
        screen->tableView()->tapRow({0, row});
    }

    // Null when the top of the detail pane is any other controller, which is how tests assert that
    // no download screen was opened.
    KVDownloadViewController *downloadScreen() const
    {
        return qobject_cast<KVDownloadViewController *>(m_split->detail->topViewController());
    }

private slots:
    void initTestCase()
    {
        // The idiom is chosen before the environment starts and before any screen is built.
        Device::setIdiom(Device::Tablet);
        QString error;
        QVERIFY2(m_env.start(&error), qPrintable(error));
        KVFileViewers::setCurrent(m_viewers);
    }

    void init()
    {
        m_viewers->calls.clear();
        m_env.server.control("clear");
        m_window = std::make_unique<Window>();
        m_split = new RecordingSplitView;
        m_root = new KVFileListTableViewController_WZ(m_env.listing("0"), rootFolder());
        m_master = new NavigationController(m_root);
        // The list side comes first and the recorder's own detail controller second.
        m_split->setViewControllers({m_master, m_split->detail});
        m_window->setRootViewController(m_split);
        m_window->makeKeyAndVisible();
        // Lets the first listing finish before the log is cleared, so that requestsOf() counts
        // only what the test itself causes.
        UITest::settle();
        m_env.clearLog();
    }

    void cleanup()
    {
        m_window.reset();
        UITest::settle(50);
    }

    void bothShellsHoldTheFolderLists()
    {
        // Both casts are checked for both shells: the tablet one must hold the table variant and
        // not the other, and the phone one the reverse.
        for (const bool tablet : {false, true}) {
            TabBarController tabs;
            KVInstallMainTabs(&tabs, tablet, m_env.listing("0"), rootFolder());
            auto *files = qobject_cast<NavigationController *>(tabs.viewControllers().value(0));
            QVERIFY(files);
            ViewController *list = files->viewControllers().value(0);
            QCOMPARE(bool(qobject_cast<KVFileListTableViewController_WZ *>(list)), tablet);
            QCOMPARE(bool(qobject_cast<KVFileListViewController_WZ *>(list)), !tablet);
        }
    }

    void picturesAndSubfolders()
    {
        // The image views are searched for again on each poll, so cells created meanwhile count
        // too. With no image views at all it reports false and the wait ends at once.
        const auto thumbnailsLoading = [this] {
            const QList<AsyncImageView *> pictures = m_root->tableView()->findChildren<AsyncImageView *>();
            return std::ranges::any_of(pictures, [](AsyncImageView *v) { return v->isLoading(); });
        };
        QTRY_VERIFY_WITH_TIMEOUT(!thumbnailsLoading(), 10000);
        QVERIFY(UITest::screenshot(m_window.get(), screenshotPath("tablet_folder_list.png")));
        // The recorded call carries the picture's index within the whole items() list, so the
        // expected number is taken from there.
        const int picture = int(m_root->items().indexOf(named(m_root->items(), "照片.jpg")));
        QVERIFY(named(m_root->items(), "照片.jpg")->isImage());
        tapRow(m_root, "照片.jpg");
        QCOMPARE(m_split->calls, QStringList{QStringLiteral("pictures 照片.jpg %1").arg(picture)});
        QCOMPARE(m_env.requestsOf("qorta_api_file_download_task_id"), 0);

        tapRow(m_root, "文档");
        QTRY_COMPARE(m_master->viewControllers().size(), 2);
        auto *docs = qobject_cast<KVFileListTableViewController_WZ *>(m_master->topViewController());
        QVERIFY(docs);
        QCOMPARE(docs->desc()->fullPath(), QStringLiteral("//文档")); // the parent's path, "/", the name
        // Entering a folder also makes it the current upload target, as the same item object that
        // the new screen shows.
        QCOMPARE(KVAccountInfo::sharedKVAccountInfo().curUploadItemDesc(), docs->desc());

        // Popped without animation, so the root list is on top again before the next tap.
        m_master->popToRootViewController(false);
        tapRow(m_root, "空目录");
        QTRY_COMPARE(m_master->viewControllers().size(), 2);
        auto *empty = qobject_cast<KVFolderListController_WZ *>(m_master->topViewController());
        // An empty folder still has one row, so this tap lands on a real cell that stands for no
        // item. The selection must stay -1, and the delete that follows must leave that row alone.
        empty->tableView()->tapRow({0, 0});
        QCOMPARE(empty->selectedIndex(), -1);
        empty->deleteSelectedDescItem();
        QCOMPARE(empty->tableView()->numberOfRowsInSection(0), 1);
    }

    void documentsAndMusicOpenInTheDetailPane()
    {
        // The delay keeps the download running long enough for the two immediate checks of the
        // download screen below.
        QVERIFY(m_env.server.control("down delay=100"));
        tapRow(m_root, "歌.mp3");
        QVERIFY(downloadScreen());
        QCOMPARE(downloadScreen()->type(), QStringLiteral("music"));
        QTRY_COMPARE_WITH_TIMEOUT(m_split->calls, QStringList{"music 歌.mp3 file"}, 10000);
        QVERIFY(KVLocalDiskManager::sharedKVLocalDiskManager().isCached(named(m_root->items(), "歌.mp3")));

        // Cached now: straight to the pane, no download screen, no request.
        UITest::settle(50);
        // Swaps the pane's stack for a plain controller, so a download screen found after the
        // second tap could only come from that tap.
        m_split->detail->setViewControllers({new ViewController});
        m_env.clearLog();
        tapRow(m_root, "歌.mp3");
        // Compared without waiting: a cached file has to reach the pane within the tap itself. The
        // count of 2 is the first opening plus this one, and it must not grow for the rest of the
        // test.
        QCOMPARE(m_split->calls.size(), 2);
        QVERIFY(!downloadScreen());
        QCOMPARE(m_env.requestsOf("qorta_api_file_download_task_id"), 0);

        // Unknown kinds and names without an extension.
        tapRow(m_root, "大文件.bin");
        QTRY_VERIFY(UITest::visibleToasts().contains("该文件不能预览"));
        tapRow(m_root, "notes");
        QCOMPARE(m_split->calls.size(), 2);

        // A failed download: the screen's own toast, once.
        QVERIFY(m_env.server.control("qorta_api_file_download_task_id status=500 times=1"));
        tapRow(m_root, "删我.txt");
        QTRY_VERIFY_WITH_TIMEOUT(UITest::visibleToasts().contains(" 下载失败 "), 10000);
        // Counting the toasts, not just finding one, catches a second report of the same failure.
        QCOMPARE(UITest::visibleToasts().count(" 下载失败 "), 1);
        QCOMPARE(m_split->calls.size(), 2);
    }

    void theShellsSplitViewShowsTheDownloadedFile()
    {
        // Uses the shell's real split view in place of the recorder, so the test covers the actual
        // replacement of the pane's top controller. The list is a new one too; m_root plays no
        // part here.
        auto *split = new KVMainViewSplitViewController;
        auto *list = new KVFileListTableViewController_WZ(m_env.listing("0"), rootFolder());
        split->setViewControllers(
            {new NavigationController(list), new NavigationController(new ViewController)});
        m_window->setRootViewController(split);
        UITest::settle();
        tapRow(list, "只读.txt");
        QVERIFY(qobject_cast<KVDownloadViewController *>(
            split->detailNavigationController()->topViewController()));
        // The top controller is fetched again on each poll because the viewer takes the download
        // screen's place once the file has arrived.
        QTRY_VERIFY_WITH_TIMEOUT(dynamic_cast<KVShowsItem *>(
                                     split->detailNavigationController()->topViewController()),
                                 10000);
        auto *shown = dynamic_cast<KVShowsItem *>(split->detailNavigationController()->topViewController());
        QCOMPARE(shown->shownItem(), named(list->items(), "只读.txt"));
    }

    void videosStreamInEveryEdition()
    {
        // Shortens the wait before a new attempt. The first address request fails with error 900
        // and the second succeeds, which gives two requests but a single movie call.
        m_root->setStreamRetryDelayMs(50);
        QVERIFY(m_env.server.control("qorta_api_file_vexa_get_video_url error=900 times=1"));
        tapRow(m_root, "演示.mp4");
        QVERIFY(!downloadScreen());
        QTRY_COMPARE_WITH_TIMEOUT(m_viewers->calls.size(), 1, 10000);
        QVERIFY(m_viewers->calls[0].startsWith("movie http://"));
        QCOMPARE(m_env.requestsOf("qorta_api_file_vexa_get_video_url"), 2);
        QCOMPARE(m_env.requestsOf("qorta_api_file_download_task_id"), 0);
    }

    void deleteReachesTheDetailPaneFirst()
    {
        TableView *table = m_root->tableView();
        const int row = int(m_root->items().indexOf(named(m_root->items(), "删我.txt")));
        m_root->commitEditingStyle(table, TableView::EditingDelete, {0, row});
        // Checked straight after the commit, with no waiting: the pane is told and the row is gone
        // by the time the call returns, while the success toast may come later and is polled for.
        QCOMPARE(m_split->calls, QStringList{"refresh 删我.txt"});
        QVERIFY(!named(m_root->items(), "删我.txt"));
        QTRY_VERIFY(UITest::visibleToasts().contains("  删除成功  "));
    }

    void failedSearchIsSilent()
    {
        m_root->activeSearchBar();
        TextField *field = m_root->searchBar()->textField();
        UITest::type(field, "说明");
        UITest::typeReturn(field);
        QCOMPARE(m_root->searchItems().size(), 1);
        // The same text is searched again, this time with one scripted error. The earlier single
        // result must survive it.
        QVERIFY(m_env.server.control("qorta_api_search error=900 times=1"));
        UITest::typeReturn(field);
        // Gives a toast time to appear; without this pause the empty check below could pass too
        // early.
        UITest::settle(200);
        QCOMPARE(m_root->searchItems().size(), 1);
        QVERIFY(UITest::visibleToasts().isEmpty());
    }
};

// The windows need an application object with GUI support, which QTEST_GUILESS_MAIN would not
// create.
QTEST_MAIN(TestTabletList)
#include "tst_tabletlist.moc"
