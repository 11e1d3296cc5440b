#pragma once
// The persistent upload queue: the rows of table `tasks` in the main database. The only code
// that reads and writes them. Every operation opens its own connection and closes it before it
// returns, but `getTasks`, which reads through a connection its thread keeps. Writes take one
// lock for the process, so the screens, the album export and the upload worker write one at a
// time; reads take none: the write-ahead journal gives each read the rows as of its start, and a
// read on the main thread never waits for a commit's sync. A database kept busy by another
// connection is waited for (the connection's busy time-out).
// Rows the user adds or deletes are synced before the call returns, so that they survive a power
// loss; status changes are not: one lost to a power loss only sends or marks a file again.
#include "Storage/KVSqlite.h"
#include "Storage/KVTaskDBItem.h"

#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <mutex>

// A connection one reader keeps open between its reads (the upload worker reads the rows every
// second); made again when the database file was replaced or a read through it failed. Only
// KVTasksDBHelper touches what it holds, on one thread at a time.
class KVTasksKeptConnection
{
public:
    KVTasksKeptConnection();
    ~KVTasksKeptConnection();
    KVTasksKeptConnection(const KVTasksKeptConnection &) = delete;
    KVTasksKeptConnection &operator=(const KVTasksKeptConnection &) = delete;

private:
    friend class KVTasksDBHelper;
    std::unique_ptr<KVSqliteDatabase> m_db;
    QString m_path;
    quint64 m_device = 0;
    quint64 m_inode = 0;
};

class KVTasksDBHelper
{
public:
    static KVTasksDBHelper &sharedKVTasksDBHelper();

    KVTasksDBHelper(const KVTasksDBHelper &) = delete;
    KVTasksDBHelper &operator=(const KVTasksDBHelper &) = delete;

    // The user's rows in row-id order; empty for a null name or on any failure. Read through a
    // connection the calling thread keeps.
    QList<KVTaskDBItemPtr> getTasks(const QString &userName);
    // The same, through a connection the caller keeps.
    QList<KVTaskDBItemPtr> getTasks(const QString &userName, KVTasksKeptConnection &kept);
    // 0 for a null name or on failure.
    int tasksCount(const QString &userName);
    // The rows of every user whose local copy is that path; -1 on failure.
    int tasksCountWithDataPath(const QString &path);
    // Every file name any row of any user names: its file name and the last component of its local
    // copy's path. False when the rows cannot be read.
    bool allNamedFileNames(QSet<QString> *names);
    // Inserts every column but the id, which the database gives.
    bool addTask(const KVTaskDBItemPtr &item);
    // Sets every column but the id of the item's row; true also when no row matched.
    bool updateTask(const KVTaskDBItemPtr &item);
    bool removeTask(int taskID);
    bool removeTasks(const QString &userName);
    // The user's uploading, failed and stopped rows wait again.
    bool updateTaskStatusToWaiting(const QString &userName);
    // The user's stopped rows wait again (failed and uploading ones are left as they are).
    bool requeueStoppedTasks(const QString &userName);
    // The user's waiting and uploading rows are stopped.
    bool stopTasks(const QString &userName);
    // Every finished row of every user.
    bool removeTasksByFinished();

    // Rows of every user, in any folder and status, that send a file of that name; -1 on failure.
    int tasksCountWithFileName(const QString &fileName);
    // Deletes the row unless it is being sent, in one statement, so that the worker's take and a
    // delete never both win: 1 when the row went, 0 when it is uploading or gone, -1 on failure.
    int removeTaskUnlessUploading(int taskID);
    // Marks the row uploading only while it still waits, in one statement: true when it did.
    bool takeTask(int taskID);

    // The status's image name ("wait", "finished", "error", "stopped", "uploading"); null otherwise.
    static QString getStatusImage(int status);

private:
    KVTasksDBHelper() = default;

    // Runs one statement on the user's rows; false for a null name.
    bool runForUser(const char *sql, const QString &userName,
                    KVSqliteDatabase::Sync sync = KVSqliteDatabase::Sync::Full);

    std::mutex m_lock; // writers only
};
