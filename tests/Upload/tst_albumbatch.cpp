// The album batch on its own worker: copies of videos block by block (whole, empty, damaged),
// photos at the chosen quality, a refused row, the parameters taken at the start, and a batch
// whose screen has gone.
#include "Kit/KVCachedFileBuilder.h"
#include "Model/KVAccountInfo.h"
#include "Platform/Core/KVPaths.h"
#include "Platform/Media/PhotoLibrary.h"
#include "Storage/KVTasksDBHelper.h"
#include "Storage/KorvelDBHelper.h"
#include "Upload/KVAlbumUploadBatch.h"
#include "Upload/KVUploadFileName.h"

#include <QCryptographicHash>
#include <QDir>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

// Each test starts with an empty home, a new database and "tester" logged in, so rows() and
// copies() show only what that test made. Most tests call run(), which returns the number of rows
// added; the last two use start() and must let the event loop turn to receive its callbacks.
class TestAlbumBatch : public QObject
{
    Q_OBJECT

    QString writeBytes(const QString &name, qint64 size)
    {
        // Sizes must be multiples of 4, because the buffer starts uninitialized and is filled in
        // 32-bit words: 600000 bytes take 150000 of them. The size is also the seed, so equal
        // sizes give equal bytes. Size 0 writes an empty file and still returns its path.
        QByteArray bytes(size, Qt::Uninitialized);
        QRandomGenerator(int(size)).fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
        const QString path = home->filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != size)
            return {};
        return path;
    }

    // Takes the size as it is now, so a file changed afterwards no longer matches its asset. The
    // path must have a type that typeOfFile() recognises, as the result is dereferenced directly.
    PhotoAsset assetOf(const QString &path)
    {
        const QFileInfo info(path);
        return PhotoAsset(path, *PhotoAsset::typeOfFile(path), info.size(), info.lastModified());
    }

    // The x * y term gives the picture fine detail, so the JPEG quality has a clear effect on the
    // file size. An empty path means that saving failed.
    QString photo(const QString &name)
    {
        QImage picture(320, 240, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
        const QString path = home->filePath(name);
        return picture.save(path, "PNG") ? path : QString();
    }

    // Asks by a fixed name, not by the logged-in user, so it still finds the rows after a test has
    // logged out.
    QList<KVTaskDBItemPtr> rows() { return KVTasksDBHelper::sharedKVTasksDBHelper().getTasks("tester"); }

    QStringList copies() { return QDir(KVCachedDataFolder()).entryList(QDir::Files); }

    KVAlbumUploadBatch::Parameters parameters(const QList<PhotoAsset> &assets)
    {
        KVAlbumUploadBatch::Parameters p;
        p.assets = assets;
        // User name first, then the folder id; the stored rows are checked against both.
        p.target = {QStringLiteral("tester"), QStringLiteral("dir-1")};
        return p;
    }

private slots:
    void init()
    {
        home = std::make_unique<QTemporaryDir>();
        // The home is set before the database is created, so that each test works in its own
        // folder.
        KVPaths::setHome(home->path());
        auto user = std::make_shared<KVKorvelUserInfo>();
        user->setUserName("tester");
        KVAccountInfo::sharedKVAccountInfo().setKVUserInfo(user);
        QVERIFY(KorvelDBHelper::createDBIfNotExist());
    }

    void videosAreCopiedWholeOrNotAtAll()
    {
        const QString whole = writeBytes("whole.mov", 600000);
        const QString empty = writeBytes("empty.mov", 0);
        const QString damaged = writeBytes("damaged.mp4", 600000);
        // The assets are read while all three files have their first size, so the damaged one goes
        // on claiming 600000 bytes after it is cut to 300000.
        QList<PhotoAsset> assets{assetOf(whole), assetOf(empty), assetOf(damaged)};
        // The damaged one shrinks after the album was read: its second block comes back short.
        QFile::resize(damaged, 300000);

        QList<int> reports;
        const int added = KVAlbumUploadBatch::run(parameters(assets), {}, [&](int n) { reports << n; });
        // Of the three assets only the whole one counts; the other two are skipped without ending
        // the batch.
        QCOMPARE(added, 1);
        QCOMPARE(reports, QList<int>({1})); // skipped assets leave the label alone
        const QList<KVTaskDBItemPtr> queued = rows();
        QCOMPARE(queued.size(), 1);
        QVERIFY(queued[0]->fileName().endsWith(QStringLiteral("_0.mov")));
        QCOMPARE(queued[0]->dirID(), QStringLiteral("dir-1"));
        QFile original(whole), copy(queued[0]->dataPathName());
        QVERIFY(original.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
        // Compares every byte, since a block written twice or out of order could still give the
        // right length.
        QCOMPARE(copy.readAll(), original.readAll());
        // Nothing is left of the empty and the damaged one.
        QCOMPARE(copies(), QStringList({QFileInfo(queued[0]->dataPathName()).fileName()}));
    }

    void photosAreEncodedAtTheQuality()
    {
        const PhotoAsset picture = assetOf(photo("p.png"));
        qint64 sizes[2];
        for (int i = 0; i < 2; ++i) {
            KVAlbumUploadBatch::Parameters p = parameters({picture});
            p.jpegQuality = i == 0 ? 1.0 : 0.2;
            QCOMPARE(KVAlbumUploadBatch::run(p, {}, {}), 1);
            // last() is the row this pass has just added, as the row from the first pass stays in
            // the table.
            sizes[i] = QFileInfo(rows().last()->dataPathName()).size();
            QVERIFY(QImage(rows().last()->dataPathName(), "JPEG").size() == QSize(320, 240));
        }
        // Asking for less than half, not just for a smaller file, shows that the chosen quality
        // reaches the encoder.
        QVERIFY2(sizes[1] < sizes[0] / 2, qPrintable(QStringLiteral("%1 %2").arg(sizes[0]).arg(sizes[1])));
        // Prepared in the same second, the second batch's first photo took the next free name.
        QVERIFY(rows()[0]->fileName() != rows()[1]->fileName());
        // Ties the 0.2 used above to the "low" setting.
        QCOMPARE(KVJpegQuality(KVImageSaveLevel("low")), 0.2);
    }

    void aRefusedRowKeepsTheCounterAndLeavesNoCopy()
    {
        // Without the main database no row can be stored.
        QVERIFY(KorvelDBHelper::deleteDB());
        const PhotoAsset picture = assetOf(photo("p.png"));
        // Both assets are tried and both are refused, so the count stays at 0 and the check below
        // finds no file left behind.
        QCOMPARE(KVAlbumUploadBatch::run(parameters({picture, picture}), {}, {}), 0);
        QCOMPARE(copies(), QStringList());
    }

    void theWorkerUsesWhatItWasGiven()
    {
        const PhotoAsset picture = assetOf(photo("p.png"));
        // The callbacks belong to this object: they are delivered while it lives and the test's
        // event loop runs.
        QObject context;
        QList<int> progress;
        int finished = -1;
        auto batch = KVAlbumUploadBatch::start(
            parameters({picture, picture, picture}), &context, [&](int added, int) { progress << added; },
            [&](int added) { finished = added; });
        // A log-out while it runs changes nothing for its rows.
        KVAccountInfo::sharedKVAccountInfo().setKVUserInfo(std::make_shared<KVKorvelUserInfo>());
        // Waiting here also runs the event loop that delivers the progress reports, so all three
        // have arrived by the next line.
        QTRY_COMPARE(finished, 3);
        QCOMPARE(progress, QList<int>({1, 2, 3}));
        QVERIFY(batch->isDone());
        const QList<KVTaskDBItemPtr> queued = rows();
        QCOMPARE(queued.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(queued[i]->userName(), QStringLiteral("tester"));
            QCOMPARE(queued[i]->dirID(), QStringLiteral("dir-1"));
        }
    }

    void aBatchWhoseScreenWentReportsNothing()
    {
        // Large enough that copying it twice should still be under way when the context is
        // destroyed a moment later.
        const QString whole = writeBytes("whole.mov", 3000000);
        bool called = false;
        // Declared outside the inner block, so the handle outlives the context and can still be
        // asked whether the worker is done.
        std::shared_ptr<KVAlbumUploadBatch> batch;
        {
            QObject context;
            batch = KVAlbumUploadBatch::start(parameters({assetOf(whole), assetOf(whole)}), &context,
                                              [&](int, int) { called = true; }, [&](int) { called = true; });
        }
        QTRY_VERIFY(batch->isDone());
        // A report already posted to this thread would arrive during this wait, after isDone() has
        // turned true.
        QTest::qWait(50);
        QVERIFY(!called);

        // A cancelled batch stops after the asset in hand.
        QObject context;
        batch = KVAlbumUploadBatch::start(parameters({assetOf(whole), assetOf(whole), assetOf(whole)}), &context,
                                          [&](int, int) { called = true; }, [&](int) { called = true; });
        // The context is alive this time, so it is the cancelling itself that must keep both
        // callbacks silent.
        batch->cancel();
        QTRY_VERIFY(batch->isDone());
        QTest::qWait(50);
        QVERIFY(!called);
        // Up to two rows come from the first batch, which runs on without its screen, and at most
        // one from the cancelled batch.
        QVERIFY(rows().size() <= 3);
    }

private:
    // Replaced by each init(), which deletes the previous test's folder together with its copies
    // and database.
    std::unique_ptr<QTemporaryDir> home;
};

QTEST_MAIN(TestAlbumBatch)
#include "tst_albumbatch.moc"
