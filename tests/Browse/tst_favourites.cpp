// The favourites tab in the real shells, logged in against the development server and offline:
// each user sees only their own favourites, rows and icons, opening each kind of file without a
// download in both layouts, deleting one (by its identity), emptying the list, the placeholder,
// edit mode, and the reload after a favourite is added elsewhere.
#include "common/KVScreenTestEnvironment.h"

#include "common/KVTestMedia.h"

#include "Browse/KVLocalDiskViewController.h"
#include "Kit/KVCachedFileBuilder.h"
#include "Kit/UI/KVFileIcons.h"
#include "Kit/UI/KVImage.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "Shell/KVMainTabs.h"
#include "Shell/KVMainViewSplitViewController.h"
#include "Shell/KVPlaceholderViewController.h"
#include "Browse/KVScreenMakers.h"
#include "Browse/KVShowsItem.h"
#include "Browse/KVFileOpener.h"
#include "Browse/KVFileOpenViewController.h"
#include "Kit/UI/Loading.h"
#include "Kit/UI/TnProgressHUD.h"
#include "Browse/KVMusicPlayerViewController.h"
#include "Browse/KVVideoPlayerViewController.h"
#include "Storage/KorvelAccountHelper.h"
#include "Storage/KorvelDBHelper.h"
#include "UIFrameworks/WZ/KVWelcomeDetailViewController_WZ.h"
#include "Storage/KVLocalDiskManager.h"
#include "Storage/jLocalDisk.h"
#include "UIFrameworks/WZ/KVHelper_WZ.h"

#include <QImage>

namespace {

const QDateTime created(QDate(2013, 5, 1), QTime(10, 0, 0));
// The owners of the rows: the server's user names of the demo accounts "demo" and "unbound".
const QString demoUser = QStringLiteral("演示用户");
const QString otherUser = QStringLiteral("未绑定用户");

// The files a test keeps, each as the previewers keep them: a copy in the cache folder and a row.
struct Kept
{
    KVFileListItemDescPtr item;
    QString copy; // full path of the copy
};

QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

QString makePicture(const QString &path, QColor colour)
{
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(colour);
    return image.save(path, "JPG") ? path : QString();
}

} // namespace

class TestFavourites : public QObject
{
    Q_OBJECT
    KVScreenTestEnvironment env;
    // What the viewers' makers were asked for, one line per screen: kind, item, "file" when the
    // path names an existing file, the layout.
    QStringList m_opened;
    QList<KVViewerArgs> m_openedArgs;
    int m_serial = 0;

    // Keeps a file for a user as a favourite (or a plain download copy): a copy in the cache
    // folder, recorded in the local store.
    Kept keep(const QString &user, const QString &name, const QString &source, bool favourite = true)
    {
        auto item = std::make_shared<KVFileListItemDesc>();
        item->setItemName(name);
        item->setDirID(QStringLiteral("fav-%1").arg(++m_serial));
        item->setMd5(QStringLiteral("md5-%1").arg(m_serial));
        item->setCreationDate(created);
        item->setModifedDate(created);
        item->setSize(QFileInfo(source).size());
        const QString copy = KVCachedDataFolder() + QStringLiteral("/copy-%1.%2").arg(m_serial).arg(
                                                        QFileInfo(name).suffix());
        if (!QFile::copy(source, copy))
            qWarning() << "no copy of" << source;
        const QString previous = KVAccountInfo::sharedKVAccountInfo().KVUserInfo()->userName();
        KVAccountInfo::sharedKVAccountInfo().KVUserInfo()->setUserName(user);
        if (!KVLocalDiskManager::sharedKVLocalDiskManager().addFileToDB(copy, item, favourite))
            qWarning() << "not kept" << name;
        KVAccountInfo::sharedKVAccountInfo().KVUserInfo()->setUserName(previous);
        return {item, copy};
    }

