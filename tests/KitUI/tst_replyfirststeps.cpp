// A reply's first steps on the screens that share them: for a status other than 200 and for the
// server's refusal, each screen's own toast text, in its own view and at its own placement, with
// its busy overlay gone and nothing else toasted.
#include "common/KVScreenTestEnvironment.h"

#include "Browse/KVMusicPlayerViewController.h"
#include "Browse/KVPopFileMoreViewController.h"
#include "Kit/UI/Loading.h"
#include "Kit/UI/jLibAdditions.h"
#include "Kit/UI/Quip.h"
#include "Platform/UI/BarItems.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Popover.h"
#include "Platform/UI/TextField.h"
#include "Shell/KVBindViewControllers.h"
#include "Shell/KVMainViewSplitViewController.h"
#include "Shell/KVRegViewController.h"
#include "Shell/KVSetupViewController.h"
#include "UIFrameworks/WZ/KVFileListViewController_WZ.h"
#include "UIFrameworks/WZ/KVFilePreviewViewController_WZ.h"
#include "UIFrameworks/WZ/KVPickupUploadDirTableViewController_WZ.h"
#include "Upload/KVTVListViewController.h"

using namespace KVScreenTest;

namespace {
// Names the screen and action of a row. trigger() has one case for each value, and the test body
// treats the registration values and the push to the TV specially, so a new value needs a case
// there as well as its rows.
enum class Site {
    ListDelete,      // phone folder list: swipe-delete
    ListOpen,        // phone folder list: open a folder
    DetailDelete,    // phone detail screen: delete
    DetailRefresh,   // phone detail screen: refresh
    PopoverDelete,   // tablet previewer's pop-over: delete
    PreviewRefresh,  // tablet previewer: refresh
    PreviewPushToTV, // tablet previewer: push to the TV
    EmailBinding,    // e-mail binding
    Registration,    // registration
    RegistrationCode, // registration: the SMS code
    Settings,        // settings tab: the disk information
    TVList,          // TV space: the recordings
    TVHistory,       // TV space: the push history
    PickerNewFolder, // upload folder picker: a new folder
};

// Expected for status 500 on the sites whose rows come from the rows helper; the folder picker has
// a text of its own.
const QString noNetwork = QStringLiteral("无法连接到网络,请检查相关网络配置");
} // namespace
// Lets a Site travel through QVariant from the data rows to QFETCH.
Q_DECLARE_METATYPE(Site)

class TestReplyFirstSteps : public QObject
{
    Q_OBJECT

    KVScreenTestEnvironment m_env;
    // Screens shown on their own live in this window, tablet previewers in m_shell and
    // registration in the environment's window. cleanup() therefore has to empty three places.
    std::unique_ptr<Window> m_window;
    MainTabsWindow m_shell;

    // What a row's screen shows its toasts in, and its busy overlay (none for a screen without).
    struct Shown
    {
        // A QPointer turns null when its widget is destroyed, so a view that vanished after the
        // request is noticed instead of being read.
        QPointer<QWidget> toastView;
        // A function, not a pointer, so the overlay is looked up when the check asks for it. Left
        // empty, it makes the test skip the overlay check.
        std::function<Loading *()> overlay;
    };

    // Replaces the window of an earlier call, so screens from before must not be used afterwards.
    // Settling lets the new screen finish its first layout and events before a test acts on it.
    void showInWindow(ViewController *root)
    {
        m_window = std::make_unique<Window>();
        m_window->setRootViewController(root);
        m_window->makeKeyAndVisible();
        UITest::settle();
    }

    KVFileListViewController_WZ *phoneList()
    {
        auto *list = new KVFileListViewController_WZ(m_env.listing("0"), rootFolder());
        showInWindow(new NavigationController(list));
        return list;
    }

