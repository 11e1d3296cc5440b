// The recorder on the null source: a real AAC stream in a CAF file, pause and resume, the clock
// and the meters, and what is left behind by a recording that never began.
#include "common/KVTestMedia.h"
#include "Platform/Media/AudioRecorder.h"

#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TestAudioRecorder : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        if (QMediaDevices::defaultAudioInput().isNull())
            QSKIP("no audio input: run under scripts/with-services");
    }

    void recordsAacInCafWithPauses()
    {
        const QString path = dir.filePath("record.caf");
        AudioRecorder recorder(path, AudioRecorder::Settings{});
        recorder.setMeteringEnabled(true);
        QVERIFY2(recorder.prepareToRecord(), qPrintable(recorder.errorString()));
        QVERIFY(recorder.record());
        QVERIFY(recorder.isRecording());
        QTRY_VERIFY_WITH_TIMEOUT(recorder.currentTime() >= 0.5, 5000);

        recorder.pause();
        QVERIFY(!recorder.isRecording());
        const double paused = recorder.currentTime();
        QTest::qWait(400);
        QVERIFY(recorder.currentTime() - paused < 0.05); // the clock stands still
        recorder.updateMeters();
        QVERIFY(recorder.peakPower(0) <= -100); // the null source is silent
        QCOMPARE(recorder.peakPower(1), -160.0f);

        QVERIFY(recorder.record()); // resumes
        QTRY_VERIFY_WITH_TIMEOUT(recorder.currentTime() >= paused + 0.4, 5000);
        const double total = recorder.currentTime();
        recorder.stop();
        QVERIFY(!recorder.isRecording());

        KVTestMedia::AudioStreamInfo info;
        QVERIFY(KVTestMedia::probeAudio(path, &info));
        QCOMPARE(info.format, QString("caf"));
        QCOMPARE(info.codec, QString("aac"));
        QCOMPARE(info.sampleRate, 44100);
        QCOMPARE(info.channels, 1);
        QVERIFY(info.packets > 10);
        // Every recorded sample decodes again (the encoder adds at most a frame of padding).
        QVERIFY(info.decodedSamples >= qint64(total * 44100) - 1);
        QVERIFY2(qAbs(info.duration - total) < 0.15, qPrintable(QString::number(info.duration)));
    }

    void aRecordingThatNeverBeganLeavesNoFile()
    {
        const QString path = dir.filePath("never.caf");
        {
            AudioRecorder recorder(path, AudioRecorder::Settings{});
            QVERIFY(recorder.prepareToRecord());
            QVERIFY(QFile::exists(path));
            recorder.stop();
            QVERIFY(!QFile::exists(path));
            QCOMPARE(recorder.currentTime(), 0.0);
            QVERIFY(recorder.prepareToRecord()); // ready again after a stop
        }
        QVERIFY(!QFile::exists(path));
    }

    void anUnwritablePathFailsToPrepare()
    {
        AudioRecorder recorder(dir.filePath("no/such/folder/record.caf"), AudioRecorder::Settings{});
        QVERIFY(!recorder.prepareToRecord());
        QVERIFY(!recorder.errorString().isEmpty());
        QVERIFY(!recorder.record());
    }

private:
    QTemporaryDir dir;
};

QTEST_MAIN(TestAudioRecorder)
#include "tst_audiorecorder.moc"
