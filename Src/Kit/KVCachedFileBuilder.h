#pragma once
// The one flat folder "cached_data" of the documents folder that holds downloaded files,
// favourites copies, recordings and files queued for upload, and how files in it are named.
// Names in it always begin with a 32-digit MD5, and an extension never holds a separator,
// so no name from the server can make a path outside the folder.
#include "Model/KVFileListItemDesc.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

// Full path of the folder (nothing is created).
QString KVCachedDataFolder();
// Creates the folder with its parents when missing; logs "error:%@" and answers false on failure.
bool KVMakeCachedDataFolder();

// The text after the last "." of the name's last path component ("" when it ends with the point),
// in its own letter case; null when that component has no point or the text holds a NUL.
QString KVCachedFileExtension(const QString &name);

// MD5 of the source's UTF-8 bytes in lower-case hex, then "." and the extension unless it is null.
QString KVCachedFileName(const QString &source, const QString &extension);
// Full path of the file KVCachedFileBuilder::create makes from that name (its own extension kept).
QString KVCachedFilePath(const QString &name);

// "kv://id/name/modified/size" of one version of a remote file; the id loses every "_<authCode>".
QString KVItemCacheKey(const KVFileListItemDesc &item, const QString &authCode);

// Puts new files into the cache folder under names made from an MD5 of the caller's name.
// Keeps no state: callable from any thread.
class KVCachedFileBuilder
{
public:
    static KVCachedFileBuilder &sharedKVCachedFileBuilder();

    KVCachedFileBuilder(const KVCachedFileBuilder &) = delete;
    KVCachedFileBuilder &operator=(const KVCachedFileBuilder &) = delete;

    // Writes the bytes atomically, replacing a file of the same name. Null on failure, for a null
    // name or null data.
    QString create(const QString &name, const QByteArray &dataOfContent) const;
    // Copies a local file; an existing file of the same name is kept and the copy fails. Null on
    // failure, for a null name or a URL that is not a local file.
    QString create(const QString &name, const QUrl &URLOfContent) const;

private:
    KVCachedFileBuilder() = default;
};
