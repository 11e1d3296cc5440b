// The music and video players, in the tablet's detail pane and presented on a phone: play, pause,
// seek and the end of a song, a damaged file, a file the store does not hold; a video played to its
// end, left with "完成" and failing (each end logged with its reason), and the video save box.
#include "PreviewTestSupport.h"

#include "Browse/DirectionMPMoviePlayerViewController.h"
#include "Browse/KVMusicPlayerViewController.h"
#include "Browse/KVVideoPlayerViewController.h"
#include "Kit/UI/jUIAlertViewWithAI.h"
#include "Platform/Media/AudioPlayer.h"
#include "Platform/Media/PhotoLibrary.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/Slider.h"

#include <QAudioDevice>
#include <QMediaDevices>

using namespace KVScreenTest;
using namespace PreviewTest;

// Every test puts one player on screen, drives it with taps and reads back its status, its toasts,
// the log or the save folder. The listing in m_root is fetched once and shared, so a file that one
// test caches may still be cached in a later one. init builds a new tablet shell even for the
// phone tests, which then add a window of their own through showOnPhone; cleanup takes both
// windows down, also after a failed check.
class TestPlayers : public QObject
{
    Q_OBJECT

    KVScreenTestEnvironment m_env;
    TabletShell m_shell;
    QList<KVFileListItemDescPtr> m_root;
    QTemporaryDir m_album;
    // Owned here and null except in the phone tests. m_phoneList belongs to this window's
    // controllers, so it may be used only between showOnPhone and cleanup.
    std::unique_ptr<Window> m_phoneWindow;
    ViewController *m_phoneList = nullptr;

    KVFileListItemDescPtr cached(const QString &name)
    {
        // Null stands for two failures, a name missing from the listing and a copy that could not
        // be cached.
        const KVFileListItemDescPtr desc = named(m_root, name);
        return desc && cache(desc) ? desc : nullptr;
    }

    // The tests that follow a running song skip themselves when the machine has no output device,
    // because their status and time checks need real playback.
    static bool hasOutput() { return !QMediaDevices::defaultAudioOutput().isNull(); }

    static QStringList waitForToasts()
    {
        // Polls for about three seconds at most, 300 turns of 10 ms, and stops at the first
        // visible toast. qWait keeps the event loop running, so replies and timers go on
        // meanwhile. With no toast the result is an empty list, which fails the caller's
        // comparison instead of hanging.
        for (int i = 0; i < 300 && UITest::visibleToasts().isEmpty(); ++i)
            QTest::qWait(10);
        return UITest::visibleToasts();
    }

    // A phone window with a list screen that presents the player, as the routing does.
    void showOnPhone(ViewController *player)
    {
        // The caller has already constructed the player while the idiom was still Tablet, so a
        // check of the idiom in its constructor sees Tablet. The window and everything presented
        // in it come after the switch.
        Device::setIdiom(Device::Phone);
        m_phoneWindow = std::make_unique<Window>();
        m_phoneList = new ViewController;
        m_phoneWindow->setRootViewController(new NavigationController(m_phoneList));
        m_phoneWindow->makeKeyAndVisible();
        m_phoneList->presentViewController(player, false);
        UITest::settle();
    }

    KVMusicPlayerViewController *musicInPane(const KVFileListItemDescPtr &desc)
    {
        // The item and the path are set before the shell shows the player, so they are in place
        // when its view loads. The path names no real file; a song that plays all the same was
        // found by other means.
        auto *player = new KVMusicPlayerViewController(KVFileOpenViewController::tabletLayout);
        player->setDesc(desc);
        player->setIsShowSaveBtn(false);
        player->setPathName(QStringLiteral("/nowhere/ignored.wav")); // the store's path is used
        m_shell.show(player);
        return player;
    }

private slots:
    void initTestCase()
    {
        Device::setIdiom(Device::Tablet);
        QString error;
        // A failure here leaves initTestCase early, and Qt Test then runs none of the tests, so
        // they need not check the environment again. The listing is asked for only after the start
        // has succeeded.
        QVERIFY2(PreviewTest::start(m_env, &error), qPrintable(error));
        m_root = m_env.listing("0");
        QVERIFY(m_album.isValid());
        // Saved videos land in a temporary folder that goes away with m_album, not in the user's
        // own albums. theSaveBox counts the files there.
        PhotoLibrary::setFolders({m_album.filePath("Pictures"), m_album.filePath("Videos")});
    }