    // Another user's row naming the very same copy (a download both of them made).
    void keepSameCopy(const QString &user, const Kept &kept)
    {
        const QString previous = KVAccountInfo::sharedKVAccountInfo().KVUserInfo()->userName();
        KVAccountInfo::sharedKVAccountInfo().KVUserInfo()->setUserName(user);
        QVERIFY(KVLocalDiskManager::sharedKVLocalDiskManager().addFileToDB(kept.copy, kept.item, true));
        KVAccountInfo::sharedKVAccountInfo().KVUserInfo()->setUserName(previous);
    }

    bool isKeptBy(const QString &user, const KVFileListItemDescPtr &item)
    {
        jLocalDisk *disk = KVLocalDiskManager::sharedKVLocalDiskManager().localDisk();
        return disk && disk->isShow(user, item->dirID(), item->md5());
    }

    QString sample(const QString &name) const { return env.home->filePath(name); }

    // A text, a picture named in capitals, music and a video for demo, a text for the other user.
    QList<Kept> keepSamples()
    {
        QList<Kept> kept;
        kept << keep(demoUser, "说明.txt", writeFile(sample("a.txt"), "说明文字"));
        kept << keep(demoUser, "PHOTO.JPG", makePicture(sample("b.jpg"), Qt::red));
        KVTestMedia::writeWav(sample("c.wav"), 0.5);
        kept << keep(demoUser, "和弦.wav", sample("c.wav"));
        KVTestMedia::writeMovie(sample("d.mp4"), 0.5);
        kept << keep(demoUser, "演示.mp4", sample("d.mp4"));
        keep(otherUser, "别人的.txt", writeFile(sample("e.txt"), "other"));
        return kept;
    }

    // Online: demo logs in. Offline: after a login on this device, the app starts again without
    // a network and opens the offline mode for the stored account.
    void logIn(Device::Idiom idiom, bool online)
    {
        env.launch();
        env.typeLogin(QStringLiteral("demo"), QStringLiteral("demo1234"));
        waitForShell(idiom);
        if (online)
            return;
        env.close();
        // A new start of the application: no session.
        KVAccountInfo &session = KVAccountInfo::sharedKVAccountInfo();
        session.setSessionID(QLatin1String(""));
        session.setAuthCode(QLatin1String(""));
        session.setKVUserInfo(std::make_shared<KVKorvelUserInfo>());
        env.network->setStatus(KVNetworkStatus::NotReachable);
        env.launch();
        waitForShell(idiom);
        QVERIFY(UITest::pressAlertButton(QStringLiteral("确定")));
        QCOMPARE(tabs()->selectedIndex(), KVMainTabPosition(KVMainTab::Favourites));
        QVERIFY(KVAccountInfo::sharedKVAccountInfo().authCode().isEmpty());
    }

    void waitForShell(Device::Idiom idiom)
    {
        if (idiom == Device::Tablet)
            QTRY_VERIFY_WITH_TIMEOUT(splitView(), 10000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<TabBarController *>(env.window->rootViewController()), 10000);
    }

    // Logs in and opens the favourites tab; null when either failed.
    KVLocalDiskViewController *logInAndOpenTab(Device::Idiom idiom, bool online)
    {
        logIn(idiom, online);
        return QTest::currentTestFailed() ? nullptr : openTab();
    }

    KVMainViewSplitViewController *splitView() const
    {
        return qobject_cast<KVMainViewSplitViewController *>(env.window->rootViewController());
    }

    TabBarController *tabs() const
    {
        if (KVMainViewSplitViewController *split = splitView())
            return qobject_cast<TabBarController *>(split->masterViewCtrl());
        return qobject_cast<TabBarController *>(env.window->rootViewController());
    }

    NavigationController *favouritesStack() const
    {
        return qobject_cast<NavigationController *>(
            tabs()->viewControllers().value(KVMainTabPosition(KVMainTab::Favourites)));
    }

    // Opens the favourites tab as a person does and answers its screen.
    KVLocalDiskViewController *openTab()
    {
        if (!tabs())
            return nullptr;
        if (tabs()->selectedIndex() != KVMainTabPosition(KVMainTab::Favourites))
            UITest::tap(QStringLiteral("收藏夹"));
        UITest::settle();
        auto *screen = qobject_cast<KVLocalDiskViewController *>(favouritesStack()->topViewController());
        return screen && screen->isVisible() ? screen : nullptr;
    }

