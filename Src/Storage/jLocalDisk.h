#pragma once
// One open connection to the local store "local_disk.db" and every statement on its table
// `disk`. A kept file is one row per user, identified by user name, storage id and MD5 text
// ("null" when the item has none). Arguments that are null strings are missing: a required one
// gives error 0 without touching the database. Statements that cannot be prepared or bound give
// error 2. A connection is used by one thread at a time.
#include "Model/KVFileListItemDesc.h"
#include "Storage/jErrorHelper.h"

#include <QLatin1String>
#include <QStringList>
#include <memory>

class KVSqliteDatabase;
class KVSqliteStatement;

inline constexpr QLatin1String KVLocalDiskDBName("local_disk.db");

class jLocalDisk
{
public:
    // Takes the open connection; it is closed by close() or, at the latest, with this object.
    explicit jLocalDisk(std::unique_ptr<KVSqliteDatabase> db);
    ~jLocalDisk();
    jLocalDisk(const jLocalDisk &) = delete;
    jLocalDisk &operator=(const jLocalDisk &) = delete;

    // The kept copy's file name of the user's row, null when there is none.
    QString getDataLink(const QString &userName, const QString &storageID, const QString &md5,
                        jError *error = nullptr);
    // Adds a row unless this user already keeps the file (same storage id and MD5). True only when
    // a row was added. Missing dates are stored as now.
    bool addFile(const QString &name, const QString &linkPath, const QString &userName,
                 const QString &storageID, const QString &createDate, const QString &modifyDate,
                 const QString &md5, bool isShow, jError *error = nullptr);
    // True when the statement completed, also when no row matched.
    bool updateShowStatus(const QString &userName, const QString &storageID, const QString &md5, bool isShow,
                          jError *error = nullptr);
    // Renames the user's row of that storage id and modification date text.
    bool updateRename(const QString &userName, const QString &storageID, const QString &modifyDate,
                      const QString &name, const QString &path, jError *error = nullptr);
    // Deletes the user's one row of that file; true when the statement completed.
    bool removeFile(const QString &userName, const QString &storageID, const QString &md5,
                    jError *error = nullptr);
    // Deletes every row of the user; false without an error when that fails.
    bool removeAllFile(const QString &userName);
    // Deletes the user's rows of that show status only; false without an error when that fails.
    bool removeAllFile(const QString &userName, bool isShow);
    // The kept copies' file names of every row of the user; false when they cannot be read.
    bool linkPathsOfUser(const QString &userName, QStringList *linkPaths, jError *error = nullptr);
    // The same for the user's rows of that show status only.
    bool linkPathsOfUser(const QString &userName, bool isShow, QStringList *linkPaths, jError *error = nullptr);
    // The kept copies' file names of every row of every user; false when they cannot be read.
    bool allLinkPaths(QStringList *linkPaths, jError *error = nullptr);
    // Whether any row of any user names that copy; nothing when it cannot be read.
    std::optional<bool> isLinkPathUsed(const QString &linkPath, jError *error = nullptr);
    // Whether a row of a user other than this one names that copy; nothing when it cannot be read.
    std::optional<bool> isLinkPathUsedByOthers(const QString &linkPath, const QString &userName,
                                               jError *error = nullptr);
    bool isFileExist(const QString &userName, const QString &storageID, const QString &md5,
                     jError *error = nullptr);
    // True when the user's row exists and is a favourite; false with an error when it cannot be read.
    bool isShow(const QString &userName, const QString &storageID, const QString &md5,
                jError *error = nullptr);

    // The row cursor over the user's favourites: begin, next until null, end.
    bool findFileBeginInShowStatus(const QString &userName, jError *error = nullptr);
    KVFileListItemDescPtr findNextFile();
    bool findFileEnd(jError *error = nullptr);

    // Closes the connection.
    bool close();

private:
    std::unique_ptr<KVSqliteDatabase> m_db;
    std::unique_ptr<KVSqliteStatement> m_findFileStmt;
};
