// The settings tab against the development server: its rows per edition, the account values
// after the replies, the failure toasts, a pull with nothing to send, the Wi-Fi-only switch and
// the level screens. The storage screen and log-out have executables of their own.
#include "SettingsTestSupport.h"

#include "Platform/UI/Switch.h"
#include "Shell/KVImageBrowseSetupViewController.h"
#include "Storage/KVConfSection.h"
#include "Storage/KorvelDBHelper.h"
#include "UIFrameworks/WZ/KVCachedInfoViewController_WZ.h"
#include "UIFrameworks/WZ/KVImageSaveLevelTableViewController_WZ.h"

// Drives the settings screen on its own and inside the running app. The edition and gigabyte tests
// call KVSetupViewController directly, with no login; the others open the screen through
// openSettings, wait for the account values to arrive and then pull, tap or switch. Stored choices
// are checked in KorvelDBHelper, by writing a section before the screen reads it and reading it
// back after a tap. One server serves the whole run, while the window environment is closed and
// the edition override dropped after each case.
class TestSettings : public QObject, private SettingsTestSupport
{
    Q_OBJECT
public:
    // The base is constructed before the environment member, so at this point it may only bind the
    // reference. Anything that uses the object has to wait until the constructor is done.
    TestSettings()
        : SettingsTestSupport(environment)
    {}

private slots:
    // Qt Test runs this once before the cases. A failure here stops the whole run, so a missing
    // server shows as one clear error and not as a timeout in each case.
    void initTestCase()
    {
        QString error;
        QVERIFY2(env.startServer(&error), qPrintable(error));
    }
    // Runs after each data row, also when a failed check has left the test early. Without the
    // edition reset, the override of the last row, "Falvik", would reach the later cases, which
    // need the account rows of section 1.
    void cleanup()
    {
        KVSetClientEditionForTesting(QString());
        env.close();
    }

    // Each list has one entry per section. An edition that lacks a section keeps its place with 0
    // rows and a header of height 0, so the later sections keep their indexes: section 2 has 4
    // rows in all three editions, though sections 1 and 4 are empty in two of them.
    void sectionsFollowTheEdition_data()
    {
        QTest::addColumn<QString>("edition");
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QList<int>>("headers");
        QTest::newRow("Brenmo") << "Brenmo" << QList<int>{2, 3, 4, 1, 1, 1} << QList<int>{44, 44, 44, 44, 44, 44};
        QTest::newRow("Rondell") << "Rondell" << QList<int>{2, 0, 4, 1, 0, 1} << QList<int>{44, 0, 44, 44, 0, 44};
        QTest::newRow("Falvik") << "Falvik" << QList<int>{2, 0, 4, 1, 0, 1} << QList<int>{44, 0, 44, 44, 0, 44};
    }
    void sectionsFollowTheEdition()
    {
        QFETCH(QString, edition);
        QFETCH(QList<int>, rows);
        QFETCH(QList<int>, headers);
        env.reset(Device::Phone);
        // The edition is in place before the screen is built, so the counts hold whether the
        // screen reads it in its constructor or on each call.
        KVSetClientEditionForTesting(edition);
        // The data source methods are called directly, with a null table: the counts and heights
        // need neither a login nor a window showing the screen.
        KVSetupViewController screen;
        QCOMPARE(screen.numberOfSectionsInTableView(nullptr), 6);
        for (int section = 0; section < 6; ++section) {
            QCOMPARE(screen.numberOfRowsInSection(nullptr, section), rows.at(section));
            QCOMPARE(screen.heightForHeaderInSection(nullptr, section), headers.at(section));
        }
    }

    // The byte counts come as decimal text and are divided by 1024 * 1024 * 1024: 5368709120 /
    // 1073741824 gives 5.00. The two halves are read independently, so an empty or unreadable one
    // turns into 0.00 and leaves the other as it is.
    void usedSpaceIsInGigabytes_data()
    {
        QTest::addColumn<QString>("used");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("text");
        QTest::newRow("one of five") << "1073741824" << "5368709120" << "1.00 GB / 5.00 GB";
        QTest::newRow("nothing yet") << "" << "" << "0.00 GB / 0.00 GB";
        // Both counts exceed 4294967295. Cut to 32 bits they would become 2147483648 and 0, and
        // the text would read "2.00 GB / 0.00 GB".
        QTest::newRow("beyond 32 bits") << "10737418240" << "21474836480" << "10.00 GB / 20.00 GB";
        QTest::newRow("half") << "536870912" << "not a number" << "0.50 GB / 0.00 GB";
    }
    void usedSpaceIsInGigabytes()
    {
        QFETCH(QString, used);
        QFETCH(QString, total);
        QFETCH(QString, text);
        QCOMPARE(KVSetupViewController::usedSpaceText(used, total), text);
    }

