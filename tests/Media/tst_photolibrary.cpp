// The folder-backed photo library: albums, assets, byte ranges and saving into the app's album.
#include "Platform/Media/PhotoLibrary.h"

#include "common/KVTestMedia.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Points the photo library at two folders in a new temporary home for each test, fills them with
// files, and checks the albums, assets and saved copies that result. Reading is direct: the tests
// write files and then call albums(). Saving ends in a completion, which waitFor turns into an
// error text that is empty on success. The order of assets rests on file times, so writePicture
// sets the modification time of each picture it makes.
void writePicture(const QString &path, QSize size, QColor color, const QDateTime &modified)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(color);
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QVERIFY(picture.save(path));
    // Setting a file time needs an open file, and it has to follow the save, which would stamp the
    // current time.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Waits for one completion and answers its error text.
QString waitFor(const std::function<void(PhotoLibrary::Completion)> &start)
{
    // The optional tells "not called yet" apart from "called with an empty text", which means
    // success.
    std::optional<QString> result;
    start([&result](const QString &error) { result = error; });
    // Runs the event loop while it waits, so completions delivered through it can arrive. If none
    // comes, the non-empty answer fails the checks that expect success.
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 5000))
        return "no completion";
    return *result;
}

} // namespace

class TestPhotoLibrary : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Replacing the pointer deletes the previous home with its files, so no test sees what
        // another has saved.
        home.reset(new QTemporaryDir);
        // Only the names are set: neither folder exists until a test or a save creates it.
        pictures = home->filePath("Pictures");
        videos = home->filePath("Videos");
        PhotoLibrary::setFolders({pictures, videos});
    }

    void foldersBecomeAlbumsWithTheirAssets()
    {
        // Two days back, so that the pictures are older than clip.mp4, which keeps the time at
        // which it is written.
        const QDateTime t0 = QDateTime::currentDateTime().addDays(-2);
        writePicture(pictures + "/Trips/b.png", {60, 40}, Qt::red, t0.addSecs(10));
        writePicture(pictures + "/Trips/a.jpg", {30, 30}, Qt::blue, t0.addSecs(20));
        writePicture(pictures + "/loose.png", {10, 10}, Qt::green, t0);
        // A folder inside an album becomes an album of its own, named 2020, and does not add to
        // the count of Trips.
        writePicture(pictures + "/Trips/2020/old.png", {10, 10}, Qt::gray, t0);
        // Folders whose names begin with a dot must be left out, as must files that are neither
        // picture nor video; Empty holds only such a file and so gives no album.
        writePicture(pictures + "/.thumbnails/hidden.png", {10, 10}, Qt::gray, t0);
        writeBytes(pictures + "/Trips/notes.txt", "not a picture");
        writeBytes(pictures + "/Empty/readme.md", "nothing");
        writeBytes(videos + "/Trips/clip.mp4", QByteArray(1000, 'v'));
        // A link to an album's folder must not make a second album with the same pictures.
        QVERIFY(QFile::link(pictures + "/Trips", pictures + "/Link"));

        const QList<PhotoAlbum> albums = PhotoLibrary::albums();
        QStringList names;
        for (const PhotoAlbum &album : albums)
            names << QString("%1 (%2)").arg(album.name()).arg(album.numberOfAssets());
        // Trips counts three: two pictures from one folder and the clip from the other. Pictures
        // holds only the loose file at its top.
        QCOMPARE(names, QStringList({"Pictures (1)", "2020 (1)", "Trips (3)"}));

        const PhotoAlbum &trips = albums[2];
        // Folders of the same name under Pictures and Videos are joined into one album, with the
        // pictures folder first.
        QCOMPARE(trips.folders(), QStringList({pictures + "/Trips", videos + "/Trips"}));
        QStringList order;
        for (const PhotoAsset &asset : trips.assets())
            order << QFileInfo(asset.path()).fileName();
        QCOMPARE(order, QStringList({"b.png", "a.jpg", "clip.mp4"})); // oldest first
        QCOMPARE(trips.assets()[2].type(), PhotoAsset::Type::Video);
        QCOMPARE(trips.assets()[2].size(), 1000);
        // The source is 60 by 40, yet the thumbnail is a full square of the size asked for.
        QCOMPARE(trips.assets()[0].thumbnail(20).size(), QSize(20, 20));
        QCOMPARE(trips.assets()[0].thumbnail(20).pixelColor(10, 10), QColor(Qt::red));
        // A video that cannot be decoded gets a plate; the newest asset is the album's poster.
        QCOMPARE(trips.posterImage(30).pixelColor(0, 0), QColor(40, 40, 40));
        // The clip is only filler bytes, so there is no frame to show and the image is null.
        QVERIFY(trips.assets()[2].fullScreenImage().isNull());
    }

    void videoThumbnailsShowTheFirstFrame()
    {
        QVERIFY(QDir().mkpath(videos + "/Clips"));
        QVERIFY(KVTestMedia::writeMovie(videos + "/Clips/movie.mp4", 0.3));
        const PhotoAsset movie = PhotoLibrary::albums().first().assets().first();
        QCOMPARE(movie.type(), PhotoAsset::Type::Video);
        const QImage thumbnail = movie.thumbnail(24);
        QCOMPARE(thumbnail.size(), QSize(24, 24));
        QCOMPARE(thumbnail.pixelColor(0, 0), QColor(Qt::black)); // the first frame is black
    }

    void fullScreenImagesFitTheScreen()
    {
        writePicture(pictures + "/Big/wide.png", {3000, 1000}, Qt::yellow, QDateTime::currentDateTime());
        writePicture(pictures + "/Big/small.png", {300, 200}, Qt::yellow, QDateTime::currentDateTime());
        const PhotoAlbum album = PhotoLibrary::albums().first();
        // Scaled by 1024 / 3000 to fit the width: 1000 becomes 341.3, cut to 341, well within the
        // height of 768.
        QCOMPARE(album.assets()[0].fullScreenImage(QSize(1024, 768)).size(), QSize(1024, 341));
        // A picture smaller than the screen keeps its size and is not enlarged.
        QCOMPARE(album.assets()[1].fullScreenImage(QSize(1024, 768)).size(), QSize(300, 200));
    }

    void byteRanges_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<bool>("fails");
        QTest::newRow("first block") << qint64(0) << qint64(4) << QByteArray("0123") << false;
        QTest::newRow("middle") << qint64(4) << qint64(3) << QByteArray("456") << false;
        // Only two of the ten bytes lie after offset 8, so a longer request is answered short and
        // without an error.
        QTest::newRow("short at the end") << qint64(8) << qint64(100) << QByteArray("89") << false;
        // Reading beyond the end gives an empty array that is not null, which sets the end of the
        // data apart from a failure.
        QTest::newRow("past the end") << qint64(50) << qint64(4) << QByteArray("") << false;
        QTest::newRow("negative offset") << qint64(-1) << qint64(4) << QByteArray() << true;
    }
    void byteRanges()
    {
        QFETCH(qint64, offset);
        QFETCH(qint64, length);
        QFETCH(QByteArray, expected);
        QFETCH(bool, fails);
        // The name alone makes this a video here; byte ranges do not depend on whether it can be
        // decoded.
        writeBytes(videos + "/clip.mov", "0123456789");
        const PhotoAsset video = PhotoLibrary::albums().first().assets().first();
        QString error;
        const QByteArray bytes = video.bytes(offset, length, &error);
        QCOMPARE(bytes, expected);
        // Checked separately because QByteArray treats null and empty as equal, so the comparison
        // above cannot tell an error from the end.
        QCOMPARE(bytes.isNull(), fails);
        QCOMPARE(error.isEmpty(), !fails);
    }

    void savingWritesIntoTheAppAlbumAsynchronously()
    {
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::cyan);
        bool calledAtOnce = true;
        QString error = waitFor([&](PhotoLibrary::Completion done) {
            PhotoLibrary::saveImage(picture, this, done);
            calledAtOnce = false;
        });
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(!calledAtOnce);
        // Saves the same picture again at once, so a name built from the time alone could collide;
        // the count below must be two.
        error = waitFor([&](PhotoLibrary::Completion done) { PhotoLibrary::saveImage(picture, this, done); });
        QVERIFY(error.isEmpty());

        // Three MiB and five bytes: a copy made in blocks has to handle a short last one.
        writeBytes(home->filePath("cached.mp4"), QByteArray(3 * 1024 * 1024 + 5, 'm'));
        error = waitFor([&](PhotoLibrary::Completion done) {
            PhotoLibrary::saveVideo(home->filePath("cached.mp4"), this, done);
        });
        QVERIFY(error.isEmpty());

        const QStringList saved = QDir(pictures + "/Korvel").entryList(QDir::Files);
        QCOMPARE(saved.size(), 2); // never one over the other
        QVERIFY(saved[0].startsWith("IMG_") && saved[0].endsWith(".jpg"));
        // JPEG does not keep exact pixels, so only the size of the saved picture is compared,
        // while the video must match byte for byte.
        QCOMPARE(QImage(pictures + "/Korvel/" + saved[0]).size(), QSize(64, 48));
        const QStringList movies = QDir(videos + "/Korvel").entryList(QDir::Files);
        QCOMPARE(movies.size(), 1);
        QFile copy(videos + "/Korvel/" + movies[0]);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray(3 * 1024 * 1024 + 5, 'm'));

        const QList<PhotoAlbum> albums = PhotoLibrary::albums();
        QCOMPARE(albums.size(), 1);
        QCOMPARE(albums[0].name(), PhotoLibrary::albumName());
        // Two pictures and one video, from the two app folders joined into one album.
        QCOMPARE(albums[0].numberOfAssets(), 3);
    }

    void failedSavesReportTheirError()
    {
        writeBytes(home->filePath("notes.txt"), "text");
        // The file exists and can be read, but it is no video, so it must be refused.
        QVERIFY(!waitFor([&](PhotoLibrary::Completion done) {
                     PhotoLibrary::saveVideo(home->filePath("notes.txt"), this, done);
                 }).isEmpty());
        QVERIFY(!waitFor([&](PhotoLibrary::Completion done) {
                     PhotoLibrary::saveVideo(home->filePath("missing.mov"), this, done);
                 }).isEmpty());
        QVERIFY(!waitFor([&](PhotoLibrary::Completion done) {
                     PhotoLibrary::saveImage(QImage(), this, done);
                 }).isEmpty());
        // The folder does not exist yet, so a plain file can take its name; the album folder then
        // cannot be created beneath it.
        writeBytes(pictures, "a file where the folder should be");
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::black);
        QVERIFY(!waitFor([&](PhotoLibrary::Completion done) {
                     PhotoLibrary::saveImage(picture, this, done);
                 }).isEmpty());
        // The refused videos may leave an empty album folder behind, but no partial file in it.
        QVERIFY(!QFileInfo::exists(videos + "/Korvel") || QDir(videos + "/Korvel").isEmpty());
    }

    void noCompletionReachesAContextThatWentAway()
    {
        auto *context = new QObject;
        bool called = false;
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::black);
        PhotoLibrary::saveImage(picture, context, [&called](const QString &) { called = true; });
        // Deleted before the event loop turns, so a completion bound to this object must be
        // dropped and not delivered.
        delete context;
        // The save itself carries on without its context; a file in the album shows that it got
        // that far.
        QVERIFY(QTest::qWaitFor([&] { return !QDir(pictures + "/Korvel").isEmpty(); }, 5000));
        // Leaves time after the file appears for a wrongly delivered completion to arrive.
        QTest::qWait(100);
        QVERIFY(!called);
    }

private:
    std::unique_ptr<QTemporaryDir> home;
    QString pictures;
    QString videos;
};

QTEST_MAIN(TestPhotoLibrary)
#include "tst_photolibrary.moc"
