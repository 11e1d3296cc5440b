/*
 * Checks how CustomImage turns stored bitmaps upright and fits pictures into thumbnails.
 * Orientation is tested by following two corner pixels of a tiny bitmap to their new places, for
 * the seven codes that change something. The thumbnail tests first check the computed rectangle
 * alone, then the pixels of a thumbnail drawn with the same 200 by 100 proportions.
 */
#include "Kit/CustomImage.h"

#include <QtTest>

// A 3 by 2 bitmap whose six pixels all differ, so every turn and mirror is told apart.
static QImage sample()
{
    QImage image(3, 2, QImage::Format_ARGB32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            image.setPixel(x, y, qRgb(10 + x * 40, 10 + y * 100, 200));
    return image;
}

class TestCustomImage : public QObject
{
    Q_OBJECT
private slots:
    void upIsReturnedItself()
    {
        const QImage image = sample();
        // Equal cache keys mean that both images share the same data, so equal pixels in a fresh
        // copy would not pass.
        QCOMPARE(CustomImage::fixOrientation(image, CustomImage::Up).cacheKey(), image.cacheKey());
    }

    // Each row: where the stored bitmap's top-left and top-right pixels land upright.
    void fixOrientation_data()
    {
        // The new size and the landing points of two corners are enough to tell all the turns and
        // mirrors apart. In "right", (0, 0) lands at (1, 0) and (2, 0) at (1, 2): the top edge now
        // runs down the right side, a clockwise quarter turn.
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("topLeftLands");
        QTest::addColumn<QPoint>("topRightLands");
        QTest::newRow("down") << 1 << QSize(3, 2) << QPoint(2, 1) << QPoint(0, 1);
        QTest::newRow("left") << 2 << QSize(2, 3) << QPoint(0, 2) << QPoint(0, 0);
        QTest::newRow("right") << 3 << QSize(2, 3) << QPoint(1, 0) << QPoint(1, 2);
        QTest::newRow("up mirrored") << 4 << QSize(3, 2) << QPoint(2, 0) << QPoint(0, 0);
        QTest::newRow("down mirrored") << 5 << QSize(3, 2) << QPoint(0, 1) << QPoint(2, 1);
        QTest::newRow("left mirrored") << 6 << QSize(2, 3) << QPoint(0, 0) << QPoint(0, 2);
        QTest::newRow("right mirrored") << 7 << QSize(2, 3) << QPoint(1, 2) << QPoint(1, 0);
    }
    void fixOrientation()
    {
        QFETCH(int, orientation);
        QFETCH(QSize, size);
        QFETCH(QPoint, topLeftLands);
        QFETCH(QPoint, topRightLands);
        const QImage stored = sample();
        const QImage upright = CustomImage::fixOrientation(stored, orientation);
        QCOMPARE(upright.size(), size);
        QCOMPARE(upright.pixel(topLeftLands), stored.pixel(0, 0));
        QCOMPARE(upright.pixel(topRightLands), stored.pixel(2, 0));
        // The input must keep its pixels; the turn may not happen in place.
        QCOMPARE(stored.pixel(0, 0), sample().pixel(0, 0));
    }

    void thumbnailRect_data()
    {
        QTest::addColumn<QSizeF>("picture");
        QTest::addColumn<QSizeF>("target");
        QTest::addColumn<QRectF>("drawn");
        // The smaller of the two ratios sets the scale: 34/200 = 0.17 gives 34 by 17, and the
        // spare height is halved, (34 - 17) / 2 = 8.5.
        QTest::newRow("wide") << QSizeF(200, 100) << QSizeF(34, 34) << QRectF(0, 8.5, 34, 17);
        QTest::newRow("tall") << QSizeF(100, 200) << QSizeF(34, 34) << QRectF(8.5, 0, 17, 34);
        QTest::newRow("same ratio") << QSizeF(50, 25) << QSizeF(100, 50) << QRectF(0, 0, 100, 50);
        // Small pictures are enlarged: the scale is 30/10 = 3, and the 30 points of spare width
        // leave 15 on each side.
        QTest::newRow("wide target") << QSizeF(10, 10) << QSizeF(60, 30) << QRectF(15, 0, 30, 30);
    }
    void thumbnailRect()
    {
        QFETCH(QSizeF, picture);
        QFETCH(QSizeF, target);
        QFETCH(QRectF, drawn);
        QCOMPARE(CustomImage::thumbnailRect(picture, target), drawn);
    }

    void thumbnailLeavesTransparentBands()
    {
        QImage picture(200, 100, QImage::Format_RGB32);
        picture.fill(Qt::red);
        const QImage thumbnail = CustomImage::thumbnailWithoutScale(picture, QSize(34, 34));
        QCOMPARE(thumbnail.size(), QSize(34, 34));
        // The picture covers y from 8.5 to 25.5, so rows 2 and 31 lie in the bands. The source
        // format has no alpha, so the transparency must come from the thumbnail itself.
        QCOMPARE(qAlpha(thumbnail.pixel(17, 2)), 0);
        QCOMPARE(qAlpha(thumbnail.pixel(17, 31)), 0);
        QCOMPARE(thumbnail.pixelColor(17, 17), QColor(Qt::red));
        // A null picture gives a null result, not an empty 34 by 34 canvas.
        QVERIFY(CustomImage::thumbnailWithoutScale(QImage(), QSize(34, 34)).isNull());
    }
};

QTEST_GUILESS_MAIN(TestCustomImage)
#include "tst_customimage.moc"
