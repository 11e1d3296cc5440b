// The tablet split view's detail pane in the real shell, logged in through the login screen as a
// person would: which deletion takes a preview down (the very item, or the same file by its id,
// never an identical copy elsewhere nor the favourite of the file shown), the welcome screen that
// replaces the pane's stack (no "返回" to a deleted file, also from full screen), the welcome screen
// after a document that cannot be shown or that timed out, favourites of a kind no viewer takes or
// whose copy is gone, and the thumbnail grid in the landscape-only pane.
#include "common/KVScreenTestEnvironment.h"

#include "Browse/KVDocPreviewViewController.h"
#include "Browse/KVFileOpenViewController.h"
#include "Browse/KVLocalDiskViewController.h"
#include "Browse/KVPicPreviewViewController.h"
#include "Browse/KVPicThumbViewController.h"
#include "Browse/KVShowsItem.h"
#include "Kit/KVCachedFileBuilder.h"
#include "Kit/UI/Loading.h"
#include "Kit/UI/TnProgressHUD.h"
#include "Kit/UI/jUIPictureThumbView.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/BarItems.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Popover.h"
#include "Platform/UI/TableView.h"
#include "Shell/KVMainTabs.h"
#include "Shell/KVMainViewSplitViewController.h"
#include "Storage/KVLocalDiskManager.h"
#include "UIFrameworks/WZ/KVFileListTableViewController_WZ.h"
#include "UIFrameworks/WZ/KVWelcomeDetailViewController_WZ.h"

using namespace KVScreenTest;

