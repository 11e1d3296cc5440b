/*
 * Exercises an image cache that holds entries under a size budget: which entry it drops when full,
 * what reading does to that choice, and how it treats oversized, repeated and null images. The
 * tests state each entry's size themselves, independent of the one-pixel image stored with it, so
 * the expected totals are plain sums. Each test builds its own cache, and no state passes between
 * them.
 */
#include "Kit/ImageCache.h"

#include <QtTest>

static QImage pixel(QRgb colour)
{
    QImage image(1, 1, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

class TestImageCache : public QObject
{
    Q_OBJECT
private slots:
    void theOldestEntryMakesRoom()
    {
        ImageCache cache(2097152);
        cache.insertImage(pixel(1), 1000000, "a");
        cache.insertImage(pixel(2), 1000000, "b");
        // The three sizes add up to 2200000, over the budget of 2097152; dropping "a" alone brings
        // the total to 1200000, so "b" must stay.
        cache.insertImage(pixel(3), 200000, "c");
        QVERIFY(!cache.contains("a"));
        QVERIFY(cache.contains("b") && cache.contains("c"));
        QCOMPARE(cache.totalSize(), 1200000);
    }

    void readingAnEntryKeepsIt()
    {
        ImageCache cache(2097152);
        cache.insertImage(pixel(1), 1000000, "a");
        cache.insertImage(pixel(2), 1000000, "b");
        // This read makes "a" more recent than "b", so "b" is the one that makes room for "c".
        QCOMPARE(cache.imageForKey("a").pixel(0, 0), pixel(1).pixel(0, 0));
        cache.insertImage(pixel(3), 200000, "c");
        QVERIFY(cache.contains("a") && !cache.contains("b"));
        QVERIFY(cache.imageForKey("b").isNull());
    }

    void anImageLargerThanTheBudgetIsHeldAlone()
    {
        ImageCache cache(2097152);
        cache.insertImage(pixel(1), 1000, "a");
        cache.insertImage(pixel(2), 2000, "b");
        cache.insertImage(pixel(3), 3000000, "big");
        QCOMPARE(cache.count(), 1);
        QCOMPARE(cache.totalSize(), 3000000);
        cache.insertImage(pixel(4), 10, "d"); // and goes as soon as anything else comes
        QCOMPARE(cache.count(), 1);
        QVERIFY(cache.contains("d"));
    }

    void aKeyStoredAgainIsReplaced()
    {
        ImageCache cache(1000);
        cache.insertImage(pixel(1), 300, "a");
        // Both sizes together, 700, would fit in 1000, so a count of 1 proves replacement and not
        // eviction.
        cache.insertImage(pixel(2), 400, "a");
        QCOMPARE(cache.count(), 1);
        QCOMPARE(cache.totalSize(), 400);
        QCOMPARE(cache.imageForKey("a").pixel(0, 0), pixel(2).pixel(0, 0));
    }

    void anEntryWithoutAnImageReadsAsMissing()
    {
        ImageCache cache(1000);
        cache.insertImage(QImage(), 100, "not an image");
        // The two calls disagree here: a null image from imageForKey does not prove that the key
        // is absent.
        QVERIFY(cache.contains("not an image"));
        QVERIFY(cache.imageForKey("not an image").isNull());
        QCOMPARE(cache.totalSize(), 100);
    }
};

QTEST_GUILESS_MAIN(TestImageCache)
#include "tst_imagecache.moc"
