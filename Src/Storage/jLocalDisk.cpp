/*
 * Keeps the table `disk`, which maps a user's file, known by storage id and MD5, to the path of
 * its local copy. A call checks its required arguments and then runs a single statement through
 * the shared helpers, which prepare it, bind the values in order and turn a failure into a jError.
 * The object holds one connection until close() or its destruction; after that, statements fail
 * without filling the error. Listing shown files is the one operation spread over several calls:
 * begin, next until null, end, all sharing one stored cursor. Only rows are handled here, never
 * the files they point to.
 */
#include "Storage/jLocalDisk.h"

#include "Platform/Core/KVLog.h"
#include "Storage/KVSqlite.h"

#include <QDateTime>
#include <sqlite3.h>

namespace {

// Used both to write dates and to read them back, so changing it would make dates already stored
// come back invalid. The text is local time and carries no zone.
const QString dateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// In SQL `md5 = NULL` is never true, so a missing MD5 is kept as the text "null" to be findable
// and to count as a duplicate. Each statement that stores or compares an MD5 has to pass it
// through here.
QString md5Text(const QString &md5)
{
    return md5.isNull() ? QStringLiteral("null") : md5;
}

QString nowText()
{
    return QDateTime::currentDateTime().toString(dateFormat);
}

void setError(jError *error, const jError &value)
{
    if (error)
        *error = value;
}

// The result is false in every case, so that a bool method can report and leave in one return
// statement.
bool badParams(jError *error)
{
    setError(error, jErrorHelper::sharedjErrorHelper().createError(jErrorHelper::BadParams,
                                                                   QStringLiteral("bad param(s)")));
    return false;
}

// Reads the connection's current message, so it must run before another statement on that
// connection replaces it. False in every case, like badParams; without a connection the caller's
// error is left as it was.
bool sqliteFailed(KVSqliteDatabase *db, jError *error)
{
    if (auto sqliteError = jErrorHelper::sharedjErrorHelper().createSQLiteError(db ? db->handle() : nullptr))
        setError(error, *sqliteError);
    return false;
}

// The statement prepared and bound, or null after error 2 (no error once the connection is closed).
template <typename... Values>
std::unique_ptr<KVSqliteStatement> statement(KVSqliteDatabase *db, const char *sql, jError *error,
                                             const Values &...values)
{
    // After close() the call ends here with nothing written to `error`, so a caller cannot count
    // on an error text whenever it gets a failure.
    if (!db)
        return nullptr;
    auto stmt = std::make_unique<KVSqliteStatement>(*db, sql);
    if (!stmt->isValid()) {
        kvLog(QStringLiteral("error:%1").arg(db->errorMessage()));
        sqliteFailed(db, error);
        return nullptr;
    }
    // SQLite numbers parameters from 1, and the fold below binds from left to right: for
    // getDataLink the user name goes to 1, the storage id to 2 and the MD5 to 3. Arguments must
    // therefore follow the order of the question marks.
    int index = 0;
    (stmt->bind(++index, values), ...);
    return stmt;
}

// Runs a statement that returns no rows; true when it ran to its end.
template <typename... Values>
bool execute(KVSqliteDatabase *db, const char *sql, jError *error, const Values &...values)
{
    auto stmt = statement(db, sql, error, values...);
    // A null statement has already reported its error; sqliteFailed covers the failure while
    // running and supplies the false.
    return stmt && (stmt->run() || sqliteFailed(db, error));
}

// The first row's first column as a number (nothing without a row); false when the statement fails.
template <typename... Values>
bool firstNumber(KVSqliteDatabase *db, const char *sql, jError *error, std::optional<qint64> *number,
                 const Values &...values)
{
    auto stmt = statement(db, sql, error, values...);
    if (!stmt)
        return false;
    switch (stmt->step()) {
    case KVSqliteStatement::Step::Row:
        *number = stmt->columnInt64(0);
        return true;
    case KVSqliteStatement::Step::Done:
        // No row is an answer and not a failure: the number is emptied and the call succeeds,
        // which lets callers tell "not found" from "could not look".
        number->reset();
        return true;
    default:
        return sqliteFailed(db, error);
    }
}

} // namespace

