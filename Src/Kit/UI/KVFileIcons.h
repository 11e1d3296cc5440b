#pragma once
// The pictures of a file by its name: the type icon of its row and the large picture of its
// download screen.
#include <QPixmap>
#include <QString>

namespace KVFileIcons {
// "icon_dir.png" for a folder, else "icon_<ext>.png", else "icon_normal.png".
QPixmap getImageIconFromFileName(const QString &name, bool isDir);
// "download_<ext>.png" (jpg reads jpeg), else "download_file.png"; null without an extension.
QPixmap getImageDownloadIconBGFromFileName(const QString &name);
} // namespace KVFileIcons
