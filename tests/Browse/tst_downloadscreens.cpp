// The download screens against the development server: the phone screen's network policy
// (Wi-Fi, none, cellular with and without the Wi-Fi-only setting, the confirmation), its cached
// short cut, back button and delayed reports; the tablet screen's overlay and size texts, its
// reports and its failure toast.
#include "common/KVScreenTestEnvironment.h"

#include "Browse/KVDownloadViewController.h"
#include "Browse/KVFileDownloadProgressViewController.h"
#include "Kit/KVCachedFileBuilder.h"
#include "Kit/Setting.h"
#include "Kit/UI/KVImage.h"
#include "Kit/UI/TnProgressHUD.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/ProgressView.h"
#include "Storage/KVConfSection.h"
#include "Storage/KVLocalDiskManager.h"

#include <QElapsedTimer>

using namespace KVScreenTest;

namespace {

// The opener of a download screen: what it heard, and when.
struct Opener : QObject
{
    QStringList finished;
    QStringList failed;
    // Starts with the object, so an opener is created just before its screen is pushed and the
    // measured times include the push.
    QElapsedTimer clock;
    // Stays -1 until a report comes, which also fails the checks for at least 400 ms.
    qint64 reportedAfterMs = -1;

    Opener() { clock.start(); }
    // The callback holds a plain pointer to this opener. The QObject base lets setDelegate() take
    // the opener as the receiver along with the callbacks, and the last part of
    // phoneReportsDieWithTheScreenOrTheOpener() depends on that link.
    KVFileDownloadProgressViewController::Finished onFinished()
    {
        return [this](KVFileDownloadProgressViewController *screen) {
            reportedAfterMs = clock.elapsed();
            finished << screen->target()->itemName();
        };
    }
    KVFileDownloadProgressViewController::Failed onFailed()
    {
        return [this](const QString &message) {
            reportedAfterMs = clock.elapsed();
            failed << message;
        };
    }
    bool reported() const { return !finished.isEmpty() || !failed.isEmpty(); }
};

} // namespace

class TestDownloadScreens : public QObject
{
    Q_OBJECT

    KVScreenTestEnvironment m_env;
    std::unique_ptr<Window> m_window;
    // Points into the current window's controllers, so it is valid from show() until cleanup()
    // resets the window.
    NavigationController *m_nav = nullptr;
    QList<KVFileListItemDescPtr> m_root;

    // The type and the delegate are set before the push, because the push itself starts the work:
    // no phone test calls a begin method, while the tablet screen needs begin().
    KVFileDownloadProgressViewController *pushPhoneScreen(const QString &name, Opener &opener)
    {
        auto *screen = new KVFileDownloadProgressViewController(named(m_root, name), true);
        screen->setType("doc");
        screen->setDelegate(&opener, opener.onFinished(), opener.onFailed());
        m_nav->pushViewController(screen, false);
        return screen;
    }