// Takes over the connection, which no other owner may close while this object uses it.
jLocalDisk::jLocalDisk(std::unique_ptr<KVSqliteDatabase> db)
    : m_db(std::move(db))
{}

jLocalDisk::~jLocalDisk() = default;

// Null when no row matches as well as on failure.
QString jLocalDisk::getDataLink(const QString &userName, const QString &storageID, const QString &md5,
                                jError *error)
{
    if (userName.isNull() || storageID.isNull()) {
        badParams(error);
        return QString();
    }
    auto stmt = statement(m_db.get(),
                          "SELECT link_path FROM disk WHERE (user_name = ? AND storage_id = ?) AND md5 = ?",
                          error, userName, storageID, md5Text(md5));
    if (!stmt || stmt->step() != KVSqliteStatement::Step::Row)
        return QString();
    return stmt->columnText(0);
}

// True only when a row was added. Adding the same user, storage id and MD5 twice gives true, then
// false with no error set, because the second INSERT selects nothing and still completes.
bool jLocalDisk::addFile(const QString &name, const QString &linkPath, const QString &userName,
                         const QString &storageID, const QString &createDate, const QString &modifyDate,
                         const QString &md5, bool isShow, jError *error)
{
    if (name.isNull() || linkPath.isNull() || userName.isNull() || storageID.isNull())
        return badParams(error);
    // Taken once, so that the saved date and any missing create or modify date are identical. Nine
    // values fill the columns and the last three feed the guard; check and insert are one
    // statement, so no other writer can slip in between.
    const QString now = nowText();
    // The guard is per user: another account keeping the same file gets a row of its own.
    const bool completed = execute(
        m_db.get(),
        "INSERT INTO disk (name, saved_date, user_name, storage_id, create_date, modify_date, md5, show, "
        "link_path) SELECT ?, ?, ?, ?, ?, ?, ?, ?, ? WHERE NOT EXISTS (SELECT 1 FROM disk WHERE "
        "user_name = ? AND storage_id = ? AND md5 = ?)",
        error, name, now, userName, storageID, createDate.isNull() ? now : createDate,
        modifyDate.isNull() ? now : modifyDate, md5Text(md5), qint64(isShow ? 1 : 0), linkPath, userName,
        storageID, md5Text(md5));
    // The count belongs to the connection's last completed change, so it is read at once and only
    // after success: after a failure it could be an earlier statement's, and after close() there
    // is no connection to ask.
    return completed && sqlite3_changes(m_db->handle()) == 1;
}

// True also when no row matched; the result only says that the statement ran.
bool jLocalDisk::updateShowStatus(const QString &userName, const QString &storageID, const QString &md5,
                                  bool isShow, jError *error)
{
    if (userName.isNull() || storageID.isNull())
        return badParams(error);
    return execute(m_db.get(),
                   "UPDATE disk SET show = ? WHERE (user_name = ? AND storage_id = ?) AND md5 = ?", error,
                   qint64(isShow ? 1 : 0), userName, storageID, md5Text(md5));
}

// Finds the row by its modify date instead of its MD5. The date is compared as stored text, so it
// must be spelled the way addFile received or made it; a text without the seconds would not match.
bool jLocalDisk::updateRename(const QString &userName, const QString &storageID, const QString &modifyDate,
                              const QString &name, const QString &path, jError *error)
{
    if (userName.isNull() || storageID.isNull())
        return badParams(error);
    return execute(m_db.get(),
                   "UPDATE disk SET name = ?, link_path = ? WHERE (user_name = ? AND storage_id = ?) AND "
                   "modify_date = ?",
                   error, name, path, userName, storageID, modifyDate);
}