    void theRowsFillFromTheReplies_data()
    {
        QTest::addColumn<Device::Idiom>("idiom");
        QTest::newRow("phone") << Device::Phone;
        QTest::newRow("tablet") << Device::Tablet;
    }
    void theRowsFillFromTheReplies()
    {
        QFETCH(Device::Idiom, idiom);
        KVSetupViewController *screen = openSettings(idiom, QStringLiteral("demo"), QStringLiteral("demo1234"));
        QVERIFY(screen);
        // The value comes with a reply, so this polls while the event loop runs. The plain
        // compares of section 1 below depend on this wait; the disk sizes have a reply of their
        // own and so a wait of their own.
        QTRY_COMPARE(detail(screen, 1, 0), QStringLiteral("13800000000"));
        QCOMPARE(detail(screen, 0, 0), QStringLiteral("demo"));
        // The demo's few megabytes of a 10 GiB disk.
        QTRY_COMPARE(detail(screen, 0, 1), QStringLiteral("0.00 GB / 10.00 GB"));
        QCOMPARE(detail(screen, 1, 1), QStringLiteral("demo@korvel.example"));
        QCOMPARE(detail(screen, 1, 2), QStringLiteral("zrb10001"));
        QCOMPARE(detail(screen, 3, 0), KVConfig::shared().bundleVersion());
        QCOMPARE(detail(screen, 4, 0), KVConfig::shared().supportEmail());
        QCOMPARE(KVAccountInfo::sharedKVAccountInfo().KVUserInfo()->bindZRB(), QStringLiteral("zrb10001"));
        // The order matters beyond the texts: the other tests reach the level screens, the storage
        // screen and the Wi-Fi switch by these row numbers, 0 to 3.
        QCOMPARE(rowTexts(screen->tableView(), 2),
                 QStringList({"图片视频上传压缩", "图片浏览设置", "本地占用存储", "仅在WiFi下上传下载"}));
        QVERIFY(env.requestNames().contains(QLatin1String("qorta_api_manage_vexa_user_info")));
        screen->tableView()->scrollToRowAtIndexPath({0, 0}, TableView::ScrollTop, false);
        UITest::settle(200);
        QVERIFY(UITest::screenshot(env.window.get(), KVScreenTestEnvironment::screenshotPath(
                                                         idiom == Device::Phone ? "settings_phone" : "settings_tablet")));

        // A bound item's row is inert.
        screen->tableView()->tapRow({1, 0});
        UITest::settle();
        QCOMPARE(top(screen), screen);
    }

