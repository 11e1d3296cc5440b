// The movie player screen: a local movie plays to its end, the person leaves with "完成", and
// what cannot be played (a missing file, a scheme other than http or https) ends as an error.
// Each end is reported once and the presented player goes away.
#include "common/KVTestHttpPeer.h"
#include "common/KVTestMedia.h"
#include "Platform/Media/MoviePlayer.h"

#include "Platform/UI/Device.h"
#include "common/UITest.h"
#include "Platform/UI/Window.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Presents movie players on a root controller in a phone window and waits for playbackDidFinish,
// whose reason separates a natural end, the person's exit and an error. A short clip is written
// once and then played from disk, from a local HTTP server and through a subclass. The spies are
// attached before the player is presented, so no report is missed. The metatype declaration lets
// the tests read the reason back from the arguments a spy has stored.
Q_DECLARE_METATYPE(MoviePlayer::FinishReason)

namespace {
// A specialised player: its own rotation rules, and the ends it heard before the signal went out.
class LandscapePlayer : public MoviePlayer
{
public:
    explicit LandscapePlayer(const QString &path)
        : MoviePlayer(fileSource(path))
    {}
    // Asks about one orientation, while the mask below names the whole set; the two must agree, so
    // both are limited to landscape.
    bool shouldAutorotateToInterfaceOrientation(int orientation) override { return Device::isLandscape(orientation); }
    int supportedInterfaceOrientations() override { return Device::MaskLandscape; }
    // Outside the player, which goes once dismissed: each end heard, with the signals sent before.
    QList<QPair<FinishReason, int>> *heard = nullptr;
    // Points at the test's own counter, which the slot connected to playbackDidFinish raises.
    int *signalCount = nullptr;

protected:
    // Stores the reason with the number of signals seen so far: a 0 shows that this hook ran
    // before the signal. Both pointers must be set before the player is presented, as they are
    // used here without a check.
    void playbackFinished(FinishReason reason) override { heard->append({reason, *signalCount}); }
};
} // namespace

