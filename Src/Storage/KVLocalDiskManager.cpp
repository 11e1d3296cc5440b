/*
 * Keeps local copies of files in the cache folder and a database row for each kept item and user.
 * Adding makes the copy first and then the row that names it; lookups go through the row to the
 * copy's path. Removal runs the other way: rows go first, then the copies that no remaining row
 * names. The methods share m_localDisk and report failure while it is null, and they work for the
 * account logged in at the time of the call.
 */
#include "Storage/KVLocalDiskManager.h"

#include "Kit/KVCachedFileBuilder.h"
#include "Model/KVAccountInfo.h"
#include "Storage/jLocalDiskManager.h"

#include <QFileInfo>
#include <QUrl>

namespace {

// How many names (the time, then "_1" to "_999") a copy may try before it gives up.
constexpr int maxCopyNameAttempts = 1000;

QString currentUserName()
{
    // Null when nobody is logged in; the callers pass it on unchecked as the row's user.
    const KVKorvelUserInfoPtr user = KVAccountInfo::sharedKVAccountInfo().KVUserInfo();
    return user ? user->userName() : QString();
}

QString dateText(const QDateTime &date)
{
    return date.isValid() ? date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

bool isPlainFileName(const QString &name)
{
    // Rejects names that could lead out of the cache folder once joined to it, such as "..", "a/b"
    // or one with a backslash.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(u'\0'));
}

} // namespace

KVLocalDiskManager &KVLocalDiskManager::sharedKVLocalDiskManager()
{
    static KVLocalDiskManager *manager = new KVLocalDiskManager; // never freed
    return *manager;
}

KVLocalDiskManager::KVLocalDiskManager()
{
    openStore();
}

void KVLocalDiskManager::reopenForTesting()
{
    m_localDisk.reset();
    openStore();
}

void KVLocalDiskManager::openStore()
{
    const jLocalDiskManager &files = jLocalDiskManager::sharedjLocalDiskManager();
    if (!files.isExist(KVLocalDiskDBName))
        files.create(KVLocalDiskDBName, false);
    m_localDisk = files.open(KVLocalDiskDBName);
}

bool KVLocalDiskManager::addFileToDB(const QString &path, const KVFileListItemDescPtr &desc, bool isShow)
{
    if (path.isNull() || !desc || !m_localDisk)
        return false;
    // Only the file name is stored; getDataLink puts the folder in front again.
    return m_localDisk->addFile(desc->itemName(), QFileInfo(path).fileName(), currentUserName(),
                                desc->dirID(), dateText(desc->creationDate()), dateText(desc->modifedDate()),
                                desc->md5(), isShow);
}

bool KVLocalDiskManager::addDataFromFile(const QString &path, const KVFileListItemDescPtr &desc, bool isShow)
{
    if (path.isNull() || !desc || !m_localDisk)
        return false;
    const QString time = (m_copyTimeForTesting.isValid() ? m_copyTimeForTesting : QDateTime::currentDateTime())
                             .toString(QStringLiteral("yyyy-MM-dd_HH:mm:ss"));
    const QString extension = KVCachedFileExtension(desc->itemName());
    const KVCachedFileBuilder &builder = KVCachedFileBuilder::sharedKVCachedFileBuilder();
    // Copies kept within one second are named by the same time: the later ones take "_1", "_2"...
    // after it. The builder never replaces a copy, so only a name already in use moves on.
    QString copy;
    // For a jpg kept at 14:07:09 the names tried end in 14:07:09.jpg, 14:07:09_1.jpg and so on up
    // to 14:07:09_999.jpg. The first copy that succeeds ends the loop.
    for (int attempt = 0; attempt < maxCopyNameAttempts && copy.isNull(); ++attempt) {
        QString source = attempt == 0 ? time : time + u'_' + QString::number(attempt);
        if (!extension.isNull())
            source += u'.' + extension;
        const QString target = KVCachedFilePath(source);
        if (QFileInfo::exists(target))
            continue;
        copy = builder.create(source, QUrl::fromLocalFile(path));
        // A target that exists by now was not there at the check above, so the name counts as
        // taken and the next number is tried.
        if (copy.isNull() && !QFileInfo::exists(target))
            return false; // the copy itself failed, not its name
    }
    if (copy.isNull())
        return false;
    // The row comes last because it names the finished copy. Without a row nothing would lead to
    // that copy, so it is deleted again.
    if (addFileToDB(copy, desc, isShow))
        return true;
    jLocalDiskManager::sharedjLocalDiskManager().removeFileAtPath(copy);
    return false;
}

bool KVLocalDiskManager::isCached(const KVFileListItemDescPtr &desc)
{
    if (!desc || !m_localDisk)
        return false;
    // User, item ID and MD5 identify a kept file together, so the same item with a new MD5 is
    // looked up as a different file.
    return m_localDisk->isFileExist(currentUserName(), desc->dirID(), desc->md5());
}

bool KVLocalDiskManager::isShow(const KVFileListItemDescPtr &desc)
{
    if (!desc || !m_localDisk)
        return false;
    return m_localDisk->isShow(currentUserName(), desc->dirID(), desc->md5());
}

bool KVLocalDiskManager::updateShowStatus(const KVFileListItemDescPtr &desc, bool isShow)
{
    if (!desc || !m_localDisk)
        return false;
    return m_localDisk->updateShowStatus(currentUserName(), desc->dirID(), desc->md5(), isShow);
}

bool KVLocalDiskManager::updateRename(const QString &storageID, const QDateTime &modifyDate,
                                      const QString &name, const QString &path)
{
    if (!m_localDisk)
        return false;
    return m_localDisk->updateRename(currentUserName(), storageID, dateText(modifyDate), name,
                                     QFileInfo(path).fileName());
}

bool KVLocalDiskManager::isCopyUsedByOtherUsers(const QString &path)
{
    // An unknown answer, here or from the query below, counts as used, so a caller that asks
    // before deleting keeps the copy.
    if (!m_localDisk)
        return true;
    return m_localDisk->isLinkPathUsedByOthers(QFileInfo(path).fileName(), currentUserName()).value_or(true);
}

QString KVLocalDiskManager::getDataLink(const KVFileListItemDescPtr &desc)
{
    if (!desc || !m_localDisk)
        return QString();
    const QString linkPath = m_localDisk->getDataLink(currentUserName(), desc->dirID(), desc->md5());
    if (linkPath.isNull())
        return QString();
    return KVCachedDataFolder() + u'/' + linkPath;
}

bool KVLocalDiskManager::cleanCurUserAllCachedFiles()
{
    if (!m_localDisk)
        return false;
    const QString userName = currentUserName();
    QStringList linkPaths;
    // The names must be read before the rows go, since the rows are what lists them. If either
    // step fails, no copy is deleted.
    if (!m_localDisk->linkPathsOfUser(userName, &linkPaths) || !m_localDisk->removeAllFile(userName))
        return false;
    removeUnusedCopies(linkPaths);
    return true;
}

bool KVLocalDiskManager::cleanCurUserCachedOnlyFiles()
{
    if (!m_localDisk)
        return false;
    const QString userName = currentUserName();
    QStringList linkPaths;
    // Only rows with the cached status go. A copy still named by a remaining row, of this user or
    // another, stays on disk.
    if (!m_localDisk->linkPathsOfUser(userName, KVLocalDiskShowStatusCached, &linkPaths) ||
        !m_localDisk->removeAllFile(userName, KVLocalDiskShowStatusCached))
        return false;
    removeUnusedCopies(linkPaths);
    return true;
}

void KVLocalDiskManager::removeUnusedCopies(const QStringList &linkPaths)
{
    for (const QString &linkPath : std::as_const(linkPaths))
        removeUnusedCopy(*m_localDisk, linkPath);
}

bool KVLocalDiskManager::removeKeptFile(jLocalDisk &disk, const QString &userName,
                                        const KVFileListItemDescPtr &desc)
{
    // The row goes first, because isLinkPathUsed would otherwise count it and the copy would stay.
    // If two rows name photo.jpg, removing one keeps the copy and removing the second deletes it.
    if (!desc || !disk.removeFile(userName, desc->dirID(), desc->md5()))
        return false;
    // A row without a link path names no copy.
    if (!desc->fullPath().isEmpty())
        removeUnusedCopy(disk, desc->fullPath());
    // True reports that the row is gone, whatever became of the copy.
    return true;
}

bool KVLocalDiskManager::removeUnusedCopy(jLocalDisk &disk, const QString &linkPath)
{
    // Link paths come from the database: only a plain file name may lead to a file to delete.
    // Download copies are named by the item, so another user's row may still name this one.
    if (!isPlainFileName(linkPath) || disk.isLinkPathUsed(linkPath).value_or(true))
        return false;
    return jLocalDiskManager::sharedjLocalDiskManager().removeFileAtPath(KVCachedDataFolder() + u'/' + linkPath);
}