    static QStringList names(const KVLocalDiskViewController *screen)
    {
        QStringList list;
        for (const KVFileListItemDescPtr &item : screen->localFiles())
            list << item->itemName();
        list.sort();
        return list;
    }

    static int rowOf(const KVLocalDiskViewController *screen, const QString &name)
    {
        for (int i = 0; i < screen->localFiles().size(); ++i) {
            if (screen->localFiles()[i]->itemName() == name)
                return i;
        }
        return -1;
    }

    TableViewCell *cellOf(KVLocalDiskViewController *screen, const QString &name)
    {
        const int row = rowOf(screen, name);
        screen->tableView()->scrollToRowAtIndexPath({0, row}, TableView::ScrollMiddle, false);
        return screen->tableView()->cellForRowAtIndexPath({0, row});
    }

    // Deletes a row in edit mode as a person does: the row's red control, then "删除".
    void deleteInEditMode(KVLocalDiskViewController *screen, int row)
    {
        screen->tableView()->scrollToRowAtIndexPath({0, row}, TableView::ScrollMiddle, false);
        TableViewCell *cell = screen->tableView()->cellForRowAtIndexPath({0, row});
        QVERIFY(cell);
        auto *control = cell->findChild<QWidget *>(QStringLiteral("KVEditingControl"));
        QVERIFY(control);
        QVERIFY(UITest::tap(control));
        auto *confirm = cell->findChild<QWidget *>(QStringLiteral("KVDeleteConfirmation"));
        QVERIFY(confirm);
        QVERIFY(UITest::tap(confirm));
        UITest::settle();
    }
    void deleteInEditMode(KVLocalDiskViewController *screen, const QString &name)
    {
        deleteInEditMode(screen, rowOf(screen, name));
    }

    static int rowOfItem(const KVLocalDiskViewController *screen, const KVFileListItemDescPtr &item)
    {
        for (int i = 0; i < screen->localFiles().size(); ++i) {
            if (screen->localFiles()[i]->dirID() == item->dirID())
                return i;
        }
        return -1;
    }

    // What the detail pane shows on a tablet.
    KVFileListItemDescPtr detailItem() const
    {
        auto *stack = qobject_cast<NavigationController *>(splitView()->detailViewCtrl());
        auto *shown = stack ? dynamic_cast<KVShowsItem *>(stack->topViewController()) : nullptr;
        return shown ? shown->shownItem() : nullptr;
    }

    // Makers for the viewers that record what they make, for the kinds the real viewers do not
    // yet cover.
    void recordViewers()
    {
        const auto record = [this](KVViewerKind kind, const char *name) {
            KVScreenMakers::setViewerMaker(kind, [this, name](const KVViewerArgs &args) {
                const KVFileListItemDescPtr item = args.item ? args.item : args.detail.item;
                m_opened << QStringLiteral("%1 %2 %3 %4")
                                .arg(QLatin1String(name), item ? item->itemName() : QStringLiteral("?"),
                                     QFileInfo(args.path).isFile() ? "file" : "nofile",
                                     args.tablet ? "tablet" : "phone");
                m_openedArgs << args;
                return new KVPlaceholderViewController(item ? item->itemName() : QString(), item);
            });
        };
        const QList<std::pair<KVViewerKind, const char *>> kinds = {
            {KVViewerKind::Pictures, "pictures"}, {KVViewerKind::Document, "document"},
            {KVViewerKind::Music, "music"},       {KVViewerKind::Video, "video"},
            {KVViewerKind::Detail, "detail"},     {KVViewerKind::Stream, "stream"}};
        for (const auto &[kind, name] : kinds) {
            if (!KVScreenMakers::hasViewerMaker(kind))
                record(kind, name);
        }
    }

