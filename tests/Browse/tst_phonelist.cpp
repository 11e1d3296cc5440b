// The phone folder list against the development server: rows, opening a subfolder, refreshing
// from either end, searching, deleting, the listing's error codes and transport failure, the
// download of a tapped file and the streaming of a video with its retries.
#include "common/KVScreenTestEnvironment.h"

#include "Browse/KVFileDownloadProgressViewController.h"
#include "Kit/UI/Loading.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/TextField.h"
#include "UIFrameworks/WZ/KVFileListViewController_WZ.h"

using namespace KVScreenTest;

// Drives a folder list inside a navigation stack with taps, drags and typing, then compares both
// what the screen shows and which requests the server log counted. One server environment and one
// recording viewer serve the whole run, while init() builds a fresh window, stack and root list
// for each case. A case plans a failure through server.control() before the action that meets it,
// and "times" says how many requests it lasts. A file that would open in a viewer ends as a line
// of text in m_viewers->calls. Where answers arrive later, a case waits for the screen to change
// before it compares counts.
class TestPhoneList : public QObject
{
    Q_OBJECT

    KVScreenTestEnvironment m_env;
    // Shared with KVFileViewers, which gets it as the current viewers in initTestCase(); the cases
    // read its calls from here.
    std::shared_ptr<RecordingViewers> m_viewers = std::make_shared<RecordingViewers>();
    std::unique_ptr<Window> m_window;
    // Made anew by init() and never deleted by this class, so use them, and screens reached
    // through them, only between init() and cleanup().
    NavigationController *m_nav = nullptr;
    KVFileListViewController_WZ *m_root = nullptr;

    // The row of a name in the folder table, in table coordinates.
    static QPoint rowCentre(KVFolderListController_WZ *screen, const QString &name)
    {
        // The name must be in the list, since a missing one gives row -1 and nothing here checks
        // for it.
        const int row = int(screen->items().indexOf(named(screen->items(), name)));
        screen->tableView()->scrollToRowAtIndexPath({0, row}, TableView::ScrollMiddle, false);
        // Taking off the content offset makes the point relative to the visible part of the table,
        // where a drag needs it: a row centred at y 500 with the table scrolled by 300 gives y
        // 200. The scroll above has to come first, as it changes that offset.
        return screen->tableView()->rectForRowAtIndexPath({0, row}).center() -
               screen->tableView()->contentOffset();
    }

    void tapRow(KVFolderListController_WZ *screen, const QString &name)
    {
        // indexOf() gives -1 for a name that is not listed, and the check below then fails with
        // that name as its message. The failure leaves this helper only; the calling case runs on.
        const int row = int(screen->items().indexOf(named(screen->items(), name)));
        QVERIFY2(row >= 0, qPrintable(name));
        screen->tableView()->tapRow({0, row});
    }

    // A drag as a person makes it: a press right after the last release would be a double click.
    static void drag(QWidget *view, QPoint from, QPoint to)
    {
        UITest::settle(QApplication::doubleClickInterval() + 50);
        UITest::swipe(view, from, to);
    }

    // Null when the top screen is of another class, such as the download progress screen, so it
    // also differs from m_root then.
    KVFileListViewController_WZ *top() const
    {
        return qobject_cast<KVFileListViewController_WZ *>(m_nav->topViewController());
    }

    // Compares whole texts, so leading and trailing spaces count: the deletion toast has to be
    // given as "  删除成功  ". On a timeout the message lists the toasts that were visible.
    void waitForToast(const QString &text)
    {
        QTRY_VERIFY2_WITH_TIMEOUT(UITest::visibleToasts().contains(text),
                                  qPrintable(UITest::visibleToasts().join('|') + " lacks " + text), 10000);
    }

private slots:
    // Runs once before the first case. The phone idiom is set before a screen is made, and a
    // server that does not start fails the run with its error text.
    void initTestCase()
    {
        Device::setIdiom(Device::Phone);
        QString error;
        QVERIFY2(m_env.start(&error), qPrintable(error));
        KVFileViewers::setCurrent(m_viewers);
    }