    // Opens the detail screen as a user would, through the row's accessory button. The result is
    // null when the top screen is of another class, for instance because nothing was pushed;
    // callers check for that.
    KVFilePreviewViewController_WZ *phoneDetail(const QString &name)
    {
        KVFileListViewController_WZ *list = phoneList();
        // indexOf gives -1 for an item that is not in the list, so the name has to exist in the
        // fixture.
        const int row = int(list->items().indexOf(named(list->items(), name)));
        list->accessoryButtonTappedForRowWithIndexPath(list->tableView(), {0, row});
        UITest::settle(50);
        return qobject_cast<KVFilePreviewViewController_WZ *>(list->navigationController()->topViewController());
    }

    // A previewer in the detail pane of a tablet shell; the music player of a file that is not on
    // the device loads nothing.
    KVFileOpenViewController *tabletPreviewer(const QString &name)
    {
        // The lambda sets the tabs as the master pane and an empty screen as the detail pane,
        // which the previewer replaces below.
        m_shell.build(true, m_env.listing("0"), [](TabBarController *master) {
            auto *split = new KVMainViewSplitViewController;
            split->setViewControllers({master, new NavigationController(new ViewController)});
            return split;
        });
        // Looked up before the screen is created, so a name missing from the listing returns null
        // without leaving an unowned screen behind.
        const KVFileListItemDescPtr desc = named(m_env.listing("0"), name);
        if (!desc)
            return nullptr;
        auto *screen = new KVMusicPlayerViewController(KVFileOpenViewController::tabletLayout);
        screen->setDesc(desc);
        auto *split = qobject_cast<KVMainViewSplitViewController *>(m_shell.window->rootViewController());
        split->detailNavigationController()->setViewControllers({screen}, false);
        UITest::settle();
        return screen;
    }