    void init()
    {
        // A phone test leaves the idiom on Phone, so it has to be put back before the tablet shell
        // is built.
        Device::setIdiom(Device::Tablet);
        m_shell.build(m_root);
    }

    void cleanup()
    {
        // Alerts still open after a failed check are closed without animation before their windows
        // go, so that the next test does not find them with topAlert or visibleAlerts.
        for (AlertView *alert : UITest::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        m_phoneWindow.reset();
        m_shell.window.reset();
        UITest::settle(50);
    }

    void theEndReasonsAreLogged()
    {
        using M = MoviePlayer;
        QCOMPARE(DirectionMPMoviePlayerViewController::reasonText(M::PlaybackEnded),
                 QStringLiteral("playbackFinished. Reason: Playback Ended"));
        QCOMPARE(DirectionMPMoviePlayerViewController::reasonText(M::PlaybackError),
                 QStringLiteral("playbackFinished. Reason: Playback Error"));
        QCOMPARE(DirectionMPMoviePlayerViewController::reasonText(M::UserExited),
                 QStringLiteral("playbackFinished. Reason: User Exited"));
        // Only the orientation answers are asked for, so the file need not exist. The player is
        // never presented, which leaves its deletion to this test.
        auto *player = DirectionMPMoviePlayerViewController::withFile("/x.avi");
        QVERIFY(player->shouldAutorotateToInterfaceOrientation(Device::LandscapeLeft));
        QVERIFY(!player->shouldAutorotateToInterfaceOrientation(Device::Portrait));
        QCOMPARE(player->supportedInterfaceOrientations(), 30);
        delete player;
    }

    void playPauseSeekAndTheEndOfASong()
    {
        if (!hasOutput())
            QSKIP("no audio output: run under scripts/with-services");
        KVMusicPlayerViewController *player = musicInPane(cached("和弦.wav"));
        QVERIFY(shown(player));
        // The enum value is cast because QCOMPARE wants both sides to have the same type and
        // status() is compared as an int.
        QCOMPARE(player->status(), int(KVMusicPlayerViewController::Stopped));
        QVERIFY(UITest::tap(player->btnPlayOrPause()));
        QCOMPARE(player->status(), int(KVMusicPlayerViewController::Playing));
        QVERIFY(player->isTimerRunning());
        // The button is named after what the next tap will do: pause while playing, play while
        // stopped.
        QCOMPARE(player->btnPlayOrPause()->accessibleName(), QStringLiteral("暂停"));
        // The controller's status changes with the tap itself, but the audio backend starts later,
        // so isPlaying is polled while status is checked at once.
        QTRY_VERIFY_WITH_TIMEOUT(player->player()->isPlaying(), 5000);
        UITest::screenshot(m_shell.window.get(), screenshotPath("music-tablet.png"));

        // Lets the song run a little, so that the pause falls in the middle of playback and not on
        // its start.
        QTest::qWait(300);
        QVERIFY(UITest::tap(player->btnPlayOrPause()));
        QCOMPARE(player->status(), int(KVMusicPlayerViewController::Paused));
        QVERIFY(!player->isTimerRunning());
        QTRY_VERIFY_WITH_TIMEOUT(!player->player()->isPlaying(), 2000);
        // The slider moves the paused song; it stays paused.
        player->slider()->setMaximumValue(2);
        // The range was set to 2 first, so 1.5 lies inside it. sliderClick is then called
        // directly: the handler is under test here, not a simulated drag.
        player->slider()->setValue(1.5);
        player->sliderClick();
        // Seeking takes effect later, hence the polling. Any position between 1.3 and 1.7 passes.
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(player->player()->currentTime() - 1.5) < 0.2, 3000);
        QCOMPARE(player->status(), int(KVMusicPlayerViewController::Paused));

        QVERIFY(UITest::tap(player->btnPlayOrPause()));
        QCOMPARE(player->status(), int(KVMusicPlayerViewController::Playing));
        // The last half second plays out: back to stopped, the play picture and the slider at 0.
        QTRY_COMPARE_WITH_TIMEOUT(player->status(), int(KVMusicPlayerViewController::Stopped), 5000);
        // The wait above ends on the status alone and these checks follow without a wait, so the
        // timer, the slider and the button must already be reset when the status reads Stopped.
        QVERIFY(!player->isTimerRunning());
        QCOMPARE(player->slider()->value(), 0.f);
        QCOMPARE(player->btnPlayOrPause()->accessibleName(), QStringLiteral("播放"));
        // The next play starts from the beginning.
        QVERIFY(UITest::tap(player->btnPlayOrPause()));
        QCOMPARE(player->status(), int(KVMusicPlayerViewController::Playing));
        // The earlier seek went to 1.5, so a player that resumed from there would fail this bound.
        QVERIFY(player->player()->currentTime() < 1.0);
        QVERIFY(UITest::tap(player->btnGotoEndItem()));
        QCOMPARE(player->status(), int(KVMusicPlayerViewController::Stopped));
    }