    void init()
    {
        m_viewers->calls.clear();
        m_env.server.control("clear");
        m_window = std::make_unique<Window>();
        m_root = new KVFileListViewController_WZ(m_env.listing("0"), rootFolder());
        m_nav = new NavigationController(m_root);
        m_window->setRootViewController(m_nav);
        m_window->makeKeyAndVisible();
        UITest::settle();
        // Comes last so that requests made while the screen was set up are not counted; each case
        // starts from a count of zero.
        m_env.clearLog();
    }

    void cleanup()
    {
        m_window.reset();
        // Lets events still queued after the window has gone run before the next case builds its
        // own.
        UITest::settle(50);
    }

    void rowsAndSubfolders()
    {
        QCOMPARE(m_root->fullPathLabel()->text(), QStringLiteral("  所有文件"));
        QVERIFY(UITest::findView("文档"));
        QVERIFY(UITest::findView("只读.txt"));
        QVERIFY(UITest::screenshot(m_window.get(), screenshotPath("phone_folder_list.png")));
        QCOMPARE(KVAccountInfo::sharedKVAccountInfo().curFileListItemDesc(), m_root->desc());

        tapRow(m_root, "文档");
        QTRY_VERIFY(top() != m_root);
        KVFileListViewController_WZ *docs = top();
        QCOMPARE(docs->desc()->fullPath(), QStringLiteral("//文档")); // the parent's path, "/", the name
        QCOMPARE(docs->fullPathLabel()->text(), QStringLiteral("  所有文件->文档"));
        // Opening a folder also makes it the target for uploads, so this must follow the screen on
        // top.
        QCOMPARE(KVAccountInfo::sharedKVAccountInfo().curUploadItemDesc(), docs->desc());
        QVERIFY(named(docs->items(), "说明.txt"));
        QVERIFY(UITest::findView("返回"));

        tapRow(docs, "子目录");
        QTRY_VERIFY(top() != docs);
        QCOMPARE(top()->fullPathLabel()->text(), QStringLiteral("  所有文件->文档->子目录"));

        // Back to the root, then an empty folder: one "无内容" row that does nothing.
        m_nav->popToRootViewController(false);
        tapRow(m_root, "空目录");
        QTRY_VERIFY(top() != m_root);
        KVFileListViewController_WZ *empty = top();
        // The placeholder is a table row without an item behind it: the row count is 1 for an
        // empty folder. That is why a tap on it must leave the selection at -1, push nothing and
        // send nothing.
        QCOMPARE(empty->tableView()->numberOfRowsInSection(0), 1);
        QVERIFY(UITest::findView("无内容"));
        m_env.clearLog();
        empty->tableView()->tapRow({0, 0});
        QCOMPARE(empty->selectedIndex(), -1);
        QVERIFY(!empty->canEditRowAtIndexPath(empty->tableView(), {0, 0}));
        QCOMPARE(m_nav->viewControllers().size(), 2);
        QCOMPARE(m_env.requestsOf("qorta_api_file_list_id"), 0);
    }

    void refreshFromEitherEnd()
    {
        TableView *table = m_root->tableView();
        drag(table, QPoint(160, 20), QPoint(160, 200));
        QTRY_COMPARE(m_env.requestsOf("qorta_api_file_list_id"), 1);
        QTRY_VERIFY(!m_root->isReloading());
        // Touches are off during a reload, so the stack's view must be enabled again once it ends.
        QVERIFY(m_nav->view()->isEnabled());
        QCOMPARE(m_nav->viewControllers().size(), 1);

        // The pull-up reloads the same folder in place.
        table->setContentOffset(QPoint(0, std::max(0, table->contentSize().height() - table->height())));
        drag(table, QPoint(160, 300), QPoint(160, 120));
        // The log is not cleared between the two drags, so the count is 2: one for the header, one
        // for the footer.
        QTRY_COMPARE(m_env.requestsOf("qorta_api_file_list_id"), 2);
        QTRY_VERIFY(!m_root->isReloading());
        QCOMPARE(m_nav->viewControllers().size(), 1);
        // Still 11 after two reloads: the new listing replaces the rows and is not added to them.
        QCOMPARE(m_root->items().size(), 11);
        QCOMPARE(m_root->refreshFooter()->state(), PullRefreshView::Normal);
    }

