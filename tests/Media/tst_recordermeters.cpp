// The recorder's meters and its sound, on a sound server of this test's own whose only input is
// a sine tone: the levels are those of the tone, and the file holds it.
#include "common/KVTestMedia.h"
#include "common/KVTestSoundServer.h"
#include "Platform/Media/AudioRecorder.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QTest>
#include <QtTest>

class TestRecorderMeters : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!sound.start({"module-sine-source source_name=tone frequency=440"}))
            QSKIP("no pulseaudio here");
        QTRY_VERIFY_WITH_TIMEOUT(!QMediaDevices::defaultAudioInput().isNull(), 5000);
    }

    void metersFollowTheTone()
    {
        const QString path = sound.folder() + "/tone.caf";
        AudioRecorder recorder(path, AudioRecorder::Settings{});
        recorder.setMeteringEnabled(true);
        QVERIFY2(recorder.record(), qPrintable(recorder.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(recorder.currentTime() >= 0.5, 5000);
        // The tone is a sine at half of full scale: its peak is at -6 dB and its power 3 dB lower.
        recorder.updateMeters();
        QVERIFY2(qAbs(recorder.peakPower(0) - -6.02f) < 0.5f, qPrintable(QString::number(recorder.peakPower(0))));
        QVERIFY(qAbs(recorder.averagePower(0) - (recorder.peakPower(0) - 3.01f)) < 0.3f);
        // The meters cover what came in since the last update: with the recorder paused, nothing.
        recorder.pause();
        recorder.updateMeters();
        recorder.updateMeters();
        QCOMPARE(recorder.peakPower(0), -160.0f);
        QCOMPARE(recorder.averagePower(0), -160.0f);
        // Meters that are off read silence.
        recorder.setMeteringEnabled(false);
        QVERIFY(recorder.record());
        QTRY_VERIFY_WITH_TIMEOUT(recorder.currentTime() >= 0.7, 5000);
        recorder.updateMeters();
        QCOMPARE(recorder.peakPower(0), -160.0f);
        recorder.stop();

        KVTestMedia::AudioStreamInfo info;
        QVERIFY(KVTestMedia::probeAudio(path, &info));
        // The tone is in the file: the power of a sine at half scale is 0.35 (the encoder's delay
        // and padding add a little silence).
        QVERIFY2(info.rms > 0.28 && info.rms < 0.42, qPrintable(QString::number(info.rms)));
    }

private:
    KVTestSoundServer sound;
};

QTEST_MAIN(TestRecorderMeters)
#include "tst_recordermeters.moc"
