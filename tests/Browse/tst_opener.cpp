// The screen plumbing without a server: viewers made by their makers (placeholders without one)
// and shown with the layout's verb, the split view's detail pane and favourites refresh working
// with whatever screen a maker made, and the reply steps of the screen request helper.
#include "common/KVScreenTestEnvironment.h"

#include "Browse/KVFileOpener.h"
#include "Browse/KVScreenMakers.h"
#include "Browse/KVShowsItem.h"
#include "Kit/UI/KVScreenRequests.h"
#include "Kit/UI/Loading.h"
#include "Protocol/jXMLToDictionaryReader.h"
#include "Shell/KVMainTabs.h"
#include "Shell/KVMainViewSplitViewController.h"
#include "Shell/KVPlaceholderViewController.h"
#include "UIFrameworks/WZ/KVWelcomeDetailViewController_WZ.h"

using namespace KVScreenTest;

namespace {

KVFileListItemDescPtr file(const QString &name)
{
    auto item = std::make_shared<KVFileListItemDesc>();
    item->setType(KVFileListItemTypeFile);
    item->setItemName(name);
    item->setMd5("md5-" + name);
    return item;
}

// A viewer as a previewer will be: it says which item it shows.
class ShowingScreen : public ViewController, public KVShowsItem
{
public:
    explicit ShowingScreen(KVFileListItemDescPtr item)
        : m_item(std::move(item))
    {}
    KVFileListItemDescPtr shownItem() const override { return m_item; }

private:
    KVFileListItemDescPtr m_item;
};

// A favourites list as the favourites screen will be: it counts its reloads.
class ReloadingScreen : public ViewController, public KVReloadable
{
public:
    void reloadLocalDisk() override { ++reloads; }
    int reloads = 0;
};

// A screen that sends requests.
class RequestingScreen : public ViewController, public KorvelWebServiceDelegate
{
public:
    KVScreenRequests requests{this, this};
};

KorvelReplyOutcome errorWithCode(const QString &code)
{
    return KorvelReplyOutcome::of(
        200, jXMLToDictionaryReader::dictionaryForXMLString(
                 QStringLiteral("<r status=\"error\"><error_info><code>%1</code></error_info></r>").arg(code)));
}

} // namespace

class TestOpener : public QObject
{
    Q_OBJECT

    KVScreenTestEnvironment m_env; // the bridge and the makers of the registration file
    std::unique_ptr<Window> m_window;

    KVMainViewSplitViewController *tabletShell()
    {
        // A session, or the shell's login check puts the login screen in its place.
        KVAccountInfo::sharedKVAccountInfo().setAuthCode(QStringLiteral("code"));
        auto *split = new KVMainViewSplitViewController;
        auto *master = new TabBarController;
        KVInstallMainTabs(master, true, {}, rootFolder());
        split->setViewControllers({master, new NavigationController(new KVWelcomeDetailViewController_WZ)});
        m_window->setRootViewController(split);
        UITest::settle();
        return split;
    }

private slots:
    void init()
    {
        m_env.reset(Device::Phone);
        KVScreenMakers::clearAll();
        KVRegisterScreens();
        m_window = std::make_unique<Window>();
        m_window->makeKeyAndVisible();
    }

    void cleanup()
    {
        m_window.reset();
        KVScreenMakers::clearAll();
        KVRegisterScreens();
        UITest::settle();
    }

