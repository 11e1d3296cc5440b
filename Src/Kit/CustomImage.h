#pragma once
// Image operations: the camera picture made upright before upload, and the square icons of the
// favourites list. Both return a new image and leave their argument alone.
#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSize>

namespace CustomImage {

// How a stored bitmap must be turned to show the picture upright (the camera's codes).
enum Orientation : int {
    Up = 0,            // already upright
    Down = 1,          // turn by 180 degrees
    Left = 2,          // turn by 90 degrees counter-clockwise
    Right = 3,         // turn by 90 degrees clockwise
    UpMirrored = 4,    // mirror horizontally
    DownMirrored = 5,  // mirror, then turn by 180 degrees
    LeftMirrored = 6,  // mirror, then turn by 90 degrees counter-clockwise
    RightMirrored = 7, // mirror, then turn by 90 degrees clockwise
};

// The bitmap drawn upright. For Up (and any unknown code) the bitmap itself is returned, shared.
// The quarter-turn codes swap the bitmap's width and height.
QImage fixOrientation(const QImage &bitmap, int orientation);

// Where a picture of the given size lands when fitted into target with its proportions kept,
// centred: bands above and below for a wider picture, left and right for a taller one.
QRectF thumbnailRect(QSizeF pictureSize, QSizeF target);

// A target-sized image, transparent, with the picture fitted into thumbnailRect.
// A null image gives a null image.
QImage thumbnailWithoutScale(const QImage &picture, QSize target);

// The picture as JPEG data at a quality from 0 (smallest) to 1 (best); null for a null picture or
// when it cannot be encoded.
QByteArray JPEGRepresentation(const QImage &picture, double quality);

} // namespace CustomImage