    // The viewer a favourite opened: on a tablet the top of the detail pane, on a phone the screen
    // presented over the favourites or pushed onto them.
    ViewController *shownViewer(KVLocalDiskViewController *screen) const
    {
        if (KVMainViewSplitViewController *split = splitView()) {
            auto *stack = qobject_cast<NavigationController *>(split->detailViewCtrl());
            ViewController *top = stack ? stack->topViewController() : nullptr;
            return KVScreenMakers::viewerKindOf(top) >= 0 ? top : nullptr;
        }
        if (ViewController *presented = favouritesStack()->presentedViewController())
            return presented;
        ViewController *top = favouritesStack()->topViewController();
        return top != screen ? top : nullptr;
    }

    // A real viewer as the recording makers would have described it: kind, item, whether the file
    // it plays or shows is there, layout.
    static QString describe(ViewController *viewer)
    {
        static const QStringList kinds = {"pictures", "document", "music", "video", "detail", "stream"};
        const int kind = KVScreenMakers::viewerKindOf(viewer);
        auto *shows = dynamic_cast<KVShowsItem *>(viewer);
        const KVFileListItemDescPtr item = shows ? shows->shownItem() : nullptr;
        QString path;
        if (auto *music = qobject_cast<KVMusicPlayerViewController *>(viewer))
            path = music->pathName();
        else if (auto *video = qobject_cast<KVVideoPlayerViewController *>(viewer))
            path = video->pathName();
        else if (item)
            path = KVLocalDiskManager::sharedKVLocalDiskManager().getDataLink(item);
        return QStringLiteral("%1 %2 %3 %4")
            .arg(kinds.value(kind, "?"), item ? item->itemName() : QStringLiteral("?"),
                 QFileInfo(path).isFile() ? "file" : "nofile", Device::isTablet() ? "tablet" : "phone");
    }

    QStringList downloadRequests() const
    {
        QStringList found;
        for (const QString &name : env.requestNames()) {
            if (name.contains(QLatin1String("download")) || name.contains(QLatin1String("video_url")) ||
                name.contains(QLatin1String("kvfile_get")))
                found << name;
        }
        return found;
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(env.startServer(&error), qPrintable(error));
        recordViewers();
    }

    void cleanup()
    {
        env.close();
        m_opened.clear();
        m_openedArgs.clear();
    }

    // A first start with nothing kept: a new home, the store opened in it.
    void reset(Device::Idiom idiom)
    {
        env.reset(idiom);
        KVLocalDiskManager::sharedKVLocalDiskManager().reopenForTesting();
        QVERIFY(KVMakeCachedDataFolder());
    }

    void layouts_data()
    {
        QTest::addColumn<int>("idiom");
        QTest::newRow("phone") << int(Device::Phone);
        QTest::newRow("tablet") << int(Device::Tablet);
    }

