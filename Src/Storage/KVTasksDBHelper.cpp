/*
 * Reads and changes the rows of the upload queue, for one user, one id or the whole table. Writes
 * take m_lock and open a connection for the one operation; counts do so without the lock, while
 * getTasks holds its connection between calls and replaces it when the file changes or a read
 * fails. Status changes go through openForStatusChange, and inserts and removals by id use the
 * connection as openMainDB gives it. Where a change depends on the current status, the condition
 * is part of the SQL, so check and change are a single step.
 */
#include "Storage/KVTasksDBHelper.h"

#include "Storage/KVSqlite.h"
#include "Storage/KorvelDBHelper.h"

#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>
#include <sys/stat.h>

namespace {

// Never creates the file: the main database is made at the first login. Reads open it read-write
// too, so that a journal left by a process killed mid-write is rolled back rather than failing them.
KVSqliteDatabase openMainDB()
{
    return KorvelDBHelper::openDB(KVSqliteDatabase::Mode::ReadWrite);
}

// For a status change: its commit is not waited for on the disk.
KVSqliteDatabase openForStatusChange()
{
    KVSqliteDatabase db = openMainDB();
    // The result of setSync is ignored: if it fails, the commit keeps the connection's own setting
    // and the change is still made.
    if (db.isOpen())
        db.setSync(KVSqliteDatabase::Sync::Normal);
    return db;
}

// The eight columns after the id, in table order, as parameters from `first` on.
void bindColumns(KVSqliteStatement &statement, const KVTaskDBItem &item, int first)
{
    // With first = 1 the fields take parameters 1 to 8. This order must match the column lists in
    // both addTask and updateTask, so a new column has to be added in all three places and in
    // readTasks.
    statement.bind(first, item.fileName())
        .bind(first + 1, item.dataPathName())
        .bind(first + 2, qint64(item.beginIndex()))
        .bind(first + 3, item.createDate())
        .bind(first + 4, item.userName())
        .bind(first + 5, qint64(item.status()))
        .bind(first + 6, qint64(item.taskType()))
        .bind(first + 7, item.dirID());
}

// NULL texts read back as "".
QString textOf(const KVSqliteStatement &statement, int column)
{
    const QString text = statement.columnText(column);
    // A NULL column thus becomes an empty text in the item, and updateTask later stores '' in its
    // place.
    return text.isNull() ? QStringLiteral("") : text;
}

// The user's rows through a connection; false when the read failed.
bool readTasks(KVSqliteDatabase &db, const QString &userName, QList<KVTaskDBItemPtr> &tasks)
{
    // The order of this list fixes the column numbers used below, which count from 0.
    KVSqliteStatement query(db, "SELECT id, file_name, data_path_name, begin_index, create_date, user_name, "
                                "status, task_type, dirID FROM tasks WHERE user_name = ? ORDER BY id");
    query.bind(1, userName);
    KVSqliteStatement::Step step;
    while ((step = query.step()) == KVSqliteStatement::Step::Row) {
        auto item = std::make_shared<KVTaskDBItem>();
        item->setID(int(query.columnInt64(0)));
        item->setFileName(textOf(query, 1));
        item->setDataPathName(textOf(query, 2));
        item->setBeginIndex(int(query.columnInt64(3)));
        item->setCreateDate(textOf(query, 4));
        item->setUserName(textOf(query, 5));
        item->setStatus(int(query.columnInt64(6)));
        item->setTaskType(int(query.columnInt64(7)));
        item->setDirID(textOf(query, 8));
        tasks.append(item);
    }
    if (step != KVSqliteStatement::Step::Error)
        return true;
    // A read can fail after some rows. They are dropped, so that a second attempt starts from an
    // empty list and the caller never gets part of a queue.
    tasks.clear();
    return false;
}

} // namespace

KVTasksKeptConnection::KVTasksKeptConnection() = default;
KVTasksKeptConnection::~KVTasksKeptConnection() = default;

KVTasksDBHelper &KVTasksDBHelper::sharedKVTasksDBHelper()
{
    // The helper is created at the first call and never deleted, so it stays usable while the
    // process shuts down.
    static KVTasksDBHelper *helper = new KVTasksDBHelper;
    return *helper;
}

// The kept connection is thread_local: each calling thread has its own, and the read needs no
// lock.
QList<KVTaskDBItemPtr> KVTasksDBHelper::getTasks(const QString &userName)
{
    // The upload list reads the rows several times for every report of the queue, on the main
    // thread: opening the database for each read would cost more than the read.
    thread_local KVTasksKeptConnection kept;
    return getTasks(userName, kept);
}

