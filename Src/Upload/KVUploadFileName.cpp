#include "Upload/KVUploadFileName.h"

#include "Kit/Function.h"
#include "Kit/KVCachedFileBuilder.h"
#include "Model/KVAccountInfo.h"
#include "Platform/Media/PhotoLibrary.h"
#include "Storage/KVTasksDBHelper.h"
#include "Storage/jLocalDiskManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <mutex>

namespace {

// Held while a name is chosen and its copy made.
std::mutex namingLock;

// A name is taken while its copy exists, and also once the copy went with a sent file while a row
// (of any user, folder or status) still carries the name: the server keeps one file per name in a
// folder, so a second file of that name would replace the first there. A store that cannot be
// read leaves the copy as the only test.
bool isTaken(const QString &name)
{
    return QFileInfo::exists(KVCachedFilePath(name)) ||
           KVTasksDBHelper::sharedKVTasksDBHelper().tasksCountWithFileName(name) > 0;
}

// The first name from counter on that is not taken.
QString freeName(const QDateTime &when, int counter, const QString &extension)
{
    QString name = KVUploadFileName(when, counter, extension);
    while (isTaken(name))
        name = KVUploadFileName(when, ++counter, extension);
    return name;
}

KVUploadCopy failed(const QString &error)
{
    return {QString(), QString(), error};
}

} // namespace

QString KVUploadDateText(const QDateTime &when)
{
    // Fixed-width fields from year down to second make the texts sort by time, and there is no
    // colon to trouble a file system.
    return when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
}

QString KVUploadFileName(const QDateTime &when, int counter, const QString &extension)
{
    // Counter 2 and extension jpg give the date text followed by _2.jpg. The dot is added here, so
    // the extension comes without one.
    return QStringLiteral("%1_%2.%3").arg(KVUploadDateText(when)).arg(counter).arg(extension);
}

int KVImageSaveLevel(const QString &settingValue)
{
    if (settingValue == QLatin1String("high"))
        return 1;
    if (settingValue == QLatin1String("medium"))
        return 2;
    if (settingValue == QLatin1String("low"))
        return 3;
    return 0; // "raw" and anything else
}

double KVJpegQuality(int level)
{
    // Level 0 and any unknown level fall to the default, the highest quality; "medium" becomes
    // level 2 and so 0.5.
    switch (level) {
    case 1:
        return 0.8;
    case 2:
        return 0.5;
    case 3:
        return 0.2;
    default:
        return 1.0;
    }
}

KVUploadTarget KVCurrentUploadTarget()
{
    KVAccountInfo &session = KVAccountInfo::sharedKVAccountInfo();
    KVUploadTarget target;
    // Either object may be absent; its field then stays a null string and the target is still
    // returned.
    if (const KVKorvelUserInfoPtr user = session.KVUserInfo())
        target.userName = user->userName();
    if (const KVFileListItemDescPtr folder = session.curUploadItemDesc())
        target.dirID = folder->dirID();
    return target;
}

KVTaskDBItemPtr KVMakeUploadRow(const QString &fileName, const QString &path, const QDateTime &when,
                                const KVUploadTarget &target)
{
    auto row = std::make_shared<KVTaskDBItem>();
    row->setFileName(fileName);
    row->setDataPathName(path);
    row->setBeginIndex(0);
    // The same text as in the file name, provided the caller passes the same time to both.
    row->setCreateDate(KVUploadDateText(when));
    row->setUserName(target.userName);
    row->setStatus(KVTaskStatusWait);
    row->setTaskType(0);
    row->setDirID(target.dirID);
    return row;
}

namespace KVUploadCopies {

KVUploadCopy writeData(const QDateTime &when, int counter, const QString &extension, const QByteArray &data)
{
    if (data.isEmpty())
        return failed(QStringLiteral("no data"));
    std::lock_guard guard(namingLock);
    const QString name = freeName(when, counter, extension);
    const QString path = KVCachedFileBuilder::sharedKVCachedFileBuilder().create(name, data);
    // On failure the error field holds the name that was tried, while name and path stay null.
    if (path.isNull())
        return {QString(), QString(), name};
    return {name, path, QString()};
}

KVUploadCopy copyFile(const QDateTime &when, int counter, const QString &extension, const QString &source)
{
    // The lock is held for the whole copy here, so a large source file keeps other namings waiting
    // until it is done.
    std::lock_guard guard(namingLock);
    const QString name = freeName(when, counter, extension);
    const QString path =
        KVCachedFileBuilder::sharedKVCachedFileBuilder().create(name, QUrl::fromLocalFile(source));
    if (path.isNull())
        return {QString(), QString(), name};
    return {name, path, QString()};
}

KVUploadCopy copyAsset(const QDateTime &when, int counter, const QString &extension, const PhotoAsset &asset,
                       const std::function<bool()> &keepGoing)
{
    const KVNetworkTaskBlockList blocks = Function::sharedFunction().getBlock(asset.size());
    if (blocks.isEmpty())
        return failed(QStringLiteral("empty video"));
    QString name;
    QString path;
    QFile out;
    // Closes the file before deleting it. Until the first block is written path is null, and there
    // is nothing to remove.
    auto abandon = [&](const QString &error) {
        out.close();
        if (!path.isNull())
            QFile::remove(path);
        return failed(error);
    };
    for (const KVNetworkTaskBlockPtr block : blocks) {
        if (keepGoing && !keepGoing())
            return abandon(QStringLiteral("cancelled"));
        QString error;
        const QByteArray bytes = asset.bytes(block->start(), block->byteSize(), &error);
        // A block must arrive whole. The reader's own error text is preferred, and the short-read
        // text is used only when it gave none.
        if (bytes.size() != block->byteSize())
            return abandon(error.isEmpty() ? QStringLiteral("short read of %1").arg(asset.path()) : error);
        if (path.isNull()) {
            // The first block makes the copy, under the lock that keeps its name free.
            std::lock_guard guard(namingLock);
            name = freeName(when, counter, extension);
            path = KVCachedFileBuilder::sharedKVCachedFileBuilder().create(name, bytes);
            if (path.isNull())
                return failed(QStringLiteral("cannot make the copy %1").arg(name));
            out.setFileName(path);
            // ReadWrite keeps the first block that create has just written; plain WriteOnly would
            // truncate the file. From here the existing file guards its name, so later blocks need
            // no lock.
            if (!out.open(QIODevice::ReadWrite))
                return abandon(out.errorString());
            continue;
        }
        // Each block lands at the same offset it had in the asset.
        if (!out.seek(block->start()) || out.write(bytes) != bytes.size())
            return abandon(out.errorString());
    }
    // QFile buffers its writes, so a full disk may show only at this point; the copy counts as
    // made only after the flush succeeds.
    if (!out.flush())
        return abandon(out.errorString());
    out.close();
    return {name, path, QString()};
}

void removeUnusedCopy(const QString &path)
{
    // Compares the file's parent folder with the cache folder, so a path in a subfolder is left
    // alone too.
    if (path.isEmpty() || QFileInfo(path).absolutePath() != QDir(KVCachedDataFolder()).absolutePath())
        return;
    // Callers delete their row first: a row still in the store would be counted here and keep the
    // file.
    if (KVTasksDBHelper::sharedKVTasksDBHelper().tasksCountWithDataPath(path) == 0)
        jLocalDiskManager::sharedjLocalDiskManager().removeFileAtPath(path);
}

} // namespace KVUploadCopies