// The local copy stays on disk. Once the row is gone, isLinkPathUsed tells whether another row
// still names that path.
bool jLocalDisk::removeFile(const QString &userName, const QString &storageID, const QString &md5,
                            jError *error)
{
    if (userName.isNull() || storageID.isNull())
        return badParams(error);
    return execute(m_db.get(), "DELETE FROM disk WHERE (user_name = ? AND storage_id = ?) AND md5 = ?", error,
                   userName, storageID, md5Text(md5));
}

// There is no error output here, so a null name and a failed statement look the same to the
// caller.
bool jLocalDisk::removeAllFile(const QString &userName)
{
    if (userName.isNull())
        return false;
    return execute(m_db.get(), "DELETE FROM disk WHERE user_name = ?", nullptr, userName);
}

bool jLocalDisk::removeAllFile(const QString &userName, bool isShow)
{
    if (userName.isNull())
        return false;
    // The flag is stored as 1 or 0, and the same conversion is used wherever it is written or
    // compared.
    return execute(m_db.get(), "DELETE FROM disk WHERE user_name = ? AND show = ?", nullptr, userName,
                   qint64(isShow ? 1 : 0));
}

namespace {
// Takes over the statement, which is finalized on return. Use the list only when the result is
// true: a statement that could not be prepared leaves the old content, and a failure midway leaves
// the rows read so far.
bool readLinkPaths(KVSqliteDatabase *db, std::unique_ptr<KVSqliteStatement> stmt, QStringList *linkPaths,
                   jError *error)
{
    if (!stmt)
        return false;
    linkPaths->clear();
    KVSqliteStatement::Step result;
    while ((result = stmt->step()) == KVSqliteStatement::Step::Row)
        linkPaths->append(stmt->columnText(0));
    // The loop ends on the last row and on an error alike; only Done means the list is complete.
    return result == KVSqliteStatement::Step::Done || sqliteFailed(db, error);
}
} // namespace

// A path named by two matching rows appears twice in the list.
bool jLocalDisk::linkPathsOfUser(const QString &userName, bool isShow, QStringList *linkPaths, jError *error)
{
    if (userName.isNull())
        return badParams(error);
    return readLinkPaths(m_db.get(),
                         statement(m_db.get(),
                                   "SELECT link_path FROM disk WHERE user_name = ? AND show = ? AND "
                                   "link_path IS NOT NULL",
                                   error, userName, qint64(isShow ? 1 : 0)),
                         linkPaths, error);
}

bool jLocalDisk::linkPathsOfUser(const QString &userName, QStringList *linkPaths, jError *error)
{
    if (userName.isNull())
        return badParams(error);
    return readLinkPaths(m_db.get(),
                         statement(m_db.get(),
                                   "SELECT link_path FROM disk WHERE user_name = ? AND link_path IS NOT NULL",
                                   error, userName),
                         linkPaths, error);
}

// Covers the rows of all users, shown or not.
bool jLocalDisk::allLinkPaths(QStringList *linkPaths, jError *error)
{
    return readLinkPaths(m_db.get(),
                         statement(m_db.get(), "SELECT link_path FROM disk WHERE link_path IS NOT NULL", error),
                         linkPaths, error);
}

// Nothing means the question could not be answered, which must not be taken for "unused" before
// deleting a file. Test the contained value: an optional holding false is itself true in a
// condition.
std::optional<bool> jLocalDisk::isLinkPathUsed(const QString &linkPath, jError *error)
{
    if (linkPath.isNull()) {
        badParams(error);
        return std::nullopt;
    }
    std::optional<qint64> found;
    if (!firstNumber(m_db.get(), "SELECT 1 FROM disk WHERE link_path = ? LIMIT 1", error, &found, linkPath))
        return std::nullopt;
    return found.has_value();
}