    // The idiom is set before any controller exists, so that all of them are built for the same
    // device. A second call replaces the window and m_nav, which is how the tablet test leaves the
    // phone shell made by init().
    void show(bool tablet)
    {
        Device::setIdiom(tablet ? Device::Tablet : Device::Phone);
        m_window = std::make_unique<Window>();
        m_nav = new NavigationController(new ViewController);
        m_window->setRootViewController(m_nav);
        m_window->makeKeyAndVisible();
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_env.start(&error), qPrintable(error));
        m_root = m_env.listing("0");
        // Checked once here, so that a listing without the large file stops the run at the start
        // rather than in several tests.
        QVERIFY(named(m_root, "大文件.bin"));
    }

    // Server rules and network status left by the previous test are undone first. The log is
    // cleared last, so that requestsOf() counts what the test itself causes.
    void init()
    {
        m_env.server.control("clear");
        m_env.network->setStatus(KVNetworkStatus::ReachableViaWiFi);
        show(false);
        m_env.clearLog();
    }

    void cleanup()
    {
        m_window.reset();
        UITest::settle(50);
    }

    void phoneOnWifiDownloadsWithProgress()
    {
        // Slows the transfer so that a value between 0.2 and 1 can be seen before it ends.
        QVERIFY(m_env.server.control("down delay=150"));
        Opener opener;
        KVFileDownloadProgressViewController *screen = pushPhoneScreen("大文件.bin", opener);
        QCOMPARE(screen->fullPathLabel()->text(), QStringLiteral("下载中..."));
        QCOMPARE(screen->fileNameLabel()->text(), QStringLiteral("大文件.bin"));
        QVERIFY(screen->imageView()->image().toImage() == KVImage::named("download_file.png").toImage());
        QTRY_VERIFY_WITH_TIMEOUT(screen->progressView()->progress() > 0.2f, 10000);
        QVERIFY(screen->progressView()->progress() < 1.0f);
        QVERIFY(UITest::screenshot(m_window.get(), screenshotPath("phone_download_progress.png")));
        QTRY_VERIFY_WITH_TIMEOUT(screen->progressView()->progress() == 1.0f, 10000);
        // Taken once the bar is seen full. Polling may notice that a little late, which shortens
        // the measured gap, so the real delay has to be somewhat above the 400 ms demanded here.
        const qint64 finishedAt = opener.clock.elapsed();
        QTRY_COMPARE(opener.finished, QStringList{"大文件.bin"});
        QVERIFY(opener.reportedAfterMs - finishedAt >= 400);
        QFile file(Setting::sharedSetting().getFileHashPathName(named(m_root, "大文件.bin")));
        // The exact size shows that the whole file arrived, its last byte included.
        QCOMPARE(file.size(), 600001);
        // The screen records nothing: the opener does.
        QVERIFY(!KVLocalDiskManager::sharedKVLocalDiskManager().isCached(named(m_root, "大文件.bin")));
    }

    void phoneNetworkPolicy_data()
    {
        QTest::addColumn<int>("network");
        QTest::addColumn<QString>("wifiOnly"); // null: the setting is left as it is
        QTest::addColumn<QString>("failure");
        QTest::newRow("no network") << int(KVNetworkStatus::NotReachable) << QString()
                                    << "无法连接到网络,请检查相关网络配置";
        QTest::newRow("cellular, Wi-Fi only") << int(KVNetworkStatus::ReachableViaWWAN) << "true"
                                              << "您在客户端设置中选择了仅在WIFI状态下上传下载文件！";
        // An empty value must refuse just as "true" does; the confirmation test below writes
        // "false" to get past this refusal.
        QTest::newRow("cellular, empty setting") << int(KVNetworkStatus::ReachableViaWWAN) << ""
                                                 << "您在客户端设置中选择了仅在WIFI状态下上传下载文件！";
    }
    void phoneNetworkPolicy()
    {
        QFETCH(int, network);
        QFETCH(QString, wifiOnly);
        QFETCH(QString, failure);
        // Network and setting are in place before the push, since the screen decides as soon as it
        // is shown.
        m_env.network->setStatus(KVNetworkStatus(network));
        KorvelDBHelper::addSectionValue(KVConfSection::UploadWifiOnly, wifiOnly);
        Opener opener;
        pushPhoneScreen("删我.txt", opener);
        QTRY_COMPARE(opener.failed, QStringList{failure});
        // Refusals are delayed like successes, so the opener is not called back in the middle of
        // its own push.
        QVERIFY(opener.reportedAfterMs >= 400);
        // The refusal has to come before the server is asked for a download task.
        QCOMPARE(m_env.requestsOf("qorta_api_file_download_task_id"), 0);
    }

    void phoneCellularConfirmation()
    {
        m_env.network->setStatus(KVNetworkStatus::ReachableViaWWAN);
        // Without "false" here the screen would refuse outright, as in the policy test, and no
        // question would appear.
        KorvelDBHelper::addSectionValue(KVConfSection::UploadWifiOnly, "false");
        Opener cancelled;
        pushPhoneScreen("删我.txt", cancelled);
        QTRY_VERIFY(UITest::topAlert());
        QCOMPARE(UITest::topAlert()->title(), QStringLiteral("提示"));
        QCOMPARE(UITest::topAlert()->message(),
                 QStringLiteral("您现在的网络不是WIFI环境，继续使用可能会消耗较大流量！"));
        QVERIFY(UITest::pressAlertButton("取消"));
        // Cancelling reaches the opener as a failure with its own message, not as silence.
        QTRY_COMPARE(cancelled.failed, QStringList{"取消下载"});

        Opener confirmed;
        pushPhoneScreen("删我.txt", confirmed);
        QTRY_VERIFY(UITest::topAlert());
        QVERIFY(UITest::pressAlertButton("确定"));
        QTRY_COMPARE_WITH_TIMEOUT(confirmed.finished, QStringList{"删我.txt"}, 10000);
        // The log is not cleared between the two halves, so a count of one also proves that the
        // cancelled attempt asked for nothing.
        QCOMPARE(m_env.requestsOf("qorta_api_file_download_task_id"), 1);
    }

    void phoneCachedFileNeedsNoNetwork()
    {
        const KVFileListItemDescPtr item = named(m_root, "notes");
        const QString path = Setting::sharedSetting().getFileHashPathName(item);
        // An empty file is enough, because its record in the store is what makes it count as
        // cached. The false below records it as a plain copy and not as a favourite.
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.close();
        QVERIFY(KVLocalDiskManager::sharedKVLocalDiskManager().addFileToDB(path, item, false));
        // With no network, any way other than the cached one would end in a failure report.
        m_env.network->setStatus(KVNetworkStatus::NotReachable);
        Opener opener;
        KVFileDownloadProgressViewController *screen = pushPhoneScreen("notes", opener);
        // The bar is full as soon as the push returns, yet the report still waits its 400 ms or
        // more.
        QCOMPARE(screen->progressView()->progress(), 1.0f);
        QTRY_COMPARE(opener.finished, QStringList{"notes"});
        QVERIFY(opener.reportedAfterMs >= 400);
        QCOMPARE(m_env.requestsOf("qorta_api_file_download_task_id"), 0);
    }

    void phoneReportsDieWithTheScreenOrTheOpener()
    {
        // The back button stops the download and sends nothing.
        QVERIFY(m_env.server.control("down delay=200"));
        Opener back;
        KVFileDownloadProgressViewController *screen = pushPhoneScreen("大文件.bin", back);
        // Waits for the first progress, so that the back button interrupts a transfer that is
        // really under way.
        QTRY_VERIFY_WITH_TIMEOUT(screen->progressView()->progress() > 0, 10000);
        screen->onBackBarBtnItemClick();
        QCOMPARE(m_nav->viewControllers().size(), 1);
        UITest::settle(1500);
        QVERIFY(!back.reported());

        // A report still pending when the screen goes is dropped with it.
        m_env.network->setStatus(KVNetworkStatus::NotReachable);
        Opener pending;
        pushPhoneScreen("删我.txt", pending);
        // Popped at once, while the refusal is still waiting to be delivered; the 800 ms that
        // follow are twice the least delay the other tests demand.
        m_nav->popViewController(false);
        UITest::settle(800);
        QVERIFY(!pending.reported());

        // An opener that went hears nothing.
        auto gone = std::make_unique<Opener>();
        pushPhoneScreen("删我.txt", *gone);
        // The screen stays on the stack while its opener is destroyed. There is nothing left to
        // compare afterwards: a late callback would write into the freed opener, so the test
        // passes by getting through the wait.
        gone.reset();
        UITest::settle(800);
    }

    void tabletTextsAndReports()
    {
        show(true);
        auto *screen = new KVDownloadViewController;
        // Without a target there is nothing to fetch, and begin() says so by answering false.
        QVERIFY(!screen->begin());
        auto two = std::make_shared<KVFileListItemDesc>();
        two->setItemName("two.bin");
        two->setSize(2048);
        screen->setTarge(two);
        m_nav->pushViewController(screen, false);
        // The engine's callbacks are called by hand, so the texts can be checked at exact values
        // without a transfer.
        screen->downloadBegin(nullptr);
        QVERIFY(screen->HUD());
        QCOMPARE(screen->HUD()->labelText(), QStringLiteral(" 正在加载... "));
        QCOMPARE(screen->HUD()->mode(), int(TnProgressHUDModeDeterminate));
        // 2048 bytes / 1024 gives 2.00. At a progress of 0.5 the label below shows the total first
        // and then the 1024 bytes received, with a small k.
        QCOMPARE(screen->labelSize()->text(), QStringLiteral("2.00K"));
        QCOMPARE(m_nav->title(), QStringLiteral("two.bin"));
        screen->downloading(0.5f);
        QCOMPARE(screen->HUD()->detailsLabelText(), QStringLiteral("50.0%"));
        QCOMPARE(screen->labelSize()->text(), QStringLiteral("2.00k/1.00k"));
        QCOMPARE(screen->progressView()->progress(), 0.5f);
        screen->stop();
        QVERIFY(screen->labelSize()->text().isEmpty());
        m_nav->popViewController(false);

        // A real download: the finished report comes at once, with the screen.
        QVERIFY(m_env.server.control("down delay=150"));
        QStringList heard;
        auto *download = new KVDownloadViewController;
        const KVFileListItemDescPtr big = named(m_root, "大文件.bin");
        download->setTarge(big);
        download->setType("doc");
        download->setSavePath(Setting::sharedSetting().getFileHashPathName(big));
        // The callbacks write to the local list heard, so each part below waits for its report
        // before the test goes on.
        download->setDelegate(
            this,
            [&](KVDownloadViewController *s) { heard << "finished " + s->type() + " " + s->savePath(); },
            [&](KVDownloadViewController *) { heard << "failed"; });
        // The screen is the stack's only one, so after finishing there is nothing beneath it to
        // return to, and it must stay on top.
        m_nav->setViewControllers({download});
        QVERIFY(download->begin());
        QTRY_VERIFY_WITH_TIMEOUT(download->HUD() && download->progressView()->progress() > 0.2f, 10000);
        QVERIFY(UITest::screenshot(m_window.get(), screenshotPath("tablet_download_progress.png")));
        QTRY_COMPARE_WITH_TIMEOUT(heard.size(), 1, 10000);
        QCOMPARE(heard[0], "finished doc " + Setting::sharedSetting().getFileHashPathName(big));
        QCOMPARE(m_nav->topViewController(), download); // the only screen of the pane stays

        // A failure shows the screen's own toast, whatever the engine said.
        QVERIFY(m_env.server.control("qorta_api_file_download_task_id status=500 times=1"));
        heard.clear();
        QVERIFY(download->begin());
        QTRY_COMPARE_WITH_TIMEOUT(heard, QStringList{"failed"}, 10000);
        // Looks for the text among the visible toasts, so another one on screen at the same time
        // does not matter.
        QVERIFY(UITest::visibleToasts().contains(" 下载失败 "));
    }
};

QTEST_MAIN(TestDownloadScreens)
#include "tst_downloadscreens.moc"