    // Rows that fit on screen always have their bottom passed; pulled down, the header still hears
    // the drag and tells the user to let go.
    void pullDownOnAShortList()
    {
        tapRow(m_root, "文档");
        QTRY_VERIFY(top() != m_root);
        KVFileListViewController_WZ *docs = top();
        TableView *table = docs->tableView();
        // The case means something only while the content is shorter than the table, so this is
        // checked before the drag.
        QVERIFY(table->contentSize().height() < table->height());
        QList<PullRefreshView::State> seen; // after each move, once the screen has heard it
        QObject listening;                  // the scrolls after this case are not recorded
        // Queued, so the state is read after the slots called directly have dealt with the scroll.
        // The listener is declared after the list it fills and is destroyed first, which drops
        // calls still pending before that list goes.
        connect(
            table, &ScrollView::didScroll, &listening, [&] { seen << docs->refreshHeader()->state(); },
            Qt::QueuedConnection);
        // Opening the folder already asked for a listing; without this the count below would be 2.
        m_env.clearLog();
        drag(table, QPoint(160, 20), QPoint(160, 200));
        QVERIFY(seen.contains(PullRefreshView::Pulling));
        QTRY_COMPARE(m_env.requestsOf("qorta_api_file_list_id"), 1);
        QTRY_VERIFY(!docs->isReloading());
        QCOMPARE(docs->refreshHeader()->state(), PullRefreshView::Normal);
    }

    void search()
    {
        m_root->activeSearchBar();
        TextField *field = m_root->searchBar()->textField();
        // Blank text must not reach the server, so Return sends no search.
        UITest::type(field, "   ");
        UITest::typeReturn(field);
        QCOMPARE(m_env.requestsOf("qorta_api_search"), 0);

        field->clear();
        // The spaces around the word must not spoil the match: "  说明 " still finds "说明.txt".
        UITest::type(field, "  说明 ");
        QVERIFY(UITest::findView("点击搜索按钮开始搜索"));
        UITest::typeReturn(field);
        // Compared without waiting, because request and answer are both done by the time
        // typeReturn() returns.
        QCOMPARE(m_env.requestsOf("qorta_api_search"), 1);
        QCOMPARE(m_root->searchItems().size(), 1);
        QTRY_VERIFY(UITest::findView("说明.txt"));
        QVERIFY(UITest::screenshot(m_window.get(), screenshotPath("phone_search.png")));

        field->clear();
        UITest::type(field, "不存在");
        UITest::typeReturn(field);
        QVERIFY(m_root->searchItems().isEmpty());
        QTRY_VERIFY(UITest::findView("无此文件"));

        // The field still holds the last text, so Return alone repeats the search. An error code
        // inside an answer and a failed HTTP status lead to different toasts, hence the two
        // rounds.
        QVERIFY(m_env.server.control("qorta_api_search error=900 times=1"));
        UITest::typeReturn(field);
        waitForToast("文件查找失败，请重试");
        QVERIFY(m_env.server.control("qorta_api_search status=500 times=1"));
        UITest::typeReturn(field);
        waitForToast("无法连接到网络,请检查相关网络配置");
    }

