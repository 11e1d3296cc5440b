// The previewers' common toolbar, shown by a document previewer in the tablet's detail pane (and a
// music player on a phone): local items without TV and more-actions, favourites and their toasts,
// refresh of the item's record, the push to the TV with the binding check, and the full-screen
// switch.
#include "PreviewTestSupport.h"

#include "Browse/KVDocPreviewViewController.h"
#include "Browse/KVMusicPlayerViewController.h"
#include "Kit/UI/Loading.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/Toolbar.h"
#include "Protocol/jXMLToDictionaryReader.h"
#include "Platform/Core/KVClientEdition.h"

#include <QScopeGuard>

using namespace KVScreenTest;
using namespace PreviewTest;

// Each test puts a previewer into the detail pane of a tablet shell, taps the custom views of its
// toolbar items, and judges the outcome by the busy overlay, toasts, alerts and pane state. The
// server and the root listing are set up once, while the shell is built anew before every test and
// data row and its window is dropped afterwards. The listed items, the local disk store, the
// user's bindings and the device idiom outlive a single test, so a test that changes them sets its
// own starting values or puts them back.
class TestPreviewerBase : public QObject
{
    Q_OBJECT

    KVScreenTestEnvironment m_env;
    TabletShell m_shell;
    // Fetched once in initTestCase(). The same shared descriptors go to several tests, so changing
    // one here would show up in the tests that run later.
    QList<KVFileListItemDescPtr> m_root;

    KVFileListItemDescPtr item(const QString &name) const { return named(m_root, name); }

    // Waits up to about 5 seconds (500 turns of 10 ms) and returns even if the overlay is still
    // up, in which case the caller's next tap or check has to reveal it. The returned pointer is
    // good only until another screen is shown in the shell, because the replaced previewer is
    // destroyed.
    KVDocPreviewViewController *showDocument(const KVFileListItemDescPtr &desc)
    {
        auto *screen = new KVDocPreviewViewController(KVFileOpenViewController::tabletLayout, desc);
        m_shell.show(screen);
        // The busy overlay of a load takes the touches until it is gone.
        for (int i = 0; i < 500 && !screen->loading()->hud()->isHidden(); ++i)
            QTest::qWait(10);
        return screen;
    }

    // A null item, an item without a custom view and a hidden view all count as not shown, so a
    // negated check does not tell them apart. Where the difference matters, as in
    // thePhoneToolbar(), the item pointer itself is tested.
    static bool shown(BarButtonItem *item) { return item && item->customView() && !item->customView()->isHidden(); }
    // A failed QVERIFY returns from this helper only; the calling test is marked as failed but
    // runs on to its next line.
    static void tapItem(BarButtonItem *item) { QVERIFY(UITest::tap(item->customView())); }

    // Returns as soon as one toast is up, or an empty list after about 3 seconds, which then fails
    // the caller's comparison. A toast left from an earlier step would be returned at once, so a
    // test expecting two in a row must let the first one go before it acts again.
    static QStringList waitForToasts()
    {
        for (int i = 0; i < 300 && UITest::visibleToasts().isEmpty(); ++i)
            QTest::qWait(10);
        return UITest::visibleToasts();
    }

    // Writes to the account's shared user info, so the values stay for later tests and rows until
    // they are set again.
    static void setBindings(const QString &zrb, const QString &tv)
    {
        KVKorvelUserInfoPtr user = KVAccountInfo::sharedKVAccountInfo().KVUserInfo();
        user->setBindZRB(zrb);
        user->setBindTV(tv);
    }

private slots:
    void initTestCase()
    {
        // Process-wide, and the tablet shell built in init() depends on it. thePhoneToolbar()
        // switches it and has to switch it back.
        Device::setIdiom(Device::Tablet);
        QString error;
        QVERIFY2(PreviewTest::start(m_env, &error), qPrintable(error));
        m_root = m_env.listing("0");
        // A listing that failed or lost its Chinese names stops the run here instead of surfacing
        // as a missing item in some later test.
        QVERIFY(item("中文说明.txt"));
    }

