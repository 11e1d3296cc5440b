/*
 * Sorts file names into viewer kinds by their extension alone. kindOfName takes the extension once
 * and tries the kinds in turn through isKind, which looks in the one table.
 */
#include "Browse/KVPreviewFileTypes.h"

#include <QHash>

namespace KVPreviewFileTypes {

namespace {

const QHash<QString, QStringList> &table()
{
    static const QHash<QString, QStringList> kinds{
        {image, {"jpg", "jpeg", "bmp", "png", "gif", "tiff", "tif", "bmpf", "ico", "cur", "xbm"}},
        {doc,
         {"doc", "docx", "xls", "xlsx", "ppt", "pptx", "pdf", "txt", "h", "cpp", "c", "java", "xml", "rtf",
          "tif", "tiff"}},
        {music, {"mp3", "aif", "wav", "caf"}},
        {video,
         {"flv", "mp4", "3gp", "mkv", "avi", "webm", "rm", "rmvb", "ts", "wmv", "mov", "vob", "asx", "f4v",
          "trp", "dv", "mpg", "3g2"}},
    };
    return kinds;
}

} // namespace

// "Trip.Final.JPG" gives "jpg" and ".txt" gives "txt"; a name ending in a dot gives empty text,
// which no kind lists.
QString extension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

bool isKind(const QString &kind, const QString &extension)
{
    // An unknown kind gets an empty list from value(), so the answer is simply false.
    return !extension.isNull() && table().value(kind).contains(extension);
}

QString kindOfName(const QString &name, const QStringList &order)
{
    const QString ext = extension(name);
    for (const QString &kind : order) {
        if (isKind(kind, ext))
            return kind;
    }
    return {};
}

} // namespace KVPreviewFileTypes
