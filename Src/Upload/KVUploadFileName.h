#pragma once
// How the upload sources (album, camera, recorder) name the files they queue, make their copies in
// the cache folder and fill the queue's rows. A queued file's name is also the source of its copy's
// name and the file's name on the server, so two files prepared in the same second must never get
// the same name: the counter moves on while a copy of that name exists or a row of the task store
// carries it (finished rows too, whose copies are gone). Choosing a name and making its copy is
// one step under a process-wide lock, so the album worker and the main thread never take the same
// name.
#include "Storage/KVTaskDBItem.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>

class PhotoAsset;

// "yyyy-MM-dd_HH-mm-ss" in local time: the name's stem and the row's creation date.
QString KVUploadDateText(const QDateTime &when);
// "<date>_<counter>.<extension>".
QString KVUploadFileName(const QDateTime &when, int counter, const QString &extension);

// The image level of the setting "image_save_level" ("raw" 0, "high" 1, "medium" 2, "low" 3; any
// other value 0) and the JPEG quality (0 to 1) each level selects.
int KVImageSaveLevel(const QString &settingValue);
double KVJpegQuality(int level);

// What a queued row carries besides its file: taken on the main thread when the work starts.
struct KVUploadTarget
{
    QString userName;
    QString dirID;
};
// The target of the current session: its user and the upload folder.
KVUploadTarget KVCurrentUploadTarget();

// A row waiting to be sent, filled the same way for every source.
KVTaskDBItemPtr KVMakeUploadRow(const QString &fileName, const QString &path, const QDateTime &when,
                                const KVUploadTarget &target);

struct KVUploadCopy
{
    QString fileName; // null when no copy was made
    QString path;
    QString error; // why not, for the log
};

namespace KVUploadCopies {
// Writes the bytes as the copy of the first free name from counter on.
KVUploadCopy writeData(const QDateTime &when, int counter, const QString &extension, const QByteArray &data);
// Copies a local file (a camera movie, a recording) under the first free name from counter on.
KVUploadCopy copyFile(const QDateTime &when, int counter, const QString &extension, const QString &source);
// Copies an album video block by block (KVNetworkTaskBlockSize bytes at a time, one block in
// memory). A read that fails or comes back short, or a write that fails, removes the copy: a
// damaged file is never queued. An empty video makes no copy. keepGoing is asked between blocks;
// answering false abandons the copy.
KVUploadCopy copyAsset(const QDateTime &when, int counter, const QString &extension, const PhotoAsset &asset,
                       const std::function<bool()> &keepGoing = {});
// Removes a queued copy unless a row of the task store (of any user) still names it. Only copies in
// the cache folder are ever removed.
void removeUnusedCopy(const QString &path);
} // namespace KVUploadCopies
