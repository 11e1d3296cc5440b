// Tables (rows, reuse, placeholder rows, selection, swipe and edit-mode deletion), pull-to-refresh,
// the search display, action sheets and pop-overs, driven as a person would.
#include "Platform/UI/ActionSheet.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Popover.h"
#include "Platform/UI/PullRefreshView.h"
#include "Platform/UI/SearchBar.h"
#include "Platform/UI/SearchDisplayController.h"
#include "Platform/UI/TableViewController.h"
#include "Platform/UI/TextField.h"
#include "common/UITest.h"
#include "Platform/UI/View.h"
#include "Platform/UI/Window.h"

#include <QtTest>

namespace {
// A folder-like list: one section of names, or one "无内容" placeholder row that cannot be deleted.
class ListScreen : public TableViewController, public PullRefreshDelegate
{
public:
    QStringList items;
    // These three lists record the callbacks in order of arrival, so a test can check both what
    // was reported and that nothing else was.
    QList<IndexPath> selected;
    QList<IndexPath> accessoryTaps;
    QList<int> triggered;
    // Counts cells that were constructed, not rows that were shown. A cell taken from the reuse
    // queue leaves it unchanged, which is how the tests see reuse.
    int made = 0;
    // Stands for a running download. A trigger sets it and the test clears it, so loading lasts
    // exactly as long as the test wants.
    bool loading = false;
    // Both stay null unless a test installs a view, and the scroll callbacks check for that.
    PullRefreshView *header = nullptr;
    PullRefreshView *footer = nullptr;

    explicit ListScreen(QStringList names)
        : items(std::move(names))
    {}

    // An empty list still reports one row, the placeholder. Code that gets a row number must
    // therefore check items before using it as an index.
    int numberOfRowsInSection(TableView *, int) override { return items.isEmpty() ? 1 : int(items.size()); }

    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &path) override
    {
        if (items.isEmpty()) {
            auto *cell = new TableViewCell(TableViewCell::Default, QString()); // never reused
            cell->textLabel()->setText(QStringLiteral("无内容"));
            cell->textLabel()->setAlignment(Qt::AlignCenter);
            ++made;
            return cell;
        }
        // Rows share one identifier because they share one style. What differs between rows is set
        // after this block, for new and reused cells alike.
        TableViewCell *cell = table->dequeueReusableCellWithIdentifier(QStringLiteral("Cell_File"));
        if (!cell) {
            cell = new TableViewCell(TableViewCell::Subtitle, QStringLiteral("Cell_File"));
            cell->setAccessoryType(TableViewCell::DetailDisclosureButton);
            ++made;
        }
        cell->textLabel()->setText(items.at(path.row));
        cell->detailTextLabel()->setText(QStringLiteral("1.00 Kb"));
        return cell;
    }

    // With no items the one row is the placeholder, which has no entry to remove. Refusing here
    // keeps commitEditingStyle from being offered a row 0 that does not exist in items.
    bool canEditRowAtIndexPath(TableView *, const IndexPath &) override { return !items.isEmpty(); }

    // Called once the user confirms a deletion. The item is removed before the table is told, so
    // that the counts and cells it asks for afterwards come from the shortened list. Removing the
    // last item leaves the count at 1, as the placeholder takes its place.
    void commitEditingStyle(TableView *table, int style, const IndexPath &path) override
    {
        if (style != TableView::EditingDelete)
            return;
        items.removeAt(path.row);
        table->deleteRowsAtIndexPaths({path});
    }

    void didSelectRowAtIndexPath(TableView *table, const IndexPath &path) override
    {
        // The path is recorded before the row is deselected. A tap thus leaves an entry here while
        // the table itself ends up with no selected row.
        selected << path;
        table->deselectRowAtIndexPath(path, true);
    }

    void accessoryButtonTappedForRowWithIndexPath(TableView *, const IndexPath &path) override
    {
        accessoryTaps << path;
    }