    void makersAndPlaceholders()
    {
        const KVFileListItemDescPtr song = file("a.mp3");
        KVScreenMakers::setViewerMaker(KVViewerKind::Music, nullptr);
        ViewController *fallback = KVScreenMakers::makeViewer(KVViewerKind::Music, {.item = song});
        auto *placeholder = qobject_cast<KVPlaceholderViewController *>(fallback);
        QVERIFY(placeholder);
        QCOMPARE(placeholder->title(), QStringLiteral("a.mp3"));
        QCOMPARE(placeholder->shownItem(), song);
        QCOMPARE(KVScreenMakers::viewerKindOf(fallback), int(KVViewerKind::Music));
        delete fallback;

        KVViewerArgs seen;
        KVScreenMakers::setViewerMaker(KVViewerKind::Music, [&seen](const KVViewerArgs &args) {
            seen = args;
            return new ShowingScreen(args.item);
        });
        std::unique_ptr<ViewController> made(
            KVScreenMakers::makeViewer(KVViewerKind::Music, {.item = song, .path = "/p", .tablet = true}));
        QVERIFY(dynamic_cast<ShowingScreen *>(made.get()));
        QCOMPARE(seen.path, QStringLiteral("/p"));
        QVERIFY(seen.tablet);
        QCOMPARE(KVScreenMakers::viewerKindOf(made.get()), int(KVViewerKind::Music));
        QCOMPARE(KVScreenMakers::viewerKindOf(nullptr), -1);

        // Tabs: the placeholder until a maker is registered.
        KVScreenMakers::setTabMaker(KVMainTab::Settings, nullptr);
        std::unique_ptr<ViewController> tab(KVScreenMakers::makeTab(KVMainTab::Settings));
        QVERIFY(qobject_cast<KVPlaceholderViewController *>(tab.get()));
        KVScreenMakers::setTabMaker(KVMainTab::Settings, [] { return new ReloadingScreen; });
        std::unique_ptr<ViewController> real(KVScreenMakers::makeTab(KVMainTab::Settings));
        QVERIFY(dynamic_cast<ReloadingScreen *>(real.get()));
    }

    // Phone: the detail screen is pushed, a document replacing a detail screen on top; a kind
    // without a maker shows nothing, as before the viewers existed.
    void phoneShowVerbs()
    {
        KVScreenMakers::setViewerMaker(KVViewerKind::Detail, nullptr);
        auto *nav = new NavigationController(new ViewController);
        m_window->setRootViewController(nav);
        UITest::settle();
        KVFileDetail detail;
        detail.item = file("a.pdf");
        KVFileViewers::current().pushDetail(nav, detail);
        QCOMPARE(nav->viewControllers().size(), 1);

        KVScreenMakers::setViewerMaker(KVViewerKind::Detail,
                                       [](const KVViewerArgs &args) { return new ShowingScreen(args.detail.item); });
        KVFileViewers::current().pushDetail(nav, detail);
        QCOMPARE(nav->viewControllers().size(), 2);
        detail.item = file("b.pdf");
        KVFileViewers::current().pushDetail(nav, detail);
        QCOMPARE(nav->viewControllers().size(), 2);
        QCOMPARE(dynamic_cast<ShowingScreen *>(nav->topViewController())->shownItem(), detail.item);
        detail.styleMode = KVFilePreviewStyleModeDetailsOnly;
        KVFileViewers::current().pushDetail(nav, detail);
        QCOMPARE(nav->viewControllers().size(), 3);

        KVScreenMakers::setViewerMaker(KVViewerKind::Music, [](const KVViewerArgs &args) { return new ShowingScreen(args.item); });
        KVFileViewers::current().presentMusic(nav, file("c.mp3"), "/c.mp3");
        QVERIFY(dynamic_cast<ShowingScreen *>(nav->presentedViewController()));
    }

