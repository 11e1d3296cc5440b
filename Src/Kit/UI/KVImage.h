#pragma once
// The app's images by file name ("icon_pdf.png"; a name without an extension means ".png"),
// as the screens name them. Images are sized in points: a pixmap's device-independent size
// is the size the screens lay out with.
#include <QPixmap>
#include <QString>

namespace KVImage {

// The image, or a null pixmap when the app has none of that name. Main thread only.
QPixmap named(const QString &name);

} // namespace KVImage
