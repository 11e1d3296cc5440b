/*
 * Keeps the server's state in one SQLite database, with file contents in folders beside it, stored
 * under their MD5 digest. open() has to succeed before other calls are made. After that, each
 * query method takes m_lock, runs its own short-lived statement and copies the rows into plain
 * structs, so no result depends on the database once the call returns. A lookup that finds nothing
 * reports it by false, a null string or an empty list.
 */
#include "DevStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>

namespace {

// Runs on each open, so the statements must be harmless when the tables exist. An existing table
// is not altered by editing its definition here. The inserts into tv_records, tv_tasks and
// analytics name no columns and depend on the column order given here.
const char *kSchema = R"(
PRAGMA journal_mode=WAL;
PRAGMA synchronous=NORMAL;
CREATE TABLE IF NOT EXISTS accounts (id INTEGER PRIMARY KEY, name TEXT UNIQUE NOT NULL, password TEXT,
  user_id TEXT, user_name TEXT, mobile TEXT, email TEXT, selvane TEXT, tv TEXT, disk_id TEXT,
  capacity INTEGER, expired INTEGER, error_code TEXT, error_msg TEXT, session_id TEXT, auth_code TEXT);
CREATE TABLE IF NOT EXISTS items (id INTEGER PRIMARY KEY, account_id INTEGER, parent_id INTEGER,
  name TEXT, is_dir INTEGER, size INTEGER, md5 TEXT, created TEXT, modified TEXT, rights TEXT,
  error_code TEXT, error_msg TEXT);
CREATE INDEX IF NOT EXISTS items_parent ON items (account_id, parent_id);
CREATE TABLE IF NOT EXISTS tasks (task_no TEXT PRIMARY KEY, tid TEXT, upload INTEGER, account_id INTEGER,
  item_id INTEGER, name TEXT, md5 TEXT, size INTEGER);
CREATE TABLE IF NOT EXISTS task_ranges (task_no TEXT, start INTEGER, end INTEGER);
CREATE INDEX IF NOT EXISTS task_ranges_task ON task_ranges (task_no);
CREATE TABLE IF NOT EXISTS tv_records (account_id INTEGER, order_code TEXT, channel_id TEXT,
  channel_name TEXT, program_id TEXT, program_name TEXT, content_name TEXT, record_type INTEGER,
  begin_time TEXT, end_time TEXT, create_time TEXT, update_time TEXT, status INTEGER, size INTEGER);
CREATE TABLE IF NOT EXISTS tv_tasks (account_id INTEGER, id TEXT, task_no TEXT, file_id TEXT,
  file_size INTEGER, file_name TEXT, file_path TEXT, file_full_path TEXT, sync_status INTEGER,
  sync_msg TEXT, create_time TEXT, last_modified TEXT);
CREATE TABLE IF NOT EXISTS analytics (version TEXT, user TEXT, event TEXT, param TEXT, createtime TEXT);
CREATE TABLE IF NOT EXISTS codes (key TEXT PRIMARY KEY, code TEXT);
)";

// Exactly 32 lower-case hex digits. Upper-case digests, and strings with slashes or dots, do not
// match, so they never become part of an object path.
bool isDigest(const QString &md5)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
    return hex.match(md5).hasMatch();
}

} // namespace

