// The TV-space tab against the development server: the recordings and their query, the push
// history and its failure toast, the "无内容" row, and the "700" and "701" alerts with the binding
// screens they open.
#include "SettingsTestSupport.h"

#include "Kit/UI/Loading.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/TextField.h"
#include "Shell/KVBindViewControllers.h"
#include "Upload/KVTVListViewController.h"

class TestTVSpace : public QObject, private SettingsTestSupport
{
    Q_OBJECT
public:
    TestTVSpace()
        : SettingsTestSupport(environment)
    {}

    // Returns null when the shell does not appear within ten seconds or when the tab does not hold
    // the expected screen, so callers check the result before using it.
    KVTVListViewController *openTVSpace(Device::Idiom idiom, const QString &name, const QString &password)
    {
        env.reset(idiom);
        env.launch();
        env.typeLogin(name, password);
        TabBarController *tabs = nullptr;
        // The login chain's requests and the shell's delay; the shells' own start wait is as long.
        if (!QTest::qWaitFor([&] { return (tabs = shellTabs()) != nullptr; }, 10000))
            return nullptr;
        UITest::settle(50);
        tabs->setSelectedIndex(KVMainTabPosition(KVMainTab::TVSpace));
        UITest::settle();
        auto *navigation = qobject_cast<NavigationController *>(tabs->selectedViewController());
        // value(0) gives null for an empty stack, where at(0) would assert, and the cast passes
        // that null on.
        return navigation ? qobject_cast<KVTVListViewController *>(navigation->viewControllers().value(0)) : nullptr;
    }

    // Joins the cell's own text with the texts of the labels at any depth in its content view,
    // parted by "|". Callers use startsWith for the title and contains for a label further in; a
    // cell without such labels compares equal to its plain text.
    static QString rowText(TableView *table, int row)
    {
        TableViewCell *cell = table->cellForRowAtIndexPath({0, row});
        // A text in place of a crash: the failed compare then prints what was found.
        if (!cell)
            return QStringLiteral("<no cell>");
        QStringList texts{cell->textLabel()->text().trimmed()};
        for (Label *label : cell->contentView()->findChildren<Label *>())
            texts << label->text();
        return texts.join(u'|');
    }