QList<KVTaskDBItemPtr> KVTasksDBHelper::getTasks(const QString &userName, KVTasksKeptConnection &kept)
{
    QList<KVTaskDBItemPtr> tasks;
    if (userName.isNull())
        return tasks;
    const QString path = KorvelDBHelper::dbFileNameWithFullPath();
    struct stat file;
    // The file is looked up at every call because an open connection would go on reading a file
    // that has since been deleted or replaced.
    if (::stat(QFile::encodeName(path).constData(), &file) != 0) {
        kept.m_db.reset(); // no database (yet): nothing to read
        return tasks;
    }
    const bool replaced =
        kept.m_path != path || kept.m_device != quint64(file.st_dev) || kept.m_inode != quint64(file.st_ino);
    // The first pass uses the kept connection if it still fits; when the read fails, the second
    // pass tries once more on a new one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!kept.m_db || replaced || attempt > 0) {
            kept.m_db = std::make_unique<KVSqliteDatabase>(openMainDB());
            kept.m_path = path;
            // The identity recorded is the one seen before opening. If the file is replaced in
            // between, the next call finds a mismatch and opens again.
            kept.m_device = quint64(file.st_dev);
            kept.m_inode = quint64(file.st_ino);
        }
        if (kept.m_db->isOpen() && readTasks(*kept.m_db, userName, tasks))
            return tasks;
        kept.m_db.reset();
    }
    // After two failures the list is empty, which the caller cannot tell from a user without
    // tasks.
    return tasks;
}

int KVTasksDBHelper::tasksCount(const QString &userName)
{
    if (userName.isNull())
        return 0;
    KVSqliteDatabase db = openMainDB();
    KVSqliteStatement query(db, "SELECT COUNT(*) FROM tasks WHERE user_name = ?");
    query.bind(1, userName);
    // A failed read counts as 0 here, unlike the counts by path and by file name, which return -1.
    return query.step() == KVSqliteStatement::Step::Row ? int(query.columnInt64(0)) : 0;
}

int KVTasksDBHelper::tasksCountWithDataPath(const QString &path)
{
    KVSqliteDatabase db = openMainDB();
    KVSqliteStatement query(db, "SELECT COUNT(*) FROM tasks WHERE data_path_name = ?");
    query.bind(1, path);
    // -1 keeps "could not be read" apart from "no row names this path". The rows of all users are
    // counted.
    return query.step() == KVSqliteStatement::Step::Row ? int(query.columnInt64(0)) : -1;
}

bool KVTasksDBHelper::allNamedFileNames(QSet<QString> *names)
{
    // The set is emptied first and filled row by row, so after a false result it may hold only
    // some of the names.
    names->clear();
    KVSqliteDatabase db = openMainDB();
    KVSqliteStatement query(db, "SELECT file_name, data_path_name FROM tasks");
    KVSqliteStatement::Step step;
    while ((step = query.step()) == KVSqliteStatement::Step::Row) {
        names->insert(query.columnText(0));
        // Both the remote name and the last part of the local path go in: "/a/b/c.jpg" adds
        // "c.jpg".
        names->insert(QFileInfo(query.columnText(1)).fileName());
    }
    return step == KVSqliteStatement::Step::Done;
}

