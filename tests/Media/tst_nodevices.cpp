// A machine without a sound server and without a camera: the recorder refuses before it makes a
// file, and the camera screen cannot be made.
#include "Platform/Media/AudioRecorder.h"
#include "Platform/Media/CameraCapture.h"

#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>
#include <QTemporaryDir>
#include <QtTest>

class TestNoDevices : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Before the first question about devices: no sound server can be reached.
        qputenv("PULSE_SERVER", "unix:/nonexistent/korvel-no-pulse");
        QVERIFY(dir.isValid());
        QVERIFY(QMediaDevices::defaultAudioInput().isNull());
    }

    void theRecorderFailsBeforeWritingAnything()
    {
        const QString path = dir.filePath("record.caf");
        AudioRecorder recorder(path, AudioRecorder::Settings{});
        QVERIFY(!recorder.prepareToRecord());
        QVERIFY(!recorder.errorString().isEmpty());
        QVERIFY(!recorder.record());
        QVERIFY(!recorder.isRecording());
        recorder.stop();
        QVERIFY(!QFile::exists(path));
    }

    void noCameraMeansNoCameraScreen()
    {
        if (!QMediaDevices::videoInputs().isEmpty())
            QSKIP("this machine has a camera");
        QVERIFY(!CameraCapture::isCameraAvailable());
        QString error;
        QCOMPARE(CameraCapture::create(&error), nullptr);
        QVERIFY(!error.isEmpty());
    }

private:
    QTemporaryDir dir;
};

QTEST_MAIN(TestNoDevices)
#include "tst_nodevices.moc"