class TestMoviePlayer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        movie = dir.filePath("clip.mp4");
        // 0.8 seconds is long enough to be seen playing and short enough to end well within the
        // waits.
        QVERIFY(KVTestMedia::writeMovie(movie, 0.8));
    }
    void init()
    {
        Device::setIdiom(Device::Phone);
        window = new Window;
        window->makeKeyAndVisible();
        root = new ViewController;
        window->setRootViewController(root);
    }
    void cleanup()
    {
        delete window;
        UITest::settle();
    }

    void aLocalMoviePlaysToItsEnd()
    {
        // The QPointer becomes null when the player is deleted, which is how the last line can
        // tell.
        QPointer<MoviePlayer> player = MoviePlayer::withFile(movie);
        QSignalSpy finished(player.data(), &MoviePlayer::playbackDidFinish);
        root->presentViewController(player, true);
        QTRY_VERIFY_WITH_TIMEOUT(player->isPlaying(), 5000);
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().value<MoviePlayer::FinishReason>(), MoviePlayer::PlaybackEnded);
        // Allows for rounding to whole frames: anything between 0.6 and 1.0 seconds passes.
        QVERIFY(qAbs(player->duration() - 0.8) < 0.2);
        // The dismissal is already done when the report arrives, but the object itself goes only
        // after further events have run.
        QCOMPARE(root->presentedViewController(), nullptr);
        UITest::settle();
        QVERIFY(!player); // dismissed and destroyed
    }

    void anHttpStreamPlaysToItsEnd()
    {
        QFile file(movie);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        KVTestHttpPeer server;
        // Serves byte ranges, as a streaming server does.
        server.setHandler([bytes](const KVTestHttpRecord &request) {
            // A request without a byte range gets the whole movie as an ordinary reply.
            const QByteArray range = request.header("Range");
            if (!range.startsWith("bytes="))
                return KVTestHttpReply::withBody(bytes);
            // "bytes=100-199" leaves "100" and "199". Both ends are inclusive, so the length is
            // 199 - 100 + 1 = 100 bytes.
            const QList<QByteArray> ends = range.mid(6).split('-');
            const qint64 first = ends.value(0).toLongLong();
            // An open range such as "100-" has an empty second part and runs to the last byte,
            // size - 1.
            const qint64 last = ends.value(1).isEmpty() ? bytes.size() - 1 : ends.value(1).toLongLong();
            KVTestHttpReply reply = KVTestHttpReply::withBody(bytes.mid(first, last - first + 1), 206);
            // For a movie of 5000 bytes the range above is answered with "bytes 100-199/5000"; the
            // total tells the player how far it can seek.
            reply.headers.append({"Content-Range", QString("bytes %1-%2/%3").arg(first).arg(last).arg(bytes.size()).toUtf8()});
            return reply;
        });
        const QUrl url(QString::fromUtf8(server.url("/media/clip.mp4")));
        QVERIFY(MoviePlayer::isStreamURL(url));
        auto *player = MoviePlayer::withStream(url);
        QSignalSpy finished(player, &MoviePlayer::playbackDidFinish);
        root->presentViewController(player, false);
        QVERIFY(finished.wait(8000));
        QCOMPARE(finished.first().first().value<MoviePlayer::FinishReason>(), MoviePlayer::PlaybackEnded);
        // A player may fetch the movie in several ranges, so only a lower bound on the requests is
        // checked.
        QVERIFY(server.requestCount() >= 1);
        QCOMPARE(server.requests().first().target, QByteArray("/media/clip.mp4"));
    }

    void thePersonLeavesWithDone()
    {
        auto *player = MoviePlayer::withFile(movie);
        QSignalSpy finished(player, &MoviePlayer::playbackDidFinish);
        // The receiver may dismiss the player itself, as the video screen does.
        connect(player, &MoviePlayer::playbackDidFinish, root, [this] { root->dismissViewController(false); });
        root->presentViewController(player, false);
        // The tap must interrupt a running movie; otherwise the later check that its own end stays
        // unreported would mean little.
        QTRY_VERIFY_WITH_TIMEOUT(player->isPlaying(), 5000);
        QVERIFY(UITest::tap("完成"));
        // There is no wait here: the report must be out by the time the tap returns.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().value<MoviePlayer::FinishReason>(), MoviePlayer::UserExited);
        // The player is still used after its dismissal, so it must be destroyed on a later turn
        // and not inside the tap.
        QVERIFY(!player->isPlaying());
        QCOMPARE(root->presentedViewController(), nullptr);
        // Longer than the whole 0.8 second movie, so an end that was still pending would show up
        // as a second report.
        QTest::qWait(1200); // the movie's own end is not reported as well
        QCOMPARE(finished.size(), 1);
    }

    void whatCannotBePlayedEndsAsAnError_data()
    {
        // Each row fills one of the two columns; an empty file name makes the test use the stream
        // address.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QUrl>("stream");
        QTest::newRow("missing file") << dir.filePath("gone.mp4") << QUrl();
        QTest::newRow("not a movie") << QString(KORVEL_SOURCE_DIR "/CMakeLists.txt") << QUrl();
        QTest::newRow("rtsp stream") << QString() << QUrl("rtsp://127.0.0.1/live");
        QTest::newRow("ftp stream") << QString() << QUrl("ftp://127.0.0.1/clip.mp4");
        // A stream address naming a local file is not played, though the file is a fine movie.
        QTest::newRow("stream of a local file") << QString() << QUrl::fromLocalFile(movie);
        QTest::newRow("http without a host") << QString() << QUrl("http:///clip.mp4");
    }
    void whatCannotBePlayedEndsAsAnError()
    {
        QFETCH(QString, file);
        QFETCH(QUrl, stream);
        // Rows with a file have an empty address and skip this check. For the others the address
        // test must already refuse what the player then reports as an error.
        if (!stream.isEmpty())
            QVERIFY(!MoviePlayer::isStreamURL(stream));
        auto *player = file.isEmpty() ? MoviePlayer::withStream(stream) : MoviePlayer::withFile(file);
        QSignalSpy finished(player, &MoviePlayer::playbackDidFinish);
        root->presentViewController(player, false);
        // The spy's wait counts only signals sent after it starts, so the error must not be
        // reported from within presentViewController.
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.first().first().value<MoviePlayer::FinishReason>(), MoviePlayer::PlaybackError);
        QCOMPARE(root->presentedViewController(), nullptr);
    }

    void aSubclassSpecialisesRotationAndHearsTheEnd()
    {
        auto *player = new LandscapePlayer(movie);
        // Never presented, so nothing else takes it over and the test has to delete it.
        std::unique_ptr<MoviePlayer> plain(MoviePlayer::withFile(movie));
        QCOMPARE(plain->supportedInterfaceOrientations(), Device::MaskAll);
        QVERIFY(!player->shouldAutorotateToInterfaceOrientation(Device::Portrait));
        QCOMPARE(player->supportedInterfaceOrientations(), Device::MaskLandscape);
        // The trailing underscore avoids Qt's signals keyword, which is a macro.
        int signals_ = 0;
        QList<QPair<MoviePlayer::FinishReason, int>> heard;
        player->signalCount = &signals_;
        player->heard = &heard;
        connect(player, &MoviePlayer::playbackDidFinish, root, [&signals_] { ++signals_; });
        QPointer<MoviePlayer> alive = player;
        root->presentViewController(player, false);
        // Waits on the counter, which the connected slot raises, so the hook has run by then and
        // its record can be compared.
        QTRY_COMPARE_WITH_TIMEOUT(signals_, 1, 5000);
        // Heard once, before the signal went out.
        QCOMPARE(heard, (QList<QPair<MoviePlayer::FinishReason, int>>{{MoviePlayer::PlaybackEnded, 0}}));
        QCOMPARE(root->presentedViewController(), nullptr);
        // Runs the pending events, so the dismissed player can be deleted before the pointer is
        // checked.
        UITest::settle();
        QVERIFY(!alive);
    }

private:
    QTemporaryDir dir;
    QString movie;
    Window *window = nullptr;
    ViewController *root = nullptr;
};

QTEST_MAIN(TestMoviePlayer)
#include "tst_movieplayer.moc"