// One prepared statement with positional parameters.
class DevStore::Statement
{
public:
    // If preparing fails, the pointer stays null. SQLite then answers binds and steps with an
    // error code and ignores the finalize, so next() returns false and the caller sees no rows.
    Statement(sqlite3 *db, const char *sql) { sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr); }
    ~Statement() { sqlite3_finalize(m_statement); }

    // SQLite numbers parameters from 1 and the index grows with each call, so chained binds must
    // follow the order of the placeholders. A null string is stored as NULL, an empty one as empty
    // text.
    Statement &bind(const QString &text)
    {
        ++m_index;
        if (text.isNull()) {
            sqlite3_bind_null(m_statement, m_index);
        } else {
            const QByteArray utf8 = text.toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because the buffer is
            // gone at the end of this block, before the statement runs.
            sqlite3_bind_text(m_statement, m_index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
        return *this;
    }
    Statement &bind(qint64 number)
    {
        sqlite3_bind_int64(m_statement, ++m_index, number);
        return *this;
    }
    // False means no further row, whether the result is finished or the step failed.
    bool next() { return sqlite3_step(m_statement) == SQLITE_ROW; }
    // A single step carries out an INSERT, UPDATE or DELETE completely, as these return no rows.
    void run() { sqlite3_step(m_statement); }
    // NULL comes back as a null string, matching what bind() does on the way in. Columns count
    // from 0, unlike parameters.
    QString text(int column) const
    {
        const auto *value = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
        return value ? QString::fromUtf8(value) : QString();
    }
    qint64 number(int column) const { return sqlite3_column_int64(m_statement, column); }

private:
    sqlite3_stmt *m_statement = nullptr;
    int m_index = 0;
};

namespace {

// readAccount() reads by position, so a change in this order needs the same change there.
const char *kAccountColumns = "id, name, password, user_id, user_name, mobile, email, selvane, tv, disk_id, "
                              "capacity, expired, error_code, error_msg, session_id, auth_code";
// Same contract with readItem().
const char *kItemColumns =
    "id, account_id, parent_id, name, is_dir, size, md5, created, modified, rights, error_code, error_msg";

} // namespace

// Statements are locals of the methods and are finalized by then, so the connection can close.
// Closing a null handle, when open() was never reached, does nothing.
DevStore::~DevStore()
{
    sqlite3_close(m_db);
}

// Prepares the folders first, because SQLite creates the database file but not the directory it
// lies in. Folders that already exist count as success, so the same state can be opened again.
bool DevStore::open(const QString &folder, QString *error)
{
    m_folder = QDir(folder).absolutePath();
    for (const char *sub : {"objects", "uploads", "thumbs"}) {
        if (!QDir().mkpath(m_folder + u'/' + QLatin1String(sub))) {
            *error = QStringLiteral("cannot create the state folder %1").arg(m_folder);
            return false;
        }
    }
    const QByteArray path = QFile::encodeName(m_folder + QStringLiteral("/devserver.db"));
    // NOMUTEX turns off SQLite's own locking of the connection, so m_lock is what keeps two
    // threads from using it at once. A new method that touches m_db has to take that lock too.
    if (sqlite3_open_v2(path.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK ||
        !exec(kSchema)) {
        *error = QStringLiteral("cannot open %1: %2").arg(QString::fromUtf8(path), QString::fromUtf8(sqlite3_errmsg(m_db)));
        return false;
    }
    // Waits up to 5 seconds when another connection holds a database lock, instead of failing at
    // once.
    sqlite3_busy_timeout(m_db, 5000);
    return true;
}

// Runs a whole script of statements, which Statement can't do since it prepares just the first. It
// takes no lock itself.
bool DevStore::exec(const char *sql)
{
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Looks at accounts alone; other tables don't count. A query that fails is also reported as empty.
bool DevStore::isEmpty()
{
    QMutexLocker locker(&m_lock);
    Statement s(m_db, "SELECT COUNT(*) FROM accounts");
    return !s.next() || s.number(0) == 0;
}

// Null for anything that is not a digest; hasObject() and adoptObject() rely on that to refuse bad
// input.
QString DevStore::objectPath(const QString &md5) const
{
    return isDigest(md5) ? m_folder + QStringLiteral("/objects/") + md5 : QString();
}

QString DevStore::uploadPath(const QString &taskNo) const
{
    return m_folder + QStringLiteral("/uploads/") + taskNo;
}

QString DevStore::thumbPath(const QString &md5, const QString &type) const
{
    return m_folder + QStringLiteral("/thumbs/") + md5 + u'-' + type + QStringLiteral(".jpg");
}

bool DevStore::hasObject(const QString &md5, qint64 size) const
{
    const QString path = objectPath(md5);
    // The size of a missing file reads as 0, so the existence test is what tells an absent object
    // from a stored empty one.
    return !path.isEmpty() && QFileInfo(path).size() == size && QFileInfo::exists(path);
}

// On success the source file is gone from its old place, either moved to the object folder or
// deleted as a duplicate. With an invalid digest it stays where it was.
bool DevStore::adoptObject(const QString &sourcePath, const QString &md5)
{
    const QString target = objectPath(md5);
    if (target.isEmpty())
        return false;
    // QFile::rename does not overwrite an existing target, so known content has to be handled
    // before it.
    if (QFileInfo::exists(target)) // the same content is already stored
        return QFile::remove(sourcePath);
    return QFile::rename(sourcePath, target);
}

// The session id and auth code are left out and start as NULL; login and connect fill them in
// through updateAccount().
qint64 DevStore::addAccount(const DevAccount &a)
{
    QMutexLocker locker(&m_lock);
    Statement s(m_db, "INSERT INTO accounts (name, password, user_id, user_name, mobile, email, selvane, tv, "
                      "disk_id, capacity, expired, error_code, error_msg) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)");
    s.bind(a.name).bind(a.password).bind(a.userID).bind(a.userName).bind(a.mobile).bind(a.email);
    s.bind(a.selvane).bind(a.tv).bind(a.diskID).bind(a.capacity).bind(qint64(a.expired));
    s.bind(a.errorCode).bind(a.errorMsg).run();
    // Read while the lock is still held, since the value belongs to the connection and another
    // thread's insert would change it.
    return sqlite3_last_insert_rowid(m_db);
}

// A template over the row type; it needs number() and text() by column index. The indexes follow
// kAccountColumns.
static void readAccount(const auto &s, DevAccount *a)
{
    a->id = s.number(0);
    a->name = s.text(1);
    a->password = s.text(2);
    a->userID = s.text(3);
    a->userName = s.text(4);
    a->mobile = s.text(5);
    a->email = s.text(6);
    a->selvane = s.text(7);
    a->tv = s.text(8);
    a->diskID = s.text(9);
    a->capacity = s.number(10);
    a->expired = s.number(11) != 0;
    a->errorCode = s.text(12);
    a->errorMsg = s.text(13);
    a->sessionID = s.text(14);
    a->authCode = s.text(15);
}

// Finds one account by one of four columns. On false, out is not written.
bool DevStore::account(const QString &column, const QString &value, DevAccount *out)
{
    static const QStringList allowed{QStringLiteral("name"), QStringLiteral("session_id"),
                                     QStringLiteral("auth_code"), QStringLiteral("mobile")};
    // A column name can't be bound as a parameter and is joined into the SQL text, so it must come
    // from this fixed list. An empty value is refused before the query, so a missing credential
    // doesn't match a blank column.
    if (!allowed.contains(column) || value.isEmpty())
        return false;
    QMutexLocker locker(&m_lock);
    const QByteArray sql = QByteArray("SELECT ") + kAccountColumns + " FROM accounts WHERE " + column.toLatin1() + "=?";
    Statement s(m_db, sql.constData());
    s.bind(value);
    if (!s.next())
        return false;
    readAccount(s, out);
    return true;
}

// Overwrites the listed columns from the struct, so start from a record read by account(); a field
// left blank is saved blank. The name, user id, disk id and capacity are not written.
void DevStore::updateAccount(const DevAccount &a)
{
    QMutexLocker locker(&m_lock);
    Statement s(m_db, "UPDATE accounts SET password=?, user_name=?, mobile=?, email=?, selvane=?, tv=?, "
                      "expired=?, error_code=?, error_msg=?, session_id=?, auth_code=? WHERE id=?");
    s.bind(a.password).bind(a.userName).bind(a.mobile).bind(a.email).bind(a.selvane).bind(a.tv);
    s.bind(qint64(a.expired)).bind(a.errorCode).bind(a.errorMsg).bind(a.sessionID).bind(a.authCode).bind(a.id);
    s.run();
}

// The indexes follow kItemColumns.
static void readItem(const auto &s, DevItem *i)
{
    i->id = s.number(0);
    i->accountID = s.number(1);
    i->parentID = s.number(2);
    i->name = s.text(3);
    i->isDir = s.number(4) != 0;
    i->size = s.number(5);
    i->md5 = s.text(6);
    i->created = s.text(7);
    i->modified = s.text(8);
    i->rights = s.text(9);
    i->errorCode = s.text(10);
    i->errorMsg = s.text(11);
}

// A parent id of 0 places the item at the top level, which is where fullPath() stops climbing.
qint64 DevStore::addItem(const DevItem &i)
{
    QMutexLocker locker(&m_lock);
    Statement s(m_db, "INSERT INTO items (account_id, parent_id, name, is_dir, size, md5, created, modified, "
                      "rights, error_code, error_msg) VALUES (?,?,?,?,?,?,?,?,?,?,?)");
    s.bind(i.accountID).bind(i.parentID).bind(i.name).bind(qint64(i.isDir)).bind(i.size).bind(i.md5);
    s.bind(i.created).bind(i.modified).bind(i.rights).bind(i.errorCode).bind(i.errorMsg).run();
    return sqlite3_last_insert_rowid(m_db);
}

bool DevStore::item(qint64 accountID, qint64 id, DevItem *out)
{
    QMutexLocker locker(&m_lock);
    // The numbered parameter ?1 is used twice but bound once. Account id 0 switches the owner test
    // off: item(0, 7) finds item 7 of any account, item(3, 7) finds it only if account 3 owns it.
    const QByteArray sql = QByteArray("SELECT ") + kItemColumns + " FROM items WHERE (?1 = 0 OR account_id = ?1) AND id = ?2";
    Statement s(m_db, sql.constData());
    s.bind(accountID).bind(id);
    if (!s.next())
        return false;
    readItem(s, out);
    return true;
}

// Folders come first, then names in SQLite's default byte order, so "B" sorts before "a". The list
// is a copy, so callers may change the store while walking it, as removeItem() does.
QList<DevItem> DevStore::children(qint64 accountID, qint64 parentID)
{
    QMutexLocker locker(&m_lock);
    const QByteArray sql = QByteArray("SELECT ") + kItemColumns +
                           " FROM items WHERE account_id=? AND parent_id=? ORDER BY is_dir DESC, name";
    Statement s(m_db, sql.constData());
    s.bind(accountID).bind(parentID);
    QList<DevItem> list;
    while (s.next()) {
        DevItem item;
        readItem(s, &item);
        list.append(item);
    }
    return list;
}

// The comparison is case-sensitive, so "A.txt" and "a.txt" are different names in one folder.
bool DevStore::childByName(qint64 accountID, qint64 parentID, const QString &name, DevItem *out)
{
    QMutexLocker locker(&m_lock);
    const QByteArray sql =
        QByteArray("SELECT ") + kItemColumns + " FROM items WHERE account_id=? AND parent_id=? AND name=?";
    Statement s(m_db, sql.constData());
    s.bind(accountID).bind(parentID).bind(name);
    if (!s.next())
        return false;
    readItem(s, out);
    return true;
}

// Moving and renaming both come through here, as the parent and the name are among the written
// columns. The owner, the folder flag and the creation time stay as they were inserted.
void DevStore::updateItem(const DevItem &i)
{
    QMutexLocker locker(&m_lock);
    Statement s(m_db, "UPDATE items SET parent_id=?, name=?, size=?, md5=?, modified=?, rights=?, error_code=?, "
                      "error_msg=? WHERE id=?");
    s.bind(i.parentID).bind(i.name).bind(i.size).bind(i.md5).bind(i.modified).bind(i.rights);
    s.bind(i.errorCode).bind(i.errorMsg).bind(i.id).run();
}

void DevStore::removeItem(qint64 accountID, qint64 id)
{
    // Works depth first, so the contents of a folder are gone before its own row. The lock is
    // taken after this loop because children() and the nested calls take it themselves. Only rows
    // are deleted; the content files stay, and other items may share them.
    for (const DevItem &child : children(accountID, id))
        removeItem(accountID, child.id);
    QMutexLocker locker(&m_lock);
    Statement s(m_db, "DELETE FROM items WHERE account_id=? AND id=?");
    s.bind(accountID).bind(id).run();
}

qint64 DevStore::usedBytes(qint64 accountID)
{
    QMutexLocker locker(&m_lock);
    // SUM over no rows gives NULL, which COALESCE turns into 0. Two items with the same content
    // count twice, although the object is stored once.
    Statement s(m_db, "SELECT COALESCE(SUM(size), 0) FROM items WHERE account_id=? AND is_dir=0");
    s.bind(accountID);
    return s.next() ? s.number(0) : 0;
}

// Climbs from the item to the top and puts each parent's name in front: for c inside b inside a,
// the list grows from c to b, c to a, b, c, giving "/a/b/c". A missing parent ends the climb with
// the part found so far.
QString DevStore::fullPath(const DevItem &item)
{
    QStringList names{item.name};
    DevItem current = item;
    // The depth limit ends the loop even if parent links form a circle.
    for (int depth = 0; current.parentID != 0 && depth < 256; ++depth) {
        // The two ids are passed by value, so current can also receive the result. No lock is held
        // here because item() takes it.
        if (!this->item(current.accountID, current.parentID, &current))
            break;
        names.prepend(current.name);
    }
    return u'/' + names.join(u'/');
}

// The task number is the primary key, and the ranges in task_ranges refer to it by the same text.
void DevStore::addTask(const DevTask &t)
{
    QMutexLocker locker(&m_lock);
    Statement s(m_db, "INSERT INTO tasks (task_no, tid, upload, account_id, item_id, name, md5, size) "
                      "VALUES (?,?,?,?,?,?,?,?)");
    s.bind(t.taskNo).bind(t.tid).bind(qint64(t.upload)).bind(t.accountID).bind(t.itemID).bind(t.name);
    s.bind(t.md5).bind(t.size).run();
}

// Fills out by column position, so the SELECT list and the indexes below must change together. On
// false, out is untouched.
bool DevStore::task(const QString &taskNo, DevTask *out)
{
    QMutexLocker locker(&m_lock);
    Statement s(m_db, "SELECT task_no, tid, upload, account_id, item_id, name, md5, size FROM tasks WHERE task_no=?");
    s.bind(taskNo);
    if (!s.next())
        return false;
    out->taskNo = s.text(0);
    out->tid = s.text(1);
    out->upload = s.number(2) != 0;
    out->accountID = s.number(3);
    out->itemID = s.number(4);
    out->name = s.text(5);
    out->md5 = s.text(6);
    out->size = s.number(7);
    return true;
}

// Both deletes run under one lock, so another thread doesn't see a task without its ranges. The
// uploaded file itself is not touched.
void DevStore::removeTask(const QString &taskNo)
{
    QMutexLocker locker(&m_lock);
    Statement(m_db, "DELETE FROM tasks WHERE task_no=?").bind(taskNo).run();
    Statement(m_db, "DELETE FROM task_ranges WHERE task_no=?").bind(taskNo).run();
}

// Records one received piece; end is the offset just past its last byte, as rangesCover() compares
// it directly with the next start. Repeated and overlapping pieces are stored as they come.
void DevStore::addRange(const QString &taskNo, qint64 start, qint64 end)
{
    QMutexLocker locker(&m_lock);
    Statement(m_db, "INSERT INTO task_ranges (task_no, start, end) VALUES (?,?,?)").bind(taskNo).bind(start).bind(end).run();
}

// Sweeps the pieces by start and tracks how far they reach without a gap. For size 100, 0-40,
// 30-70 and 70-100 reach 40, 70 and 100, so the result is true; 0-40 followed by 50-100 fails
// because 50 lies beyond 40. With size 0, no pieces are needed.
bool DevStore::rangesCover(const QString &taskNo, qint64 size)
{
    QMutexLocker locker(&m_lock);
    Statement s(m_db, "SELECT start, end FROM task_ranges WHERE task_no=? ORDER BY start");
    s.bind(taskNo);
    qint64 covered = 0;
    while (s.next()) {
        if (s.number(0) > covered)
            return false;
        // The maximum matters for a piece inside an earlier one: after 0-80, the piece 10-20 must
        // not pull the mark back to 20.
        covered = std::max(covered, s.number(1));
    }
    return covered >= size;
}

// The binds have to follow the 14 columns of tv_records in the schema's order, beginning with the
// account.
void DevStore::addTVRecord(qint64 accountID, const DevTVRecord &r)
{
    QMutexLocker locker(&m_lock);
    Statement s(m_db, "INSERT INTO tv_records VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    s.bind(accountID).bind(r.orderCode).bind(r.channelID).bind(r.channelName).bind(r.programID);
    s.bind(r.programName).bind(r.contentName).bind(qint64(r.recordType)).bind(r.beginTime).bind(r.endTime);
    s.bind(r.createTime).bind(r.updateTime).bind(qint64(r.status)).bind(r.size).run();
}

// Sorted by rowid, which gives the order of insertion. The account id is not selected, so indexes
// here are one lower than the table's columns.
QList<DevTVRecord> DevStore::tvRecords(qint64 accountID)
{
    QMutexLocker locker(&m_lock);
    Statement s(m_db, "SELECT order_code, channel_id, channel_name, program_id, program_name, content_name, "
                      "record_type, begin_time, end_time, create_time, update_time, status, size "
                      "FROM tv_records WHERE account_id=? ORDER BY rowid");
    s.bind(accountID);
    QList<DevTVRecord> list;
    while (s.next()) {
        DevTVRecord r;
        r.orderCode = s.text(0);
        r.channelID = s.text(1);
        r.channelName = s.text(2);
        r.programID = s.text(3);
        r.programName = s.text(4);
        r.contentName = s.text(5);
        r.recordType = int(s.number(6));
        r.beginTime = s.text(7);
        r.endTime = s.text(8);
        r.createTime = s.text(9);
        r.updateTime = s.text(10);
        r.status = int(s.number(11));
        r.size = s.number(12);
        list.append(r);
    }
    return list;
}

// As with the records, the 12 binds follow the schema's column order.
void DevStore::addTVTask(qint64 accountID, const DevTVTask &t)
{
    QMutexLocker locker(&m_lock);
    Statement s(m_db, "INSERT INTO tv_tasks VALUES (?,?,?,?,?,?,?,?,?,?,?,?)");
    s.bind(accountID).bind(t.id).bind(t.taskNo).bind(t.fileID).bind(t.fileSize).bind(t.fileName);
    s.bind(t.filePath).bind(t.fileFullPath).bind(qint64(t.syncStatus)).bind(t.syncMsg).bind(t.createTime);
    s.bind(t.lastModified).run();
}

// Returns the tasks in rowid order; an account without any gives an empty list.
QList<DevTVTask> DevStore::tvTasks(qint64 accountID)
{
    QMutexLocker locker(&m_lock);
    Statement s(m_db, "SELECT id, task_no, file_id, file_size, file_name, file_path, file_full_path, "
                      "sync_status, sync_msg, create_time, last_modified FROM tv_tasks WHERE account_id=? "
                      "ORDER BY rowid");
    s.bind(accountID);
    QList<DevTVTask> list;
    while (s.next()) {
        DevTVTask t;
        t.id = s.text(0);
        t.taskNo = s.text(1);
        t.fileID = s.text(2);
        t.fileSize = s.number(3);
        t.fileName = s.text(4);
        t.filePath = s.text(5);
        t.fileFullPath = s.text(6);
        t.syncStatus = int(s.number(7));
        t.syncMsg = s.text(8);
        t.createTime = s.text(9);
        t.lastModified = s.text(10);
        list.append(t);
    }
    return list;
}

// value() gives a null string for a missing position, so a short list is stored with NULLs instead
// of reading past its end. Extra fields are ignored.
void DevStore::addAnalytics(const QStringList &f)
{
    QMutexLocker locker(&m_lock);
    Statement s(m_db, "INSERT INTO analytics VALUES (?,?,?,?,?)");
    s.bind(f.value(0)).bind(f.value(1)).bind(f.value(2)).bind(f.value(3)).bind(f.value(4)).run();
}

// The key is unique, so a newer code replaces the older one. Storing a null code keeps the row but
// makes code() answer as if there were none, which is how a used code is cancelled.
void DevStore::setCode(const QString &key, const QString &code)
{
    QMutexLocker locker(&m_lock);
    Statement(m_db, "INSERT OR REPLACE INTO codes (key, code) VALUES (?,?)").bind(key).bind(code).run();
}

// A missing key and a stored NULL both come back as a null string. It compares equal to an empty
// one, so callers have to reject empty input first.
QString DevStore::code(const QString &key)
{
    QMutexLocker locker(&m_lock);
    Statement s(m_db, "SELECT code FROM codes WHERE key=?");
    s.bind(key);
    return s.next() ? s.text(0) : QString();
}