namespace {

// The account's folders and files (tests/data/detailpane_fixture.json). Every case deletes files
// of its own: the server keeps its state for the whole executable.
QByteArray fixture()
{
    QFile file(QStringLiteral(KORVEL_TEST_DATA "/detailpane_fixture.json"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestDetailPane : public QObject
{
    Q_OBJECT

    KVScreenTestEnvironment env;

    KVMainViewSplitViewController *split() const
    {
        return qobject_cast<KVMainViewSplitViewController *>(env.window->rootViewController());
    }
    TabBarController *master() const { return qobject_cast<TabBarController *>(split()->masterViewCtrl()); }
    NavigationController *files() const
    {
        return qobject_cast<NavigationController *>(master()->viewControllers().value(0));
    }
    KVFileListTableViewController_WZ *list() const
    {
        return qobject_cast<KVFileListTableViewController_WZ *>(files()->topViewController());
    }
    NavigationController *detail() const { return split()->detailNavigationController(); }
    ViewController *detailTop() const { return detail() ? detail()->topViewController() : nullptr; }
    template <typename T> T *shown() const { return qobject_cast<T *>(detailTop()); }

    // The pane shows the welcome screen alone: nothing to go back to.
    bool showsWelcomeAlone() const
    {
        return detail() && detail()->viewControllers().size() == 1 && shown<KVWelcomeDetailViewController_WZ>() &&
               !UITest::findView(QStringLiteral("返回"));
    }

    // A fresh start of the tablet shell with "pane" logged in through the login screen.
    bool logIn()
    {
        env.reset(Device::Tablet);
        KVLocalDiskManager::sharedKVLocalDiskManager().reopenForTesting();
        KVMakeCachedDataFolder();
        env.launch();
        env.typeLogin(QStringLiteral("pane"), QStringLiteral("pane1234"));
        if (!QTest::qWaitFor([this] { return split() && list(); }, 10000))
            return false;
        UITest::settle(50);
        return true;
    }

    void tapRow(const QString &name)
    {
        KVFileListTableViewController_WZ *shownList = list();
        QVERIFY(shownList);
        const int row = int(shownList->items().indexOf(named(shownList->items(), name)));
        QVERIFY2(row >= 0, qPrintable(name));
        shownList->tableView()->tapRow({0, row});
    }

    // Opens a folder of the list on view.
    void openFolder(const QString &name)
    {
        const qsizetype depth = files()->viewControllers().size();
        tapRow(name);
        QTRY_COMPARE(files()->viewControllers().size(), depth + 1);
        QTRY_VERIFY(named(list()->items(), QStringLiteral("同名.txt")));
    }

    // Taps a file of the list on view and waits for its previewer in the detail pane.
    template <typename T> T *openFile(const QString &name)
    {
        tapRow(name);
        T *screen = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                screen = shown<T>();
                // Loaded: the busy overlay no longer covers the toolbar.
                return screen && screen->desc() && screen->desc()->itemName() == name &&
                       screen->loading()->hud()->isHidden();
            },
            10000);
        UITest::settle(100);
        return screen;
    }

    // The swipe's confirmed delete of the row with that name in the list on view.
    void deleteFromList(const QString &name)
    {
        KVFileListTableViewController_WZ *shownList = list();
        const int row = int(shownList->items().indexOf(named(shownList->items(), name)));
        QVERIFY2(row >= 0, qPrintable(name));
        shownList->commitEditingStyle(shownList->tableView(), TableView::EditingDelete, {0, row});
        QTRY_VERIFY(UITest::visibleToasts().contains(QStringLiteral("  删除成功  ")));
    }

    void deleteFromPopover(KVFileOpenViewController *screen)
    {
        QVERIFY(UITest::tap(screen->topToolbarMoreActionItem()->customView()));
        UITest::settle();
        QVERIFY(screen->moreActionsPopover() && screen->moreActionsPopover()->isPopoverVisible());
        QVERIFY(UITest::tap(QStringLiteral("删     除")));
        QVERIFY(UITest::pressAlertButton(QStringLiteral("删除")));
        QTRY_VERIFY(UITest::visibleToasts().contains(QStringLiteral("  删除成功  ")));
    }

    KVLocalDiskViewController *openFavouritesTab()
    {
        UITest::tap(QStringLiteral("收藏夹"));
        UITest::settle(50);
        auto *stack = qobject_cast<NavigationController *>(
            master()->viewControllers().value(KVMainTabPosition(KVMainTab::Favourites)));
        return stack ? qobject_cast<KVLocalDiskViewController *>(stack->topViewController()) : nullptr;
    }

    // Keeps a local file as a favourite of the user, as the previewers keep one.
    KVFileListItemDescPtr keepFavourite(const QString &name, const QByteArray &bytes)
    {
        auto item = std::make_shared<KVFileListItemDesc>();
        item->setItemName(name);
        item->setDirID(QStringLiteral("kept-%1").arg(name));
        item->setMd5(QStringLiteral("md5-%1").arg(name));
        item->setModifedDate(QDateTime(QDate(2013, 5, 1), QTime(10, 0)));
        const QString copy = QDir(KVCachedDataFolder()).filePath(QStringLiteral("kept-%1").arg(name));
        QFile file(copy);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return nullptr;
        file.close();
        return KVLocalDiskManager::sharedKVLocalDiskManager().addFileToDB(copy, item, true) ? item : nullptr;
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(env.startServer(&error, fixture()), qPrintable(error));
    }

    void cleanup() { env.close(); }

    // Which deletion takes the shown previewer down: the very item (from the list, from the
    // pop-over, after a refresh gave the previewer a new object, with the session's suffix on the
    // id), but not an identical file in another folder, nor the favourite of the file shown.
    void aDeletionTakesDownOnlyTheItemShown_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("goes");
        QTest::newRow("shown item from the list") << "" << "列表删.txt" << "list" << true;
        QTest::newRow("shown item from the pop-over") << "" << "弹出删.txt" << "popover" << true;
        QTest::newRow("shown item after a refresh") << "" << "刷新后删.txt" << "refresh" << true;
        QTest::newRow("shown id with the session suffix") << "" << "带后缀删.txt" << "suffix" << true;
        QTest::newRow("identical file in another folder") << "甲" << "同名.txt" << "identical" << false;
        QTest::newRow("favourite of the shown file") << "" << "收藏的.txt" << "favourite" << false;
    }
    void aDeletionTakesDownOnlyTheItemShown()
    {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, how);
        QFETCH(bool, goes);
        QVERIFY(logIn());
        if (!folder.isEmpty())
            openFolder(folder);
        auto *screen = openFile<KVDocPreviewViewController>(name);
        QVERIFY(screen);
        const QPointer<KVDocPreviewViewController> previewer(screen);

        if (how == "list") {
            deleteFromList(name);
        } else if (how == "popover") {
            deleteFromPopover(screen);
        } else if (how == "refresh") {
            const KVFileListItemDescPtr before = screen->desc();
            QVERIFY(UITest::tap(screen->topToolbarOpenItem()->customView()));
            QTRY_VERIFY(screen->desc() != before);
            QCOMPARE(screen->desc()->dirID(), before->dirID());
            deleteFromList(name);
        } else if (how == "suffix") {
            // A new object for the shown item, its id as a server that suffixes ids gives it.
            auto suffixed = std::make_shared<KVFileListItemDesc>();
            suffixed->setItemName(name);
            suffixed->setMd5(screen->desc()->md5());
            suffixed->setDirID(screen->desc()->dirID() + u'_' + KVAccountInfo::sharedKVAccountInfo().authCode());
            screen->setDesc(suffixed);
            deleteFromList(name);
        } else if (how == "identical") {
            const KVFileListItemDescPtr other = [&] {
                files()->popViewController(false);
                UITest::settle(50);
                openFolder(QStringLiteral("乙"));
                return named(list()->items(), name);
            }();
            QVERIFY(other);
            QCOMPARE(other->md5(), screen->desc()->md5());
            QVERIFY(other->dirID() != screen->desc()->dirID());
            deleteFromList(name);
        } else if (how == "favourite") {
            QVERIFY(UITest::tap(screen->topToolbarSaveItem()->customView()));
            QTRY_VERIFY(UITest::visibleToasts().contains(QStringLiteral("  已保存到收藏夹  ")));
            KVLocalDiskViewController *favourites = openFavouritesTab();
            QVERIFY(favourites);
            QCOMPARE(favourites->localFiles().size(), 1);
            QCOMPARE(favourites->localFiles()[0]->dirID(), screen->desc()->dirID());
            QVERIFY(favourites->removeFile(0));
            favourites->tableView()->reloadData();
        }
        UITest::settle(100);
        if (goes) {
            QTRY_VERIFY(showsWelcomeAlone());
            QTRY_VERIFY(!previewer);
            if (how == "popover")
                QVERIFY(UITest::screenshot(env.window.get(), screenshotPath("tablet_detail_deleted_item")));
        } else {
            QCOMPARE(detailTop(), screen);
            QCOMPARE(detail()->viewControllers().size(), 1);
            if (how == "identical")
                QVERIFY(UITest::screenshot(env.window.get(), screenshotPath("tablet_detail_identical_deleted")));
        }
    }