    // Although it stands among the private slots, Qt Test does not run it as a test, since it
    // takes an argument and returns a value.
    static bool shown(KVMusicPlayerViewController *player) { return player && player->isViewLoaded(); }

    void aSongOnAPhoneStopsWhenLeft()
    {
        if (!hasOutput())
            QSKIP("no audio output: run under scripts/with-services");
        auto *player = new KVMusicPlayerViewController(KVFileOpenViewController::phoneMusicLayout);
        player->setDesc(cached("和弦.wav"));
        showOnPhone(player);
        QVERIFY(UITest::tap(player->btnPlayOrPause()));
        QCOMPARE(player->status(), int(KVMusicPlayerViewController::Playing));
        UITest::screenshot(m_phoneWindow.get(), screenshotPath("music-phone.png"));
        QVERIFY(UITest::tap(player->btnGotoBeginItem()));
        QCOMPARE(player->status(), int(KVMusicPlayerViewController::Stopped));
        // Playback is started again so that the player is left while a song is running, not when
        // already stopped.
        QVERIFY(UITest::tap(player->btnPlayOrPause()));
        // The QPointer turns null when the controller is destroyed, which proves that going back
        // frees the player and does not merely hide it.
        QPointer<KVMusicPlayerViewController> gone = player;
        QVERIFY(UITest::tap("返回"));
        UITest::settle(300);
        QVERIFY(!gone);
    }

    void aDamagedSongIsNotPlayed()
    {
        // No audio device is asked for, because the file must be refused before anything plays.
        // The spaces around the toast's text are part of the exact comparison.
        KVMusicPlayerViewController *player = musicInPane(cached("坏的.wav"));
        QVERIFY(UITest::tap(player->btnPlayOrPause()));
        QCOMPARE(waitForToasts(), QStringList{" 文件不能被播放 "});
        QCOMPARE(player->status(), int(KVMusicPlayerViewController::Stopped));
        QVERIFY(!player->isTimerRunning());
    }

    void aSongTheStoreDoesNotHold()
    {
        // Taken with named and not with cached, so no copy is fetched. This holds only as long as
        // no other test of this class caches "readme".
        KVMusicPlayerViewController *player = musicInPane(named(m_root, "readme"));
        QVERIFY(UITest::tap(player->btnPlayOrPause()));
        QVERIFY(UITest::topAlert());
        QCOMPARE(UITest::topAlert()->message(), QStringLiteral("找不到文件，或已经删除"));
        QCOMPARE(player->status(), int(KVMusicPlayerViewController::Stopped));
    }

    void aVideoInThePanePlaysToItsEnd()
    {
        auto *player = new KVVideoPlayerViewController(KVFileOpenViewController::tabletLayout, cached("演示.avi"));
        m_shell.show(player);
        QVERIFY(!player->topToolbar()->items().contains(player->topToolbarFullScreenItem()));
        UITest::screenshot(m_shell.window.get(), screenshotPath("video-tablet.png"));
        // The expected message has to be registered before playback starts. Qt Test also fails the
        // test if it never arrives, so this line is the check of the logged reason.
        QTest::ignoreMessage(QtInfoMsg, "playbackFinished. Reason: Playback Ended");
        QVERIFY(UITest::tap(player->btnPlay()));
        QVERIFY(player->playerViewController());
        // The split view presents the movie screen, not the pane's player, so the movie covers the
        // master list as well.
        QCOMPARE(m_shell.split->presentedViewController(), player->playerViewController());
        QTRY_COMPARE_WITH_TIMEOUT(m_shell.split->presentedViewController(), nullptr, 8000);
        // The pane still shows the player.
        QCOMPARE(m_shell.detail()->topViewController(), player);
    }

