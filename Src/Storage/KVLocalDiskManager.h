#pragma once
// The files kept on the device for the logged-in user: download copies (show 0) and favourites
// (show 1), recorded in "local_disk.db" and lying in the cache folder. Every call fills in the
// current user's name and the item's identity (storage id = dirID, MD5). One connection for the
// life of the process; main thread only.
#include "Model/KVFileListItemDesc.h"
#include "Storage/jLocalDisk.h"

#include <QDateTime>
#include <QString>
#include <memory>

enum KVLocalDiskShowStatus : bool {
    KVLocalDiskShowStatusCached = false,
    KVLocalDiskShowStatusFavourite = true,
};

class KVLocalDiskManager
{
public:
    static KVLocalDiskManager &sharedKVLocalDiskManager();

    KVLocalDiskManager(const KVLocalDiskManager &) = delete;
    KVLocalDiskManager &operator=(const KVLocalDiskManager &) = delete;

    // The open connection; null when the store could not be opened.
    jLocalDisk *localDisk() const { return m_localDisk.get(); }

    // Records a file already in the cache folder; true only when a row was added.
    bool addFileToDB(const QString &path, const KVFileListItemDescPtr &desc, bool isShow);
    // Copies any local file into the cache folder under a new name (the time to the second, then
    // "_1", "_2"... when a copy of that name exists) and records the copy; the copy is removed again
    // when no row could be added.
    bool addDataFromFile(const QString &path, const KVFileListItemDescPtr &desc, bool isShow);
    bool isCached(const KVFileListItemDescPtr &desc);
    bool isShow(const KVFileListItemDescPtr &desc);
    bool updateShowStatus(const KVFileListItemDescPtr &desc, bool isShow);
    bool updateRename(const QString &storageID, const QDateTime &modifyDate, const QString &name,
                      const QString &path);
    // Whether a row of another user names the copy at that path; also true when that cannot be read,
    // so that a copy is never taken from under someone on a guess.
    bool isCopyUsedByOtherUsers(const QString &path);
    // Full path of the kept copy; null when the user keeps no such file.
    QString getDataLink(const KVFileListItemDescPtr &desc);
    // Deletes every row of the current user and each copy they named that no remaining row of any
    // user still names. True when the rows were deleted.
    bool cleanCurUserAllCachedFiles();
    // The same for the current user's download copies only: the favourites stay.
    bool cleanCurUserCachedOnlyFiles();

    // Deletes one kept file of a user on that connection: the row of its identity (storage id and
    // MD5) first, then its copy when no row of any user names it any more. False, with both kept,
    // when the row could not be deleted.
    static bool removeKeptFile(jLocalDisk &disk, const QString &userName, const KVFileListItemDescPtr &desc);
    // Removes the copy a link path names from the cache folder, unless the name is not a plain file
    // name or a row of any user still names it (or that cannot be read). True when no such file is
    // left there.
    static bool removeUnusedCopy(jLocalDisk &disk, const QString &linkPath);

    // Tests only: opens the store afresh in the current documents folder, after a test changed
    // the application home.
    void reopenForTesting();
    // Tests only: the time that names the copies of addDataFromFile (invalid: the clock's).
    void setCopyTimeForTesting(const QDateTime &fixed) { m_copyTimeForTesting = fixed; }

private:
    KVLocalDiskManager();
    void openStore();
    // Deletes each of these copies that no row of any user names any more.
    void removeUnusedCopies(const QStringList &linkPaths);

    std::unique_ptr<jLocalDisk> m_localDisk;
    QDateTime m_copyTimeForTesting;
};
