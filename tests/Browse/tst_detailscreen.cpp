// The phone detail screen's two modes against the development server: the buttons a folder and a
// file show (by edition), the folder icon, the details-only mode's button opening the folder or the
// file (a document comes back in the document mode, replacing the screen), the document preview
// (a text's tags shown as text, the flip and its button, the refresh button; none for a local
// item), failed loads (a blank page over the detail side) and the time-out (the load goes on), and streaming a video with its retries on a timer, which
// stop when the screen goes.
#include "DetailTestSupport.h"

#include "Kit/UI/KVImage.h"
#include "Platform/Media/DocumentView.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/ViewTransition.h"

#include <QtMath>

using namespace KVScreenTest;
using namespace DetailTest;

class TestDetailScreen : public QObject
{
    Q_OBJECT

    KVScreenTestEnvironment m_env;
    PhoneShell m_shell;

    // Compares the pixels through QImage, because QPixmap has no equality operator of its own.
    static bool sameImage(const QPixmap &a, const QString &name)
    {
        return a.toImage() == KVImage::named(name).toImage();
    }

    // Returns the names of the visible buttons in the order of the table, so expected lists must
    // follow that order and not the layout on screen. An overlap adds an entry such as "rename
    // overlaps" before "rename", which makes the comparison with the expected list fail.
    static QStringList shownButtons(KVFilePreviewViewController_WZ *screen)
    {
        const QList<std::pair<Button *, QString>> buttons = {
            {screen->btnSaveOrUnSave(), "save"}, {screen->btnShareOrUnShare(), "share"},
            {screen->btnCommit(), "commit"},     {screen->btnOpenIn(), "openin"},
            {screen->btnRename(), "rename"},     {screen->btnDelete(), "delete"},
            {screen->btnNewDir(), "newdir"},     {screen->btnUpload(), "upload"},
            {screen->btnDirMore(), "more"},      {screen->btnOpenDir(), "opendir"},
            {screen->btnSynTV(), "syntv"},
        };
        QStringList shown;
        QList<QRect> places;
        for (const auto &[button, name] : buttons) {
            // A button may be null where the edition or the item has none; that counts the same as
            // a hidden one.
            if (!button || !button->isVisible())
                continue;
            // No shown button covers another.
            for (const QRect &place : places) {
                if (place.intersects(button->geometry()))
                    shown << name + " overlaps";
            }
            places << button->geometry();
            shown << name;
        }
        return shown;
    }

    // Into the folder "文档" of the root list.
    void enterDocuments()
    {
        KVFileListViewController_WZ *root = m_shell.list();
        QVERIFY(root);
        const int row = int(root->items().indexOf(named(root->items(), "文档")));
        root->tableView()->tapRow({0, row});
        // A failure here returns from this helper alone, so the calling test goes on and fails at
        // its own next check.
        QVERIFY(QTest::qWaitFor([&] { return m_shell.list() && m_shell.list() != root; }, 5000));
    }

    // A document-mode screen made as the opener makes it, pushed without waiting for its load.
    KVFilePreviewViewController_WZ *pushDocumentScreen(const QString &name)
    {
        const KVFileListItemDescPtr item = named(m_env.listing("0"), name);
        // The copy must be in the cache before the path below is taken, since the document mode is
        // given a file to load. A missing item or a failed fetch gives null, which the callers
        // check.
        if (!item || !cache(item))
            return nullptr;
        KVFileDetail detail;
        detail.item = item;
        detail.path = Setting::sharedSetting().getFileHashPathName(item);
        detail.styleMode = KVFilePreviewStyleModeDocument;
        detail.labelDetail1 = name;
        auto *screen = new KVFilePreviewViewController_WZ(detail);
        m_shell.files()->pushViewController(screen, false);
        // Asks for the view at once so that it exists when the caller gets the screen. No settling
        // follows, which lets a test look at the screen while its load is still running.
        screen->view();
        return screen;
    }

private slots:
    void initTestCase()
    {
        Device::setIdiom(Device::Phone);
        QString error;
        QVERIFY2(DetailTest::start(m_env, &error), qPrintable(error));
    }

