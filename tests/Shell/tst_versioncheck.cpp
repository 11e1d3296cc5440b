// The store version check: its settings and texts, no network use without a lookup address, the
// update alert, and what each of its buttons does.
#include "common/KVTestHttpPeer.h"

#include "Platform/Core/KVConfig.h"
#include "Platform/Core/KVPaths.h"
#include "Platform/UI/AlertView.h"
#include "Shell/KVUIScreenBridge.h"
#include "common/UITest.h"
#include "Platform/UI/Window.h"
#include "Shell/KVStoreVersionChecker.h"

#include <QDesktopServices>
#include <QTemporaryDir>
#include <QtTest>

// Runs the shared version checker against a local HTTP peer that hands out queued replies, and
// records the store page in place of opening a browser. A test queues a reply, starts a check as
// at launch or on return to the foreground, then looks for the alert. Where no alert is expected,
// it first waits for the request to arrive, so that silence is the checker's decision and not a
// check that never ran. init gives each test a new home folder and both addresses.
class TestVersionCheck : public QObject
{
    Q_OBJECT
public slots:
    // QDesktopServices calls this by its name through the meta object, so it has to stay an
    // invokable slot that takes a QUrl and keep the name given in initTestCase.
    void openStorePage(const QUrl &url) { opened << url; }

private slots:
    void initTestCase()
    {
        KVScreenBridge::install(&screens);
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openStorePage");
        // The checker prompts only when a main window is available, so without this window no
        // update alert would appear.
        window.makeKeyAndVisible();
    }
    void init()
    {
        home = std::make_unique<QTemporaryDir>();
        KVPaths::setHome(home->path());
        opened.clear();
        // Set for each test because noLookupAddressUsesNoNetwork blanks it in the shared
        // configuration.
        KVConfig::shared().setValue(QStringLiteral("version_lookup_url"),
                                    QString::fromLatin1(peer.url("/lookup")));
        KVConfig::shared().setValue(QStringLiteral("store_page_url"),
                                    QStringLiteral("https://store.example/korvel"));
    }
    void cleanup()
    {
        // Alerts can be stacked, so this repeats until none is left. Dismissing without animation
        // lets the next topAlert call see the one below.
        while (UITest::topAlert())
            UITest::topAlert()->dismissWithClickedButtonIndex(0, false);
    }

    void settingsAndTexts()
    {
        const KVStoreVersionChecker &checker = KVStoreVersionChecker::sharedChecker();
        QCOMPARE(checker.settings().storeLanguage, QLocale().name());
        QCOMPARE(checker.settings().applicationVersion, KVConfig::shared().bundleVersion());
        QVERIFY(checker.settings().checkAtLaunch);
        QVERIFY(checker.settings().onlyPromptIfMainWindowIsAvailable);
        QVERIFY(!checker.settings().showReleaseNotesOnFirstLaunch);
        // A period of 0 days lets a check follow the last one at once, which the tests below rely
        // on when they come to the foreground several times in a row. The 1 day below is what
        // keeps the checker quiet after a download.
        QCOMPARE(checker.settings().checkPeriodDays, 0.0);
        QCOMPARE(checker.settings().remindPeriodDays, 1.0);
        QCOMPARE(checker.texts().updateAlertTitle, QStringLiteral("新版本可供升级"));
        QCOMPARE(checker.texts().ignoreButton, QStringLiteral("不再提醒该版本"));
        QCOMPARE(checker.texts().remindButton, QStringLiteral("以后提醒"));
        QCOMPARE(checker.texts().downloadButton, QStringLiteral("立即下载"));
        QVERIFY(KVStoreVersionChecker::isNewer(QStringLiteral("1.0.1"), QStringLiteral("1.0.0")));
        // A missing part counts as zero, so 1.0 equals 1.0.0 and is not newer. Text that is no
        // version is not newer either, so a bad answer cannot cause a prompt.
        QVERIFY(!KVStoreVersionChecker::isNewer(QStringLiteral("1.0"), QStringLiteral("1.0.0")));
        QVERIFY(!KVStoreVersionChecker::isNewer(QStringLiteral("garbage"), QStringLiteral("1.0.0")));
    }

    void noLookupAddressUsesNoNetwork()
    {
        KVConfig::shared().setValue(QStringLiteral("version_lookup_url"), QString());
        const int before = peer.requestCount();
        KVStoreVersionChecker::sharedChecker().applicationDidFinishLaunching();
        UITest::settle(100);
        QCOMPARE(peer.requestCount(), before);
        QVERIFY(!UITest::topAlert());
    }

    void aNewerVersionIsOfferedAndDownloadOpensTheStorePage()
    {
        offer("9.0");
        QVERIFY(peer.requests().last().target.startsWith("/lookup?bundleId="));
        QVERIFY(UITest::topAlert()->message().contains(QStringLiteral("Version 9.0")));
        QVERIFY(UITest::pressAlertButton(QStringLiteral("立即下载")));
        QCOMPARE(opened, QList<QUrl>({QUrl(QStringLiteral("https://store.example/korvel"))}));
        // Reminded now: no new prompt before a day has passed.
        KVStoreVersionChecker::sharedChecker().applicationWillEnterForeground();
        UITest::settle(100);
        QVERIFY(!UITest::topAlert());
    }

    void anIgnoredVersionIsNotOfferedAgain()
    {
        offer("9.1");
        QVERIFY(UITest::pressAlertButton(QStringLiteral("不再提醒该版本")));
        QVERIFY(opened.isEmpty());
        peer.enqueue(KVTestHttpReply::withBody("{\"results\":[{\"version\":\"9.1\"}]}"));
        const int before = peer.requestCount();
        KVStoreVersionChecker::sharedChecker().applicationWillEnterForeground();
        // Shows that the checker did ask again and was told of 9.1, so the missing alert is due to
        // the ignored version.
        QVERIFY(peer.waitForRequests(before + 1));
        UITest::settle(100);
        QVERIFY(!UITest::topAlert());
    }

    void anOlderOrUnreadableAnswerOffersNothing()
    {
        // Both bodies run in one test, so the first answer must not keep the second check from
        // being sent.
        for (const QByteArray &body :
             {QByteArray("{\"results\":[{\"version\":\"0.9\"}]}"), QByteArray("<html>")}) {
            peer.enqueue(KVTestHttpReply::withBody(body));
            const int before = peer.requestCount();
            KVStoreVersionChecker::sharedChecker().applicationWillEnterForeground();
            QVERIFY(peer.waitForRequests(before + 1));
            // The request has arrived, but its reply still has to be read; this gives a wrong
            // alert time to appear.
            UITest::settle(100);
            QVERIFY(!UITest::topAlert());
        }
    }

private:
    // The reply is queued before the check starts, so the peer has it ready when the request
    // comes. Ends with the alert up, for the caller to press a button.
    void offer(const char *version)
    {
        peer.enqueue(KVTestHttpReply::withBody(QByteArray("{\"results\":[{\"version\":\"") + version +
                                               "\",\"releaseNotes\":\"修复\"}]}"));
        KVStoreVersionChecker::sharedChecker().applicationDidFinishLaunching();
        QTRY_VERIFY(UITest::topAlert());
        QCOMPARE(UITest::topAlert()->title(), QStringLiteral("新版本可供升级"));
    }

    KVTestHttpPeer peer;
    KVUIScreenBridge screens;
    Window window;
    // Held by pointer so that init can replace it; the old folder is deleted with its
    // QTemporaryDir.
    std::unique_ptr<QTemporaryDir> home;
    QList<QUrl> opened;
};

QTEST_MAIN(TestVersionCheck)
#include "tst_versioncheck.moc"