bool KVTasksDBHelper::addTask(const KVTaskDBItemPtr &item)
{
    if (!item)
        return false;
    // Declared before the connection, the guard is released after it: the statement is finalized
    // and the connection closed before the next writer gets in.
    std::lock_guard<std::mutex> guard(m_lock);
    KVSqliteDatabase db = openMainDB();
    KVSqliteStatement insert(db, "INSERT INTO tasks (file_name, data_path_name, begin_index, create_date, "
                                 "user_name, status, task_type, dirID) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    bindColumns(insert, *item, 1);
    // The id given by the database is not written back to the item; it is seen when the row is
    // read with getTasks.
    return insert.run();
}

bool KVTasksDBHelper::updateTask(const KVTaskDBItemPtr &item)
{
    if (!item)
        return false;
    std::lock_guard<std::mutex> guard(m_lock);
    // The engine stores a row only to change its status.
    KVSqliteDatabase db = openForStatusChange();
    KVSqliteStatement update(db, "UPDATE tasks SET file_name = ?, data_path_name = ?, begin_index = ?, "
                                 "create_date = ?, user_name = ?, status = ?, task_type = ?, dirID = ? "
                                 "WHERE id = ?");
    bindColumns(update, *item, 1);
    // The id follows the eight columns as the ninth parameter. An id that matches no row still
    // gives true, since the statement itself completes.
    update.bind(9, qint64(item->ID()));
    return update.run();
}

bool KVTasksDBHelper::removeTask(int taskID)
{
    std::lock_guard<std::mutex> guard(m_lock);
    KVSqliteDatabase db = openMainDB();
    KVSqliteStatement remove(db, "DELETE FROM tasks WHERE id = ?");
    remove.bind(1, qint64(taskID));
    return remove.run();
}

bool KVTasksDBHelper::removeTasks(const QString &userName)
{
    return runForUser("DELETE FROM tasks WHERE user_name = ?", userName);
}

bool KVTasksDBHelper::updateTaskStatusToWaiting(const QString &userName)
{
    // Uploading (4), failed (2) and stopped (3) rows all go back to waiting (0). Finished rows (1)
    // are left alone.
    return runForUser("UPDATE tasks SET status = 0 WHERE user_name = ? AND status IN (4, 2, 3)", userName,
                      KVSqliteDatabase::Sync::Normal);
}

bool KVTasksDBHelper::requeueStoppedTasks(const QString &userName)
{
    // Narrower than updateTaskStatusToWaiting: rows that failed keep their error status.
    return runForUser("UPDATE tasks SET status = 0 WHERE user_name = ? AND status = 3", userName,
                      KVSqliteDatabase::Sync::Normal);
}

bool KVTasksDBHelper::stopTasks(const QString &userName)
{
    // Waiting and uploading rows become stopped; finished and failed ones keep their status. A
    // stopped row cannot be taken by takeTask until it is set back to waiting.
    return runForUser("UPDATE tasks SET status = 3 WHERE user_name = ? AND status IN (4, 0)", userName,
                      KVSqliteDatabase::Sync::Normal);
}

bool KVTasksDBHelper::removeTasksByFinished()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Finished rows lost to a power loss come back finished, and go at the next start.
    KVSqliteDatabase db = openForStatusChange();
    // This covers the finished rows of every user.
    KVSqliteStatement remove(db, "DELETE FROM tasks WHERE status = 1");
    return remove.run();
}

int KVTasksDBHelper::tasksCountWithFileName(const QString &fileName)
{
    KVSqliteDatabase db = openMainDB();
    KVSqliteStatement query(db, "SELECT COUNT(*) FROM tasks WHERE file_name = ?");
    query.bind(1, fileName);
    return query.step() == KVSqliteStatement::Step::Row ? int(query.columnInt64(0)) : -1;
}

int KVTasksDBHelper::removeTaskUnlessUploading(int taskID)
{
    std::lock_guard<std::mutex> guard(m_lock);
    KVSqliteDatabase db = openMainDB();
    // The status is tested inside the DELETE, so no other connection can mark the row as uploading
    // between the test and the removal.
    KVSqliteStatement remove(db, "DELETE FROM tasks WHERE id = ? AND status <> 4");
    remove.bind(1, qint64(taskID));
    if (!remove.run())
        return -1;
    // 1 means the row was removed, 0 that it is uploading or does not exist, and -1 above that the
    // statement failed.
    return sqlite3_changes(db.handle()) > 0 ? 1 : 0;
}

bool KVTasksDBHelper::takeTask(int taskID)
{
    std::lock_guard<std::mutex> guard(m_lock);
    KVSqliteDatabase db = openForStatusChange();
    // Only a waiting row can be taken. If two callers try the same id, the first changes it from 0
    // to 4; the second finds no row with status 0 and gets false.
    KVSqliteStatement take(db, "UPDATE tasks SET status = 4 WHERE id = ? AND status = 0");
    take.bind(1, qint64(taskID));
    // The statement also completes when it matches nothing, so the number of changed rows decides.
    return take.run() && sqlite3_changes(db.handle()) > 0;
}

bool KVTasksDBHelper::runForUser(const char *sql, const QString &userName, KVSqliteDatabase::Sync sync)
{
    // A null name would bind NULL, match no row and still report success, so it is refused here.
    if (userName.isNull())
        return false;
    std::lock_guard<std::mutex> guard(m_lock);
    KVSqliteDatabase db = sync == KVSqliteDatabase::Sync::Normal ? openForStatusChange() : openMainDB();
    // The SQL must have the user name as its single parameter.
    KVSqliteStatement statement(db, sql);
    statement.bind(1, userName);
    return statement.run();
}

QString KVTasksDBHelper::getStatusImage(int status)
{
    switch (status) {
    case KVTaskStatusWait:
        return QStringLiteral("wait");
    case KVTaskStatusFinished:
        return QStringLiteral("finished");
    case KVTaskStatusError:
        return QStringLiteral("error");
    case KVTaskStatusStopped:
        return QStringLiteral("stopped");
    case KVTaskStatusUploading:
        return QStringLiteral("uploading");
    default:
        // An unknown status gives a null string.
        return QString();
    }
}