    // An HTTP failure and a dropped connection both give the general network text. An answer that
    // carries an error code shows the server's own message, with the escaped "busy%20now" of the
    // control line arriving as "busy now".
    void failuresToastAndKeepTheValues_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("toast");
        QTest::newRow("disk info not 200") << "qorta_api_disk_info status=500 times=1"
                                           << "无法连接到网络,请检查相关网络配置";
        QTest::newRow("user info error") << "qorta_api_manage_vexa_user_info error=9 msg=busy%20now times=1"
                                         << "busy now";
        QTest::newRow("no answer") << "qorta_api_disk_info drop=before times=5"
                                   << "无法连接到网络,请检查相关网络配置";
    }
    void failuresToastAndKeepTheValues()
    {
        QFETCH(QString, fault);
        QFETCH(QString, toast);
        KVSetupViewController *screen = openSettings(Device::Phone, QStringLiteral("demo"), QStringLiteral("demo1234"));
        QVERIFY(screen);
        QTRY_COMPARE(detail(screen, 1, 0), QStringLiteral("13800000000"));
        // Both first answers in (the disk's may come after the user's), before the failing pull.
        QTRY_COMPARE(detail(screen, 0, 1), QStringLiteral("0.00 GB / 10.00 GB"));
        // Taken before the fault is set, so the compare at the end shows that the failed pull
        // neither cleared nor changed the text.
        const QString used = detail(screen, 0, 1);
        QVERIFY(env.server.control(fault));
        screen->pullRefreshDidTrigger(nullptr, 0);
        // Checked straight after the trigger, with no event loop in between: the reloading state
        // has to be set by the pull itself. The wait for its end further down would otherwise pass
        // without any reload having begun.
        QVERIFY(screen->isReloading());
        QTRY_VERIFY(UITest::visibleToasts().contains(toast));
        QTRY_VERIFY(!screen->isReloading());
        // Compared only after the reload has ended, when the failed answer has been handled and
        // could have overwritten the rows.
        QCOMPARE(detail(screen, 0, 1), used);
        QCOMPARE(detail(screen, 1, 0), QStringLiteral("13800000000"));
    }

    // With the network unreachable no reply will arrive to end the reload, so the screen must end
    // it by itself. The equal count of request lines before and after shows that nothing was sent.
    void aPullWithNothingToSendEndsAtOnce()
    {
        KVSetupViewController *screen = openSettings(Device::Phone, QStringLiteral("demo"), QStringLiteral("demo1234"));
        QVERIFY(screen);
        QTRY_COMPARE(detail(screen, 1, 0), QStringLiteral("13800000000"));
        const int sent = int(env.requestLines().size());
        env.network->setStatus(KVNetworkStatus::NotReachable);
        screen->pullRefreshDidTrigger(nullptr, 0);
        QTRY_VERIFY(!screen->isReloading());
        QCOMPARE(int(env.requestLines().size()), sent);
        // Puts the status back so that the unreachable state does not outlast this case.
        env.network->setStatus(KVNetworkStatus::ReachableViaWiFi);
    }

    void theWifiSwitchStoresItsState()
    {
        KVSetupViewController *screen = openSettings(Device::Phone, QStringLiteral("demo"), QStringLiteral("demo1234"));
        QVERIFY(screen);
        // Only a stored "false" turns it off.
        QVERIFY(KorvelDBHelper::addSectionValue(KVConfSection::UploadWifiOnly, QStringLiteral("")));
        // Covering the screen and uncovering it makes it appear again after the section was
        // changed behind its back, so the switch is judged by what is stored now.
        screen->navigationController()->pushViewController(new KVCachedInfoViewController_WZ, false);
        screen->navigationController()->popViewController(false);
        UITest::settle();
        // The switch sits in the last row of section 2. The row is scrolled into view first, as
        // the switch can still be null before its cell exists and the tap needs it on screen.
        screen->tableView()->scrollToRowAtIndexPath({2, 3}, TableView::ScrollMiddle, false);
        UITest::settle();
        QTRY_VERIFY(screen->wifiSwitch());
        QVERIFY(screen->wifiSwitch()->isOn());

        QVERIFY(UITest::tap(screen->wifiSwitch()));
        QCOMPARE(KorvelDBHelper::getSectionValue(KVConfSection::UploadWifiOnly), QStringLiteral("false"));
        screen->tableView()->reloadData();
        UITest::settle();
        screen->navigationController()->pushViewController(new KVCachedInfoViewController_WZ, false);
        screen->navigationController()->popViewController(false);
        UITest::settle();
        // The switch is asked for again at each use and not kept in a variable, because reloadData
        // may replace the cell that holds it.
        QVERIFY(!screen->wifiSwitch()->isOn());
        QVERIFY(UITest::tap(screen->wifiSwitch()));
        QCOMPARE(KorvelDBHelper::getSectionValue(KVConfSection::UploadWifiOnly), QStringLiteral("true"));
    }

    // The save rows are raw, high, medium, low and the browse rows raw, thumb. Their fallbacks
    // differ: an empty or unknown save level marks row 0, raw, while a browse level other than
    // "raw" marks row 1, thumb. "save: medium" taps the row already marked, which must leave mark
    // and value as they were.
    void theLevelScreensMarkAndStoreTheSection_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("marked");
        QTest::addColumn<int>("tapped");
        QTest::addColumn<QString>("after");
        QTest::newRow("save: nothing stored") << true << "" << 0 << 1 << "high";
        QTest::newRow("save: unknown") << true << "huge" << 0 << 3 << "low";
        QTest::newRow("save: low") << true << "low" << 3 << 0 << "raw";
        QTest::newRow("save: medium") << true << "medium" << 2 << 2 << "medium";
        QTest::newRow("browse: raw") << false << "raw" << 0 << 1 << "thumb";
        QTest::newRow("browse: thumb") << false << "thumb" << 1 << 0 << "raw";
        QTest::newRow("browse: other") << false << "x" << 1 << 0 << "raw";
    }
    void theLevelScreensMarkAndStoreTheSection()
    {
        QFETCH(bool, save);
        QFETCH(QString, stored);
        QFETCH(int, marked);
        QFETCH(int, tapped);
        QFETCH(QString, after);
        KVSetupViewController *screen = openSettings(Device::Phone, QStringLiteral("demo"), QStringLiteral("demo1234"));
        QVERIFY(screen);
        const QString section = save ? KVConfSection::ImageSaveLevel : KVConfSection::ImageBrowseLevel;
        // Stored before the row is tapped, so the level screen finds the value when it opens.
        QVERIFY(KorvelDBHelper::addSectionValue(section, stored));
        screen->tableView()->tapRow({2, save ? 0 : 1});
        UITest::settle();
        // The common base class gives both screens the same chosenIndex and table, so one test
        // body serves them; the cast after it makes sure that the row opened the right one.
        auto *level = qobject_cast<KVOneChoiceSetupViewController *>(top(screen));
        QVERIFY(level);
        QVERIFY(save ? bool(qobject_cast<KVImageSaveLevelTableViewController_WZ *>(level))
                     : bool(qobject_cast<KVImageBrowseSetupViewController *>(level)));
        QCOMPARE(level->chosenIndex(), marked);
        TableView *table = level->tableView();
        // Compares each row with the expected mark, so a second checkmark left elsewhere fails as
        // well as a missing one.
        for (int row = 0; row < table->numberOfRowsInSection(0); ++row)
            QCOMPARE(table->cellForRowAtIndexPath({0, row})->accessoryType() == TableViewCell::Checkmark,
                     row == marked);
        table->tapRow({0, tapped});
        UITest::settle();
        QCOMPARE(KorvelDBHelper::getSectionValue(section), after);
        QVERIFY(table->cellForRowAtIndexPath({0, tapped})->accessoryType() == TableViewCell::Checkmark);
        QVERIFY(UITest::tap(QStringLiteral("返回")));
        UITest::settle();
        QCOMPARE(top(screen), screen);
    }

private:
    KVScreenTestEnvironment environment;
};

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
