// The picture previewer and its thumbnail grid, in both layouts, against the development server:
// the list it is made over, swipes, the two ways an uncached picture is fetched (and that a swipe
// abandons a fetch), the failures of each, zoom limits, saving to the album and the favourites,
// and the grid's layout, requests, cache and taps.
#include "common/KVScreenTestEnvironment.h"

#include "Browse/KVFileOpener.h"
#include "Browse/KVPicPreviewViewController.h"
#include "Browse/KVPicThumbViewController.h"
#include "Browse/KVScreenMakers.h"
#include "Kit/CustomString.h"
#include "Kit/KVCachedFileBuilder.h"
#include "Kit/UI/Loading.h"
#include "Kit/UI/jUIPictureThumbView.h"
#include "Platform/Core/KVPaths.h"
#include "Platform/Media/PhotoLibrary.h"
#include "Platform/Media/ZoomImageView.h"
#include "Platform/UI/ActionSheet.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Toolbar.h"
#include "Platform/UI/View.h"
#include "Platform/UI/ViewTransition.h"
#include "Shell/KVMainViewSplitViewController.h"
#include "Storage/KVConfSection.h"
#include "Storage/KVLocalDiskManager.h"
#include "UIFrameworks/WZ/KVFileListViewController_WZ.h"

#include <QPointer>

#include <algorithm>

using namespace KVScreenTest;

namespace {

// The account's folder of pictures (defined below the test: moc reads no raw strings).
QByteArray fixture();

QString cachedFile(const KVFileListItemDescPtr &item)
{
    return KVLocalDiskManager::sharedKVLocalDiskManager().getDataLink(item);
}

} // namespace

class TestPicPreview : public QObject
{
    Q_OBJECT

    KVScreenTestEnvironment m_env;
    std::unique_ptr<Window> m_window;
    QList<KVFileListItemDescPtr> m_album; // [子目录, 一, 三, 二, 说明, 高]: the server's order
    QTemporaryDir m_photos;

    // The idiom, nothing kept on the device, the level "raw" unless the test says otherwise (the
    // process's network data cache keeps renditions by address, so each rendition test has
    // pictures of its own in "渲染"), and a window with a shell to open from: a phone stack, or the
    // tablet split view with an empty detail pane. The home and the session stay: the local store
    // keeps one connection for the process.
    void begin(Device::Idiom idiom, const QString &folderName = QStringLiteral("相册"),
               const QString &level = QStringLiteral("raw"))
    {
        m_window.reset();
        Device::setIdiom(idiom);
        kvSetDeviceIdiom(idiom == Device::Tablet ? KVDeviceIdiom::Tablet : KVDeviceIdiom::Phone);
        KVLocalDiskManager::sharedKVLocalDiskManager().cleanCurUserAllCachedFiles();
        QDir(KVCachedDataFolder()).removeRecursively();
        QFile::remove(QDir(KVPaths::documents()).filePath("temp_preview.jpg"));
        QVERIFY(KorvelDBHelper::addSectionValue(KVConfSection::ImageBrowseLevel, level));
        const QList<KVFileListItemDescPtr> root = m_env.listing("0");
        const KVFileListItemDescPtr folder = named(root, folderName);
        QVERIFY(folder);
        KVAccountInfo::sharedKVAccountInfo().setCurFileListItemDesc(folder);
        m_album = m_env.listing(folder->dirID());
        QVERIFY(m_album.size() >= 5);
        m_window = std::make_unique<Window>();
        if (idiom == Device::Tablet) {
            auto *split = new KVMainViewSplitViewController;
            split->setViewControllers({new NavigationController(new ViewController),
                                       new NavigationController(new ViewController)});
            m_window->setRootViewController(split);
        } else {
            m_window->setRootViewController(new NavigationController(new ViewController));
        }
        m_window->makeKeyAndVisible();
        UITest::settle();
        m_env.clearLog();
    }

    KVFileListItemDescPtr item(const QString &name) const { return named(m_album, name); }
    int indexOf(const QString &name) const { return int(m_album.indexOf(item(name))); }

    // Opens the previewer over the album at the named item, as the opener does.
    KVPicPreviewViewController *open(const QString &name)
    {
        const bool tablet = Device::isTablet();
        ViewController *root = m_window->rootViewController();
        ViewController *from = tablet ? root : qobject_cast<NavigationController *>(root)->topViewController();
        const int index = indexOf(name);
        KVFileOpener::showViewer(from, KVViewerKind::Pictures,
                                 {.items = m_album, .index = index, .item = m_album.value(index), .tablet = tablet});
        UITest::settle(100);
        return shown();
    }

    // The screen in front: the top of a presented stack, or of the tablet's detail pane.
    ViewController *front() const
    {
        ViewController *top = UITest::topViewController(m_window.get());
        if (auto *split = qobject_cast<KVMainViewSplitViewController *>(top))
            top = split->detailNavigationController();
        if (auto *nav = qobject_cast<NavigationController *>(top))
            top = nav->topViewController();
        return top;
    }
    KVPicPreviewViewController *shown() const { return qobject_cast<KVPicPreviewViewController *>(front()); }