    void init()
    {
        // Faults are set on the server, which lives through the whole run, so one test's fault
        // must not reach the next test or data row.
        m_env.server.control("clear");
        m_shell.build(m_root);
    }

    void cleanup()
    {
        // Cleanup also runs after a failed check, when an alert may still be up; it is dismissed
        // before the window beneath it goes.
        for (AlertView *alert : UITest::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        m_shell.window.reset();
        UITest::settle(50);
    }

    void theToolbarOfARemoteAndOfALocalItem()
    {
        KVDocPreviewViewController *remote = showDocument(item("另一个.txt"));
        QVERIFY(shown(remote->topToolbarMoreActionItem()));
        // The expected value follows the running edition: the TV button has to be there in Brenmo
        // and has to be absent in any other, so this line tests both cases.
        QCOMPARE(shown(remote->topToolbarSynTV()), KVClientEditionIs(QLatin1String("Brenmo")));
        QVERIFY(shown(remote->topToolbarSaveItem()));
        QVERIFY(shown(remote->topToolbarOpenItem()));
        QVERIFY(shown(remote->topToolbarFullScreenItem()));
        QVERIFY(!shown(remote->topToolbarMutilPicsItem()));
        auto *title = qobject_cast<Label *>(remote->topToolbarTitleItem()->customView());
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("另一个.txt"));
        QVERIFY(title->alignment() & Qt::AlignLeft);

        // Made by hand with no server record behind it; the local flag is what separates it from
        // the remote item above. Showing it replaces the first previewer, so "remote" must not be
        // used from there on.
        auto local = std::make_shared<KVFileListItemDesc>();
        local->setItemName("收藏.txt");
        local->setIsLocal(true);
        KVDocPreviewViewController *favourite = showDocument(local);
        QVERIFY(!shown(favourite->topToolbarMoreActionItem()));
        QVERIFY(!shown(favourite->topToolbarSynTV()));
        QVERIFY(shown(favourite->topToolbarSaveItem()));
        UITest::screenshot(m_shell.window.get(), screenshotPath("previewer-toolbar-tablet.png"));
    }

    void favouritesFromThePreviewer()
    {
        const KVFileListItemDescPtr desc = item("另一个.txt");
        // With the file already in the store, the presses below change only whether it is shown as
        // a favourite, not whether it is kept.
        QVERIFY(cache(desc));
        KVLocalDiskManager &store = KVLocalDiskManager::sharedKVLocalDiskManager();
        KVDocPreviewViewController *screen = showDocument(desc);
        QCOMPARE(screen->topToolbarSaveItem()->customView()->accessibleName(), QStringLiteral("收藏"));

        tapItem(screen->topToolbarSaveItem());
        QCOMPARE(waitForToasts(), QStringList{"  已保存到收藏夹  "});
        QVERIFY(store.isShow(desc));
        QCOMPARE(screen->topToolbarSaveItem()->customView()->accessibleName(), QStringLiteral("已收藏"));
        // Outlasts the first toast; otherwise waitForToasts() would hand back the old text for the
        // second press.
        UITest::settle(1800);

        tapItem(screen->topToolbarSaveItem());
        QCOMPARE(waitForToasts(), QStringList{"  已取消收藏  "});
        QVERIFY(!store.isShow(desc));
        // Taking a favourite back only hides the entry: the cached file stays on the device.
        QVERIFY(store.isCached(desc));
        QCOMPARE(screen->topToolbarSaveItem()->customView()->accessibleName(), QStringLiteral("收藏"));
    }

