#pragma once
// The extension table that picks a viewer. Each kind has a kind string, which an opener stores in
// a download screen's type and reads back when the download ends.
#include <QString>
#include <QStringList>

namespace KVPreviewFileTypes {

inline const QString image = QStringLiteral("image");
inline const QString doc = QStringLiteral("doc");
inline const QString music = QStringLiteral("music");
inline const QString video = QStringLiteral("video");

// The lower-cased text after the name's last "."; null when the name has none.
QString extension(const QString &name);
// Whether the kind lists the extension (compared exactly).
bool isKind(const QString &kind, const QString &extension);
// The first of the kinds, in the caller's order, that lists the name's extension; null for none.
// ("tif" and "tiff" stand in two kinds, so the order decides.)
QString kindOfName(const QString &name, const QStringList &order);

} // namespace KVPreviewFileTypes