    static bool waitShown(KVPicPreviewViewController *screen)
    {
        return QTest::qWaitFor(
            [screen] { return !screen->scrollView()->image().isNull() && screen->loading()->hud()->isHidden(); },
            10000);
    }

    static QStringList waitForToasts()
    {
        QTest::qWaitFor([] { return !UITest::visibleToasts().isEmpty(); }, 5000);
        return UITest::visibleToasts();
    }

    int linesWith(const QString &text) const { return int(m_env.requestLines().filter(text).size()); }

    static void idioms()
    {
        QTest::addColumn<int>("idiom");
        QTest::newRow("phone") << int(Device::Phone);
        QTest::newRow("tablet") << int(Device::Tablet);
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_env.startServer(&error, fixture()), qPrintable(error));
        m_env.reset(Device::Phone);
        QVERIFY2(m_env.logInSession(QStringLiteral("tester"), QStringLiteral("tester12"), &error), qPrintable(error));
        QVERIFY(m_photos.isValid());
    }

    void cleanup()
    {
        ViewTransition::setInstant(true);
        for (AlertView *alert : UITest::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        m_window.reset();
        m_env.server.control(QStringLiteral("clear"));
        UITest::settle(50);
    }

    // The pictures of the list only, from the tapped one; swipes stop at both ends with a toast.
    void swipesAndThePictureCount_data() { idioms(); }
    void swipesAndThePictureCount()
    {
        QFETCH(int, idiom);
        begin(Device::Idiom(idiom));
        KVPicPreviewViewController *screen = open(QStringLiteral("二.jpg"));
        QVERIFY(screen);
        QCOMPARE(screen->infos().size(), 4); // 一, 三, 二, 高
        QCOMPARE(screen->activeIndex(), 2);
        QCOMPARE(screen->desc(), item("二.jpg"));
        QVERIFY(screen->scrollView()->swipesEnabled());
        QVERIFY(waitShown(screen));

        const QRect area = screen->scrollView()->rect();
        UITest::swipe(screen->scrollView(), area.center() + QPoint(80, 0), area.center() - QPoint(80, 0));
        QTRY_COMPARE(screen->desc(), item("高.jpg"));
        QVERIFY(waitShown(screen));
        screen->swipeLeft();
        QCOMPARE(waitForToasts(), QStringList{"  已经是最后一张图片  "});
        QCOMPARE(screen->activeIndex(), 3);
        for (int i = 0; i < 3; ++i) {
            screen->swipeRight();
            QVERIFY(waitShown(screen));
        }
        QCOMPARE(screen->desc(), item("一.jpg"));
        UITest::settle(2200); // the toast goes
        screen->swipeRight();
        QCOMPARE(waitForToasts(), QStringList{"  已经是第一张图片  "});
        QCOMPARE(screen->activeIndex(), 0);

        // One picture: no swipes at all.
        auto *single = new KVPicPreviewViewController({item("说明.txt"), item("一.jpg")}, 1);
        single->view();
        QCOMPARE(single->infos().size(), 1);
        QVERIFY(!single->scrollView()->swipesEnabled());
        ViewController::release(single);
    }

    // An uncached picture is fetched as the large rendition (the default) or as the whole file
    // ("raw"), kept as the item's cached file, and shown from there the next time without a request.
    void theTwoFetchPaths_data()
    {
        QTest::addColumn<int>("idiom");
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::newRow("phone, no level") << int(Device::Phone) << "" << "渲染" << "甲.jpg";
        QTest::newRow("phone, raw") << int(Device::Phone) << "raw" << "相册" << "一.jpg";
        QTest::newRow("tablet, thumb") << int(Device::Tablet) << "thumb" << "渲染" << "丁.jpg";
        QTest::newRow("tablet, raw") << int(Device::Tablet) << "raw" << "相册" << "一.jpg";
    }
    void theTwoFetchPaths()
    {
        QFETCH(int, idiom);
        QFETCH(QString, level);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        begin(Device::Idiom(idiom), folder, level);
        const KVFileListItemDescPtr picture = item(name);
        QVERIFY(cachedFile(picture).isNull());
        KVPicPreviewViewController *screen = open(name);
        QVERIFY(screen);
        QVERIFY(waitShown(screen));
        const bool raw = level == QLatin1String("raw");
        QCOMPARE(m_env.requestsOf("qorta_api_thumb_get_id"), raw ? 0 : 1);
        QCOMPARE(linesWith("/thumb/8/"), raw ? 0 : 1);
        QCOMPARE(linesWith("method: down") > 0, raw);
        const QString kept = cachedFile(picture);
        QVERIFY(!kept.isNull() && QFileInfo::exists(kept));
        QVERIFY(!KVLocalDiskManager::sharedKVLocalDiskManager().isShow(picture));
        const QImage keptImage(kept);
        // The rendition of a picture smaller than its edge is the picture's size; the raw file is it.
        QCOMPARE(keptImage.size(), QSize(640, 480));
        QCOMPARE(QFileInfo::exists(QDir(KVPaths::documents()).filePath("temp_preview.jpg")), !raw);
        QCOMPARE(screen->scrollView()->image().size(), QSize(640, 480));
        if (idiom == Device::Phone && raw)
            QVERIFY(UITest::screenshot(m_window.get(), screenshotPath("picture-phone.png")));
        if (idiom == Device::Tablet && !raw)
            QVERIFY(UITest::screenshot(m_window.get(), screenshotPath("picture-tablet.png")));

        // Opened again: from the store, nothing sent.
        if (idiom == Device::Phone)
            m_window->rootViewController()->dismissViewController(false);
        UITest::settle(50);
        m_env.clearLog();
        KVPicPreviewViewController *again = open(name);
        QVERIFY(again);
        QVERIFY(waitShown(again));
        UITest::settle(200);
        QStringList sent = m_env.requestLines();
        sent.removeIf([](const QString &line) { return line.contains(QLatin1String(" /bc")); });
        QCOMPARE(sent, QStringList());
    }

    // A swipe during a slow fetch abandons it: nothing is kept or shown for the picture left.
    void aSwipeAbandonsTheSlowFetch_data()
    {
        QTest::addColumn<int>("idiom");
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("phone, rendition") << int(Device::Phone) << "thumb" << "thumb delay=1500 times=1" << "渲染"
                                          << "丙.jpg" << "乙.jpg";
        QTest::newRow("tablet, raw") << int(Device::Tablet) << "raw" << "down delay=1500 times=1" << "相册"
                                     << "三.jpg" << "二.jpg";
    }
    void aSwipeAbandonsTheSlowFetch()
    {
        QFETCH(int, idiom);
        QFETCH(QString, level);
        QFETCH(QString, rule);
        QFETCH(QString, folder);
        QFETCH(QString, from);
        QFETCH(QString, to);
        begin(Device::Idiom(idiom), folder, level);
        QVERIFY(m_env.server.control(rule));
        KVPicPreviewViewController *screen = open(from);
        QVERIFY(screen);
        QTest::qWait(400); // the slow answer is under way
        screen->swipeLeft();
        QCOMPARE(screen->desc(), item(to));
        QVERIFY(waitShown(screen));
        QTest::qWait(1800); // the first answer would have come by now
        QVERIFY(cachedFile(item(from)).isNull());
        QVERIFY(!cachedFile(item(to)).isNull());
        QCOMPARE(screen->desc(), item(to));
        QCOMPARE(screen->scrollView()->image().size(), QSize(480, 640));
        QVERIFY(UITest::visibleToasts().isEmpty());
    }

    // A picture fades in (0.35 s) once it is on hand; a swipe slides the next one in, from the
    // right for the next picture and from the left for the one before, and the picture waits for
    // the slide's end.
    void theFadeAndTheSlide_data() { idioms(); }
    void theFadeAndTheSlide()
    {
        QFETCH(int, idiom);
        using T = ViewTransition;
        const T::Request fade{T::Fade, T::FromRight, 350};
        begin(Device::Idiom(idiom));
        KVPicPreviewViewController *screen = open(QStringLiteral("三.jpg"));
        QVERIFY(screen && waitShown(screen));
        ZoomImageView *view = screen->scrollView();
        QCOMPARE(T::lastRequest(view), fade);
        screen->swipeLeft();
        QCOMPARE(T::lastRequest(view), (T::Request{T::Push, T::FromRight, 500}));
        QVERIFY(waitShown(screen));
        QCOMPARE(T::lastRequest(view), fade);
        screen->swipeRight();
        QCOMPARE(T::lastRequest(view), (T::Request{T::Push, T::FromLeft, 500}));
        QVERIFY(waitShown(screen));
        QCOMPARE(T::lastRequest(view), fade);

        // Drawn: the next picture (kept on the device by now) is set only once the slide is over.
        T::setInstant(false);
        screen->swipeLeft();
        QVERIFY(T::isRunning(view));
        QElapsedTimer limit;
        limit.start();
        while (T::lastRequest(view)->type == T::Push && limit.elapsed() < 5000) {
            QVERIFY(view->image().isNull());
            QTest::qWait(5);
        }
        QCOMPARE(T::lastRequest(view), fade);
        QCOMPARE(view->image().size(), QSize(480, 640));
        QVERIFY(T::isRunning(view));
        QTRY_VERIFY(!T::isRunning(view));
    }

    // Decodes run on a worker: the decode of a picture swiped away before it came is dropped, and
    // the picture swiped to is the one shown.
    void aDecodeForAPictureLeftIsDropped()
    {
        begin(Device::Tablet);
        KVPicPreviewViewController *screen = open(QStringLiteral("一.jpg"));
        QVERIFY(screen && waitShown(screen));
        screen->swipeLeft();
        QVERIFY(waitShown(screen));
        QCOMPARE(screen->desc(), item("三.jpg"));
        // Both kept now: 一 (the larger, slower decode) is left before its decode comes.
        screen->swipeRight();
        screen->swipeLeft();
        QVERIFY(waitShown(screen));
        UITest::settle(300);
        QCOMPARE(screen->desc(), item("三.jpg"));
        QCOMPARE(screen->scrollView()->image().size(), QSize(120, 90));
    }

    // While a picture loads the overlay takes every touch; the URL queue gives up a rendition GET
    // after 3 s and asks again, and the answer is shown.
    void theLoadingStateWhileTheQueueRetries()
    {
        begin(Device::Phone, QStringLiteral("慢"), QStringLiteral("thumb"));
        QVERIFY(m_env.server.control("thumb delay=3600 times=1"));
        KVPicPreviewViewController *screen = open(QStringLiteral("子.jpg"));
        QVERIFY(screen);
        QVERIFY(!screen->loading()->hud()->isHidden());
        QVERIFY(UITest::tap(screen->scrollView()));
        UITest::settle(700); // past the double-tap interval, when a tap on the picture is reported
        QVERIFY(!screen->isFullScreen());
        QVERIFY(waitShown(screen));
        QTRY_COMPARE_WITH_TIMEOUT(linesWith("/thumb/8/"), 2, 5000);
        QVERIFY(!cachedFile(item("子.jpg")).isNull());
        QVERIFY(UITest::tap(screen->scrollView()));
        QTRY_VERIFY(screen->isFullScreen());
    }

    // A previewer or grid that goes while its request is under way hears nothing of it: no toast,
    // nothing kept.
    void nothingReachesAScreenThatWent_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("served"); // a line of the server's log once the answer went
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("grid");
        QTest::newRow("previewer, whole file") << "raw" << "down delay=1000 times=1" << "method: down" << "丑.jpg"
                                               << false;
        QTest::newRow("previewer, rendition address")
            << "thumb" << "qorta_api_thumb_get_id delay=1000 times=1" << "qorta_api_thumb_get_id" << "寅.jpg" << false;
        QTest::newRow("previewer, rendition") << "thumb" << "thumb delay=1000 times=1" << "/thumb/8/" << "卯.jpg"
                                              << false;
        QTest::newRow("grid, thumbnails") << "raw" << "thumb delay=1000" << "/thumb/5/" << "辰.jpg" << true;
    }
    void nothingReachesAScreenThatWent()
    {
        QFETCH(QString, level);
        QFETCH(QString, rule);
        QFETCH(QString, served);
        QFETCH(QString, name);
        QFETCH(bool, grid);
        begin(Device::Tablet, QStringLiteral("慢"), level);
        QVERIFY(m_env.server.control(rule));
        KVPicPreviewViewController *screen = open(name);
        QVERIFY(screen);
        QPointer<ViewController> gone = screen;
        if (grid) {
            QVERIFY(waitShown(screen));
            screen->onClickMultiPicsItem();
            UITest::settle(100);
            gone = qobject_cast<KVPicThumbViewController *>(front());
            QVERIFY(gone);
            QTRY_VERIFY(m_env.requestsOf("qorta_api_thumb_get_id") > 0); // the thumbnails are asked for
        }
        m_env.clearLog();
        auto *split = qobject_cast<KVMainViewSplitViewController *>(m_window->rootViewController());
        split->detailNavigationController()->setViewControllers({new ViewController}, false);
        QTRY_VERIFY(!gone);
        QTRY_VERIFY_WITH_TIMEOUT(linesWith(served) > 0, 5000);
        UITest::settle(300);
        QVERIFY(UITest::visibleToasts().isEmpty());
        if (!grid)
            QVERIFY(cachedFile(item(name)).isNull());
        QStringList thumbnails = QDir(KVCachedDataFolder()).entryList(QDir::Files);
        thumbnails.removeIf([](const QString &file) { return file.endsWith(QLatin1String(".jpg")); });
        QVERIFY2(thumbnails.isEmpty(), qPrintable(thumbnails.join(", ")));
    }

    // Each fetch path's failures end in the failure picture with their texts; nothing is kept.
    void theFailuresOfEachPath_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("toast");
        QTest::newRow("address: HTTP 500") << "thumb" << "qorta_api_thumb_get_id status=500"
                                           << "无法连接到网络,请检查相关网络配置";
        QTest::newRow("address: error reply") << "thumb" << "qorta_api_thumb_get_id error=1003"
                                              << "  预览图片发生错误  ";
        QTest::newRow("address: no answer") << "thumb" << "qorta_api_thumb_get_id drop=before"
                                            << "  无法连接到网络,请检查相关网络配置  ";
        QTest::newRow("rendition: HTTP 404") << "thumb" << "thumb status=404" << "图片预览失败!";
        QTest::newRow("raw: block fails") << "raw" << "down status=500" << "图片预览失败!";
    }
    void theFailuresOfEachPath()
    {
        QFETCH(QString, level);
        QFETCH(QString, rule);
        QFETCH(QString, toast);
        // Renditions no other test fetches: 己 and the next in the server's order, 戊.
        begin(Device::Tablet, QStringLiteral("渲染"), level);
        QVERIFY(m_env.server.control(rule));
        KVPicPreviewViewController *screen = open(QStringLiteral("己.jpg"));
        QVERIFY(screen);
        QTRY_VERIFY_WITH_TIMEOUT(!screen->imagePreview()->image().isNull(), 15000);
        QVERIFY(!screen->imagePreview()->isHidden());
        QCOMPARE(waitForToasts(), QStringList{toast});
        QTRY_VERIFY(screen->loading()->hud()->isHidden());
        QVERIFY(screen->topToolbar()->isHidden()); // the tablet's toolbar goes
        QVERIFY(cachedFile(item("己.jpg")).isNull());
        QVERIFY(!screen->topToolbarSaveItem()->customView()->isEnabled());

        // A swipe brings the toolbar back, and the failure view stays to show the next failure.
        screen->swipeLeft();
        QVERIFY(!screen->topToolbar()->isHidden());
        QVERIFY(screen->imagePreview()->image().isNull());
        QTRY_VERIFY_WITH_TIMEOUT(!screen->imagePreview()->image().isNull(), 15000);
        QCOMPARE(screen->imagePreview()->parentWidget(), screen->scrollView());
    }

    // On a phone a large picture fits the screen and zooms from there up to four times.
    void zoomLimitsOnAPhone()
    {
        begin(Device::Phone);
        KVPicPreviewViewController *screen = open(QStringLiteral("高.jpg"));
        QVERIFY(screen);
        QVERIFY(waitShown(screen));
        ZoomImageView *zoom = screen->scrollView();
        const QSize area = zoom->size();
        const qreal fit = qMin(area.width() / 768.0, area.height() / 1024.0);
        QVERIFY(qAbs(zoom->zoomScale() - fit) < 1e-6);
        QVERIFY(qAbs(zoom->minimumZoomScale() - fit) < 1e-6);
        QCOMPARE(zoom->maximumZoomScale(), 4.0);
        zoom->setZoomScale(10);
        QCOMPARE(zoom->zoomScale(), 4.0);
        zoom->setZoomScale(0.01);
        QVERIFY(qAbs(zoom->zoomScale() - fit) < 1e-6);

        // A picture smaller than the screen stands at zoom 1.
        screen->swipeRight();
        QVERIFY(waitShown(screen));
        screen->swipeRight();
        QCOMPARE(screen->desc(), item("三.jpg"));
        QVERIFY(waitShown(screen));
        QCOMPARE(zoom->zoomScale(), 1.0);
        QCOMPARE(zoom->minimumZoomScale(), 1.0);

        // A tap toggles full screen: the toolbar fades, the status bar goes.
        screen->handleTaps();
        QVERIFY(screen->isFullScreen());
        QVERIFY(m_window->isStatusBarHidden());
        QVERIFY(m_window->isIgnoringInteractionEvents()); // while the bar fades
        QTRY_COMPARE(View::alpha(screen->topToolbar()), 0.0);
        QTRY_VERIFY(!m_window->isIgnoringInteractionEvents());
        screen->handleTaps();
        QVERIFY(!screen->isFullScreen());
        QVERIFY(!m_window->isStatusBarHidden());
        QTRY_COMPARE(View::alpha(screen->topToolbar()), 1.0);
        QTRY_VERIFY(!m_window->isIgnoringInteractionEvents());

        // A screen that goes during the fade gives the input back.
        screen->handleTaps();
        QVERIFY(m_window->isIgnoringInteractionEvents());
        m_window->rootViewController()->dismissViewController(false);
        QTRY_VERIFY(!m_window->isIgnoringInteractionEvents());
    }

    // The save button's sheet: the album gets the picture, the favourites the item; a picture not
    // fetched yet cannot be saved, and a cached file that is no picture still closes the box.
    void theSaveSheetAndTheAlbum()
    {
        begin(Device::Phone);
        PhotoLibrary::setFolders({m_photos.path() + "/Pictures", m_photos.path() + "/Videos"});
        KVPicPreviewViewController *screen = open(QStringLiteral("一.jpg"));
        QVERIFY(screen);
        QVERIFY(waitShown(screen));
        screen->onClickSaveItem();
        ActionSheet *sheet = screen->saveActionSheet();
        QVERIFY(sheet && sheet->isVisible());
        QCOMPARE(sheet->title(), QStringLiteral("将该图片保存到："));
        QCOMPARE(sheet->buttonTitleAtIndex(0), QStringLiteral("系统相册"));
        QCOMPARE(sheet->buttonTitleAtIndex(1), QStringLiteral("收藏夹"));
        QCOMPARE(sheet->buttonTitleAtIndex(sheet->cancelButtonIndex()), QStringLiteral("取消"));
        QVERIFY(UITest::screenshot(m_window.get(), screenshotPath("picture-save-sheet-phone.png")));
        sheet->clickButton(0);
        QCOMPARE(waitForToasts(), QStringList{"  成功保存该图片到系统相册  "});
        QTRY_VERIFY(!screen->alertViewForSaving() || !screen->alertViewForSaving()->isVisible());
        const QList<PhotoAlbum> albums = PhotoLibrary::albums();
        QCOMPARE(albums.size(), 1);
        QCOMPARE(albums[0].numberOfAssets(), 1);
        QCOMPARE(QImage(albums[0].assets()[0].path()).size(), QSize(640, 480));

        UITest::settle(2200);
        screen->onClickSaveItem();
        screen->saveActionSheet()->clickButton(1);
        QCOMPARE(waitForToasts(), QStringList{"  已保存到收藏夹  "});
        QVERIFY(KVLocalDiskManager::sharedKVLocalDiskManager().isShow(item("一.jpg")));
        // A favourite's button takes it back without a sheet.
        UITest::settle(2200);
        screen->onClickSaveItem();
        QCOMPARE(waitForToasts(), QStringList{"  已取消收藏  "});
        QVERIFY(!KVLocalDiskManager::sharedKVLocalDiskManager().isShow(item("一.jpg")));

        // The cached file spoilt: the box closes with the failure.
        UITest::settle(2200);
        QFile spoilt(cachedFile(item("一.jpg")));
        QVERIFY(spoilt.open(QIODevice::WriteOnly | QIODevice::Truncate));
        spoilt.write("not a picture");
        spoilt.close();
        screen->onClickSaveItem();
        screen->saveActionSheet()->clickButton(0);
        QCOMPARE(waitForToasts(), QStringList{"  未能成功保存该图片到系统相册  "});
        QTRY_VERIFY(!screen->alertViewForSaving() || !screen->alertViewForSaving()->isVisible());
    }

    void savingBeforeThePictureCameFails()
    {
        begin(Device::Phone);
        QVERIFY(m_env.server.control("down delay=3000 times=1"));
        KVPicPreviewViewController *screen = open(QStringLiteral("一.jpg"));
        QVERIFY(screen);
        screen->clickedButtonAtIndex(nullptr, 0); // not its sheet: nothing
        QVERIFY(UITest::visibleToasts().isEmpty());
        delete screen->saveActionSheet();
        screen->onClickSaveItem();
        screen->saveActionSheet()->clickButton(0);
        QCOMPARE(waitForToasts(), QStringList{"暂时不能保存，请重新加载"});
        QVERIFY(!screen->alertViewForSaving());
    }

    // The grid's figures from its data source: 6 a row, 100-point cells, 15-point paddings.
    void theGridLayout_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("bottom");
        QTest::addColumn<QSize>("content");
        QTest::addColumn<int>("rows");
        QTest::newRow("13, bottom 48") << 13 << 48 << QSize(705, 393) << 3;
        QTest::newRow("12") << 12 << 15 << QSize(705, 245) << 2;
        QTest::newRow("1") << 1 << 15 << QSize(705, 130) << 1;
    }
    void theGridLayout()
    {
        QFETCH(int, count);
        QFETCH(int, bottom);
        QFETCH(QSize, content);
        QFETCH(int, rows);
        struct Source : jUIPictureThumbDataSource
        {
            int bottom = 15;
            int paddingBottom(jUIPictureThumbView *) override { return bottom; }
        } source;
        source.bottom = bottom;
        jUIPictureThumbView grid(QRect(0, 0, 703, 704));
        grid.setDataSource(&source);
        QVERIFY(grid.createThumbs(count));
        QVERIFY(!grid.createThumbs(count)); // once
        QCOMPARE(grid.thumbs().size(), count);
        QCOMPARE(grid.contentSize(), content);
        const jUIPictureThumbItemView *last = grid.thumb(count - 1);
        QCOMPARE(View::tag(last), count - 1);
        QCOMPARE(grid.subviewFrame(last).topLeft(),
                 QPoint(15 + 115 * ((count - 1) % 6), 15 + 115 * (rows - 1)));
        QCOMPARE(grid.subviewFrame(grid.thumb(0)), QRect(15, 15, 100, 100));
        QVERIFY(grid.thumb(0)->spinner()->isAnimating());

        jUIPictureThumbView empty(QRect(0, 0, 703, 704));
        QVERIFY(!empty.createThumbs(0));
        QVERIFY(empty.thumbs().isEmpty());
    }

    // The grid over the previewer's pictures: one address request and one download each, every
    // cell its own picture; opened again, the addresses are asked for but nothing is downloaded.
    void theGridShowsEachPicturesThumbnail_data() { idioms(); }
    void theGridShowsEachPicturesThumbnail()
    {
        QFETCH(int, idiom);
        begin(Device::Idiom(idiom));
        KVPicPreviewViewController *screen = open(QStringLiteral("一.jpg"));
        QVERIFY(screen);
        QVERIFY(waitShown(screen));
        for (int opening = 1; opening <= 2; ++opening) {
            m_env.clearLog();
            screen->onClickMultiPicsItem();
            UITest::settle(100);
            auto *grid = qobject_cast<KVPicThumbViewController *>(front());
            QVERIFY(grid);
            QCOMPARE(grid->imageInfos().size(), 4);
            QCOMPARE(grid->title(), QStringLiteral("相册"));
            QVERIFY(!grid->navigationController()->isNavigationBarHidden());
            QTRY_VERIFY_WITH_TIMEOUT(
                std::ranges::none_of(grid->thumbView()->thumbs(),
                                     [](jUIPictureThumbItemView *cell) { return cell->thumbView()->image().isNull(); }),
                10000);
            QCOMPARE(m_env.requestsOf("qorta_api_thumb_get_id"), 4);
            QCOMPARE(m_env.requestLines().filter("thumbtype=5").size(), 4);
            QCOMPARE(linesWith("GET /thumb/5/"), opening == 1 ? 4 : 0);
            // Each cell shows its own picture (一, 三, 二, 高): their sizes differ.
            QCOMPARE(grid->thumbView()->thumb(0)->thumbView()->image().size(), QSize(200, 150));
            QCOMPARE(grid->thumbView()->thumb(1)->thumbView()->image().size(), QSize(120, 90));
            QCOMPARE(grid->thumbView()->thumb(2)->thumbView()->image().size(), QSize(150, 200));
            QVERIFY(!grid->thumbView()->thumb(0)->spinner()->isAnimating());
            if (opening == 1 && idiom == Device::Tablet)
                QVERIFY(UITest::screenshot(m_window.get(), screenshotPath("picture-grid-tablet.png")));
            if (opening == 2) {
                // A tap opens the previewer at that picture, over the grid.
                UITest::tap(grid->thumbView()->thumb(2));
                UITest::settle(100);
                KVPicPreviewViewController *opened = shown();
                QVERIFY(opened && opened != screen);
                QCOMPARE(opened->desc(), item("二.jpg"));
                // From the registry's maker, pushed bare on the grid's own stack.
                QCOMPARE(KVScreenMakers::viewerKindOf(opened), int(KVViewerKind::PicturePreviewer));
                QCOMPARE(opened->navigationController(), screen->navigationController());
                QVERIFY(waitShown(opened));
                QVERIFY(opened->navigationController()->isNavigationBarHidden());
                break;
            }
            grid->navigationController()->popViewController(false);
            UITest::settle(100);
            QCOMPARE(shown(), screen);
            QVERIFY(screen->navigationController()->isNavigationBarHidden());
        }
    }

    // Opened from a phone folder list, the grid is titled with the folder, not the picture: the
    // list makes the tapped file the session's current item.
    void theGridFromAPhoneListIsTitledWithTheFolder()
    {
        begin(Device::Phone);
        const KVFileListItemDescPtr folder = named(m_env.listing("0"), QStringLiteral("相册"));
        auto *list = new KVFileListViewController_WZ(m_album, folder);
        m_window->setRootViewController(new NavigationController(list));
        UITest::settle(100);
        list->tableView()->tapRow({0, indexOf(QStringLiteral("二.jpg"))});
        QTRY_VERIFY(shown());
        KVPicPreviewViewController *screen = shown();
        QVERIFY(waitShown(screen));
        QCOMPARE(KVAccountInfo::sharedKVAccountInfo().curFileListItemDesc(), item("二.jpg"));

        QVERIFY(UITest::tap(screen->topToolbarMutilPicsItem()->customView()));
        UITest::settle(100);
        auto *grid = qobject_cast<KVPicThumbViewController *>(front());
        QVERIFY(grid);
        QCOMPARE(grid->title(), QStringLiteral("相册"));
        QVERIFY(UITest::findView(QStringLiteral("相册")));
        QVERIFY(!UITest::findView(QStringLiteral("二.jpg")));
        QVERIFY(UITest::screenshot(m_window.get(), screenshotPath("picture-grid-phone.png")));
    }

    static QImage fullScreenImage(KVFileOpenViewController *screen)
    {
        auto *button = qobject_cast<Button *>(screen->topToolbarFullScreenItem()->customView());
        return button ? button->image().toImage() : QImage();
    }

    static bool isShown(BarButtonItem *item) { return item && item->customView() && !item->customView()->isHidden(); }

    // A previewer made while the master pane is hidden (a picture the split view is asked to show)
    // starts with the toolbar of that state, and its button brings the pane back. The grid button
    // is there only beside the master pane, the width the grid is laid out for.
    void aPreviewerMadeInFullScreenShowsThatState()
    {
        begin(Device::Tablet);
        auto *split = qobject_cast<KVMainViewSplitViewController *>(m_window->rootViewController());
        KVPicPreviewViewController *first = open(QStringLiteral("一.jpg"));
        QVERIFY(first && waitShown(first));
        QVERIFY(isShown(first->topToolbarMutilPicsItem()));
        const QImage paneShown = fullScreenImage(first);
        const int titleWidth = first->topToolbarTitleItem()->width();
        QVERIFY(UITest::tap(first->topToolbarFullScreenItem()->customView()));
        UITest::settle(400);
        QVERIFY(split->isMasterHidden());
        QVERIFY(!isShown(first->topToolbarMutilPicsItem()));
        const QImage paneHidden = fullScreenImage(first);
        QVERIFY(paneHidden != paneShown);

        split->showPicPreviewControllerWithItems(m_album, indexOf(QStringLiteral("二.jpg")));
        UITest::settle(100);
        KVPicPreviewViewController *second = shown();
        QVERIFY(second && second != first);
        QVERIFY(waitShown(second));
        QVERIFY(split->isMasterHidden());
        QCOMPARE(fullScreenImage(second), paneHidden);
        QCOMPARE(second->topToolbarTitleItem()->width(), titleWidth + KVFileOpenViewController::fullScreenTitleStep);
        QVERIFY(!isShown(second->topToolbarMutilPicsItem()));
        QVERIFY(UITest::screenshot(m_window.get(), screenshotPath("picture-made-in-fullscreen-tablet.png")));

        QVERIFY(UITest::tap(second->topToolbarFullScreenItem()->customView()));
        UITest::settle(400);
        QVERIFY(!split->isMasterHidden());
        QCOMPARE(fullScreenImage(second), paneShown);
        QCOMPARE(second->topToolbarTitleItem()->width(), titleWidth);
        QVERIFY(isShown(second->topToolbarMutilPicsItem()));
    }

    // A thumbnail GET that fails leaves nothing in the cache folder: the cell spins on.
    void aFailedThumbnailIsNotCached()
    {
        begin(Device::Tablet);
        QVERIFY(m_env.server.control("thumb status=500"));
        auto *grid = new KVPicThumbViewController;
        grid->setInfos({item("一.jpg")}, QStringLiteral("相册"));
        KVFileOpener::showInDetailPane(m_window->rootViewController(), grid);
        UITest::settle(100);
        QTRY_COMPARE_WITH_TIMEOUT(linesWith("GET /thumb/5/"), 1, 10000);
        UITest::settle(300);
        const QStringList files = QDir(KVCachedDataFolder()).entryList(QDir::Files);
        QCOMPARE(files, QStringList());
        QVERIFY(grid->thumbView()->thumb(0)->thumbView()->image().isNull());
        QVERIFY(grid->thumbView()->thumb(0)->spinner()->isAnimating());
        QCOMPARE(KVPicThumbViewController::thumbCachePath("http://h/thumb/5/7-abc.jpg"),
                 QDir(KVCachedDataFolder()).filePath(CustomString::md5("7-abc.jpg")));
    }
};

