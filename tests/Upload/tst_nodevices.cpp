// The upload tab on a machine without a camera and without a sound server: the camera row says
// so, and the recorder refuses to start.
#include "UploadTestSupport.h"

#include "Platform/Media/CameraCapture.h"
#include "Upload/KVRecorderViewController.h"

#include <QAudioDevice>
#include <QMediaDevices>

using namespace UploadTest;

class TestNoDevices : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Before the first question about devices: no sound server can be reached.
        qputenv("PULSE_SERVER", "unix:/nonexistent/korvel-no-pulse");
        QVERIFY(QMediaDevices::defaultAudioInput().isNull());
        QString error;
        QVERIFY2(env.startServer(&error), qPrintable(error));
    }
    void cleanup() { env.close(); }

    void noCamera()
    {
        if (CameraCapture::isCameraAvailable())
            QSKIP("this machine has a camera");
        env.openUploadTab(Device::Phone);
        Environment::tapRow(env.tab()->tableView(), {1, 1});
        QVERIFY(UITest::visibleToasts().contains(QStringLiteral("该设备不存在")));
        QVERIFY(!env.tab()->tableView()->indexPathForSelectedRow().isValid());
        QVERIFY(!env.window->rootViewController()->presentedViewController());
    }

    void theRecorderRefusesWithoutAnInput()
    {
        env.openUploadTab(Device::Tablet);
        Environment::tapRow(env.tab()->tableView(), {1, 2});
        auto *recorder = qobject_cast<KVRecorderViewController *>(env.top());
        QVERIFY(recorder);
        QVERIFY(UITest::tap(recorder->btnRecord()));
        QVERIFY(UITest::visibleToasts().contains(QStringLiteral("录音还未准备好，请稍候再试")));
        QCOMPARE(recorder->recorderStatus(), int(KVRecorderViewController::Idle));
        QVERIFY(recorder->viewWithBtnRecord()->isVisible());
        QVERIFY(!QFile::exists(KVRecorderViewController::getRecordedFileName()));
    }

private:
    Environment env;
};

QTEST_MAIN(TestNoDevices)
#include "tst_nodevices.moc"