    // Passes the table's movement on to whichever refresh views are installed. This and the
    // end-of-drag callback below are a pair: a refresh view gets both the position and the
    // release.
    void scrollViewDidScroll(ScrollView *scrollView) override
    {
        if (header)
            header->scrollViewDidScroll(scrollView);
        if (footer)
            footer->scrollViewDidScroll(scrollView);
    }
    void scrollViewDidEndDragging(ScrollView *scrollView, bool) override
    {
        if (header)
            header->scrollViewDidEndDragging(scrollView);
        if (footer)
            footer->scrollViewDidEndDragging(scrollView);
    }
    // Setting loading here makes pullRefreshIsLoading() answer true from the trigger on, so a
    // further pull is not taken for a new refresh until the test clears the flag.
    void pullRefreshDidTrigger(PullRefreshView *, int position) override
    {
        triggered << position;
        loading = true;
    }
    bool pullRefreshIsLoading(PullRefreshView *) override { return loading; }
};

// Gives distinct names numbered from zero: names(3) ends with "文件2.txt". A row's number is
// therefore also the number in its text.
QStringList names(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("文件%1.txt").arg(i);
    return list;
}
} // namespace

class TestTables : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Set again for each test because the popover test switches to the tablet idiom, and the
        // sizes expected elsewhere are those of a phone.
        Device::setIdiom(Device::Phone);
        window = new Window;
        window->makeKeyAndVisible();
    }
    void cleanup()
    {
        // Deletes whatever window the member holds at the end, including one a test has put in
        // place of the first. Events are settled afterwards so that leftovers do not run into the
        // next test.
        delete window;
        UITest::settle();
    }

    void onlyVisibleRowsAreMadeAndCellsAreReused()
    {
        auto *screen = new ListScreen(names(100));
        window->setRootViewController(new NavigationController(screen));
        TableView *table = screen->tableView();
        QCOMPARE(table->numberOfRowsInSection(0), 100);
        // The full height is known although few cells exist: 100 rows of 44 points make 4400.
        QCOMPARE(table->contentSize().height(), 100 * 44);
        const int onScreen = screen->made;
        QVERIFY(onScreen > 0 && onScreen <= 10); // 416 points of a 44-point row
        // With 416 visible points, offset 2000 shows rows 45 (from 1980) to 54 (up to 2420). Row
        // 50 at 2200 is among them and row 0 is long gone. That is ten rows, as many as at offset
        // 0, so no new cell is needed.
        table->setContentOffset(QPoint(0, 2000));
        QVERIFY(table->cellForRowAtIndexPath({0, 50}));
        QVERIFY(!table->cellForRowAtIndexPath({0, 0}));
        QCOMPARE(screen->made, onScreen); // the cells that left the screen came back for the new rows
        QVERIFY(UITest::findView("文件50.txt"));
        QVERIFY(!UITest::findView("文件0.txt"));
    }

    void placeholderRowIsNewEachTimeAndCannotBeDeleted()
    {
        auto *screen = new ListScreen({});
        window->setRootViewController(new NavigationController(screen));
        TableView *table = screen->tableView();
        TableViewCell *first = table->cellForRowAtIndexPath({0, 0});
        QVERIFY(UITest::findView("无内容"));
        table->reloadData();
        QVERIFY(table->cellForRowAtIndexPath({0, 0}) != first);
        // One cell for the first display and one for the reload; a reused placeholder would have
        // left the count at 1.
        QCOMPARE(screen->made, 2);

        // The swipe runs across the middle of row 0, the same gesture that offers deletion on a
        // normal row. Here canEditRowAtIndexPath() refuses, so no button may appear, and edit mode
        // must not add its control either.
        UITest::swipe(table, QPoint(250, 22), QPoint(50, 22));
        QVERIFY(!UITest::findView("删除"));
        table->setEditing(true);
        QVERIFY(!UITest::find<QWidget>(table->cellForRowAtIndexPath({0, 0}))
                     ->findChild<QWidget *>("KVEditingControl"));
    }

    void tapsSelectRowsAndTheDetailButtonIsItsOwn()
    {
        auto *screen = new ListScreen(names(3));
        window->setRootViewController(new NavigationController(screen));
        QVERIFY(UITest::tap(QStringLiteral("文件1.txt")));
        QCOMPARE(screen->selected, (QList<IndexPath>{{0, 1}}));
        // ListScreen deselects the row inside the callback, so the record above is the only trace
        // of the tap.
        QVERIFY(!screen->tableView()->indexPathForSelectedRow().isValid());

        // The button is found by its object name inside the cell of row 2, so renaming it breaks
        // this lookup.
        auto *detail =
            screen->tableView()->cellForRowAtIndexPath({0, 2})->findChild<QWidget *>("KVDetailDisclosure");
        QVERIFY(UITest::tap(detail));
        QCOMPARE(screen->accessoryTaps, (QList<IndexPath>{{0, 2}}));
        // The count is still 1 from the earlier tap: a tap on the detail button must not select
        // the row as well.
        QCOMPARE(screen->selected.size(), 1);
    }

    void swipeToDeleteCommitsTheRowAndTheLastLeavesThePlaceholder()
    {
        auto *screen = new ListScreen(names(2));
        window->setRootViewController(new NavigationController(screen));
        TableView *table = screen->tableView();
        UITest::swipe(table, QPoint(250, 66), QPoint(60, 66)); // the second row
        // The swipe only offers the button. The tap on it is what reaches commitEditingStyle() and
        // removes "文件1.txt".
        QVERIFY(UITest::tap(QStringLiteral("删除")));
        QCOMPARE(screen->items, QStringList({"文件0.txt"}));
        QCOMPARE(table->numberOfRowsInSection(0), 1);

        // A tap elsewhere takes the offered button back without deleting.
        UITest::swipe(table, QPoint(250, 22), QPoint(60, 22));
        QVERIFY(UITest::findView("删除"));
        // The one row left ends at y = 44, so this tap lands in the empty part of the table.
        UITest::tap(table, QPoint(160, 300));
        QVERIFY(!UITest::findView("删除"));
        QCOMPARE(screen->items.size(), 1);

        // Edit mode is the second way to delete and takes two taps: the control in the row offers
        // the button, and the button commits.
        table->setEditing(true);
        QWidget *control = table->cellForRowAtIndexPath({0, 0})->findChild<QWidget *>("KVEditingControl");
        QVERIFY(UITest::tap(control));
        QVERIFY(UITest::tap(QStringLiteral("删除")));
        QVERIFY(screen->items.isEmpty());
        QVERIFY(UITest::findView("无内容"));
        // None of the taps on buttons, controls or empty space may have counted as choosing a row.
        QVERIFY(screen->selected.isEmpty());
    }

    void groupedSectionsTakeTheDelegatesHeights()
    {
        struct Settings : TableViewController
        {
            Settings()
                : TableViewController(TableView::Grouped)
            {}
            int numberOfSectionsInTableView(TableView *) override { return 3; }
            // The middle section has no rows and its header height is 0, so it must take no space,
            // although it does return a title.
            int numberOfRowsInSection(TableView *, int section) override { return section == 1 ? 0 : 2; }
            QString titleForHeaderInSection(TableView *, int section) override
            {
                return section == 0 ? QStringLiteral("帐号信息") : QStringLiteral("设置");
            }
            int heightForHeaderInSection(TableView *, int section) override { return section == 1 ? 0 : 44; }
            int heightForFooterInSection(TableView *, int) override { return 0; }
            int heightForRowAtIndexPath(TableView *, const IndexPath &path) override
            {
                // A negative height asks for the table's default, which the checks below expect to
                // be 44. Row 1 of a section is 50 high.
                return path.row ? 50 : -1;
            }
            TableViewCell *cellForRowAtIndexPath(TableView *, const IndexPath &path) override
            {
                auto *cell = new TableViewCell(TableViewCell::Value1);
                cell->textLabel()->setText(QStringLiteral("用户名%1").arg(path.row));
                cell->detailTextLabel()->setText(QStringLiteral("张三"));
                return cell;
            }
        };
        auto *screen = new Settings;
        window->setRootViewController(new NavigationController(screen));
        TableView *table = screen->tableView();
        // Section 0 has its header at 0 to 44, then rows at 44 and 88, ending at 88 + 50 = 138.
        // Section 1 adds nothing. Section 2 starts its header at 138, so its first row is at 182,
        // and the content ends at 182 + 44 + 50 = 276.
        QCOMPARE(table->rectForRowAtIndexPath({0, 0}), QRect(0, 44, 320, 44));
        QCOMPARE(table->rectForRowAtIndexPath({0, 1}), QRect(0, 88, 320, 50));
        QCOMPARE(table->rectForRowAtIndexPath({2, 0}), QRect(0, 138 + 44, 320, 44));
        QCOMPARE(table->contentSize().height(), 138 + 44 + 94);
        // The row's rectangle spans the full 320 points, while the cell is 10 points narrower on
        // each side.
        QCOMPARE(table->cellForRowAtIndexPath({0, 0})->geometry().width(), 300); // inset in its group
        QVERIFY(UITest::findView("帐号信息"));
    }

    void pullingDownPastTheTriggerRefreshesUntilLoadingEnds()
    {
        auto *screen = new ListScreen(names(3));
        window->setRootViewController(new NavigationController(screen));
        TableView *table = screen->tableView();
        screen->header = new PullRefreshView(PullRefreshView::Header);
        screen->header->setDelegate(screen);
        View::addSubview(table, screen->header);
        // The header sits directly above the content, at negative y, so it comes into view only
        // when the list is pulled below its top.
        View::setFrame(screen->header, QRect(0, -table->height(), table->width(), table->height()));

        // Past the edge the content follows the finger at half speed, so a drag of 50 points pulls
        // 25. The list must then spring back to 0 without a trigger.
        UITest::swipe(table, QPoint(160, 50), QPoint(160, 100)); // 25 points of pull: not enough
        QVERIFY(screen->triggered.isEmpty());
        QCOMPARE(table->contentOffset(), QPoint(0, 0));

        // A drag of 180 points pulls 90, which is past the trigger.
        UITest::swipe(table, QPoint(160, 20), QPoint(160, 200)); // 90 points of pull
        QCOMPARE(screen->triggered, QList<int>{PullRefreshView::Header});
        QCOMPARE(screen->header->state(), PullRefreshView::Loading);
        // The inset is what holds the header open: with it, the resting position of the list is
        // -loadingHeight instead of 0.
        QCOMPARE(table->contentInset().top(), PullRefreshView::loadingHeight);
        QCOMPARE(table->contentOffset().y(), -PullRefreshView::loadingHeight); // held open
        QVERIFY(screen->header->isVisible());
        QVERIFY(UITest::findView("加载中..."));

        UITest::swipe(table, QPoint(160, 20), QPoint(160, 200)); // while loading: no second refresh
        QCOMPARE(screen->triggered.size(), 1);

        // The flag is cleared before the header is told, so that a question about loading during
        // the call gets the new answer. The call then removes the inset and lets the list return
        // to the top.
        screen->loading = false;
        screen->header->dataSourceDidFinishLoading(table);
        QCOMPARE(table->contentInset().top(), 0);
        QCOMPARE(table->contentOffset().y(), 0);
        QCOMPARE(screen->header->state(), PullRefreshView::Normal);
    }

    void pullingUpPastTheEndTriggersTheFooter()
    {
        auto *screen = new ListScreen(names(30));
        window->setRootViewController(new NavigationController(screen));
        TableView *table = screen->tableView();
        screen->footer = new PullRefreshView(PullRefreshView::Footer);
        screen->footer->setDelegate(screen);
        View::addSubview(table, screen->footer);
        // The footer starts where the content ends. Its place is computed once, so a list that
        // changed length would need it set again.
        table->setSubviewFrame(screen->footer, QRect(0, table->contentSize().height(), table->width(), 400));
        const int bottom = table->contentSize().height() - table->height();
        // Starting at the very end makes the whole drag count as a pull past it: 180 points of
        // finger give 90 of content. From higher up, part of the drag would be ordinary scrolling.
        table->setContentOffset(QPoint(0, bottom));
        UITest::swipe(table, QPoint(160, 300), QPoint(160, 120)); // 90 points past the end
        QCOMPARE(screen->triggered, QList<int>{PullRefreshView::Footer});
        QCOMPARE(table->contentInset().bottom(), PullRefreshView::loadingHeight);
        // As with the header, the list rests one loadingHeight beyond its normal end, here kept
        // open by the bottom inset.
        QCOMPARE(table->contentOffset().y(), bottom + PullRefreshView::loadingHeight);
    }

    void searchShowsResultsOverTheListAndHidesThemAgain()
    {
        // Plays both data source and delegate for the search. The rows start empty and are filled
        // later by the test, as when results arrive after the typing.
        struct Results : TableViewDataSource, SearchDisplayDelegate
        {
            QStringList rows;
            int shows = 0;
            int numberOfRowsInSection(TableView *, int) override { return int(rows.size()); }
            TableViewCell *cellForRowAtIndexPath(TableView *, const IndexPath &path) override
            {
                auto *cell = new TableViewCell;
                cell->textLabel()->setText(rows.at(path.row));
                return cell;
            }
            void willShowSearchResultsTableView(SearchDisplayController *, TableView *table) override
            {
                ++shows;
                // Rewrites the labels that are direct children of the table, such as its message
                // for no results. The search is not recursive, so labels inside cells keep their
                // text.
                for (Label *label : table->findChildren<Label *>(Qt::FindDirectChildrenOnly))
                    label->setText(QStringLiteral("点击搜索按钮开始搜索"));
            }
        } results;
        auto *screen = new ListScreen(names(5));
        auto *nav = new NavigationController(screen);
        window->setRootViewController(nav);
        auto *bar = new SearchBar(screen->view());
        bar->setGeometry(0, 0, 320, SearchBar::barHeight);
        bar->show();
        auto *search = new SearchDisplayController(bar, screen);
        search->setDelegate(&results);
        search->setSearchResultsDataSource(&results);
        search->noResultsLabel();

        search->setActive(true);
        QVERIFY(nav->isNavigationBarHidden());
        QVERIFY(bar->showsCancelButton());
        // Activating the search hides the navigation bar and shows the cancel button, but with
        // nothing typed the results table has no height and the list stays visible.
        QCOMPARE(search->searchResultsTableView()->height(), 0);

        UITest::type(bar->textField(), "报告");
        QCOMPARE(results.shows, 1);
        TableView *table = search->searchResultsTableView();
        // The results cover the screen's view below the 44-point search bar.
        QCOMPARE(table->geometry(), QRect(0, 44, 320, screen->view()->height() - 44));
        QVERIFY(UITest::findView("点击搜索按钮开始搜索"));
        // The table does not watch the rows, so it must be reloaded after they change. Once there
        // is a row, the message has to go.
        results.rows = {"报告.doc"};
        table->reloadData();
        QVERIFY(UITest::findView("报告.doc"));
        QVERIFY(!UITest::findView("点击搜索按钮开始搜索"));

        // Cancel undoes the whole activation: the results collapse, the navigation bar returns and
        // the typed text is cleared.
        QVERIFY(UITest::tap(QStringLiteral("取消")));
        QVERIFY(!search->isActive());
        QCOMPARE(table->height(), 0);
        QVERIFY(!nav->isNavigationBarHidden());
        QCOMPARE(bar->text(), QString(""));
    }

    // A screen that focuses its search bar means its field: the keys go there at once.
    void searchBarGivesTheFocusToItsField()
    {
        window->setRootViewController(new ViewController);
        auto *bar = new SearchBar(window->rootViewController()->view());
        bar->show();
        // A widget reports hasFocus() only in an active window, so the test waits for activation
        // before asking for focus.
        QVERIFY(QTest::qWaitForWindowActive(window));
        bar->setFocus();
        QTRY_VERIFY(bar->textField()->hasFocus());
        // The keys are sent to whatever widget holds the focus, not straight to the field. Sent to
        // the field directly, they would arrive even if the bar had kept the focus for itself.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("readme"));
        QCOMPARE(bar->text(), QStringLiteral("readme"));
    }

    void actionSheetIndexesRunFromTheDestructiveButtonToCancel()
    {
        window->setRootViewController(new ViewController);
        struct Delegate : ActionSheetDelegate
        {
            QList<int> dismissed;
            void didDismissWithButtonIndex(ActionSheet *, int index) override { dismissed << index; }
        } delegate;
        auto *sheet = new ActionSheet("更多操作", &delegate, "取消", "删除目录", {"重命名目录", "新建目录"});
        // The destructive button is 0, the other two are 1 and 2 in the order given, and cancel
        // comes last with 3. "新建目录" therefore reports 2.
        QCOMPARE(sheet->destructiveButtonIndex(), 0);
        QCOMPARE(sheet->cancelButtonIndex(), 3);
        sheet->showInView(window->rootViewController()->view());
        QVERIFY(UITest::pressAlertButton("新建目录"));
        QCOMPARE(delegate.dismissed, QList<int>{2});

        auto *plain =
            new ActionSheet("将该文件保存到：", &delegate, "取消", QString(), {"系统相册", "收藏夹"});
        plain->showInView(window->rootViewController()->view());
        UITest::tap(window, QPoint(160, 40)); // outside the sheet: the cancel button
        // The second 2 has another meaning than the first: with no destructive button the choices
        // are 0 and 1, so cancel is 2. Code that handles these indexes has to know how its sheet
        // was built.
        QCOMPARE(delegate.dismissed, (QList<int>{2, 2}));
    }

    void popoverPointsAtItsAnchorAndTellsItsDelegateOfAnOutsideTap()
    {
        Device::setIdiom(Device::Tablet);
        // The window made by init() was built for the phone idiom, so it is replaced by one
        // created after the switch. cleanup() deletes the new one.
        delete window;
        window = new Window;
        window->makeKeyAndVisible();
        auto *root = new ViewController;
        window->setRootViewController(root);
        // Declared before the popover and so destroyed after it, which keeps the delegate alive
        // for as long as the popover may call it.
        struct Delegate : PopoverDelegate
        {
            int dismissed = 0;
            void popoverDidDismiss(Popover *) override { ++dismissed; }
        } delegate;
        auto *content = new ViewController;
        Popover popover(content);
        popover.setDelegate(&delegate);
        popover.setPopoverContentSize(QSize(200, 90));
        // The anchor covers x from 900 to 935 and y from 10 to 45. The arrow points up at it, so
        // the panel has to lie below 45, and it must also stay within the 1024-point width
        // although the anchor is near the right edge.
        popover.presentFromRect(QRect(900, 10, 35, 35), root->view(), Popover::ArrowUp, true);
        QVERIFY(popover.isPopoverVisible());
        QCOMPARE(popover.arrowDirection(), int(Popover::ArrowUp));
        QCOMPARE(content->view()->size(), QSize(200, 90));
        QVERIFY(content->isVisible());
        const QRect panel = popover.panel()->geometry();
        QVERIFY(panel.top() > 45 && panel.right() <= 1024);

        popover.dismiss(true); // by code: no delegate call
        QCOMPARE(delegate.dismissed, 0);
        QVERIFY(!content->isVisible());
        popover.presentFromRect(QRect(900, 10, 35, 35), root->view(), Popover::ArrowUp, true);
        // This point is far to the left of the panel and below the anchor, so it counts as a tap
        // outside. Unlike dismiss(), it is reported to the delegate, which brings the count to 1.
        UITest::tap(window, QPoint(100, 600));
        QVERIFY(!popover.isPopoverVisible());
        QCOMPARE(delegate.dismissed, 1);
    }

private:
    // Created in init() and deleted in cleanup(). Tests may replace it, but must delete the old
    // one first and leave a valid or null pointer behind.
    Window *window = nullptr;
};

QTEST_MAIN(TestTables)
#include "tst_tables.moc"