    // Each user sees only their own favourites; a delete takes the row of that very file (not
    // every row of its name) and a copy that no other row names; "清空" takes the rest of the
    // user's favourites and leaves the other user's rows and files.
    void eachUserSeesOnlyTheirOwn_data() { layouts_data(); }
    void eachUserSeesOnlyTheirOwn()
    {
        QFETCH(int, idiom);
        reset(Device::Idiom(idiom));
        const Kept first = keep(demoUser, "同名.txt", writeFile(sample("1.txt"), "first"));
        const Kept second = keep(demoUser, "同名.txt", writeFile(sample("2.txt"), "second"));
        const Kept shared = keep(demoUser, "共享.txt", writeFile(sample("3.txt"), "shared"));
        const Kept cachedOnly = keep(demoUser, "仅缓存.txt", writeFile(sample("4.txt"), "cached"), false);
        keepSameCopy(otherUser, shared);
        const Kept others = keep(otherUser, "别人的.txt", writeFile(sample("5.txt"), "other"));

        KVLocalDiskViewController *screen = logInAndOpenTab(Device::Idiom(idiom), true);
        QVERIFY(screen);
        QCOMPARE(names(screen), QStringList({"共享.txt", "同名.txt", "同名.txt"}));
        QVERIFY(!UITest::findView("别人的.txt"));

        // On a tablet the detail pane shows the one about to go, and goes back to the welcome.
        if (idiom == Device::Tablet) {
            screen->tableView()->tapRow({0, rowOfItem(screen, first.item)});
            QTRY_VERIFY(detailItem() && detailItem()->dirID() == first.item->dirID());
        }

        QVERIFY(UITest::tap(QStringLiteral("选择")));
        QVERIFY(screen->tableView()->isEditing());
        QCOMPARE(screen->editButton()->currentTitle(), QStringLiteral("完成"));
        deleteInEditMode(screen, rowOfItem(screen, first.item));
        QCOMPARE(names(screen), QStringList({"共享.txt", "同名.txt"}));
        QVERIFY(!isKeptBy(demoUser, first.item));
        QVERIFY(!QFile::exists(first.copy));
        QVERIFY(isKeptBy(demoUser, second.item));
        QVERIFY(QFile::exists(second.copy));
        if (idiom == Device::Tablet)
            QTRY_VERIFY(qobject_cast<KVWelcomeDetailViewController_WZ *>(
                qobject_cast<NavigationController *>(splitView()->detailViewCtrl())->topViewController()));

        // A copy the other user still names stays with their row.
        deleteInEditMode(screen, "共享.txt");
        QCOMPARE(names(screen), QStringList({"同名.txt"}));
        QVERIFY(!isKeptBy(demoUser, shared.item));
        QVERIFY(isKeptBy(otherUser, shared.item));
        QVERIFY(QFile::exists(shared.copy));

        keep(demoUser, "新的.txt", writeFile(sample("6.txt"), "new"));
        screen->reloadLocalDisk();
        QCOMPARE(names(screen), QStringList({"同名.txt", "新的.txt"}));
        QVERIFY(UITest::tap(QStringLiteral("清空")));
        QVERIFY(screen->localFiles().isEmpty());
        QVERIFY(!screen->tableView()->isEditing());
        QCOMPARE(screen->editButton()->currentTitle(), QStringLiteral("选择"));
        QVERIFY(UITest::findView(QStringLiteral("无收藏内容")));
        QVERIFY(!QFile::exists(second.copy));
        QVERIFY(isKeptBy(otherUser, shared.item));
        QVERIFY(isKeptBy(otherUser, others.item));
        QVERIFY(QFile::exists(shared.copy));
        QVERIFY(QFile::exists(others.copy));
        // A download copy is no favourite: the list neither shows nor clears it.
        QVERIFY(KVLocalDiskManager::sharedKVLocalDiskManager().isCached(cachedOnly.item));
        QVERIFY(QFile::exists(cachedOnly.copy));
    }