    int sent(const QString &method) const { return int(env.requestNames().count(method)); }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(env.startServer(&error), qPrintable(error));
    }
    void cleanup() { env.close(); }

    void theRecordingsAndTheHistory_data()
    {
        QTest::addColumn<Device::Idiom>("idiom");
        QTest::newRow("phone") << Device::Phone;
        QTest::newRow("tablet") << Device::Tablet;
    }
    void theRecordingsAndTheHistory()
    {
        QFETCH(Device::Idiom, idiom);
        KVTVListViewController *screen = openTVSpace(idiom, QStringLiteral("demo"), QStringLiteral("demo1234"));
        QVERIFY(screen);
        QTRY_COMPARE(screen->items().size(), 2);
        QCOMPARE(screen->tableView()->numberOfRowsInSection(0), 2);
        QVERIFY2(rowText(screen->tableView(), 0).startsWith(QStringLiteral("晚间新闻 第一期")),
                 qPrintable(rowText(screen->tableView(), 0)));
        QVERIFY(!screen->synTVAlertView()); // both bound: no alert
        // Gives a surplus request time to reach the server; counted at once, a second one would be
        // missed.
        QTest::qWait(100);
        // The exact 1 needs a request list that starts afresh for each data row, as the phone and
        // the tablet row both expect it.
        QCOMPARE(sent(QStringLiteral("qorta_api_manage_vexa_get_tv_file_by_page")), 1); // one per appearance
        // The first value fills "page" and the second "perpage", signed like every API request.
        QString query;
        for (const QString &line : env.requestLines())
            if (line.contains(QLatin1String("qorta_api_manage_vexa_get_tv_file_by_page")))
                query = line;
        // The closing "&" pins the whole number: "perpage=1&" would not match "perpage=1000&".
        QVERIFY(query.contains(QLatin1String("page=1000&")));
        QVERIFY(query.contains(QLatin1String("perpage=1&")));
        QVERIFY(query.contains(QLatin1String("&sign=")));
        // The loading display has to be gone before the picture is taken, or it would cover the
        // rows.
        QTRY_VERIFY(!screen->requests().loading()->hud()->isVisible());
        QVERIFY(UITest::screenshot(env.window.get(), KVScreenTestEnvironment::screenshotPath(
                                                         idiom == Device::Phone ? "tvspace_phone" : "tvspace_tablet")));

        // Coming back with recordings loaded asks nothing.
        const int lists = sent(QStringLiteral("qorta_api_manage_vexa_get_tv_file_by_page"));
        shellTabs()->setSelectedIndex(0);
        UITest::settle();
        shellTabs()->setSelectedIndex(KVMainTabPosition(KVMainTab::TVSpace));
        UITest::settle(100);
        QCOMPARE(sent(QStringLiteral("qorta_api_manage_vexa_get_tv_file_by_page")), lists);

        // The history behind the bar button.
        screen->onBtnTVTaskClick();
        UITest::settle();
        auto *history = qobject_cast<KVUploadTVInDBViewController *>(top(screen));
        QVERIFY(history);
        QTRY_COMPARE(history->items().size(), 1);
        QVERIFY(rowText(history->tableView(), 0).contains(QStringLiteral("日出.jpg")));
        // The fault is set after the first answer has filled the history, so the pull fails with
        // an item on screen, and that item must survive.
        QVERIFY(env.server.control(QStringLiteral("qorta_api_manage_vexa_query_tasks status=500 times=1")));
        history->pullRefreshDidTrigger(nullptr, 0);
        QTRY_VERIFY(UITest::visibleToasts().contains(QStringLiteral("无法连接到网络,请检查相关网络配置")));
        QTRY_VERIFY(!history->isReloading());
        QCOMPARE(history->items().size(), 1);
        QVERIFY(UITest::tap(QStringLiteral("返回")));
        UITest::settle();
        QCOMPARE(top(screen), screen);
    }

    // Nothing bound: "700", the Selvane binding; then "701", the TV binding; then the list.
    void theBindingAlertsOpenTheBindingScreens()
    {
        KVTVListViewController *screen = openTVSpace(Device::Phone, QStringLiteral("unbound"),
                                                     QStringLiteral("unbound1"));
        QVERIFY(screen);
        QTRY_VERIFY(screen->synTVAlertView() && screen->synTVAlertView()->isVisible());
        QVERIFY(UITest::visibleToasts().contains(QStringLiteral("您还未绑定Selvane账号")));
        AlertView *alert = screen->synTVAlertView();
        QCOMPARE(alert->message(), QStringLiteral("您还未绑定Selvane账号"));
        QCOMPARE(alert->tag(), KVTVListViewController::zrbAlertTag);
        QCOMPARE(screen->tableView()->numberOfRowsInSection(0), 1);
        QCOMPARE(rowText(screen->tableView(), 0), QStringLiteral("无内容"));
        QVERIFY(KVAccountInfo::sharedKVAccountInfo().KVUserInfo()->bindZRB().isNull());

        // "取消" changes nothing; a pull asks again and the alert comes back.
        QVERIFY(UITest::pressAlertButton(QStringLiteral("取消")));
        QTRY_VERIFY(!screen->isReloading());
        QCOMPARE(top(screen), screen);
        screen->pullRefreshDidTrigger(nullptr, 0);
        QVERIFY(screen->isReloading());
        QTRY_VERIFY2(UITest::topAlert() && UITest::topAlert()->message() == QStringLiteral("您还未绑定Selvane账号"),
                     qPrintable(UITest::visibleToasts().join(u'|') + env.requestNames().join(u',')));
        QTRY_VERIFY(!screen->isReloading());
        QVERIFY(UITest::pressAlertButton(QStringLiteral("立即绑定")));
        UITest::settle();
        auto *zrb = qobject_cast<KVBindZRBViewController *>(top(screen));
        QVERIFY(zrb);
        QTRY_VERIFY(UITest::visibleAlerts().isEmpty());
        UITest::type(zrb->txtZRB(), QStringLiteral("zrb30003"));
        UITest::type(zrb->txtPwd(), QStringLiteral("zrbpass"));
        QVERIFY(UITest::tap(QStringLiteral("绑定")));
        QTRY_COMPARE_WITH_TIMEOUT(top(screen), screen, 10000);
        QCOMPARE(KVAccountInfo::sharedKVAccountInfo().KVUserInfo()->bindZRB(), QStringLiteral("zrb30003"));

        // The TV account is still missing: "701". The list asks again as it shows again; a pull
        // before that reply would race it, and the later alert would stand over the binding screen.
        QTRY_VERIFY(UITest::topAlert() && UITest::topAlert()->message() == QStringLiteral("您还未绑定电视空间"));
        QTRY_VERIFY(!screen->isReloading());
        QCOMPARE(screen->synTVAlertView()->tag(), KVTVListViewController::tvAlertTag);
        QVERIFY(UITest::pressAlertButton(QStringLiteral("立即绑定")));
        UITest::settle();
        auto *tv = qobject_cast<KVBindTVViewController *>(top(screen));
        QVERIFY(tv);
        QVERIFY(UITest::screenshot(env.window.get(), KVScreenTestEnvironment::screenshotPath("bind_tv_phone")));
        QTRY_VERIFY(UITest::visibleAlerts().isEmpty()); // the alert's layer is gone before the taps
        UITest::type(tv->txtTV(), QStringLiteral("tv30003"));
        UITest::type(tv->txtPwd(), QStringLiteral("tvpass"));
        QVERIFY(UITest::tap(QStringLiteral("绑定")));
        QTRY_COMPARE_WITH_TIMEOUT(top(screen), screen, 10000);
        QCOMPARE(KVAccountInfo::sharedKVAccountInfo().KVUserInfo()->bindTV(), QStringLiteral("tv30003"));

        // Both bound: the (empty) list, no alert.
        const int alerts = int(UITest::visibleAlerts().size());
        screen->pullRefreshDidTrigger(nullptr, 0);
        QTRY_VERIFY(!screen->isReloading());
        QTest::qWait(200);
        QCOMPARE(int(UITest::visibleAlerts().size()), alerts);
        QCOMPARE(rowText(screen->tableView(), 0), QStringLiteral("无内容"));
    }
    // While the list's request is out (its reply held by the server), further pulls send nothing;
    // the one reply ends them all.
    void theListKeepsOneRequestOut()
    {
        KVTVListViewController *screen = openTVSpace(Device::Phone, QStringLiteral("demo"), QStringLiteral("demo1234"));
        QVERIFY(screen);
        QTRY_COMPARE(screen->items().size(), 2);
        QTRY_VERIFY(!screen->isReloading());
        const QString list = QStringLiteral("qorta_api_manage_vexa_get_tv_file_by_page");
        const int before = sent(list);
        QVERIFY(env.server.control(list + QStringLiteral(" delay=1500 times=1")));
        // The server records a request as it answers it: three pulls while the first is held.
        for (int pull = 0; pull < 3; ++pull) {
            screen->pullRefreshDidTrigger(nullptr, 0);
            QVERIFY(screen->isReloading());
            UITest::settle(); // the pull's request goes out on the next turn
        }
        QTRY_VERIFY_WITH_TIMEOUT(!screen->isReloading(), 5000);
        QCOMPARE(sent(list), before + 1);
        QCOMPARE(screen->items().size(), 2);
        // Once it has come, a pull asks again.
        screen->pullRefreshDidTrigger(nullptr, 0);
        QTRY_COMPARE(sent(list), before + 2);
        QTRY_VERIFY(!screen->isReloading());
    }

private:
    KVScreenTestEnvironment environment;
};

QTEST_MAIN(TestTVSpace)
#include "tst_tvspace.moc"