    void swipeDelete()
    {
        TableView *table = m_root->tableView();
        const int before = int(m_root->items().size());
        // A tap on another row first must not decide what is deleted.
        tapRow(m_root, "notes");
        UITest::settle(50);
        const QPoint row = rowCentre(m_root, "删我.txt");
        // A leftward drag of 190 pixels along the row: with its centre at x 160 it runs from 250
        // to 60, and uncovers the delete button.
        drag(table, row + QPoint(90, 0), row - QPoint(100, 0));
        QVERIFY(UITest::tap(QStringLiteral("删除")));
        QCOMPARE(m_env.requestsOf("qorta_api_kvfile_del_id"), 1);
        waitForToast("  删除成功  ");
        QCOMPARE(m_root->items().size(), before - 1);
        QVERIFY(!named(m_root->items(), "删我.txt"));
        QVERIFY(named(m_root->items(), "notes"));
        QVERIFY(!UITest::findView("删我.txt"));

        // No delete right: refused with an alert, nothing sent.
        const QPoint readOnly = rowCentre(m_root, "只读.txt");
        // The point is worked out afresh for each row, since the deletion above moved the rows and
        // rowCentre() scrolls the table.
        drag(table, readOnly + QPoint(90, 0), readOnly - QPoint(100, 0));
        QVERIFY(UITest::tap(QStringLiteral("删除")));
        QTRY_VERIFY(UITest::topAlert());
        QCOMPARE(UITest::topAlert()->message(), QStringLiteral("没有权限"));
        UITest::pressAlertButton(UITest::topAlert()->buttonTitleAtIndex(0));
        // Still 1 from the first deletion: the right is checked on the client before a request is
        // made.
        QCOMPARE(m_env.requestsOf("qorta_api_kvfile_del_id"), 1);

        // A refusal by the server keeps the row.
        QVERIFY(m_env.server.control("qorta_api_kvfile_del_id error=900 msg=不能删除 times=1"));
        const QPoint notes = rowCentre(m_root, "notes");
        drag(table, notes + QPoint(90, 0), notes - QPoint(100, 0));
        QVERIFY(UITest::tap(QStringLiteral("删除")));
        // The toast is the message the server sent with its refusal, not a fixed text.
        waitForToast("不能删除");
        QVERIFY(named(m_root->items(), "notes"));

        // After a refresh the rows hold new items: the old selection names none of them and
        // removes nothing.
        m_env.clearLog();
        m_root->refreshFileList();
        QTRY_COMPARE(m_env.requestsOf("qorta_api_file_list_id"), 1);
        QTRY_VERIFY(m_root->items().value(0) != m_root->curSelectedDesc() && !m_root->isReloading());
        UITest::settle(100);
        m_root->deleteSelectedDescItem();
        // Only the first deletion took a row away; the missing right, the refusal and the stale
        // selection each left the count as it was.
        QCOMPARE(m_root->items().size(), before - 1);
    }

    void deletingTheLastRows()
    {
        // The only file of a folder: its row becomes the "无内容" placeholder.
        tapRow(m_root, "文档");
        QTRY_VERIFY(top() != m_root);
        tapRow(top(), "子目录");
        // Waits for root, "文档" and "子目录" to be on the stack, so that top() below is the deepest
        // folder and not its parent.
        QTRY_COMPARE(m_nav->viewControllers().size(), 3);
        KVFileListViewController_WZ *deep = top();
        // Called directly, which skips the swipe and the button; swipeDelete() covers those.
        deep->commitEditingStyle(deep->tableView(), TableView::EditingDelete, {0, 0});
        waitForToast("  删除成功  ");
        QVERIFY(deep->items().isEmpty());
        QCOMPARE(deep->tableView()->numberOfRowsInSection(0), 1);
        QVERIFY(UITest::findView("无内容"));

        // The only search result: an empty results table.
        m_nav->popToRootViewController(false);
        m_root->activeSearchBar();
        UITest::type(m_root->searchBar()->textField(), "报告");
        UITest::typeReturn(m_root->searchBar()->textField());
        TableView *results = m_root->searchDisplayController()->searchResultsTableView();
        QCOMPARE(m_root->searchItems().size(), 1);
        m_root->commitEditingStyle(results, TableView::EditingDelete, {0, 0});
        waitForToast("  删除成功  ");
        // Unlike the folder table, the results table shows no placeholder row here, so its count
        // drops to 0.
        QCOMPARE(results->numberOfRowsInSection(0), 0);
        // One deletion from the folder and one from the search results.
        QCOMPARE(m_env.requestsOf("qorta_api_kvfile_del_id"), 2);
    }

    void listingErrors()
    {
        tapRow(m_root, "无权限目录");
        waitForToast("对此目录没有权限");
        tapRow(m_root, "变更目录");
        waitForToast("网络配置已变化，请重新登录");
        QVERIFY(m_env.server.control("qorta_api_file_list_id status=500 times=1"));
        tapRow(m_root, "文档");
        waitForToast("无法连接到网络,请检查相关网络配置");
        // None of the three failed openings pushed a screen: a folder is shown only once its
        // listing has arrived.
        QCOMPARE(m_nav->viewControllers().size(), 1);

        // No answer at all: the same text, touches back on, the overlay gone.
        QVERIFY(m_env.server.control("qorta_api_file_list_id drop=before times=1"));
        // Triggered by hand so that the next line can look while the request is still pending and
        // find touches off.
        m_root->pullRefreshDidTrigger(m_root->refreshHeader(), PullRefreshView::Header);
        QVERIFY(!m_nav->view()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!m_root->isReloading(), 10000);
        QVERIFY(m_nav->view()->isEnabled());
        QTRY_VERIFY(!m_root->loadView()->hud()->isVisible());
        QCOMPARE(m_nav->viewControllers().size(), 1);
    }