    // No favourites: one grey, centred "无收藏内容" row that does nothing, and no edit mode. A
    // favourite kept meanwhile shows once the list reloads; deleting the last one in edit mode
    // leaves edit mode for the placeholder.
    void placeholderAndEditMode_data() { layouts_data(); }
    void placeholderAndEditMode()
    {
        QFETCH(int, idiom);
        reset(Device::Idiom(idiom));
        KVLocalDiskViewController *screen = logInAndOpenTab(Device::Idiom(idiom), true);
        QVERIFY(screen);
        QCOMPARE(screen->tableView()->numberOfRowsInSection(0), 1);
        TableViewCell *placeholder = screen->tableView()->cellForRowAtIndexPath({0, 0});
        QVERIFY(placeholder);
        QCOMPARE(placeholder->reuseIdentifier(), QStringLiteral("localfile_cell_default"));
        QCOMPARE(placeholder->textLabel()->text(), QStringLiteral("无收藏内容"));
        QCOMPARE(placeholder->textLabel()->textColor(), QColor(Qt::gray));
        QCOMPARE(placeholder->textLabel()->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
        QVERIFY(UITest::tap(placeholder));
        UITest::settle();
        QVERIFY(m_opened.isEmpty());
        QVERIFY(!screen->canEditRowAtIndexPath(screen->tableView(), {0, 0}));
        QVERIFY(UITest::tap(QStringLiteral("选择")));
        QVERIFY(!screen->tableView()->isEditing());
        QCOMPARE(screen->editButton()->currentTitle(), QStringLiteral("选择"));

        keep(demoUser, "唯一.txt", writeFile(sample("only.txt"), "only"));
        screen->reloadLocalDisk();
        QCOMPARE(names(screen), QStringList({"唯一.txt"}));
        QVERIFY(UITest::findView(QStringLiteral("唯一.txt")));
        QVERIFY(UITest::tap(QStringLiteral("选择")));
        QVERIFY(screen->tableView()->isEditing());
        QCOMPARE(screen->editButton()->currentTitle(), QStringLiteral("完成"));
        deleteInEditMode(screen, "唯一.txt");
        QVERIFY(screen->localFiles().isEmpty());
        QVERIFY(!screen->tableView()->isEditing());
        QCOMPARE(screen->editButton()->currentTitle(), QStringLiteral("选择"));
        QVERIFY(UITest::findView(QStringLiteral("无收藏内容")));

        // Back in edit mode and out again with the same button.
        keep(demoUser, "再来.txt", writeFile(sample("again.txt"), "again"));
        screen->reloadLocalDisk();
        QVERIFY(UITest::tap(QStringLiteral("选择")));
        QVERIFY(UITest::tap(QStringLiteral("完成")));
        QVERIFY(!screen->tableView()->isEditing());
        // A swipe deletes outside edit mode too, and the placeholder follows.
        const QPoint row = screen->tableView()->rectForRowAtIndexPath({0, 0}).center();
        UITest::settle(QApplication::doubleClickInterval() + 50); // a press after a release is no double click
        UITest::swipe(screen->tableView(), row + QPoint(90, 0), row - QPoint(100, 0));
        QVERIFY(UITest::tap(QStringLiteral("删除")));
        UITest::settle();
        QVERIFY(screen->localFiles().isEmpty());
        QVERIFY(!screen->tableView()->isEditing());
        QVERIFY(UITest::findView(QStringLiteral("无收藏内容")));
    }

    // A file kept elsewhere shows up: on a tablet when the split view is told (and only while the
    // list is on top of its tab), on a phone whenever the tab comes into view; and a file kept with
    // a previewer's save button.
    void reloadsAfterAFileIsKept_data() { layouts_data(); }
    void reloadsAfterAFileIsKept()
    {
        QFETCH(int, idiom);
        reset(Device::Idiom(idiom));
        KVLocalDiskViewController *screen = logInAndOpenTab(Device::Idiom(idiom), true);
        QVERIFY(screen);
        QVERIFY(screen->localFiles().isEmpty());
        keep(demoUser, "新收藏.txt", writeFile(sample("kept.txt"), "kept"));
        if (idiom == Device::Tablet) {
            // Another screen on top of the favourites stack: the list is left alone.
            favouritesStack()->pushViewController(new ViewController, false);
            UITest::settle();
            splitView()->refreshLocalDiskViewController();
            QVERIFY(screen->localFiles().isEmpty());
            favouritesStack()->popViewController(false);
            UITest::settle();
            QCOMPARE(names(screen), QStringList({"新收藏.txt"})); // it came on screen again
            keep(demoUser, "又一个.txt", writeFile(sample("kept2.txt"), "kept2"));
            splitView()->refreshLocalDiskViewController();
            QCOMPARE(names(screen), QStringList({"又一个.txt", "新收藏.txt"}));
        } else {
            QVERIFY(UITest::tap(QStringLiteral("设置")));
            UITest::settle();
            QVERIFY(UITest::tap(QStringLiteral("收藏夹")));
            UITest::settle();
            QCOMPARE(names(screen), QStringList({"新收藏.txt"}));
        }
        QVERIFY(UITest::findView(QStringLiteral("新收藏.txt")));

        // A downloaded file, kept with the save button of its previewer (the tablet's document
        // previewer, the phone's music player over the favourites).
        const bool tablet = idiom == Device::Tablet;
        KVTestMedia::writeWav(sample("song.wav"), 0.3);
        const Kept download = tablet ? keep(demoUser, "下载的.txt", writeFile(sample("dl.txt"), "dl"), false)
                                     : keep(demoUser, "下载的.wav", sample("song.wav"), false);
        KVAccountInfo::sharedKVAccountInfo().setCurFileInOperation(download.item);
        if (tablet)
            splitView()->showDocPreviewController(download.item);
        else
            KVFileOpener::showViewer(favouritesStack(), KVViewerKind::Music,
                                     {.item = download.item, .path = download.copy});
        QTRY_VERIFY(shownViewer(screen));
        auto *previewer = dynamic_cast<KVFileOpenViewController *>(shownViewer(screen));
        QVERIFY(previewer);
        BarButtonItem *save = previewer->topToolbarSaveItem();
        QVERIFY(save && save->customView());
        // The busy overlay of a load takes the touches until it is gone.
        QTRY_VERIFY(!previewer->loading() || !previewer->loading()->hud() || previewer->loading()->hud()->isHidden());
        QVERIFY(UITest::tap(save->customView()));
        QTRY_VERIFY(UITest::visibleToasts().contains(QStringLiteral("  已保存到收藏夹  ")));
        if (!tablet) {
            previewer->dismissViewController(false);
            UITest::settle();
        }
        QTRY_VERIFY(names(screen).contains(download.item->itemName()));
        QVERIFY(UITest::findView(download.item->itemName()));
    }

    // Rows: the name, the type icon or, for a picture (its extension in capitals too), the
    // picture itself in 34 points; the creation date and the copy's size in megabytes, 64-bit;
    // no detail line when the copy is missing.
    void cellsAndIcons_data() { layouts_data(); }
    void cellsAndIcons()
    {
        QFETCH(int, idiom);
        reset(Device::Idiom(idiom));
        keepSamples();
        keep(demoUser, "坏图.png", writeFile(sample("bad.png"), "not a picture"));
        const Kept gone = keep(demoUser, "丢失.pdf", writeFile(sample("gone.pdf"), "%PDF"));
        QVERIFY(QFile::remove(gone.copy));
        // A copy of three gibibytes, made sparse in the cache folder.
        const QString bigCopy = KVCachedDataFolder() + "/big-copy.bin";
        {
            QFile big(bigCopy);
            QVERIFY(big.open(QIODevice::WriteOnly));
            QVERIFY(big.resize(qint64(3) << 30));
        }
        auto bigItem = std::make_shared<KVFileListItemDesc>();
        bigItem->setItemName("大文件.bin");
        bigItem->setDirID("big");
        bigItem->setMd5("big-md5");
        bigItem->setCreationDate(created);
        KVAccountInfo::sharedKVAccountInfo().KVUserInfo()->setUserName(demoUser);
        QVERIFY(KVLocalDiskManager::sharedKVLocalDiskManager().addFileToDB(bigCopy, bigItem, true));

        KVLocalDiskViewController *screen = logInAndOpenTab(Device::Idiom(idiom), true);
        QVERIFY(screen);
        QCOMPARE(screen->localFiles().size(), 7);
        for (const KVFileListItemDescPtr &item : screen->localFiles()) {
            QVERIFY(item->isLocal());
            QCOMPARE(item->type(), KVFileListItemTypeFile);
            QCOMPARE(item->isImage(), item->itemName() == "PHOTO.JPG" || item->itemName() == "坏图.png");
        }

        TableViewCell *text = cellOf(screen, "说明.txt");
        QCOMPARE(text->reuseIdentifier(), QStringLiteral("localfile_cell"));
        QCOMPARE(text->style(), TableViewCell::Subtitle);
        QCOMPARE(text->textLabel()->text(), QStringLiteral("说明.txt"));
        QCOMPARE(text->detailTextLabel()->text(), QStringLiteral("2013-05-01 10:00:00, 0.00MB"));
        QCOMPARE(text->imageView()->image().toImage(),
                 KVFileIcons::getImageIconFromFileName("说明.txt", false).toImage());
        QVERIFY(text->selectedBackgroundView());

        TableViewCell *photo = cellOf(screen, "PHOTO.JPG");
        QCOMPARE(photo->imageView()->image().deviceIndependentSize(), QSizeF(34, 34));
        const QImage drawn = photo->imageView()->image().toImage();
        const QColor centre = drawn.pixelColor(drawn.width() / 2, drawn.height() / 2);
        QVERIFY2(centre.red() > 200 && centre.green() < 60, qPrintable(centre.name()));

        QCOMPARE(cellOf(screen, "坏图.png")->imageView()->image().toImage(),
                 KVFileIcons::getImageIconFromFileName("坏图.png", false).toImage());
        QCOMPARE(cellOf(screen, "大文件.bin")->detailTextLabel()->text(),
                 QStringLiteral("2013-05-01 10:00:00, 3072.00MB"));
        QVERIFY(cellOf(screen, "丢失.pdf")->detailTextLabel()->text().isEmpty());

        screen->tableView()->scrollToRowAtIndexPath({0, 0}, TableView::ScrollTop, false);
        UITest::settle();
        QVERIFY(UITest::screenshot(env.window.get(),
                                   KVScreenTestEnvironment::screenshotPath(
                                       idiom == Device::Tablet ? "tablet_favourites" : "phone_favourites")));
    }

    // Every kind opens from its local copy, online and offline, in both layouts: no download
    // and no stream is asked for.
    void opensEachKindWithoutTheNetwork_data()
    {
        QTest::addColumn<int>("idiom");
        QTest::addColumn<bool>("online");
        QTest::newRow("phone online") << int(Device::Phone) << true;
        QTest::newRow("phone offline") << int(Device::Phone) << false;
        QTest::newRow("tablet online") << int(Device::Tablet) << true;
        QTest::newRow("tablet offline") << int(Device::Tablet) << false;
    }
    void opensEachKindWithoutTheNetwork()
    {
        QFETCH(int, idiom);
        QFETCH(bool, online);
        reset(Device::Idiom(idiom));
        keepSamples();
        KVLocalDiskViewController *screen = logInAndOpenTab(Device::Idiom(idiom), online);
        QVERIFY(screen);
        QCOMPARE(names(screen), QStringList({"PHOTO.JPG", "和弦.wav", "演示.mp4", "说明.txt"}));
        const QStringList before = downloadRequests();

        const QStringList order = {"说明.txt", "PHOTO.JPG", "和弦.wav", "演示.mp4"};
        for (const QString &name : order) {
            const int row = rowOf(screen, name);
            m_opened.clear();
            m_openedArgs.clear();
            screen->tableView()->tapRow({0, row});
            UITest::settle();
            QCOMPARE(screen->tableView()->indexPathForSelectedRow(), IndexPath());
            const QString layout = idiom == Device::Tablet ? "tablet" : "phone";
            // The phone shows a text in its detail screen, the tablet in the document previewer.
            const QString expected = name == "说明.txt"
                                         ? (idiom == Device::Tablet ? "document 说明.txt file tablet"
                                                                    : "detail 说明.txt file phone")
                                     : name == "PHOTO.JPG" ? "pictures PHOTO.JPG file " + layout
                                     : name == "和弦.wav"  ? "music 和弦.wav file " + layout
                                                           : "video 演示.mp4 file " + layout;
            QTRY_VERIFY(shownViewer(screen));
            QCOMPARE(m_opened.isEmpty() ? QStringList({describe(shownViewer(screen))}) : m_opened,
                     QStringList({expected}));
            const KVViewerArgs args = m_openedArgs.value(0);
            if (name == "PHOTO.JPG" && !m_openedArgs.isEmpty()) {
                QCOMPARE(args.items, screen->localFiles());
                QCOMPARE(args.index, row);
            } else if (name == "说明.txt" && idiom == Device::Phone && !m_openedArgs.isEmpty()) {
                QCOMPARE(args.detail.styleMode, KVFilePreviewStyleModeDocument);
                QCOMPARE(args.detail.fullPathLabel, QStringLiteral("文件->说明.txt"));
            }
            if (idiom == Device::Tablet)
                QTRY_VERIFY2(detailItem() && detailItem()->itemName() == name, qPrintable(name));
            // Back to the list for the next one.
            if (idiom == Device::Phone) {
                if (ViewController *shown = favouritesStack()->presentedViewController())
                    shown->dismissViewController(false);
                favouritesStack()->popToRootViewController(false);
            }
            UITest::settle(50);
        }
        QCOMPARE(downloadRequests(), before);
    }
};

QTEST_MAIN(TestFavourites)
#include "tst_favourites.moc"
