/*
 * Builds an image name from the lower-cased text after the last dot and falls back to a general
 * picture when KVImage has none of that name.
 */
#include "Kit/UI/KVFileIcons.h"

#include "Kit/UI/KVImage.h"

QPixmap KVFileIcons::getImageIconFromFileName(const QString &name, bool isDir)
{
    if (isDir)
        return KVImage::named(QStringLiteral("icon_dir.png"));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) {
        const QPixmap icon = KVImage::named(QStringLiteral("icon_%1.png").arg(name.mid(dot + 1).toLower()));
        if (!icon.isNull())
            return icon;
    }
    return KVImage::named(QStringLiteral("icon_normal.png"));
}

QPixmap KVFileIcons::getImageDownloadIconBGFromFileName(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    QString ext = name.mid(dot + 1).toLower();
    // "a.JPG" is lower-cased first, so it too asks for download_jpeg.png; the row icon keeps
    // icon_jpg.png.
    if (ext == QLatin1String("jpg"))
        ext = QStringLiteral("jpeg");
    const QPixmap picture = KVImage::named(QStringLiteral("download_%1.png").arg(ext));
    return picture.isNull() ? KVImage::named(QStringLiteral("download_file.png")) : picture;
}