    // A picture shown in full screen and deleted: the welcome screen alone, with the master pane
    // back, and no "返回" to the deleted picture and its actions.
    void aPictureDeletedInFullScreenLeavesNoWayBackToIt()
    {
        QVERIFY(logIn());
        auto *screen = openFile<KVPicPreviewViewController>(QStringLiteral("照片一.jpg"));
        QVERIFY(screen);
        QVERIFY(UITest::tap(screen->topToolbarFullScreenItem()->customView()));
        UITest::settle(400);
        QVERIFY(split()->isMasterHidden());
        deleteFromPopover(screen);
        QTRY_VERIFY(showsWelcomeAlone());
        QVERIFY(!split()->isMasterHidden());
        QVERIFY(UITest::findView(QStringLiteral("欢迎来到Korvel")));
        UITest::settle(300);
        QVERIFY(UITest::screenshot(env.window.get(), screenshotPath("tablet_detail_deleted_in_fullscreen")));
    }

    // A document no renderer takes, or one whose load timed out, leaves the welcome screen after its
    // toast, not an empty pane.
    void aFailedDocumentGivesTheWelcomeScreen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("toast");
        QTest::newRow("cannot be shown") << "表格.xlsx" << "  文档预览失败!  ";
        QTest::newRow("timed out") << "说明.pdf" << "  文档预览超时!  ";
    }
    void aFailedDocumentGivesTheWelcomeScreen()
    {
        QFETCH(QString, name);
        QFETCH(QString, toast);
        QVERIFY(logIn());
        tapRow(name);
        if (toast == "  文档预览超时!  ") {
            // Fetched and shown once; shown again, the new load is abandoned before it ends.
            QTRY_VERIFY_WITH_TIMEOUT(shown<KVDocPreviewViewController>() &&
                                         shown<KVDocPreviewViewController>()->isLoadFinished(),
                                     10000);
            split()->showDocPreviewController(shown<KVDocPreviewViewController>()->desc());
            auto *again = shown<KVDocPreviewViewController>();
            QVERIFY(again);
            again->view(); // loads, and the guard starts
            QVERIFY(!again->isLoadFinished() && again->isTimeoutRunning());
            again->timeoutLoadDoc();
        }
        QTRY_VERIFY_WITH_TIMEOUT(UITest::visibleToasts().contains(toast), 10000);
        QTRY_VERIFY(showsWelcomeAlone());
        // The toast stands over the pane after its screen went.
        QVERIFY(UITest::visibleToasts().contains(toast));
        if (toast == "  文档预览失败!  ")
            QVERIFY(UITest::screenshot(env.window.get(), screenshotPath("tablet_detail_document_failed")));
    }

    // A favourite of a kind no viewer takes toasts "该文件不能预览"; one whose copy is gone says so.
    // The pane keeps what it showed.
    void aFavouriteThatCannotOpenSaysWhy_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("copyGone");
        QTest::newRow("kind no viewer takes") << "数据.zip" << false;
        QTest::newRow("copy gone") << "丢失.txt" << true;
    }
    void aFavouriteThatCannotOpenSaysWhy()
    {
        QFETCH(QString, name);
        QFETCH(bool, copyGone);
        QVERIFY(logIn());
        const KVFileListItemDescPtr kept = keepFavourite(name, "bytes");
        QVERIFY(kept);
        if (copyGone)
            QVERIFY(QFile::remove(KVLocalDiskManager::sharedKVLocalDiskManager().getDataLink(kept)));
        KVLocalDiskViewController *favourites = openFavouritesTab();
        QVERIFY(favourites);
        QCOMPARE(favourites->localFiles().size(), 1);
        ViewController *before = detailTop();
        favourites->tableView()->tapRow({0, 0});
        UITest::settle(50);
        if (copyGone) {
            AlertView *alert = UITest::topAlert();
            QVERIFY(alert);
            QCOMPARE(alert->message(), QStringLiteral("找不到文件，或已经删除"));
            QVERIFY(UITest::screenshot(env.window.get(), screenshotPath("tablet_favourite_copy_gone")));
            QVERIFY(UITest::pressAlertButton(QStringLiteral("确定")));
        } else {
            QTRY_VERIFY(UITest::visibleToasts().contains(QStringLiteral("该文件不能预览")));
            QVERIFY(UITest::visibleAlerts().isEmpty());
            QVERIFY(UITest::screenshot(env.window.get(), screenshotPath("tablet_favourite_cannot_preview")));
        }
        QCOMPARE(detailTop(), before);
        QVERIFY(shown<KVWelcomeDetailViewController_WZ>());
    }

    // The grid stands in the detail pane of a landscape-only shell, and turns as it does.
    void theGridTurnsWithTheLandscapePane()
    {
        QVERIFY(logIn());
        auto *screen = openFile<KVPicPreviewViewController>(QStringLiteral("照片二.jpg"));
        QVERIFY(screen);
        QVERIFY(UITest::tap(screen->topToolbarMutilPicsItem()->customView()));
        QTRY_VERIFY(shown<KVPicThumbViewController>());
        auto *grid = shown<KVPicThumbViewController>();
        for (int orientation : {int(Device::LandscapeLeft), int(Device::LandscapeRight)}) {
            QVERIFY(split()->shouldAutorotateToInterfaceOrientation(orientation));
            QVERIFY(grid->shouldAutorotateToInterfaceOrientation(orientation));
        }
        QVERIFY(!grid->shouldAutorotateToInterfaceOrientation(Device::Portrait));
        QCOMPARE(grid->view()->width(), 703);
        QTRY_VERIFY_WITH_TIMEOUT(!grid->thumbView()->thumbs().isEmpty() &&
                                     !grid->thumbView()->thumb(0)->spinner()->isAnimating(),
                                 10000);
        UITest::settle(100);
        QVERIFY(UITest::screenshot(env.window.get(), screenshotPath("tablet_grid_in_landscape_pane")));
    }
};

QTEST_MAIN(TestDetailPane)
#include "tst_detailpane.moc"
