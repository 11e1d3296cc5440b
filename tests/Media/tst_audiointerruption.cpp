// Interruptions of the audio player on a private sound server of this test: the output going away
// pauses playback and reports the interruption; an output coming back reports its end.
#include "common/KVTestMedia.h"
#include "Platform/Media/AudioPlayer.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class TestAudioInterruption : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable("pulseaudio").isEmpty() || QStandardPaths::findExecutable("pactl").isEmpty())
            QSKIP("no pulseaudio here");
        QVERIFY(runtime.isValid());
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_RUNTIME_DIR", runtime.path());
        environment.remove("PULSE_SERVER");
        server.setProcessEnvironment(environment);
        server.start("pulseaudio", {"--daemonize=no", "--exit-idle-time=-1", "-n", "--system=false",
                                    "--load=module-native-protocol-unix", "--load=module-null-sink sink_name=first"});
        QVERIFY(server.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(runtime.filePath("pulse/native")), 5000);
        address = "unix:" + runtime.filePath("pulse/native");
        // Before the first question about devices: this test's server only.
        qputenv("PULSE_SERVER", address.toUtf8());
        QTRY_VERIFY_WITH_TIMEOUT(!QMediaDevices::defaultAudioOutput().isNull(), 5000);
    }
    void cleanupTestCase()
    {
        if (server.state() != QProcess::NotRunning) {
            server.terminate();
            server.waitForFinished(3000);
        }
    }

    void losingTheOutputInterruptsPlayback()
    {
        const QString path = runtime.filePath("long.wav");
        QVERIFY(KVTestMedia::writeWav(path, 4));
        AudioPlayer player;
        QSignalSpy began(&player, &AudioPlayer::beginInterruption);
        QSignalSpy ended(&player, &AudioPlayer::endInterruption);
        QVERIFY(player.load(path));
        QVERIFY(player.play());
        QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > 0.3, 5000);
        QSignalSpy failed(&player, &AudioPlayer::decodeErrorOccurred);

        QVERIFY(pactl({"unload-module", "module-null-sink"}));
        QVERIFY(began.wait(5000));
        QVERIFY(!player.isPlaying());
        const double held = player.currentTime();
        QVERIFY(held > 0.25);
        QVERIFY(ended.isEmpty());
        QVERIFY(!player.play()); // nothing to play on yet

        QVERIFY(pactl({"load-module", "module-null-sink", "sink_name=second"}));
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
    bool pactl(const QStringList &arguments)
    {
        return QProcess::execute("pactl", QStringList{"-s", address} + arguments) == 0;
    }

    QTemporaryDir runtime;
    QProcess server;
    QString address;
};

QTEST_MAIN(TestAudioInterruption)
#include "tst_audiointerruption.moc"
