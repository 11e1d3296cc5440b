// The recorder screen on a sound server of this test's own whose only input is a sine tone: the
// clock, the level light, pause and resume, cancel, stop while recording and while paused (the
// clip is closed before it is queued), in both shells.
#include "UploadTestSupport.h"

#include "common/KVTestMedia.h"
#include "common/KVTestSoundServer.h"

#include "Kit/UI/KVImage.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/View.h"
#include "Upload/KVRecorderViewController.h"

#include <QAudioDevice>
#include <QMediaDevices>

#include <cmath>

using namespace UploadTest;

// Each case opens the upload tab, gets the recorder through openRecorder(), and works it by taps
// on its buttons, reading state back from the recorder, its labels and the rows of the upload
// queue. The sound server and the demo server are started once and shared by the cases, while the
// window is made anew by openUploadTab() and closed in cleanup().
class TestRecorder : public QObject
{
    Q_OBJECT

    KVRecorderViewController *openRecorder()
    {
        // Needs openUploadTab() first. The tablet shell shows the recorder on top of the upload
        // tab's navigation stack, the phone shell presents it over that stack, so each is looked
        // up in its own place. A screen of another class gives null, which callers check.
        Environment::tapRow(env.tab()->tableView(), {1, 2});
        UITest::settle();
        KVRecorderViewController *recorder = Device::isTablet()
                                                 ? qobject_cast<KVRecorderViewController *>(env.top())
                                                 : qobject_cast<KVRecorderViewController *>(
                                                       env.uploadNavigation()->presentedViewController());
        return recorder;
    }

    // Measures by the recorder's own time rather than the wall clock, so a slow start of the input
    // only lengthens the wait. The wall clock is just the limit of 10 s that keeps a stalled
    // recorder from hanging the test.
    bool waitForTime(KVRecorderViewController *recorder, double seconds)
    {
        QElapsedTimer clock;
        clock.start();
        while (recorder->recorder()->currentTime() < seconds && clock.elapsed() < 10000)
            QTest::qWait(20);
        UITest::settle(600); // a display tick
        // Asked again because the loop also ends on the time limit; a recorder that never got
        // there gives false.
        return recorder->recorder()->currentTime() >= seconds;
    }

    // The clock and the indicator are white (the indicator also red): the picture behind them must
    // be dark enough for white to read (a contrast of 4.5 at the lightest pixel), and each layout
    // shows its own picture.
    static void verifyWhiteTextReads(KVRecorderViewController *recorder)
    {
        const QString picture = Device::isTablet() ? QStringLiteral("rec_bg_ipad.png") : QStringLiteral("rec_bg_iphone.png");
        QCOMPARE(recorder->bgView()->image().toImage(), KVImage::named(picture).toImage());
        // Only the picture view is painted here. The labels are its siblings, so their own white
        // text stays out of the sample; it would otherwise count as the lightest pixel and fail
        // the check.
        const QImage behind = recorder->bgView()->grab().toImage();
        const qreal scale = behind.devicePixelRatio();
        // Turns an 8-bit sRGB channel into linear light, which the luminance weights below expect:
        // 128 becomes about 0.216, not 0.5.
        const auto linear = [](int channel) {
            const double c = channel / 255.0;
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        for (Label *label : {recorder->labelREC(), recorder->labelTime()}) {
            // Siblings in the screen's view: the label's area in the picture's coordinates.
            const QRect area = label->geometry().translated(-recorder->bgView()->pos());
            // Keeps the pixel loops inside the grabbed image.
            QVERIFY(recorder->bgView()->rect().contains(area));
            double lightest = 0;
            // The label is measured in logical units, the image in device pixels. QRect::bottom()
            // is the last row inside, hence the + 1: at scale 2 a label on rows 10 to 29 reads
            // pixel rows 20 to 59.
            for (int y = int(area.top() * scale); y < int((area.bottom() + 1) * scale); ++y)
                for (int x = int(area.left() * scale); x < int((area.right() + 1) * scale); ++x) {
                    const QColor c = behind.pixelColor(x, y);
                    lightest = std::max(lightest, 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) +
                                                      0.0722 * linear(c.blue()));
                }
            // White has luminance 1, so the ratio is (1 + 0.05) / (lightest + 0.05). A grey of 118
            // has luminance 0.181 and passes with 4.54; 119 gives 4.48 and fails.
            const double contrast = 1.05 / (lightest + 0.05);
            QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("%1: %2").arg(label->text()).arg(contrast)));
        }
    }