    // Two files on the device but not in the store, kept as favourites one after the other within
    // one second (one fixed time here): each gets a copy of its own, and both toasts tell success.
    void favouritesOfOneSecondAreBothKept()
    {
        KVLocalDiskManager &store = KVLocalDiskManager::sharedKVLocalDiskManager();
        store.setCopyTimeForTesting(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
        // The store is a singleton, so the fixed time would leak into other tests. The guard
        // clears it even when a failed QVERIFY leaves the test early.
        const auto realClock = qScopeGuard([&store] { store.setCopyTimeForTesting({}); });
        QStringList copies;
        for (const QString &name : {QStringLiteral("快1.txt"), QStringLiteral("快2.txt")}) {
            auto desc = std::make_shared<KVFileListItemDesc>();
            desc->setType(KVFileListItemTypeFile);
            desc->setItemName(name);
            // The directory id and the md5 differ per file, so the two items share nothing but the
            // copy time that could make their copies collide.
            desc->setDirID("quick-" + name);
            desc->setDiskID(item("另一个.txt")->diskID());
            desc->setMd5("md5-" + name);
            // Bytes, not characters: "快1.txt" has 6 characters but 8 bytes in UTF-8, and those
            // same 8 bytes are written as the file's content below.
            desc->setSize(name.toUtf8().size());
            desc->setModifedDate(QDateTime(QDate(2020, 2, 2), QTime(2, 2)));
            // Written straight to the path the settings give for this item, going round the store,
            // which is why the store must still report it as not cached.
            QFile file(Setting::sharedSetting().getFileHashPathName(desc));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(name.toUtf8()) > 0);
            file.close();
            QVERIFY(!store.isCached(desc));
            KVDocPreviewViewController *screen = showDocument(desc);
            tapItem(screen->topToolbarSaveItem());
            QCOMPARE(waitForToasts(), QStringList{"  已保存到收藏夹  "});
            QVERIFY(store.isShow(desc));
            copies << store.getDataLink(desc);
            QFile copy(copies.last());
            QVERIFY(copy.open(QIODevice::ReadOnly));
            QCOMPARE(copy.readAll(), name.toUtf8());
            UITest::settle(1800); // the toast goes
        }
        // The first copy was read back before the second was made, so matching contents alone
        // would not reveal an overwrite; the differing paths do.
        QVERIFY(copies.first() != copies.last());
    }

    void aFavouriteOfAFileNotOnTheDeviceFails()
    {
        // Never downloaded: no copy to keep, so the store gains nothing and the toast says so.
        const KVFileListItemDescPtr desc = item("readme");
        KVDocPreviewViewController *screen = showDocument(desc);
        tapItem(screen->topToolbarSaveItem());
        QCOMPARE(waitForToasts(), QStringList{"  收藏失败  "});
        QVERIFY(!KVLocalDiskManager::sharedKVLocalDiskManager().isShow(desc));
        QCOMPARE(screen->topToolbarSaveItem()->customView()->accessibleName(), QStringLiteral("收藏"));
    }