std::optional<bool> jLocalDisk::isLinkPathUsedByOthers(const QString &linkPath, const QString &userName,
                                                   jError *error)
{
    if (linkPath.isNull() || userName.isNull()) {
        badParams(error);
        return std::nullopt;
    }
    std::optional<qint64> found;
    // Rows of the given user do not count. A path kept by users A and B gives true when asked for
    // A; one kept by A alone, even in two rows, gives false.
    if (!firstNumber(m_db.get(), "SELECT 1 FROM disk WHERE link_path = ? AND user_name <> ? LIMIT 1", error,
                     &found, linkPath, userName))
        return std::nullopt;
    return found.has_value();
}

// False on failure too; `error` is what tells the cases apart, except after close().
bool jLocalDisk::isFileExist(const QString &userName, const QString &storageID, const QString &md5,
                             jError *error)
{
    if (userName.isNull() || storageID.isNull())
        return badParams(error);
    std::optional<qint64> count;
    return firstNumber(m_db.get(),
                       "SELECT COUNT(*) FROM disk WHERE (user_name = ? AND storage_id = ?) AND md5 = ?",
                       error, &count, userName, storageID, md5Text(md5)) &&
           count.value_or(0) > 0;
}

// A file without a row answers false, just like a hidden one.
bool jLocalDisk::isShow(const QString &userName, const QString &storageID, const QString &md5, jError *error)
{
    if (userName.isNull() || storageID.isNull())
        return badParams(error);
    std::optional<qint64> show;
    return firstNumber(m_db.get(),
                       "SELECT show FROM disk WHERE (user_name = ? AND storage_id = ?) AND md5 = ? LIMIT 1",
                       error, &show, userName, storageID, md5Text(md5)) &&
           show.value_or(0) > 0;
}

bool jLocalDisk::findFileBeginInShowStatus(const QString &userName, jError *error)
{
    // A new begin abandons a walk still in progress, and if preparing fails no cursor is left, so
    // findNextFile gives null.
    m_findFileStmt.reset(); // one cursor per connection
    m_findFileStmt = statement(m_db.get(),
                               "SELECT name, create_date, modify_date, md5, storage_id, link_path FROM disk "
                               "WHERE user_name = ? AND show = ?",
                               error, userName, qint64(1));
    return m_findFileStmt != nullptr;
}

KVFileListItemDescPtr jLocalDisk::findNextFile()
{
    // Null stands for the end of the rows, a failed step or no walk begun.
    if (!m_findFileStmt || m_findFileStmt->step() != KVSqliteStatement::Step::Row)
        return nullptr;
    // The columns belong to the current row and must be read before the next step. Their numbers
    // follow the SELECT in findFileBeginInShowStatus, from 0 for name to 5 for link_path, so
    // change both together.
    const KVSqliteStatement &row = *m_findFileStmt;
    auto item = std::make_shared<KVFileListItemDesc>();
    item->setItemName(row.columnText(0));
    // A stored text that does not fit the format gives an invalid date, and the item is still
    // returned.
    item->setCreationDate(QDateTime::fromString(row.columnText(1), dateFormat));
    item->setModifedDate(QDateTime::fromString(row.columnText(2), dateFormat));
    item->setMd5(row.columnText(3));
    item->setDirID(row.columnText(4));
    const QString linkPath = row.columnText(5);
    item->setFullPath(linkPath.isNull() ? QStringLiteral("") : linkPath);
    return item;
}

// Ends the read that an unfinished walk keeps open in SQLite. May be called with no walk begun;
// the error argument is never touched.
bool jLocalDisk::findFileEnd(jError *)
{
    m_findFileStmt.reset();
    return true;
}

bool jLocalDisk::close()
{
    // The cursor goes first: SQLite does not fully close a connection that still has unfinalized
    // statements. Calling close() again does nothing.
    m_findFileStmt.reset();
    m_db.reset();
    return true;
}