private slots:
    void initTestCase()
    {
        // Comes before the first question about audio devices, so that Qt finds this server. A
        // skip here skips every case of the class.
        if (!sound.start({"module-sine-source source_name=tone frequency=440"}))
            QSKIP("no pulseaudio here");
        // The tone's source may turn up a little after the server has started.
        QTRY_VERIFY_WITH_TIMEOUT(!QMediaDevices::defaultAudioInput().isNull(), 5000);
        QString error;
        QVERIFY2(env.startServer(&error), qPrintable(error));
    }
    void cleanup() { env.endCase(); }

    void clockAndLight()
    {
        // 3725 s is 1 h, 2 min and 5 s; parts of a second are cut off, not rounded.
        QCOMPARE(KVRecorderViewController::timeText(3725), QStringLiteral("01:02:05"));
        QCOMPARE(KVRecorderViewController::timeText(0.99), QStringLiteral("00:00:00"));
        // Half light at -16 dB and full light at 0 fit a straight line of 1/32 per dB, held at 0
        // for quiet input such as -40. The tone's -6 dB then gives 1 - 6/32 = 0.8125, the value
        // expected of the live light in aRecordingIsQueued().
        QCOMPARE(KVRecorderViewController::lightAlpha(-16), 0.5);
        QCOMPARE(KVRecorderViewController::lightAlpha(-40), 0.0);
        QCOMPARE(KVRecorderViewController::lightAlpha(0), 1.0);
    }

    void aRecordingIsQueued_data()
    {
        QTest::addColumn<int>("idiom");
        QTest::addColumn<bool>("pausedAtStop");
        QTest::newRow("phone") << int(Device::Phone) << false;
        QTest::newRow("phone, stopped while paused") << int(Device::Phone) << true;
        QTest::newRow("tablet") << int(Device::Tablet) << false;
    }
    void aRecordingIsQueued()
    {
        QFETCH(int, idiom);
        QFETCH(bool, pausedAtStop);
        env.openUploadTab(Device::Idiom(idiom));
        KVRecorderViewController *recorder = openRecorder();
        QVERIFY(recorder);
        if (Device::isTablet())
            QVERIFY(env.uploadNavigation()->isNavigationBarHidden());
        QVERIFY(recorder->viewWithBtnRecord()->isVisible());
        QVERIFY(!recorder->viewWithThreeBtns()->isVisible());
        verifyWhiteTextReads(recorder);
        env.shot("recorder_idle");

        QVERIFY(UITest::tap(recorder->btnRecord()));
        QCOMPARE(recorder->recorderStatus(), int(KVRecorderViewController::Recording));
        QVERIFY(recorder->viewWithThreeBtns()->isVisible());
        QVERIFY(recorder->updateUITimer().isActive());
        QCOMPARE(recorder->updateLightTimer().interval(), 10);
        QVERIFY(waitForTime(recorder, 1.2));
        // The clock shows the recorder's own time at the display tick.
        QTRY_COMPARE(recorder->labelTime()->text(), KVRecorderViewController::timeText(recorder->recorder()->currentTime()));
        // Without this the comparison above could pass with both texts still at zero.
        QVERIFY(recorder->labelTime()->text() != QStringLiteral("00:00:00"));
        // The tone peaks at -6 dB: the light is at about 0.8.
        QVERIFY2(qAbs(View::alpha(recorder->lightView()) - 0.81) < 0.05,
                 qPrintable(QString::number(View::alpha(recorder->lightView()))));
        env.shot("recorder_recording");

        // Pausing stops the clock; resuming goes on from the recorder's own time.
        QVERIFY(UITest::tap(recorder->btnResumeOrRecord()));
        QCOMPARE(recorder->recorderStatus(), int(KVRecorderViewController::Paused));
        QCOMPARE(recorder->labelPauseOrResume()->text(), QStringLiteral("继续录音"));
        QVERIFY(!recorder->updateUITimer().isActive() && !recorder->updateLightTimer().isActive());
        // Compared exactly after the wait: a paused recorder must not gain any time.
        const double pausedAt = recorder->recorder()->currentTime();
        UITest::settle(700);
        QCOMPARE(recorder->recorder()->currentTime(), pausedAt);
        QVERIFY(UITest::tap(recorder->btnResumeOrRecord()));
        QCOMPARE(recorder->recorderStatus(), int(KVRecorderViewController::Recording));
        QCOMPARE(recorder->labelPauseOrResume()->text(), QStringLiteral("暂停"));
        // The light timer runs at 100 ms after resuming, against 10 ms after a fresh start.
        QCOMPARE(recorder->updateLightTimer().interval(), 100);
        // The target is counted from pausedAt because the recorder's time goes on across the
        // pause.
        QVERIFY(waitForTime(recorder, pausedAt + 0.6));
        if (pausedAtStop)
            QVERIFY(UITest::tap(recorder->btnResumeOrRecord()));

        // Stopping closes the screen and may delete it, so from here on only the guard is asked,
        // not the raw pointer.
        const QPointer<KVRecorderViewController> guard(recorder);
        QVERIFY(UITest::tap(recorder->btnStop()));
        UITest::settle();
        QVERIFY(!guard || !guard->isVisible());
        QCOMPARE(env.top(), env.tab());
        if (Device::isTablet())
            QVERIFY(!env.uploadNavigation()->isNavigationBarHidden());
        QVERIFY(UITest::visibleToasts().contains(QStringLiteral("  添加上传任务 +1")));
        // The recording's own path is free again, while the row's dataPathName() is still probed
        // as audio below: the queued row must name a file of its own.
        QVERIFY(!QFile::exists(KVRecorderViewController::getRecordedFileName()));
        QCOMPARE(uploadQueue().status(), int(KVUploadQueueStatusRunning));
        uploadQueue().cancleAllTasks();

        const QList<KVTaskDBItemPtr> rows = demoRows();
        QCOMPARE(rows.size(), 1);
        QVERIFY2(rows[0]->fileName().endsWith(QStringLiteral("_0.caf")), qPrintable(rows[0]->fileName()));
        KVTestMedia::AudioStreamInfo info;
        QVERIFY(KVTestMedia::probeAudio(rows[0]->dataPathName(), &info));
        QCOMPARE(info.format, QStringLiteral("caf"));
        QCOMPARE(info.codec, QStringLiteral("aac"));
        QCOMPARE(info.sampleRate, 44100);
        QCOMPARE(info.channels, 1);
        // The two waits add up to at least 1.2 + 0.6 = 1.8 s on the recorder's clock, which leaves
        // some room above 1.5.
        QVERIFY2(info.duration > 1.5, qPrintable(QString::number(info.duration)));
    }

    void cancelWhilePausedDiscardsTheClip()
    {
        env.openUploadTab(Device::Phone);
        KVRecorderViewController *recorder = openRecorder();
        QVERIFY(recorder);
        QVERIFY(UITest::tap(recorder->btnRecord()));
        QVERIFY(waitForTime(recorder, 1.1));
        QVERIFY(UITest::tap(recorder->btnResumeOrRecord()));
        // Shows that there is a clip to discard, so its absence after the cancel means something.
        QVERIFY(QFile::exists(KVRecorderViewController::getRecordedFileName()));
        QVERIFY(UITest::tap(recorder->btnCancel()));
        // Cancel leaves the screen open and idle, and the same recorder must be able to start
        // again below.
        QCOMPARE(recorder->recorderStatus(), int(KVRecorderViewController::Idle));
        QCOMPARE(recorder->labelTime()->text(), QStringLiteral("00:00:00"));
        QVERIFY(recorder->viewWithBtnRecord()->isVisible());
        QVERIFY(!QFile::exists(KVRecorderViewController::getRecordedFileName()));

        // Leaving by "返回" while recording discards the clip too, and queues nothing.
        QVERIFY(UITest::tap(recorder->btnRecord()));
        QVERIFY(waitForTime(recorder, 0.5));
        QVERIFY(UITest::tap(QStringLiteral("返回")));
        UITest::settle();
        QVERIFY(!QFile::exists(KVRecorderViewController::getRecordedFileName()));
        QVERIFY(demoRows().isEmpty());
    }

private:
    // Declared before env, so it is destroyed after it: the sound server outlasts the screens that
    // record from it.
    KVTestSoundServer sound;
    Environment env;
};

QTEST_MAIN(TestRecorder)
#include "tst_recorder.moc"
