// Interruptions of the audio player on a sound server of this test's own: the output going away
// pauses playback and reports the interruption; an output coming back reports its end.
#include "common/KVTestMedia.h"
#include "common/KVTestSoundServer.h"
#include "Platform/Media/AudioPlayer.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSignalSpy>
#include <QtTest>

class TestAudioInterruption : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!sound.start({"module-null-sink sink_name=first"}))
            QSKIP("no pulseaudio here");
        QTRY_VERIFY_WITH_TIMEOUT(!QMediaDevices::defaultAudioOutput().isNull(), 5000);
    }

    void losingTheOutputInterruptsPlayback()
    {
        const QString path = sound.folder() + "/long.wav";
        QVERIFY(KVTestMedia::writeWav(path, 4));
        AudioPlayer player;
        QSignalSpy began(&player, &AudioPlayer::beginInterruption);
        QSignalSpy ended(&player, &AudioPlayer::endInterruption);
        QVERIFY(player.load(path));
        QVERIFY(player.play());
        QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > 0.3, 5000);
        QSignalSpy failed(&player, &AudioPlayer::decodeErrorOccurred);

        QVERIFY(sound.pactl({"unload-module", "module-null-sink"}));
        QVERIFY(began.wait(5000));
        QVERIFY(!player.isPlaying());
        const double held = player.currentTime();
        QVERIFY(held > 0.25);
        QVERIFY(ended.isEmpty());
        QVERIFY(!player.play()); // nothing to play on yet

        QVERIFY(sound.pactl({"load-module", "module-null-sink", "sink_name=second"}));
        QVERIFY(ended.wait(5000));
        QCOMPARE(began.size(), 1);
        QCOMPARE(player.currentTime(), held);
        QVERIFY(player.play()); // the owner resumes, where it was
        QTRY_VERIFY_WITH_TIMEOUT(player.isPlaying(), 5000);
        QTest::qWait(200);
        QVERIFY2(player.currentTime() >= held, qPrintable(QString::number(player.currentTime())));
        QVERIFY(failed.isEmpty()); // the file is fine
    }

private:
    KVTestSoundServer sound;
};

QTEST_MAIN(TestAudioInterruption)
#include "tst_audiointerruption.moc"
