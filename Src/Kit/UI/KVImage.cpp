#include "Kit/UI/KVImage.h"

#include <QHash>

namespace KVImage {

QPixmap named(const QString &name)
{
    static QHash<QString, QPixmap> loaded; // only hits: names may carry a server file's extension
    const QString file = name.contains(u'.') ? name : name + QLatin1String(".png");
    if (const auto it = loaded.constFind(file); it != loaded.constEnd())
        return *it;
    QPixmap pixmap;
    if (file.contains(u'/') || !pixmap.load(QLatin1String(":/images/") + file))
        return {};
    pixmap.setDevicePixelRatio(KV_IMAGE_SCALE);
    loaded.insert(file, pixmap);
    return pixmap;
}

} // namespace KVImage
