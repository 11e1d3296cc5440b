// The audio player on the null sink: synchronous load failures, playing to the end, pausing and
// seeking, and errors that only show while playing.
#include "common/KVTestMedia.h"
#include "Platform/Media/AudioPlayer.h"

#include <QFile>
#include <QMediaDevices>
#include <QAudioDevice>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The slots share only the temporary folder and use different file names in it, so they do not
// affect one another. Each makes its own player and, where it waits for a signal, attaches the spy
// before play() so that none is missed.
class TestAudioPlayer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // Skipping in initTestCase() skips the whole class, so a machine without sound reports no
        // failures.
        if (QMediaDevices::defaultAudioOutput().isNull())
            QSKIP("no audio output: run under scripts/with-services");
    }

    void filesWithoutAudioFailAtOnce_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("text named as music") << "song.mp3" << QByteArray("just some text, no audio at all");
        QTest::newRow("empty") << "empty.wav" << QByteArray();
        // An empty name means that no file is written, and the path stays at missing.mp3.
        QTest::newRow("missing") << "" << QByteArray();
    }
    void filesWithoutAudioFailAtOnce()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QString path = dir.filePath("missing.mp3");
        if (!name.isEmpty()) {
            path = dir.filePath(name);
            // The file is flushed and closed when this block ends, before the player opens it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        AudioPlayer player;
        QString error;
        QVERIFY(!player.load(path, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!player.prepareToPlay());
        QVERIFY(!player.play());
        QVERIFY(!player.isPlaying());
    }

    void playsToTheEndThenStartsOver()
    {
        const QString path = dir.filePath("short.wav");
        QVERIFY(KVTestMedia::writeWav(path, 0.4));
        AudioPlayer player;
        QSignalSpy finished(&player, &AudioPlayer::didFinishPlaying);
        QVERIFY(player.load(path));
        QVERIFY(player.prepareToPlay());
        QVERIFY(qAbs(player.duration() - 0.4) < 0.05);
        QVERIFY(player.play());
        QTRY_VERIFY_WITH_TIMEOUT(player.isPlaying(), 3000);
        QVERIFY(finished.wait(5000));
        // The first argument of the first signal: true stands for a run that reached its end.
        QCOMPARE(finished.first().first().toBool(), true);
        QVERIFY(!player.isPlaying());

        QVERIFY(player.play());
        // wait() returns true only for a signal that arrives during the call, so this one belongs
        // to the second run.
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.size(), 2);
    }

    void pauseHoldsThePositionAndSeeksMoveIt()
    {
        const QString path = dir.filePath("long.wav");
        QVERIFY(KVTestMedia::writeWav(path, 1.5));
        AudioPlayer player;
        QSignalSpy finished(&player, &AudioPlayer::didFinishPlaying);
        QVERIFY(player.load(path));
        QVERIFY(player.play());
        QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > 0.2, 3000);
        player.pause();
        QTRY_VERIFY_WITH_TIMEOUT(!player.isPlaying(), 2000);
        const double held = player.currentTime();
        QTest::qWait(300);
        QVERIFY(qAbs(player.currentTime() - held) < 0.05); // not 0.3 s on

        player.setCurrentTime(1.2);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(player.currentTime() - 1.2) < 0.05, 2000);
        // Neither pausing nor seeking while paused may count as the end of playback.
        QVERIFY(finished.isEmpty());
        QVERIFY(player.play()); // resumes from the new place
        QTRY_VERIFY_WITH_TIMEOUT(player.isPlaying(), 3000);
        // The margin below 1.2 allows for an inexact seek; playback that started over from 0 would
        // read far less.
        QVERIFY2(player.currentTime() >= 1.1, qPrintable(QString::number(player.currentTime())));
        QVERIFY(finished.wait(5000));
    }

    void aFileGoneAfterLoadingIsADecodeError()
    {
        const QString path = dir.filePath("vanishing.wav");
        QVERIFY(KVTestMedia::writeWav(path, 0.5));
        AudioPlayer player;
        QSignalSpy failed(&player, &AudioPlayer::decodeErrorOccurred);
        QSignalSpy finished(&player, &AudioPlayer::didFinishPlaying);
        QVERIFY(player.load(path));
        // load() has already succeeded, so the failure can only be reported later, through the
        // signal. That is why the result of play() is not checked.
        QVERIFY(QFile::remove(path));
        player.play();
        QVERIFY(failed.wait(5000));
        QVERIFY(!player.isPlaying());
        // A failed run must not also report an end, or an owner listening to both signals would
        // react twice.
        QVERIFY(finished.isEmpty());
    }

private:
    // Removes the folder and the files written into it when the test object is destroyed.
    QTemporaryDir dir;
};

QTEST_MAIN(TestAudioPlayer)
#include "tst_audioplayer.moc"