    // The listing for the shell is itself a request, so the log is cleared after it. Tests that
    // build the shell again for an edition clear the log again where they count requests.
    void init()
    {
        KVSetClientEditionForTesting(QString());
        m_env.server.control("clear");
        m_shell.build(m_env.listing("0"));
        m_env.clearLog();
    }

    void cleanup()
    {
        // Null brings the default viewers back. It is done here as well as in the video test,
        // because that test can stop at a failed check while its recorder is still set.
        KVFileViewers::setCurrent(nullptr);
        for (AlertView *alert : UITest::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        m_shell.window.reset();
        KVSetClientEditionForTesting(QString());
        UITest::settle(50);
    }

    // The rows differ in two buttons: Brenmo has "syntv", and Rondell has "newdir" beside the
    // "more" button.
    void aFolderShowsItsButtonsAndItsButtonOpensIt_data()
    {
        QTest::addColumn<QString>("edition");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("Brenmo") << "Brenmo" << QStringList{"save", "share", "upload", "more", "opendir", "syntv"};
        QTest::newRow("Rondell") << "Rondell" << QStringList{"save", "share", "newdir", "upload", "more", "opendir"};
    }
    void aFolderShowsItsButtonsAndItsButtonOpensIt()
    {
        QFETCH(QString, edition);
        QFETCH(QStringList, shown);
        KVSetClientEditionForTesting(edition);
        m_shell.build(m_env.listing("0"));
        m_env.clearLog();
        KVFilePreviewViewController_WZ *screen = m_shell.openDetails("文档");
        QVERIFY(screen);
        QCOMPARE(screen->mode(), KVFilePreviewStyleModeDetailsOnly);
        QVERIFY(screen->isDir());
        QVERIFY(!screen->isInPreView());
        QVERIFY(!screen->docView()->isVisible());
        QCOMPARE(shownButtons(screen), shown);
        QVERIFY(sameImage(screen->smallImageView()->image(), "icon_dir.png"));
        QCOMPARE(screen->labelDetail1()->text(), QStringLiteral("文档"));
        QVERIFY(screen->fullPathLabel()->text().endsWith("->文档"));
        // In the details-only mode there is nothing to load again, so the refresh button is
        // missing and the flip button serves to open the item.
        QVERIFY(screen->flipButton() && !screen->refreshButton());
        QVERIFY(sameImage(screen->flipButton()->image(), "wz_iphone_nav_preview"));
        if (edition == "Brenmo")
            UITest::screenshot(m_shell.window.get(), screenshotPath("detail-folder-phone.png"));

        // The navigation button opens the folder in a new list.
        QVERIFY(UITest::tap(screen->flipButton()));
        // The detail screen is on top until the folder opens, so a list that is not null must be
        // the new one.
        QVERIFY(QTest::qWaitFor([&] { return m_shell.list() != nullptr; }, 5000));
        QCOMPARE(m_env.requestsOf("qorta_api_file_list_id"), 1);
        QVERIFY(named(m_shell.list()->items(), "标记.txt"));
        // Root, detail screen and new list make three: a folder opens on top of its detail screen,
        // whereas a document takes that screen's place.
        QCOMPARE(m_shell.files()->viewControllers().size(), 3);
    }

    void aFileShowsItsButtonsAndItsButtonOpensTheDocument()
    {
        KVSetClientEditionForTesting("Rondell");
        m_shell.build(m_env.listing("0"));
        enterDocuments();
        KVFilePreviewViewController_WZ *screen = m_shell.openDetails("报告.pdf");
        QVERIFY(screen);
        QVERIFY(!screen->isDir());
        // The parentheses keep the preprocessor from splitting the braced list at its commas into
        // extra macro arguments.
        QCOMPARE(shownButtons(screen), (QStringList{"save", "share", "commit", "openin", "rename", "delete"}));
        QCOMPARE(screen->labelDetail1()->text(), QStringLiteral("报告.pdf"));
        QCOMPARE(screen->labelDetail2()->text(), QStringLiteral("2013-05-02 11:00:00"));
        QVERIFY(screen->fullPathLabel()->text().endsWith("->报告.pdf"));
        // Both buttons are visible for this file but disabled, which the list of shown buttons
        // above cannot tell.
        QVERIFY(!screen->btnShareOrUnShare()->isEnabled() && !screen->btnCommit()->isEnabled());
        QVERIFY(sameImage(screen->btnSaveOrUnSave()->backgroundImage(), "wz_iphone_detail_btn_unsave_normal.png"));
        UITest::screenshot(m_shell.window.get(), screenshotPath("detail-file-phone.png"));

        // Fetched behind the download screen, then shown in the document mode in its place.
        QVERIFY(UITest::tap(screen->flipButton()));
        QVERIFY(QTest::qWaitFor(
            [&] { return m_shell.detail() && m_shell.detail()->mode() == KVFilePreviewStyleModeDocument; }, 10000));
        KVFilePreviewViewController_WZ *document = m_shell.detail();
        QVERIFY(document != screen);
        QCOMPARE(m_shell.files()->viewControllers().size(), 3); // root, folder, document
        QVERIFY(waitUntilIdle(document));
        QCOMPARE(document->docView()->content(), DocumentView::Content::Pdf);
    }

    void theDocumentModeShowsTextAsTextAndFlips()
    {
        enterDocuments();
        KVFilePreviewViewController_WZ *screen = m_shell.openDocument("标记.txt");
        QVERIFY(screen);
        QCOMPARE(screen->mode(), KVFilePreviewStyleModeDocument);
        QVERIFY(waitUntilIdle(screen));
        QVERIFY(screen->isLoadFinished());
        QCOMPARE(screen->docView()->content(), DocumentView::Content::Text);
        QVERIFY(screen->docView()->plainText().contains("第一行 <b>粗体</b> & 完"));
        QVERIFY(screen->isInPreView());
        QVERIFY(screen->docView()->isVisible());
        QVERIFY(screen->flipButton() && screen->refreshButton());
        QCOMPARE(screen->navigationItem()->rightBarButtonItems().size(), 2);
        QVERIFY(UITest::visibleToasts().isEmpty());
        UITest::screenshot(m_shell.window.get(), screenshotPath("detail-document-phone.png"));

        QVERIFY(UITest::tap(screen->flipButton()));
        QVERIFY(!screen->isInPreView());
        QVERIFY(sameImage(screen->flipButton()->image(), "wz_iphone_nav_preview"));
        UITest::settle(50);
        QVERIFY(UITest::findView("标记.txt")); // the detail side's name
        UITest::screenshot(m_shell.window.get(), screenshotPath("detail-document-flipped-phone.png"));
        // Drawn this time: the flip button turns with the two sides.
        ViewTransition::setInstant(false);
        QVERIFY(UITest::tap(screen->flipButton()));
        QVERIFY(ViewTransition::isRunning(screen->contentView()));
        QVERIFY(ViewTransition::isRunning(screen->flipButton()));
        ViewTransition::setInstant(true);
        QVERIFY(screen->isInPreView());
        QVERIFY(sameImage(screen->flipButton()->image(), "wz_iphone_nav_detail"));
        QTRY_VERIFY(!ViewTransition::isRunning(screen->flipButton()) &&
                    !ViewTransition::isRunning(screen->contentView()));
        // The back button hands the list the item's name and goes.
        KVFileListViewController_WZ *list = qobject_cast<KVFileListViewController_WZ *>(
            m_shell.files()->viewControllers().value(1));
        QVERIFY(UITest::tap("返回"));
        QVERIFY(QTest::qWaitFor([&] { return m_shell.top() == list; }, 3000));
    }

    void aLocalItemHasNoNavigationButtons()
    {
        // This first screen serves to get the document into the cache and to learn its path. The
        // path is copied before the pop, as the screen may not outlive it.
        KVFilePreviewViewController_WZ *screen = pushDocumentScreen("删我.txt");
        QVERIFY(screen);
        const QString path = screen->pathFileName();
        m_shell.files()->popViewController(false);
        // Taken from a new listing, so the local flag is set on a separate item and not on the one
        // the first screen used.
        const KVFileListItemDescPtr local = named(m_env.listing("0"), "删我.txt");
        local->setIsLocal(true);
        KVFileDetail detail;
        detail.item = local;
        detail.path = path;
        detail.styleMode = KVFilePreviewStyleModeDocument;
        auto *shown = new KVFilePreviewViewController_WZ(detail);
        m_shell.files()->pushViewController(shown, false);
        UITest::settle(50);
        QVERIFY(!shown->flipButton() && !shown->refreshButton());
        QVERIFY(shown->navigationItem()->rightBarButtonItems().isEmpty());
    }

    void aDocumentThatCannotBeShownSaysSo_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("not GB18030 text") << "乱码.txt";
        QTest::newRow("a kind the view cannot show") << "表格.xlsx";
    }
    void aDocumentThatCannotBeShownSaysSo()
    {
        QFETCH(QString, name);
        KVFilePreviewViewController_WZ *screen = pushDocumentScreen(name);
        QVERIFY(screen);
        QVERIFY(waitForToast("  文档预览失败!  "));
        QVERIFY(waitUntilIdle(screen));
        // A failed load counts as finished too. The time-out test below relies on the difference:
        // a load given up there stays unfinished.
        QVERIFY(screen->isLoadFinished());
        // The screen stays, with its detail side to flip to.
        QCOMPARE(m_shell.detail(), screen);
    }