    // An empty fault leaves the server answering normally, and an empty toast selects the success
    // branch. An error inside a reply has its own text, while an HTTP 500 and a dropped connection
    // share the network text. The spaces around the first text belong to it, as toasts are
    // compared exactly.
    void refreshReplies_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("toast");
        QTest::newRow("ok") << QString() << QString();
        QTest::newRow("error") << "qorta_api_kvfile_get_id error=500 msg=bad" << " 获取文件目录发生错误，请重试 ";
        QTest::newRow("status 500") << "qorta_api_kvfile_get_id status=500" << "无法连接到网络,请检查相关网络配置";
        QTest::newRow("no answer") << "qorta_api_kvfile_get_id drop=before" << "无法连接到网络,请检查相关网络配置";
    }
    void refreshReplies()
    {
        QFETCH(QString, fault);
        QFETCH(QString, toast);
        const KVFileListItemDescPtr desc = item("说明.pdf");
        KVDocPreviewViewController *screen = showDocument(desc);
        UITest::settle(300);
        // Set only once the document is open, so that the fault meets the refresh and not the
        // opening.
        if (!fault.isEmpty())
            QVERIFY(m_env.server.control(fault));
        tapItem(screen->topToolbarOpenItem());
        // The overlay must be up right after the tap; without this check the wait below could pass
        // before any request had begun.
        QVERIFY(!screen->loading()->hud()->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(screen->loading()->hud()->isHidden(), 5000);
        if (toast.isEmpty()) {
            // The record came back: a fresh item of the same file takes the old one's place.
            QVERIFY(screen->desc() != desc);
            QCOMPARE(screen->desc()->dirID(), desc->dirID());
            QCOMPARE(screen->desc()->itemName(), desc->itemName());
            QVERIFY(UITest::visibleToasts().isEmpty());
        } else {
            QCOMPARE(waitForToasts(), QStringList{toast});
            // Compares the pointers: after a failure the previewer must hold the very same object,
            // not an equal one.
            QCOMPARE(screen->desc(), desc);
        }
    }

    void aRefreshWithoutEntriesKeepsTheItem()
    {
        const KVFileListItemDescPtr desc = item("说明.pdf");
        KVDocPreviewViewController *screen = showDocument(desc);
        // The reply is parsed from text and handed straight to the handler, so no request is made
        // and the result can be checked without waiting. Its status is ok, but there is no entry
        // to take the item's place.
        const KorvelServiceReply empty = jXMLToDictionaryReader::dictionaryForXMLData(
            R"(<qorta_api_kvfile_get_id status="ok"></qorta_api_kvfile_get_id>)");
        screen->onServiceReturn_GetFile(200, empty, QStringLiteral("getFileAPI"));
        QCOMPARE(screen->desc(), desc);
        QVERIFY(UITest::visibleToasts().isEmpty());
    }

    // Each error code drops one binding and leaves the other: 701 clears the TV, 700 the account.
    // In both rows the toast repeats the server's msg, while the alert has a text of its own.
    void pushToTheTV_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("alert");
        QTest::addColumn<bool>("zrbKept");
        QTest::addColumn<bool>("tvKept");
        QTest::newRow("both bound") << QString() << "  导入成功  " << QString() << true << true;
        QTest::newRow("701") << "qorta_api_manage_vexa_upload_file_to_tv error=701 msg=未绑定电视" << "未绑定电视"
                             << "您还未绑定电视空间" << true << false;
        QTest::newRow("700") << "qorta_api_manage_vexa_upload_file_to_tv error=700 msg=未绑定" << "未绑定"
                             << "您还未绑定Selvane账号" << false << true;
    }
    void pushToTheTV()
    {
        QFETCH(QString, fault);
        QFETCH(QString, toast);
        QFETCH(QString, alert);
        QFETCH(bool, zrbKept);
        QFETCH(bool, tvKept);
        if (!KVClientEditionIs(QLatin1String("Brenmo")))
            QSKIP("the TV button is a Brenmo edition's");
        // Both are bound again for every row, since the row before may have cleared one. After
        // "701", for example, bindTV is null and bindZRB is still "zrb1".
        setBindings("zrb1", "tv1");
        KVDocPreviewViewController *screen = showDocument(item("说明.pdf"));
        if (!fault.isEmpty())
            QVERIFY(m_env.server.control(fault));
        // Drops the requests made while the document opened, so the count below covers this press
        // alone.
        m_env.clearLog();
        tapItem(screen->topToolbarSynTV());
        QCOMPARE(waitForToasts(), QStringList{toast});
        QCOMPARE(m_env.requestsOf("qorta_api_manage_vexa_upload_file_to_tv"), 1);
        const KVKorvelUserInfoPtr user = KVAccountInfo::sharedKVAccountInfo().KVUserInfo();
        // Unbound means a null string here; an empty but non-null one would count as still bound.
        QCOMPARE(!user->bindZRB().isNull(), zrbKept);
        QCOMPARE(!user->bindTV().isNull(), tvKept);
        AlertView *shownAlert = UITest::topAlert();
        if (alert.isEmpty()) {
            QVERIFY(!shownAlert);
        } else {
            QVERIFY(shownAlert);
            QCOMPARE(shownAlert->title(), QStringLiteral("提示"));
            QCOMPARE(shownAlert->message(), alert);
            QCOMPARE(shownAlert->numberOfButtons(), 1);
            // It only informs: its button closes it and nothing else.
            QVERIFY(UITest::pressAlertButton("确定"));
            // With the split view on top again, the alert's button has led to no further screen.
            QCOMPARE(UITest::topViewController(m_shell.window.get()), m_shell.split);
        }
    }

    void twoFullScreenPressesGiveBackTheFirstLook()
    {
        KVDocPreviewViewController *screen = showDocument(item("说明.pdf"));
        BarButtonItem *title = screen->topToolbarTitleItem();
        auto *button = qobject_cast<Button *>(screen->topToolbarFullScreenItem()->customView());
        // Both looks are recorded before the first press, so the second press is measured against
        // the real starting state and not against fixed values.
        const int width = title->width();
        const QImage image = button->image().toImage();
        QVERIFY(!m_shell.split->isMasterHidden());

        tapItem(screen->topToolbarFullScreenItem());
        UITest::settle(400);
        QVERIFY(m_shell.split->isMasterHidden());
        // The title takes up the whole 320 that the hidden master pane frees, so one of 300 grows
        // to 620. The item and its custom view are checked separately, because the view has to
        // follow the item's width.
        QCOMPARE(title->width(), width + 320);
        QCOMPARE(title->customView()->width(), width + 320);
        QVERIFY(button->image().toImage() != image);
        // The split view hands the document the way back to the master: the zoom button, then
        // its "我的网盘" bar button.
        const QList<BarButtonItem *> left = screen->navigationItem()->leftBarButtonItems();
        QCOMPARE(left.size(), 2);
        QCOMPARE(left.first(), screen->barBtnItemZoomInOrOut());
        QCOMPARE(left.last()->title(), QStringLiteral("我的网盘"));
        UITest::screenshot(m_shell.window.get(), screenshotPath("previewer-fullscreen-tablet.png"));

        tapItem(screen->topToolbarFullScreenItem());
        UITest::settle(400);
        QVERIFY(!m_shell.split->isMasterHidden());
        QCOMPARE(title->width(), width);
        QCOMPARE(button->image().toImage(), image);
        // The way back to the master goes with full screen; only the zoom button stays.
        QCOMPARE(screen->navigationItem()->leftBarButtonItems(),
                 QList<BarButtonItem *>{screen->barBtnItemZoomInOrOut()});
    }

    // A document the split view shows while the master pane is hidden starts with the toolbar of
    // full screen, and its button brings the pane back.
    void aDocumentMadeInFullScreenShowsThatState()
    {
        KVDocPreviewViewController *first = showDocument(item("说明.pdf"));
        auto *firstButton = qobject_cast<Button *>(first->topToolbarFullScreenItem()->customView());
        const QImage paneShown = firstButton->image().toImage();
        const int width = first->topToolbarTitleItem()->width();
        tapItem(first->topToolbarFullScreenItem());
        UITest::settle(400);
        QVERIFY(m_shell.split->isMasterHidden());
        // The two images serve as references: the second document must show the hidden-pane one
        // without having been pressed itself.
        const QImage paneHidden = firstButton->image().toImage();

        m_shell.split->showDocPreviewController(item("另一个.txt"));
        UITest::settle(200);
        auto *screen = qobject_cast<KVDocPreviewViewController *>(m_shell.detail()->topViewController());
        // Makes sure a new previewer is examined, as the first one would show the full-screen look
        // anyway.
        QVERIFY(screen && screen != first);
        QTRY_VERIFY(screen->loading()->hud()->isHidden());
        auto *button = qobject_cast<Button *>(screen->topToolbarFullScreenItem()->customView());
        QVERIFY(m_shell.split->isMasterHidden());
        QCOMPARE(button->image().toImage(), paneHidden);
        QCOMPARE(screen->topToolbarTitleItem()->width(), width + 320);

        // One press must be enough. A previewer that took the pane for visible would try to hide
        // it again, and the pane would stay away.
        tapItem(screen->topToolbarFullScreenItem());
        UITest::settle(400);
        QVERIFY(!m_shell.split->isMasterHidden());
        QCOMPARE(button->image().toImage(), paneShown);
        QCOMPARE(screen->topToolbarTitleItem()->width(), width);
    }

    void aDocumentInANewStackKeepsTheMasterPane()
    {
        // The split view's own way in: a stack of its own, sized to the window before the pane.
        m_shell.split->showDocPreviewController(item("说明.pdf"));
        UITest::settle(200);
        auto *screen = qobject_cast<KVDocPreviewViewController *>(m_shell.detail()->topViewController());
        QVERIFY(screen);
        QVERIFY(!m_shell.split->isMasterHidden());
        // The title's width beside a visible master pane; a toolbar laid out for full screen would
        // give 620.
        QCOMPARE(screen->topToolbarTitleItem()->width(), 300);
        QVERIFY(shown(screen->topToolbarMoreActionItem()));
        // Keeps the button inside the detail pane; a toolbar still laid out for the whole window
        // could push it past the pane's edge.
        QVERIFY(screen->topToolbarMoreActionItem()->customView()->geometry().right() <= 703);
    }

    void aReplyNeverReachesAPreviewerThatWentAway()
    {
        // QPointer turns null when the previewer is destroyed, which lets the test prove that it
        // is gone before the reply arrives.
        QPointer<KVDocPreviewViewController> screen = showDocument(item("说明.pdf"));
        // The reply is held for 500 ms. The previewer is replaced and checked after about 100 ms,
        // and the further 800 ms run well past the reply's arrival, so a late toast would have
        // shown by then.
        QVERIFY(m_env.server.control("qorta_api_kvfile_get_id delay=500"));
        tapItem(screen->topToolbarOpenItem());
        m_shell.show(new ViewController);
        UITest::settle(100);
        QVERIFY(!screen);
        QTest::qWait(800);
        QVERIFY(UITest::visibleToasts().isEmpty());
    }

    void thePhoneToolbar()
    {
        Device::setIdiom(Device::Phone);
        // The phone screen gets a window of its own, as the shell from init() is a tablet's.
        auto window = std::make_unique<Window>();
        auto *list = new ViewController;
        window->setRootViewController(new NavigationController(list));
        window->makeKeyAndVisible();
        auto *music = new KVMusicPlayerViewController(KVFileOpenViewController::phoneMusicLayout);
        music->setDesc(item("和弦.wav"));
        list->presentViewController(music, false);
        UITest::settle();
        // The phone's music layout does not create these two items at all, so the pointers are
        // null rather than their views hidden.
        QVERIFY(!music->topToolbarFullScreenItem());
        QVERIFY(!music->topToolbarMoreActionItem());
        QVERIFY(shown(music->topToolbarSaveItem()));
        QVERIFY(shown(music->topToolbarOpenItem()));
        auto *title = qobject_cast<Label *>(music->topToolbarTitleItem()->customView());
        QVERIFY(title->alignment() & Qt::AlignHCenter);
        UITest::screenshot(window.get(), screenshotPath("previewer-music-phone.png"));
        QVERIFY(UITest::tap("返回"));
        UITest::settle(400);
        QCOMPARE(list->presentedViewController(), nullptr);
        // The phone window goes while the idiom is still the phone's; the tablet idiom then
        // returns for whatever shell init() builds next.
        window.reset();
        Device::setIdiom(Device::Tablet);
    }
};

QTEST_MAIN(TestPreviewerBase)
#include "tst_previewerbase.moc"