    void downloadThenOpen()
    {
        tapRow(m_root, "大文件.bin");
        waitForToast("该文件不能预览");
        // A tap on this file neither opens a viewer nor starts a download screen, so the stack
        // keeps its single screen.
        tapRow(m_root, "notes");
        QCOMPARE(m_nav->viewControllers().size(), 1);

        tapRow(m_root, "歌.mp3");
        QTRY_VERIFY(qobject_cast<KVFileDownloadProgressViewController *>(m_nav->topViewController()));
        // The recorded line holds the kind of viewer, the item's name and "file". The progress
        // screen must be gone by then, leaving the list on top.
        QTRY_COMPARE_WITH_TIMEOUT(m_viewers->calls, QStringList{"music 歌.mp3 file"}, 10000);
        QCOMPARE(m_nav->topViewController(), m_root);

        // A failed download comes back to the list with the engine's message.
        QVERIFY(m_env.server.control("qorta_api_file_download_task_id status=500 times=1"));
        m_nav->popToRootViewController(false);
        m_root->tableView()->tapRow({0, int(m_root->items().indexOf(named(m_root->items(), "只读.txt")))});
        waitForToast("http_status:500");
        QCOMPARE(m_nav->topViewController(), m_root);
    }

    void videoStreamRetries()
    {
        // Shortens the wait between tries, which sets the time limits used below.
        m_root->setStreamRetryDelayMs(100);
        QVERIFY(m_env.server.control("qorta_api_file_vexa_get_video_url error=900 times=3"));
        QElapsedTimer clock;
        clock.start();
        tapRow(m_root, "演示.mp4");
        QVERIFY(m_root->loadView()->hud()->isVisible());
        QCOMPARE(m_root->loadView()->hud()->labelText(), QStringLiteral("视频加载中，请稍候..."));
        QTRY_COMPARE_WITH_TIMEOUT(m_viewers->calls.size(), 1, 10000);
        // Three errors and then an answer make four requests with three waits between them: 3 x
        // 100 ms.
        QVERIFY(clock.elapsed() >= 300); // three waits
        QVERIFY(m_viewers->calls[0].startsWith("movie http://"));
        QCOMPARE(m_env.requestsOf("qorta_api_file_vexa_get_video_url"), 4);
        // The video is played from the address the server gave, so no download may have been
        // started.
        QCOMPARE(m_env.requestsOf("qorta_api_file_download_task_id"), 0);
        QTRY_VERIFY(!m_root->loadView()->hud()->isVisible());

        // Four errors: the overlay goes, nothing plays, nothing is said.
        m_viewers->calls.clear();
        m_env.clearLog();
        QVERIFY(m_env.server.control("qorta_api_file_vexa_get_video_url error=900 times=4"));
        tapRow(m_root, "演示.mp4");
        QTRY_COMPARE_WITH_TIMEOUT(m_env.requestsOf("qorta_api_file_vexa_get_video_url"), 4, 10000);
        QTRY_VERIFY(!m_root->loadView()->hud()->isVisible());
        // Three retry delays long, so a fifth request would show up in the count below: the fourth
        // error has to end the tries.
        UITest::settle(300);
        QVERIFY(m_viewers->calls.isEmpty());
        QCOMPARE(m_env.requestsOf("qorta_api_file_vexa_get_video_url"), 4);
    }
};

// Supplies main() and runs the private slots in the order they are declared, with init() and
// cleanup() around each case. The include below is needed because a class with Q_OBJECT is defined
// in this source file.
QTEST_MAIN(TestPhoneList)
#include "tst_phonelist.moc"