    // After a failed load the document side is a blank page: nothing of the detail side it covers
    // shows through (taps go to the document side); the detail is reached by the flip.
    void aFailedLoadLeavesABlankPage()
    {
        KVFilePreviewViewController_WZ *screen = pushDocumentScreen("表格.xlsx");
        QVERIFY(screen);
        QVERIFY(waitForToast("  文档预览失败!  "));
        QVERIFY(waitUntilIdle(screen));
        QVERIFY(waitForNoToasts());
        QVERIFY(screen->isInPreView());
        QWidget *window = m_shell.window.get();
        const QRect side(screen->docView()->mapTo(window, QPoint()), screen->docView()->size());
        QVERIFY(screen->btnSaveOrUnSave()->isVisible());
        for (Button *button : {screen->btnSaveOrUnSave(), screen->btnOpenIn(), screen->btnRename(), screen->btnDelete()})
            QVERIFY(side.contains(QRect(button->mapTo(window, QPoint()), button->size())));
        const QImage shot = window->grab().toImage();
        const qreal scale = shot.devicePixelRatio();
        const QRect pixels(QPoint(qCeil(side.left() * scale), qCeil(side.top() * scale)),
                           QPoint(qFloor((side.right() + 1) * scale) - 1, qFloor((side.bottom() + 1) * scale) - 1));
        int marked = 0;
        for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
            for (int x = pixels.left(); x <= pixels.right(); ++x)
                marked += shot.pixelColor(x, y) != QColor(Qt::white);
        }
        QCOMPARE(marked, 0);
        UITest::screenshot(window, screenshotPath("detail-document-failed-phone.png"));