    // Tablet: whatever a maker made fills the detail pane; a document gets a stack of its own; a
    // deletion of the item shown brings the welcome screen back, of another item nothing.
    void detailPaneWorksWithAnyMadeScreen()
    {
        m_env.reset(Device::Tablet);
        KVMainViewSplitViewController *split = tabletShell();
        const KVFileListItemDescPtr picture = file("p.jpg"), other = file("q.jpg");
        KVScreenMakers::setViewerMaker(KVViewerKind::Pictures, [](const KVViewerArgs &args) {
            return new ShowingScreen(args.items.value(args.index));
        });
        split->showPicPreviewControllerWithItems({other, picture}, 1);
        NavigationController *detail = split->detailNavigationController();
        QCOMPARE(detail->viewControllers().size(), 1);
        QCOMPARE(dynamic_cast<ShowingScreen *>(detail->topViewController())->shownItem(), picture);

        split->refreshDetailViewController(other);
        QCOMPARE(detail->viewControllers().size(), 1);
        // Shown in full screen, behind a hidden bar as the previewers have it: the welcome screen
        // comes with its bar and the master pane, so the lists can be reached again.
        detail->setNavigationBarHidden(true);
        split->toggleMasterVisible();
        QVERIFY(split->isMasterHidden());
        split->refreshDetailViewController(picture);
        QVERIFY(qobject_cast<KVWelcomeDetailViewController_WZ *>(detail->topViewController()));
        QVERIFY(!split->isMasterHidden());
        QVERIFY(!detail->isNavigationBarHidden());

        // Without a maker the document placeholder, titled with the file, in a new stack.
        KVScreenMakers::setViewerMaker(KVViewerKind::Document, nullptr);
        split->showDocPreviewController(other);
        NavigationController *stack = split->detailNavigationController();
        QVERIFY(stack != detail);
        QCOMPARE(stack->viewControllers().size(), 1);
        QCOMPARE(stack->topViewController()->title(), QStringLiteral("q.jpg"));
        split->refreshDetailViewController(other);
        QVERIFY(qobject_cast<KVWelcomeDetailViewController_WZ *>(stack->topViewController()));
    }

    // The favourites list reloads only while it is the top of its tab, second from the end.
    void favouritesRefreshReachesOnlyTheListOnTop_data()
    {
        QTest::addColumn<QString>("edition");
        QTest::newRow("Brenmo") << "Brenmo";
        QTest::newRow("Rondell") << "Rondell";
    }
    void favouritesRefreshReachesOnlyTheListOnTop()
    {
        QFETCH(QString, edition);
        m_env.reset(Device::Tablet);
        m_env.setEdition(edition);
        auto *list = new ReloadingScreen;
        KVScreenMakers::setTabMaker(KVMainTab::Favourites, [list] { return list; });
        KVMainViewSplitViewController *split = tabletShell();
        split->refreshLocalDiskViewController();
        QCOMPARE(list->reloads, 1);
        list->navigationController()->pushViewController(new ShowingScreen(file("f.txt")), false);
        split->refreshLocalDiskViewController();
        QCOMPARE(list->reloads, 1);
        KVSetClientEditionForTesting(QString());
    }

    void requestHelperSteps()
    {
        auto *screen = new RequestingScreen;
        m_window->setRootViewController(screen);
        UITest::settle();
        screen->requests.showBusy(QStringLiteral("请稍候"));
        TnProgressHUD *hud = screen->requests.loading()->hud();
        QCOMPARE(hud->parentWidget(), screen->view());
        QVERIFY(hud->isVisible());
        QCOMPARE(hud->labelText(), QStringLiteral("请稍候"));
        screen->requests.hideBusy();
        QTRY_VERIFY(!hud->isVisible());

        KVScreenRequests::toast(QStringLiteral("提示文字"), screen->view(), QuipGravityTop);
        QCOMPARE(UITest::visibleToasts(), QStringList{QStringLiteral("提示文字")});

        const KVKorvelUserInfoPtr user = KVAccountInfo::sharedKVAccountInfo().KVUserInfo();
        user->setBindZRB("YES");
        user->setBindTV("YES");
        QCOMPARE(KVScreenRequests::clearBindingFor(errorWithCode("751")), KVClearedBinding::None);
        QCOMPARE(user->bindZRB(), QStringLiteral("YES"));
        QCOMPARE(KVScreenRequests::clearBindingFor(errorWithCode("700")), KVClearedBinding::ZRB);
        QVERIFY(user->bindZRB().isNull());
        QCOMPARE(user->bindTV(), QStringLiteral("YES"));
        QCOMPARE(KVScreenRequests::clearBindingFor(errorWithCode("701")), KVClearedBinding::TV);
        QVERIFY(user->bindTV().isNull());
    }
};

QTEST_MAIN(TestOpener)
#include "tst_opener.moc"
