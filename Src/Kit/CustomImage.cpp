/*
 * Turns pictures upright, fits them into thumbnails and encodes them as JPEG. The functions keep
 * no state and leave the picture they are given unchanged.
 */
#include "Kit/CustomImage.h"

#include <QBuffer>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace CustomImage {

namespace {

// Positive degrees turn clockwise, as y points down; a quarter turn swaps width and height.
QImage turned(const QImage &bitmap, qreal degrees)
{
    return bitmap.transformed(QTransform().rotate(degrees));
}

} // namespace

QImage fixOrientation(const QImage &bitmap, int orientation)
{
    switch (orientation) {
    case Down:
        return turned(bitmap, 180);
    case Left:
        return turned(bitmap, -90);
    case Right:
        return turned(bitmap, 90);
    case UpMirrored:
        return bitmap.mirrored(true, false);
    case DownMirrored:
        return bitmap.mirrored(false, true);
    case LeftMirrored: // a transpose: the stored top row becomes the left column
        return turned(bitmap, 90).mirrored(true, false);
    case RightMirrored: // the stored top row becomes the right column, read upwards
        return turned(bitmap, 90).mirrored(false, true);
    default:
        return bitmap;
    }
}

// Fits the whole picture into the target, centred, keeping its proportions. 400×200 into 100×100
// fills the width: the height is 100 × 200 / 400 = 50, at y 25. Sides must not be zero, as they
// are divisors.
QRectF thumbnailRect(QSizeF pictureSize, QSizeF target)
{
    const qreal w = pictureSize.width(), h = pictureSize.height();
    const qreal W = target.width(), H = target.height();
    if (W / H > w / h) {
        const qreal drawnWidth = H * w / h;
        return {(W - drawnWidth) / 2, 0, drawnWidth, H};
    }
    const qreal drawnHeight = W * h / w;
    return {0, (H - drawnHeight) / 2, W, drawnHeight};
}

QImage thumbnailWithoutScale(const QImage &picture, QSize target)
{
    if (picture.isNull() || target.isEmpty())
        return {};
    QImage thumbnail(target, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, which would show in the bars beside the picture.
    thumbnail.fill(Qt::transparent);
    QPainter painter(&thumbnail);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(thumbnailRect(picture.size(), target), picture);
    return thumbnail;
}

QByteArray JPEGRepresentation(const QImage &picture, double quality)
{
    if (picture.isNull())
        return {};
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // Rounded, since 0.29 × 100 falls just below 29 in floating point and truncation would give
    // 28. Values outside 0 to 1 are clamped first.
    const int percent = int(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
    if (!picture.save(&buffer, "JPEG", percent) || data.isEmpty())
        return {};
    return data;
}

} // namespace CustomImage