        QVERIFY(UITest::tap(screen->flipButton()));
        QVERIFY(!screen->isInPreView());
        QVERIFY(UITest::findView("表格.xlsx")); // the detail side, its star with it
    }

    // The time-out only takes the overlay away with its toast: the load goes on, and its end is
    // shown or reported as any end.
    void theTimeOutLetsTheLoadGoOn()
    {
        KVFilePreviewViewController_WZ *failing = pushDocumentScreen("表格.xlsx");
        QVERIFY(failing);
        QVERIFY(!failing->loading()->hud()->isHidden());
        // Ten seconds with the load still running (its end comes on a later turn).
        failing->timeoutLoadDoc();
        QCOMPARE(UITest::visibleToasts(), QStringList{"  文档预览超时!  "});
        QVERIFY(waitUntilIdle(failing));
        QVERIFY(waitForToast("  文档预览失败!  "));
        QVERIFY(failing->isLoadFinished());

        m_shell.files()->popViewController(false);
        QVERIFY(waitForNoToasts());
        KVFilePreviewViewController_WZ *late = pushDocumentScreen("删我.txt");
        QVERIFY(late);
        late->timeoutLoadDoc();
        QCOMPARE(UITest::visibleToasts(), QStringList{"  文档预览超时!  "});
        QTRY_VERIFY(late->isLoadFinished());
        QCOMPARE(late->docView()->content(), DocumentView::Content::Text);
        QCOMPARE(late->docView()->plainText().trimmed(), QStringLiteral("删"));
        QVERIFY(!UITest::visibleToasts().contains("  文档预览失败!  "));

        // After a finished load the timer's end changes nothing.
        QVERIFY(waitForNoToasts());
        late->timeoutLoadDoc();
        QVERIFY(UITest::visibleToasts().isEmpty());
    }

    void aVideoStreamsAfterRetriesOnATimer()
    {
        KVSetClientEditionForTesting("Brenmo");
        // The test keeps its own reference, so it can read the recorded calls while the recorder
        // is installed as the current viewers.
        auto viewers = std::make_shared<RecordingViewers>();
        KVFileViewers::setCurrent(viewers);
        m_shell.build(m_env.listing("0"));
        KVFilePreviewViewController_WZ *screen = nullptr;
        {
            // The details-only screen is pushed by the default viewers.
            KVFileViewers::setCurrent(nullptr);
            screen = m_shell.openDetails("演示.avi");
            KVFileViewers::setCurrent(viewers);
        }
        QVERIFY(screen);
        // A short delay between attempts keeps the test quick; the retries still run on the timer.
        screen->setStreamRetryDelayMs(50);
        QVERIFY(m_env.server.control("qorta_api_file_vexa_get_video_url error=900 times=2"));
        QVERIFY(UITest::tap(screen->flipButton()));
        QVERIFY(!screen->loading()->hud()->isHidden());
        QVERIFY(QTest::qWaitFor([&] { return !viewers->calls.isEmpty(); }, 5000));
        // Two refusals and then the answer with the address make three requests.
        QCOMPARE(m_env.requestsOf("qorta_api_file_vexa_get_video_url"), 3);
        QVERIFY(viewers->calls.first().startsWith("movie http"));
        QVERIFY(waitUntilIdle(screen));

        // Refused four times: the overlay goes, with no message.
        viewers->calls.clear();
        m_env.clearLog();
        // Without a times limit the refusal stands for each request that follows, so the screen
        // runs through all its attempts: the first and three retries make four.
        QVERIFY(m_env.server.control("qorta_api_file_vexa_get_video_url error=900"));
        QVERIFY(UITest::tap(screen->flipButton()));
        QVERIFY(QTest::qWaitFor([&] { return screen->loading()->hud()->isHidden(); }, 5000));
        // Waits for four retry delays of 50 ms, so a fifth request would have been sent and
        // counted by now.
        UITest::settle(200);
        QCOMPARE(m_env.requestsOf("qorta_api_file_vexa_get_video_url"), 4);
        QVERIFY(viewers->calls.isEmpty());
        QVERIFY(UITest::visibleToasts().isEmpty());

        // An answer that is neither an address nor an error (here a reply cut short): the overlay
        // goes, nothing is asked again and nothing plays.
        m_env.clearLog();
        // The standing refusal from the step above has to be lifted first, so that the reply cut
        // short is what the next request meets.
        QVERIFY(m_env.server.control("clear"));
        QVERIFY(m_env.server.control("qorta_api_file_vexa_get_video_url body=short times=1"));
        QVERIFY(UITest::tap(screen->flipButton()));
        QVERIFY(QTest::qWaitFor([&] { return screen->loading()->hud()->isHidden(); }, 5000));
        UITest::settle(200);
        // One request shows that an unreadable answer is not treated like a refusal, which would
        // have been tried again after 50 ms.
        QCOMPARE(m_env.requestsOf("qorta_api_file_vexa_get_video_url"), 1);
        QVERIFY(viewers->calls.isEmpty());

        // A screen that goes between two attempts asks no more.
        m_env.clearLog();
        screen->setStreamRetryDelayMs(300);
        QVERIFY(UITest::tap(screen->flipButton()));
        QVERIFY(QTest::qWaitFor([&] { return m_env.requestsOf("qorta_api_file_vexa_get_video_url") == 1; }, 3000));
        m_shell.files()->popViewController(false);
        UITest::settle(800);
        QCOMPARE(m_env.requestsOf("qorta_api_file_vexa_get_video_url"), 1);
    }
};

// QTEST_MAIN supplies main and the application object the widgets need, then runs the slots in the
// order they are declared.
QTEST_MAIN(TestDetailScreen)
#include "tst_detailscreen.moc"