    // Opens the row's screen and sends its request; the fault is set just before.
    Shown trigger(Site site, const QString &fault)
    {
        // For a settings row the line becomes "qorta_api_disk_info status=500 times=1". Each case
        // calls this as late as it can, so that requests made while the screen was opening do not
        // meet the fault meant for the action under test.
        const auto setFault = [&] { QVERIFY(m_env.server.control(fault + QStringLiteral(" times=1"))); };
        switch (site) {
        case Site::ListDelete: {
            KVFileListViewController_WZ *list = phoneList();
            setFault();
            const int row = int(list->items().indexOf(named(list->items(), "删我.txt")));
            list->commitEditingStyle(list->tableView(), TableView::EditingDelete, {0, row});
            return {list->view(), [list] { return list->loadView(); }};
        }
        case Site::ListOpen: {
            // The list is already filled at this point. Opening a folder uses the listing method
            // again, so a fault set any earlier could hit the first listing instead.
            KVFileListViewController_WZ *list = phoneList();
            setFault();
            list->tableView()->tapRow({0, int(list->items().indexOf(named(list->items(), "文档")))});
            return {list->view(), [list] { return list->loadView(); }};
        }
        case Site::DetailDelete: {
            KVFilePreviewViewController_WZ *detail = phoneDetail("删我.txt");
            if (!detail)
                return {};
            // The screen is open by now; the delete is confirmed in an alert, so the fault is in
            // place before the confirming button is pressed.
            setFault();
            detail->onDeleteBtnClick();
            if (!UITest::pressAlertButton("删除"))
                return {};
            // Handing back the overlay through a lambda captures the screen pointer, which stays
            // usable as long as the window does; the checks run before cleanup().
            return {detail->view(), [detail] { return detail->loading(); }};
        }
        case Site::DetailRefresh: {
            KVFilePreviewViewController_WZ *detail = phoneDetail("删我.txt");
            if (!detail)
                return {};
            setFault();
            detail->onClickRefresh();
            return {detail->view(), [detail] { return detail->loading(); }};
        }
        case Site::PopoverDelete: {
            KVFileOpenViewController *screen = tabletPreviewer("notes");
            if (!screen || !UITest::tap(screen->topToolbarMoreActionItem()->customView()))
                return {};
            // Gives the pop-over time to appear before its content controller is asked for.
            UITest::settle();
            auto *popover = qobject_cast<KVPopFileMoreViewController *>(
                screen->moreActionsPopover()->contentViewController());
            setFault();
            // The order matters: a failed cast stops the chain before any tap, and the alert can
            // be answered only after the tap has raised it. The spaces inside the button title are
            // part of the text being matched.
            if (!popover || !UITest::tap("删     除") || !UITest::pressAlertButton("删除"))
                return {};
            // The toast is expected in the previewer's view, while the busy overlay belongs to the
            // pop-over, so the two come from different screens.
            return {screen->view(), [popover] { return popover->loading(); }};
        }
        case Site::PreviewRefresh: {
            KVFileOpenViewController *screen = tabletPreviewer("notes");
            if (!screen)
                return {};
            setFault();
            screen->onClickRefresh();
            return {screen->view(), [screen] { return screen->loading(); }};
        }
        case Site::PreviewPushToTV: {
            KVFileOpenViewController *screen = tabletPreviewer("notes");
            if (!screen)
                return {};
            setFault();
            screen->onBtnSynTVClick();
            return {screen->view(), [screen] { return screen->loading(); }};
        }
        case Site::Settings: {
            // This screen sends its request while it is being shown, so the fault has to be set
            // before it is created. The two TV screens below follow the same order.
            setFault();
            auto *screen = new KVSetupViewController;
            showInWindow(new NavigationController(screen));
            // No overlay is given here, so the row checks the toast alone.
            return {screen->view(), {}};
        }
        case Site::TVList: {
            setFault();
            auto *screen = new KVTVListViewController;
            showInWindow(new NavigationController(screen));
            return {screen->view(), [screen] { return screen->requests().loading(); }};
        }
        case Site::TVHistory: {
            setFault();
            auto *screen = new KVUploadTVInDBViewController;
            showInWindow(new NavigationController(screen));
            return {screen->view(), [screen] { return screen->requests().loading(); }};
        }
        case Site::PickerNewFolder: {
            auto *below = new ViewController;
            auto *nav = new NavigationController(below);
            showInWindow(nav);
            auto *picker = new KVPickupUploadDirTableViewController_WZ(below, below, m_env.listing("0"), rootFolder());
            nav->pushViewController(picker, false);
            UITest::settle();
            // Without the alert there is no text field to type the folder name into, hence the
            // check before going on.
            if (!UITest::tap(picker->createDirBarBtnItem()) || !UITest::topAlert())
                return {};
            UITest::type(jLibAdditions::textFieldAtIndex_jLib(UITest::topAlert(), 0), QStringLiteral("新的"));
            // Set after the picker has settled and the name is typed, right before the button that
            // sends the request.
            setFault();
            if (!UITest::pressAlertButton(QStringLiteral("确定")))
                return {};
            return {picker->view(), [picker] { return picker->busyOverlay(); }};
        }
        case Site::EmailBinding: {
            auto *screen = new KVBindEmailViewController;
            showInWindow(new NavigationController(screen));
            UITest::type(screen->txtEmail(), "a@b.c");
            setFault();
            if (!UITest::tap(QStringLiteral("绑定")))
                return {};
            return {screen->view(), [screen] { return screen->requests().loading(); }};
        }
        case Site::Registration:
        case Site::RegistrationCode: {
            // Registration is reached from the launch screen without a session, so the test body
            // skips the login for these two sites.
            m_env.launch();
            if (!UITest::tap(QStringLiteral("注册新帐号")))
                return {};
            UITest::settle();
            // The screen is expected to be the window's root, not pushed on a stack; the cast
            // gives null if the tap led elsewhere.
            auto *screen = qobject_cast<KVRegViewController *>(m_env.window->rootViewController());
            if (!screen)
                return {};
            // Fields and texts are matched by index. The last two texts are equal, because the
            // password and its confirmation have to agree for the form to be sent.
            const QList<TextField *> fields{screen->txtTel(), screen->txtValidate(), screen->txtPWd(),
                                            screen->txtPwdConfirm()};
            const QStringList texts{"13900005555", "123456", "secret1", "secret1"};
            for (int i = 0; i < fields.size(); ++i)
                UITest::type(fields.at(i), texts.at(i));
            setFault();
            // Both sites fill in the same form and differ only in the button pressed, and so in
            // the request that goes out.
            if (!UITest::tap(site == Site::Registration ? QStringLiteral("注册") : QStringLiteral("获取验证码")))
                return {};
            // Toasts here sit in the image view, not in the screen's own view. toastsIn looks at
            // direct children only, so returning the outer view would find none.
            return {screen->imgvReg(), [screen] { return screen->requests().loading(); }};
        }
        }
        // The cases above all return by themselves. An empty Shown has a null toastView, which is
        // how a failed step in any case reaches the test's first check.
        return {};
    }