namespace {
QByteArray fixture()
{
    return R"({"accounts": [
 {"name": "tester", "password": "tester12", "user_name": "测试", "disk_id": "d-test",
  "items": [
   {"path": "/相册", "dir": true},
   {"path": "/相册/子目录", "dir": true},
   {"path": "/相册/一.jpg", "generate": "picture", "seed": 1, "width": 640, "height": 480},
   {"path": "/相册/说明.txt", "text": "不是图片"},
   {"path": "/相册/二.jpg", "generate": "picture", "seed": 2, "width": 480, "height": 640},
   {"path": "/相册/三.jpg", "generate": "picture", "seed": 3, "width": 120, "height": 90},
   {"path": "/相册/高.jpg", "generate": "picture", "seed": 4, "width": 768, "height": 1024},
   {"path": "/渲染", "dir": true},
   {"path": "/渲染/甲.jpg", "generate": "picture", "seed": 11, "width": 640, "height": 480},
   {"path": "/渲染/乙.jpg", "generate": "picture", "seed": 12, "width": 480, "height": 640},
   {"path": "/渲染/丙.jpg", "generate": "picture", "seed": 13, "width": 640, "height": 480},
   {"path": "/渲染/丁.jpg", "generate": "picture", "seed": 14, "width": 640, "height": 480},
   {"path": "/渲染/戊.jpg", "generate": "picture", "seed": 15, "width": 640, "height": 480},
   {"path": "/渲染/己.jpg", "generate": "picture", "seed": 16, "width": 640, "height": 480},
   {"path": "/慢", "dir": true},
   {"path": "/慢/子.jpg", "generate": "picture", "seed": 21, "width": 160, "height": 120},
   {"path": "/慢/丑.jpg", "generate": "picture", "seed": 22, "width": 160, "height": 120},
   {"path": "/慢/寅.jpg", "generate": "picture", "seed": 23, "width": 160, "height": 120},
   {"path": "/慢/卯.jpg", "generate": "picture", "seed": 24, "width": 160, "height": 120},
   {"path": "/慢/辰.jpg", "generate": "picture", "seed": 25, "width": 160, "height": 120}
  ]}]})";
}
} // namespace

QTEST_MAIN(TestPicPreview)
#include "tst_picpreview.moc"
