/*
 * Wraps SQLite connections, statements and result columns so that a failure is carried along as
 * state: a database that did not open holds null, a statement prepared on it stays null, and its
 * binds set a flag that makes step report an error. A caller can therefore open, prepare, bind and
 * run in a row and check only the end result. KVSqliteJournalKeeper adds a long-lived connection
 * beside the short ones, and its open refreshes that connection before it makes a new one.
 */
#include "Storage/KVSqlite.h"

#include <QFile>
#include <sqlite3.h>
#include <sys/stat.h>
#include <utility>

KVSqliteDatabase::KVSqliteDatabase(const QString &path, Mode mode)
{
    int flags = SQLITE_OPEN_READONLY;
    if (mode == Mode::ReadWrite)
        flags = SQLITE_OPEN_READWRITE;
    else if (mode == Mode::Create)
        flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and it must be closed. Its
        // message goes with it, so errorMessage then says only "not open".
        sqlite3_close(m_db);
        m_db = nullptr;
        return;
    }
    sqlite3_busy_timeout(m_db, busyTimeoutMs);
}

KVSqliteDatabase::KVSqliteDatabase(KVSqliteDatabase &&other) noexcept
    : m_db(std::exchange(other.m_db, nullptr))
{
}

KVSqliteDatabase::~KVSqliteDatabase()
{
    // Closing null does nothing, which covers a failed open and a moved-from object. SQLite
    // refuses to close a connection that still has unfinalized statements, so statements have to
    // be destroyed first; declaring them after the database in the same scope gives that order.
    sqlite3_close(m_db);
}

QString KVSqliteDatabase::errorMessage() const
{
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("not open");
}

bool KVSqliteDatabase::exec(const char *sql)
{
    return m_db && sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool KVSqliteDatabase::setSync(Sync sync)
{
    return exec(sync == Sync::Full ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL");
}

bool KVSqliteDatabase::keepJournalOnClose()
{
    return m_db && sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr) == SQLITE_OK;
}

void KVSqliteDatabase::useWriteAheadJournal()
{
    exec("PRAGMA journal_mode = WAL");
}

KVSqliteStatement::KVSqliteStatement(KVSqliteDatabase &db, const char *sql)
{
    if (db.isOpen() && sqlite3_prepare_v2(db.handle(), sql, -1, &m_statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
    }
}

KVSqliteStatement::~KVSqliteStatement()
{
    sqlite3_finalize(m_statement);
}

KVSqliteStatement &KVSqliteStatement::bind(int index, const QString &text)
{
    int rc = SQLITE_MISUSE;
    // Null and empty texts differ: an empty one is bound as ''. A bound NULL matches no row in a
    // comparison such as "user_name = ?".
    if (m_statement && text.isNull()) {
        rc = sqlite3_bind_null(m_statement, index);
    } else if (m_statement) {
        const QByteArray utf8 = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy, needed because the UTF-8 bytes go at
        // the end of this block.
        rc = sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    // The flag is never cleared, so one failed bind stops the statement from running even when
    // later binds succeed.
    m_bindFailed = m_bindFailed || rc != SQLITE_OK;
    return *this;
}

KVSqliteStatement &KVSqliteStatement::bind(int index, qint64 number)
{
    const int rc = m_statement ? sqlite3_bind_int64(m_statement, index, number) : SQLITE_MISUSE;
    m_bindFailed = m_bindFailed || rc != SQLITE_OK;
    return *this;
}

KVSqliteStatement &KVSqliteStatement::bind(int index, const QByteArray &blob)
{
    const int rc = m_statement ? sqlite3_bind_blob64(m_statement, index, blob.constData(),
                                                     sqlite3_uint64(blob.size()), SQLITE_TRANSIENT)
                               : SQLITE_MISUSE;
    m_bindFailed = m_bindFailed || rc != SQLITE_OK;
    return *this;
}

KVSqliteStatement::Step KVSqliteStatement::step()
{
    if (!m_statement || m_bindFailed)
        return Step::Error;
    switch (sqlite3_step(m_statement)) {
    case SQLITE_ROW:
        return Step::Row;
    case SQLITE_DONE:
        return Step::Done;
    default:
        return Step::Error;
    }
}

bool KVSqliteStatement::run()
{
    Step result;
    // Result rows are stepped over and dropped.
    while ((result = step()) == Step::Row) {
    }
    return result == Step::Done;
}

int KVSqliteStatement::columnCount() const
{
    return sqlite3_column_count(m_statement);
}

QString KVSqliteStatement::columnText(int column) const
{
    // The text is fetched before its size, because this call may convert the value to UTF-8 and
    // the byte count must be that of the converted form.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    if (!text)
        return QString();
    return QString::fromUtf8(text, sqlite3_column_bytes(m_statement, column));
}

qint64 KVSqliteStatement::columnInt64(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

QByteArray KVSqliteStatement::columnBlob(int column) const
{
    const void *data = sqlite3_column_blob(m_statement, column);
    return QByteArray(static_cast<const char *>(data), sqlite3_column_bytes(m_statement, column));
}

void KVSqliteJournalKeeper::keep(const QString &path)
{
    struct stat file;
    const bool exists = ::stat(QFile::encodeName(path).constData(), &file) == 0;
    std::lock_guard<std::mutex> guard(m_lock);
    if (!exists) {
        m_db.reset();
        return;
    }
    // Device and inode tell whether the path still names the file that is held open; a file moved
    // over it has another inode and is opened anew.
    if (m_db && m_path == path && m_device == quint64(file.st_dev) && m_inode == quint64(file.st_ino))
        return;
    m_db = std::make_unique<KVSqliteDatabase>(path, KVSqliteDatabase::Mode::ReadWrite);
    m_path = path;
    m_device = quint64(file.st_dev);
    m_inode = quint64(file.st_ino);
    // It never checkpoints: a file replaced under it must not lose its new journal to this one.
    m_db->keepJournalOnClose();
    // A read opens the journal and its index, and holds them from then on.
    KVSqliteStatement read(*m_db, "SELECT COUNT(*) FROM sqlite_master");
    if (read.step() == KVSqliteStatement::Step::Error)
        m_db.reset();
}

KVSqliteDatabase KVSqliteJournalKeeper::open(const QString &path, KVSqliteDatabase::Mode mode)
{
    // With Mode::Create and no file yet, this holds nothing; the file appears with the connection
    // below, and the next call keeps it.
    keep(path);
    KVSqliteDatabase db(path, mode);
    db.keepJournalOnClose();
    return db;
}