    // The toasts shown in the view, as "text@top" or "text@bottom".
    static QStringList toastsIn(QWidget *view)
    {
        QStringList shown;
        // Direct children only: a toast placed in a parent or nested view does not count as shown
        // here, which is what ties a text to its own view.
        for (QWidget *box : view->findChildren<QWidget *>(QStringLiteral("KVToast"), Qt::FindDirectChildrenOnly)) {
            if (box->isVisible())
                shown << box->accessibleName() +
                             (box->geometry().center().y() < view->height() / 2 ? QStringLiteral("@top")
                                                                                 : QStringLiteral("@bottom"));
        }
        return shown;
    }

private slots:
    // One server serves the whole run; the rows reset the environment instead of starting it
    // again.
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_env.startServer(&error, browseFixture), qPrintable(error));
    }

    void cleanup()
    {
        // Alerts are dismissed while the windows they were raised over still exist; the windows go
        // next, and the environment closes after them. The last settle lets pending events run out
        // before the next row.
        for (AlertView *alert : UITest::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        m_window.reset();
        m_shell.window.reset();
        m_env.close();
        UITest::settle(50);
    }

    void failedAndRefusedReplies_data()
    {
        QTest::addColumn<Site>("site");
        QTest::addColumn<Device::Idiom>("idiom");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("toast"); // text@placement
        const QString del = QStringLiteral("qorta_api_kvfile_del_id"), list = QStringLiteral("qorta_api_file_list_id"),
                      get = QStringLiteral("qorta_api_kvfile_get_id"), email = QStringLiteral("qorta_api_manage_vexa_bind_email"),
                      reg = QStringLiteral("qorta_register_mobile");
        const QString refused = QStringLiteral(" error=900 msg=%E6%8B%92%E7%BB%9D%E4%BA%86"); // 拒绝了
        // The refresh rows expect this fixed text for a refusal, not the server's message. The
        // blanks at both ends belong to it.
        const QString busy = QStringLiteral(" 获取文件目录发生错误，请重试 ");
        // Adds two rows for a site. For settings, "qorta_api_disk_info status=500" expects the
        // network text at the bottom, and the same method with error=900 expects "拒绝了@bottom".
        const auto rows = [&](const char *name, Site site, Device::Idiom idiom, const QString &method,
                              const QString &refusal, const QString &placement) {
            QTest::addRow("%s, status 500", name) << site << idiom << method + " status=500" << noNetwork + placement;
            QTest::addRow("%s, refused", name) << site << idiom << method + refused << refusal + placement;
        };
        rows("list delete", Site::ListDelete, Device::Phone, del, "拒绝了", "@bottom");
        rows("list open", Site::ListOpen, Device::Phone, list, "拒绝了", "@bottom");
        // Error 751 has a text of its own for a folder without rights, so it needs a row besides
        // the general refusal.
        QTest::addRow("list open, 751") << Site::ListOpen << Device::Phone << list + " error=751"
                                        << "对此目录没有权限@bottom";
        rows("detail delete", Site::DetailDelete, Device::Phone, del, "拒绝了", "@bottom");
        rows("detail refresh", Site::DetailRefresh, Device::Phone, get, busy, "@bottom");
        rows("pop-over delete", Site::PopoverDelete, Device::Tablet, del, "拒绝了", "@bottom");
        rows("previewer refresh", Site::PreviewRefresh, Device::Tablet, get, busy, "@bottom");
        rows("previewer push to the TV", Site::PreviewPushToTV, Device::Tablet,
             "qorta_api_manage_vexa_upload_file_to_tv", "拒绝了", "@bottom");
        rows("settings", Site::Settings, Device::Phone, "qorta_api_disk_info", "拒绝了", "@bottom");
        rows("TV list", Site::TVList, Device::Phone, "qorta_api_manage_vexa_get_tv_file_by_page", "拒绝了", "@bottom");
        // The history shows its toast at the top although the recordings list of the same TV space
        // uses the bottom.
        rows("TV history", Site::TVHistory, Device::Phone, "qorta_api_manage_vexa_query_tasks", "拒绝了", "@top");
        // Written out singly because both texts belong to the picker: status 500 does not give the
        // network text, and a refusal does not repeat the server's message.
        QTest::addRow("picker new folder, status 500")
            << Site::PickerNewFolder << Device::Phone << "qorta_api_dir_add_id status=500" << "  创建目录云服务失效  @bottom";
        QTest::addRow("picker new folder, refused")
            << Site::PickerNewFolder << Device::Phone << "qorta_api_dir_add_id" + refused << "  创建目录失败  @bottom";
        rows("registration code", Site::RegistrationCode, Device::Phone, "qorta_register_code", "拒绝了", "@top");
        rows("e-mail binding", Site::EmailBinding, Device::Phone, email, "拒绝了", "@top");
        rows("registration", Site::Registration, Device::Phone, reg, "拒绝了", "@top");
    }
    void failedAndRefusedReplies()
    {
        QFETCH(Site, site);
        QFETCH(Device::Idiom, idiom);
        QFETCH(QString, fault);
        QFETCH(QString, toast);
        // Comes first, since the phone or tablet idiom has to be set before any screen is built.
        m_env.reset(idiom);
        // Other editions skip the row instead of failing it.
        if (site == Site::PreviewPushToTV && !KVClientEditionIs(QLatin1String("Brenmo")))
            QSKIP("the push to the TV is a Brenmo edition's");
        if (site != Site::Registration && site != Site::RegistrationCode) {
            QString error;
            QVERIFY2(m_env.logInSession("tester", "tester12", &error), qPrintable(error));
            // Bound, so no binding alert follows.
            KVAccountInfo::sharedKVAccountInfo().KVUserInfo()->setBindZRB(QStringLiteral("zrb1"));
            KVAccountInfo::sharedKVAccountInfo().KVUserInfo()->setBindTV(QStringLiteral("tv1"));
        }
        const Shown shown = trigger(site, fault);
        // Fails at once when trigger() gave up on a step, instead of waiting for a toast that
        // cannot come.
        QVERIFY(shown.toastView);
        // The reply arrives later, so this polls. If the view stays empty, the message lists the
        // toasts visible anywhere, which shows whether one landed in the wrong view.
        QTRY_VERIFY2(!toastsIn(shown.toastView).isEmpty(), qPrintable(UITest::visibleToasts().join('|')));
        QCOMPARE(toastsIn(shown.toastView), QStringList{toast});
        // toastsIn covers one view, while this counts the toasts visible anywhere, so a second one
        // in another place is caught.
        QCOMPARE(UITest::visibleToasts().size(), 1);
        // Polled as well, because the overlay may disappear a little after the toast shows up.
        if (shown.overlay)
            QTRY_VERIFY(!shown.overlay()->hud()->isVisible());
        // The failure must be told by the toast alone, with no alert on top.
        QVERIFY(UITest::visibleAlerts().isEmpty());
    }
};

QTEST_MAIN(TestReplyFirstSteps)
#include "tst_replyfirststeps.moc"
