// The folder lists as the real shells lay them out at their real sizes, logged in through the login
// screen: the tablet's master pane (rows, swipe delete, the pull-down header, chevrons, long names
// cut with "…", also in the pop-over of a hidden master), the list under an active search in both
// layouts, and a toast with a long unbroken token.
#include "common/KVScreenTestEnvironment.h"

#include "Kit/UI/Msg.h"
#include "Kit/UI/Quip.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/PullRefreshView.h"
#include "Platform/UI/SearchDisplayController.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/TextField.h"
#include "Platform/UI/View.h"
#include "Shell/KVMainViewSplitViewController.h"
#include "Shell/MainTabViewController.h"
#include "UIFrameworks/WZ/KVFolderListController_WZ.h"

namespace {
const QString longName = QStringLiteral("这是一个名字非常非常长的文件用来检查列表里的省略号.txt");

// The folders and files of the account (tests/data/layout_fixture.json).
QByteArray fixture()
{
    QFile file(QStringLiteral(KORVEL_TEST_DATA "/layout_fixture.json"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A rectangle of a view in its window's coordinates.
QRect inWindow(const QWidget *view, QRect rect)
{
    return QRect(view->mapTo(view->window(), rect.topLeft()), rect.size());
}
QRect inWindow(const QWidget *view)
{
    return inWindow(view, view->rect());
}
} // namespace

class TestLayout : public QObject
{
    Q_OBJECT

    KVScreenTestEnvironment env;

    // Logs in through the login screen and answers the files tab's list.
    KVFolderListController_WZ *logIn(Device::Idiom idiom)
    {
        env.reset(idiom);
        env.launch();
        env.typeLogin(QStringLiteral("layout"), QStringLiteral("layout12"));
        TabBarController *tabs = nullptr;
        for (int i = 0; i < 500 && !tabs; ++i) {
            QTest::qWait(10);
            if (auto *split = qobject_cast<KVMainViewSplitViewController *>(env.window->rootViewController()))
                tabs = qobject_cast<TabBarController *>(split->masterViewCtrl());
            else
                tabs = qobject_cast<MainTabViewController *>(env.window->rootViewController());
        }
        if (!tabs)
            return nullptr;
        UITest::settle(50);
        auto *files = qobject_cast<NavigationController *>(tabs->viewControllers().value(0));
        return files ? qobject_cast<KVFolderListController_WZ *>(files->topViewController()) : nullptr;
    }

    // A drag or a tap as a person makes them: a press right after the last release would be a
    // double click.
    static void drag(QWidget *view, QPoint from, QPoint to)
    {
        UITest::settle(QApplication::doubleClickInterval() + 50);
        UITest::swipe(view, from, to);
    }
    static bool tapAt(QWidget *view, QPoint at)
    {
        UITest::settle(QApplication::doubleClickInterval() + 50);
        return UITest::tap(view, at);
    }

    static int rowOf(KVFolderListController_WZ *list, const QString &name)
    {
        const QList<KVFileListItemDescPtr> items = list->items();
        for (int i = 0; i < items.size(); ++i) {
            if (items[i]->itemName() == name)
                return i;
        }
        return -1;
    }

    // The pane the list is shown in: what a row, its accessory, a button or a label must stay within.
    static void verifyRowsFit(TableView *table, QRect pane)
    {
        QVERIFY(!table->visibleCells().isEmpty());
        for (TableViewCell *cell : table->visibleCells()) {
            QVERIFY2(pane.contains(inWindow(cell).adjusted(0, 0, 0, -inWindow(cell).height() + 1)),
                     qPrintable(QStringLiteral("cell %1").arg(cell->width())));
            if (QWidget *accessory = cell->accessoryWidget(); accessory && accessory->isVisible())
                QVERIFY(inWindow(cell).contains(inWindow(accessory)));
            const QRect label = inWindow(cell->textLabel());
            QVERIFY2(label.right() <= inWindow(cell).right(), qPrintable(QString::number(label.right())));
        }
    }

private slots:
    void initTestCase()
    {
        const QByteArray accounts = fixture();
        QVERIFY(!accounts.isEmpty());
        QString error;
        QVERIFY2(env.startServer(&error, accounts), qPrintable(error));
    }
    void cleanup() { env.close(); }

    void tabletMasterPaneIsLaidOutForItsWidth()
    {
        KVFolderListController_WZ *list = logIn(Device::Tablet);
        QVERIFY(list);
        auto *split = qobject_cast<KVMainViewSplitViewController *>(env.window->rootViewController());
        const QRect pane = inWindow(split->masterViewCtrl()->view());
        QCOMPARE(pane.width(), 320);
        TableView *table = list->tableView();
        QCOMPARE(table->width(), 320);
        verifyRowsFit(table, pane);

        // Folder rows end in a chevron on screen; a long name is cut with "…" inside its row.
        TableViewCell *folder = table->cellForRowAtIndexPath({0, rowOf(list, QStringLiteral("文档"))});
        QCOMPARE(folder->accessoryType(), TableViewCell::DisclosureIndicator);
        QVERIFY(folder->accessoryWidget() && folder->accessoryWidget()->isVisible());
        QVERIFY(pane.contains(inWindow(folder->accessoryWidget())));
        TableViewCell *longRow = table->cellForRowAtIndexPath({0, rowOf(list, longName)});
        QVERIFY(longRow->textLabel()->textSize().width() > longRow->textLabel()->width());
        QVERIFY(pane.contains(inWindow(longRow->textLabel())));

        // The pull-down header shows its texts in the pane.
        PullRefreshView *header = list->refreshHeader();
        QVERIFY(header);
        QCOMPARE(header->width(), 320);
        const auto *status = UITest::findViews(QStringLiteral("下拉可以刷新")).value(0);
        QVERIFY(status);
        QVERIFY(inWindow(status).center().x() > 100 && inWindow(status).center().x() < 220);

        // A swipe shows the delete button inside the pane; a tap on it deletes the row.
        const int row = rowOf(list, QStringLiteral("删我.txt"));
        const int y = table->rectForRowAtIndexPath({0, row}).center().y() - table->contentOffset().y();
        drag(table, QPoint(260, y), QPoint(60, y));
        QWidget *remove = UITest::findView(QStringLiteral("删除"));
        QVERIFY(remove);
        QVERIFY2(pane.contains(inWindow(remove)), qPrintable(QString::number(inWindow(remove).right())));
        QVERIFY(UITest::screenshot(env.window.get(),
                                   KVScreenTestEnvironment::screenshotPath("tablet_master_swipe_delete")));
        QVERIFY(tapAt(remove, remove->rect().center()));
        QTRY_COMPARE(rowOf(list, QStringLiteral("删我.txt")), -1);

        // A tap after a swipe that was let go only takes the button away; the next one opens.
        const int notes = rowOf(list, QStringLiteral("notes.txt"));
        const int notesY = table->rectForRowAtIndexPath({0, notes}).center().y() - table->contentOffset().y();
        drag(table, QPoint(260, notesY), QPoint(60, notesY));
        QVERIFY(UITest::findView(QStringLiteral("删除")));
        const int docsY =
            table->rectForRowAtIndexPath({0, rowOf(list, QStringLiteral("文档"))}).center().y() -
            table->contentOffset().y();
        QVERIFY(tapAt(table, QPoint(100, docsY)));
        QVERIFY(!UITest::findView(QStringLiteral("删除")));
        QVERIFY(tapAt(table, QPoint(100, docsY)));
        QTRY_COMPARE(list->navigationController()->viewControllers().size(), 2);
        auto *docs =
            qobject_cast<KVFolderListController_WZ *>(list->navigationController()->topViewController());
        QVERIFY(docs);
        UITest::settle(50);
        QCOMPARE(docs->tableView()->width(), 320);
        verifyRowsFit(docs->tableView(), pane);
        list->navigationController()->popViewController(false);
        UITest::settle(50);

        // The pane changes: the master in the pop-over of a hidden master pane, then back.
        split->toggleMasterVisible();
        split->masterPopover()->presentFromBarButtonItem(split->masterBarButtonItem(), Popover::ArrowUp,
                                                         false);
        UITest::settle(50);
        const QRect popover = inWindow(split->masterViewCtrl()->view());
        QCOMPARE(table->width(), popover.width());
        verifyRowsFit(table, popover);
        split->masterPopover()->dismiss(false);
        split->toggleMasterVisible();
        UITest::settle(50);
        QCOMPARE(table->width(), 320);
        verifyRowsFit(table, pane);
    }

    void activeSearchKeepsTheFirstRowBelowTheBar_data()
    {
        QTest::addColumn<int>("idiom");
        QTest::newRow("phone") << int(Device::Phone);
        QTest::newRow("tablet") << int(Device::Tablet);
    }
    void activeSearchKeepsTheFirstRowBelowTheBar()
    {
        QFETCH(int, idiom);
        const QString layout = idiom == Device::Phone ? QStringLiteral("phone") : QStringLiteral("tablet");
        KVFolderListController_WZ *list = logIn(Device::Idiom(idiom));
        QVERIFY(list);
        TableView *table = list->tableView();
        const auto rowTop = [](TableView *t, int row) {
            return t
                ->mapTo(t->window(),
                        QPoint(0, t->rectForRowAtIndexPath({0, row}).top() - t->contentOffset().y()))
                .y();
        };
        const int before = rowTop(table, 0);

        list->activeSearchBar();
        UITest::settle();
        SearchBar *bar = list->searchBar();
        QVERIFY(bar->isVisible());
        const int barBottom = inWindow(bar).bottom() + 1;
        QCOMPARE(rowTop(table, 0), barBottom);
        QVERIFY(UITest::screenshot(env.window.get(),
                                   KVScreenTestEnvironment::screenshotPath("search_active_" + layout)));

        // The results stand below the bar too.
        UITest::type(bar->textField(), QStringLiteral("txt"));
        UITest::typeReturn(bar->textField());
        TableView *results = list->searchDisplayController()->searchResultsTableView();
        QTRY_VERIFY_WITH_TIMEOUT(results->isVisible() && results->numberOfRowsInSection(0) > 0, 10000);
        QCOMPARE(rowTop(results, 0), barBottom);
        QVERIFY(UITest::screenshot(env.window.get(),
                                   KVScreenTestEnvironment::screenshotPath("search_results_" + layout)));

        // Ended, the list is back where it was, and a second search moves it once again.
        list->searchDisplayController()->setActive(false);
        UITest::settle();
        QCOMPARE(table->contentInset().top(), 0);
        QCOMPARE(rowTop(table, 0), before);
        list->activeSearchBar();
        UITest::settle();
        QCOMPARE(rowTop(table, 0), barBottom);
        list->searchDisplayController()->setActive(false);
        UITest::settle();
        QCOMPARE(rowTop(table, 0), before);
    }

    void toastWithALongUnbrokenTokenWraps_data()
    {
        QTest::addColumn<int>("idiom");
        QTest::addColumn<QString>("text");
        const QString address = "http://files.example.com/share/" + QString(48, 'k');
        const QString fileName =
            QStringLiteral("quarterly_report_final_version_2013_05_01_reviewed_by_the_team.pdf");
        QTest::newRow("phone, address") << int(Device::Phone) << address;
        QTest::newRow("phone, file name") << int(Device::Phone) << fileName;
        QTest::newRow("tablet, address") << int(Device::Tablet) << address;
        QTest::newRow("tablet, file name") << int(Device::Tablet) << fileName;
    }
    void toastWithALongUnbrokenTokenWraps()
    {
        QFETCH(int, idiom);
        QFETCH(QString, text);
        KVFolderListController_WZ *list = logIn(Device::Idiom(idiom));
        QVERIFY(list);
        Msg::show(text, list->view());
        const auto boxes = list->view()->findChildren<QuipBox *>(QStringLiteral("KVToast"));
        QCOMPARE(boxes.size(), 1);
        QuipBox *box = boxes.first();
        QVERIFY(box->width() <= 290);
        QVERIFY(QRect(QPoint(0, 0), list->view()->size()).contains(box->geometry()));
        // The token takes more than one line: it wraps within the box instead of running out of it.
        QVERIFY2(box->height() >= 2 * QFontMetrics(View::systemFont(16)).height() + 10,
                 qPrintable(QString::number(box->height())));
        const QString name = QStringLiteral("toast_long_token_%1_%2")
                                 .arg(idiom == Device::Phone ? "phone" : "tablet",
                                      text.startsWith("http") ? "address" : "file");
        QVERIFY(UITest::screenshot(env.window.get(), KVScreenTestEnvironment::screenshotPath(name)));
    }
    // After the window changes size the pull-up footer stands below the rows again, out of sight:
    // above the phone's tab bar or in the tablet's master pane it would show "上拉可以刷新".
    void theFooterStaysBelowTheRowsAfterAResize_data()
    {
        QTest::addColumn<int>("idiom");
        QTest::newRow("phone") << int(Device::Phone);
        QTest::newRow("tablet") << int(Device::Tablet);
    }
    void theFooterStaysBelowTheRowsAfterAResize()
    {
        QFETCH(int, idiom);
        KVFolderListController_WZ *list = logIn(Device::Idiom(idiom));
        QVERIFY(list);
        TableView *table = list->tableView();
        PullRefreshView *footer = list->refreshFooter();
        QVERIFY(footer);
        const auto verifyOutOfSight = [&] {
            QCOMPARE(table->contentOffset().y(), 0);
            QCOMPARE(table->subviewFrame(footer).top(), std::max(table->contentSize().height(), table->height()));
            QVERIFY2(!footer->isVisible() || footer->geometry().top() >= table->height(),
                     qPrintable(QStringLiteral("%1 in %2").arg(footer->geometry().top()).arg(table->height())));
        };
        verifyOutOfSight();
        const QSize start = env.window->size();
        // Taller than the rows, so that the footer placed for the old size would stand inside.
        for (const QSize size : {start + QSize(0, 900), start}) {
            env.window->resize(size);
            UITest::settle(50);
            verifyOutOfSight();
        }
        env.window->resize(start + QSize(0, 900));
        UITest::settle(50);
        verifyOutOfSight();
        QVERIFY(UITest::screenshot(env.window.get(), KVScreenTestEnvironment::screenshotPath(
                                                         idiom == Device::Phone ? "footer_after_resize_phone"
                                                                                : "footer_after_resize_tablet")));
    }
};

QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