    void aPhoneVideoClosesBothScreens_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("leave");
        QTest::addColumn<QString>("log");
        // With leave false the player has to close by itself, at the end or on the error; with
        // true the test taps "完成" while the video runs. The damaged row uses a song file, as any
        // cached file that cannot be played will do.
        QTest::newRow("ended") << "演示.avi" << false << "playbackFinished. Reason: Playback Ended";
        QTest::newRow("done") << "演示.avi" << true << "playbackFinished. Reason: User Exited";
        QTest::newRow("damaged") << "坏的.wav" << false << "playbackFinished. Reason: Playback Error";
    }
    void aPhoneVideoClosesBothScreens()
    {
        QFETCH(QString, name);
        QFETCH(bool, leave);
        QFETCH(QString, log);
        QTest::ignoreMessage(QtInfoMsg, qPrintable(log));
        QPointer<KVVideoPlayerViewController> player = new KVVideoPlayerViewController(QString(), cached(name));
        showOnPhone(player);
        // On the phone the movie screen is up as soon as the player is presented, without the tap
        // on play that the pane needs.
        QVERIFY(player->playerViewController());
        QCOMPARE(player->presentedViewController(), player->playerViewController());
        if (leave) {
            UITest::screenshot(m_phoneWindow.get(), screenshotPath("video-phone.png"));
            QVERIFY(UITest::tap("完成"));
        }
        // The list presents the player and the player presents the movie, so an empty slot on the
        // list means that both screens are gone.
        QTRY_COMPARE_WITH_TIMEOUT(m_phoneList->presentedViewController(), nullptr, 8000);
        UITest::settle(100);
        QVERIFY(!player);
    }

    void theSaveBox_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("toast");
        QTest::newRow("video") << "演示.avi" << "  成功保存该视频到系统相册  ";
        // The text file is cached like the video, so the save fails because of what the file is
        // and not because the copy is missing.
        QTest::newRow("not a video") << "另一个.txt" << "  未能成功保存该视频到系统相册  ";
    }
    void theSaveBox()
    {
        QFETCH(QString, name);
        QFETCH(QString, toast);
        const QDir album(m_album.filePath("Videos/Korvel"));
        // Files saved by an earlier row stay in the album, so the test compares with a count taken
        // first. When both rows run in order, the video takes it from 0 to 1 and the text file
        // leaves it at 1.
        const qsizetype before = album.entryList(QDir::Files).size();
        auto *player = new KVVideoPlayerViewController(KVFileOpenViewController::tabletLayout, cached(name));
        m_shell.show(player);
        QVERIFY(UITest::tap(player->topToolbarSaveItem()->customView()));
        QVERIFY(player->saveActionSheet() && player->saveActionSheet()->isVisible());
        QCOMPARE(player->saveActionSheet()->title(), QStringLiteral("将该视频保存到："));
        UITest::screenshot(m_shell.window.get(), screenshotPath("video-save-sheet-tablet.png"));
        QVERIFY(UITest::pressAlertButton("系统相册"));
        QCOMPARE(waitForToasts(), QStringList{toast});
        // The saving alert may never have been created or may be hidden by now; both count as
        // closed.
        QVERIFY(!player->alertViewForSaving() || !player->alertViewForSaving()->isVisible());
        QVERIFY(UITest::visibleAlerts().isEmpty());
        QCOMPARE(album.entryList(QDir::Files).size(), before + (name.endsWith(".avi") ? 1 : 0));
    }

    void theSaveBoxOffersTheFavourites()
    {
        const KVFileListItemDescPtr desc = cached("演示.avi");
        auto *player = new KVVideoPlayerViewController(KVFileOpenViewController::tabletLayout, desc);
        m_shell.show(player);
        QVERIFY(UITest::tap(player->topToolbarSaveItem()->customView()));
        QVERIFY(UITest::pressAlertButton("收藏夹"));
        QCOMPARE(waitForToasts(), QStringList{"  已保存到收藏夹  "});
        QVERIFY(KVLocalDiskManager::sharedKVLocalDiskManager().isShow(desc));
        // The first toast has to fade before the next tap, or waitForToasts would return at once
        // with the old text.
        UITest::settle(1800);
        // A favourite is let go at once, without the sheet.
        QVERIFY(UITest::tap(player->topToolbarSaveItem()->customView()));
        QCOMPARE(waitForToasts(), QStringList{"  已取消收藏  "});
        QVERIFY(!player->saveActionSheet()->isVisible());
    }
};

// The class is declared in a .cpp file, so its generated moc code has to be included here, after
// the class.
QTEST_MAIN(TestPlayers)
#include "tst_players.moc"
