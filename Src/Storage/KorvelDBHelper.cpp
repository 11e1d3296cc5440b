/*
 * Builds the main database file and keeps the settings rows in it. One schema list drives both
 * ways to a usable file: a new file gets its tables in turn, an existing one only those it lacks.
 * The table-making connection is closed before the default settings are written, since each
 * setting goes through a connection of its own. Storing a setting deletes the old row and inserts
 * the new one in one transaction. The owner of per-user rows is read from the account at the time
 * of each call, so a user must be logged in before defaults can be stored.
 */
#include "Storage/KorvelDBHelper.h"

#include "Model/KVAccountInfo.h"
#include "Platform/Core/KVLog.h"
#include "Platform/Core/KVPaths.h"
#include "Storage/KVConfSection.h"

#include <QFile>
#include <QFileInfo>
#include <initializer_list>

// "<operation> error ! (Line:<line> File:<file>)"
#define KV_LOG_DB_ERROR()                                                                                    \
    kvLog(QStringLiteral("KorvelDBHelper::%1 error ! (Line:%2 File:%3)")                                     \
              .arg(QLatin1String(__func__))                                                                  \
              .arg(__LINE__)                                                                                 \
              .arg(QFileInfo(QStringLiteral(__FILE__)).fileName()))

namespace {

// One entry of the schema. Existing files are compared by table name only, so an entry added here
// reaches old and new files alike, while a column added to an existing entry reaches new files
// only.
struct Table
{
    const char *name;
    const char *create;
};

// The schema, in the order it is created.
constexpr Table schema[] = {
    {"account", "CREATE TABLE account (name TEXT)"},
    {"tasks", "CREATE TABLE tasks (id INTEGER PRIMARY KEY NOT NULL, file_name TEXT NOT NULL, "
              "data_path_name TEXT, begin_index INTEGER, create_date DATETIME, user_name TEXT, "
              "status INTEGER, task_type INTEGER, dirID TEXT)"},
    {"global_conf", "CREATE TABLE global_conf (id INTEGER PRIMARY KEY NOT NULL, section TEXT NOT NULL, "
                    "value TEXT)"},
    {"conf", "CREATE TABLE conf (id INTEGER PRIMARY KEY NOT NULL, owner TEXT NOT NULL, "
             "section TEXT NOT NULL, value TEXT)"},
    {"dir", "CREATE TABLE dir (id INTEGER PRIMARY KEY NOT NULL, owner TEXT NOT NULL, "
            "dirid INTEGER NOT NULL, data BLOB NOT NULL)"},
};

// Null when nobody is logged in. Callers decide what that means: storing a setting refuses an
// empty name too, clearing the folder cache refuses only a null one.
QString currentUserName()
{
    const KVKorvelUserInfoPtr user = KVAccountInfo::sharedKVAccountInfo().KVUserInfo();
    return user ? user->userName() : QString();
}

// A false result alone is ambiguous: the table is missing or the lookup failed. `failed` is raised
// on an error but never lowered, so the caller must start it at false.
bool hasTable(KVSqliteDatabase &db, const char *name, bool &failed)
{
    KVSqliteStatement query(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    query.bind(1, QString::fromLatin1(name));
    const KVSqliteStatement::Step step = query.step();
    failed = failed || step == KVSqliteStatement::Step::Error;
    return step == KVSqliteStatement::Step::Row;
}

// Creates the tables that are missing, in schema order, stopping at the first failure.
// `createdConf` tells whether the settings table is new.
bool createMissingTables(KVSqliteDatabase &db, bool &createdConf)
{
    createdConf = false;
    for (const Table &table : schema) {
        bool failed = false;
        if (hasTable(db, table.name, failed))
            continue;
        // A failed lookup must be tested first, or an unreadable database would be treated as one
        // that lacks the table. Tables made before a failure stay, and the next call goes on from
        // there.
        if (failed || !db.exec(table.create)) {
            kvLog(QStringLiteral("KorvelDBHelper::createDB sqlite3_prepare_v2 error"));
            return false;
        }
        createdConf = createdConf || qstrcmp(table.name, "conf") == 0;
    }
    return true;
}

// Runs the statements as one transaction; each is a prepared statement that is run to its end.
bool runInTransaction(KVSqliteDatabase &db, std::initializer_list<KVSqliteStatement *> statements)
{
    // IMMEDIATE takes the write lock now, so a competing writer is met here, before anything was
    // changed, and not halfway through the statements.
    if (!db.exec("BEGIN IMMEDIATE"))
        return false;
    for (KVSqliteStatement *statement : statements) {
        if (!statement->run()) {
            db.exec("ROLLBACK");
            return false;
        }
    }
    if (db.exec("COMMIT"))
        return true;
    // A commit that fails can leave the transaction open; the rollback ends it and brings back the
    // old rows.
    db.exec("ROLLBACK");
    return false;
}

} // namespace

QString KorvelDBHelper::dbFileNameWithFullPath()
{
    return KVPaths::documents() + QStringLiteral("/korvel.db");
}

KVSqliteDatabase KorvelDBHelper::openDB(KVSqliteDatabase::Mode mode)
{
    // Made by the first call; the language guarantees that threads arriving together still make
    // only one.
    static KVSqliteJournalKeeper *keeper = new KVSqliteJournalKeeper; // never freed
    KVSqliteDatabase db = keeper->open(dbFileNameWithFullPath(), mode);
    if (db.isOpen())
        db.setSync(KVSqliteDatabase::Sync::Full);
    return db;
}

bool KorvelDBHelper::createDBIfNotExist()
{
    const QString path = dbFileNameWithFullPath();
    // createDB also clears journals that were left behind without their main file.
    if (!QFileInfo::exists(path))
        return createDB();
    bool createdConf = false;
    {
        KVSqliteDatabase db = openDB(KVSqliteDatabase::Mode::ReadWrite);
        if (!db.isOpen()) {
            KV_LOG_DB_ERROR();
            return false;
        }
        db.useWriteAheadJournal(); // a file made before the journal was
        if (!createMissingTables(db, createdConf))
            return false;
    }
    // Only for a new settings table: storing replaces what is there, so running this on an old
    // table would put a user's chosen image level back to "medium".
    if (createdConf && !currentUserName().isEmpty())
        createDefaultSectionsValues();
    return true;
}

bool KorvelDBHelper::createDB()
{
    // The tables are created without IF NOT EXISTS, so if an old file holding them could not be
    // deleted, the first CREATE fails and the call answers false.
    deleteDB();
    KVPaths::ensure(KVPaths::documents());
    {
        KVSqliteDatabase db = openDB(KVSqliteDatabase::Mode::Create);
        if (!db.isOpen()) {
            kvLog(QStringLiteral("KorvelDBHelper::createDB error !"));
            return false;
        }
        db.useWriteAheadJournal();
        for (const Table &table : schema) {
            if (!db.exec(table.create)) {
                kvLog(QStringLiteral("KorvelDBHelper::createDB sqlite3_prepare_v2 error"));
                return false;
            }
        }
    }
    if (!currentUserName().isEmpty())
        createDefaultSectionsValues();
    return true;
}

bool KorvelDBHelper::deleteDB()
{
    const QString path = dbFileNameWithFullPath();
    // A journal left by an interrupted write, or the write-ahead journal and its index, would
    // otherwise be read into the next file.
    QFile::remove(path + QStringLiteral("-journal"));
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    // Only the main file decides the answer: false also when there was none, while absent journals
    // do not count.
    return QFile::remove(path);
}

bool KorvelDBHelper::addSectionValue(const QString &section, const QString &value)
{
    const QString owner = currentUserName();
    if (section.isNull() || value.isNull() || owner.isEmpty()) {
        // The arg call with three texts fills all markers in one pass, so a value that itself
        // contains "%3" is logged unchanged.
        kvLog(QStringLiteral("error -> section=%1, value=%2, userName=%3")
                  .arg(section.isNull() ? QStringLiteral("(null)") : section,
                       value.isNull() ? QStringLiteral("(null)") : value,
                       owner.isNull() ? QStringLiteral("(null)") : owner));
        return false;
    }
    KVSqliteDatabase db = openDB(KVSqliteDatabase::Mode::ReadWrite);
    if (!db.isOpen()) {
        KV_LOG_DB_ERROR();
        return false;
    }
    // The table has no unique key on owner and section; deleting first is what keeps one row per
    // pair. A failed insert brings the deleted row back through the rollback.
    KVSqliteStatement remove(db, "DELETE FROM conf WHERE owner = ? AND section = ?");
    remove.bind(1, owner).bind(2, section);
    KVSqliteStatement insert(db, "INSERT INTO conf (section, value, owner) VALUES (?, ?, ?)");
    insert.bind(1, section).bind(2, value).bind(3, owner);
    return runInTransaction(db, {&remove, &insert});
}

QString KorvelDBHelper::getSectionValue(const QString &section)
{
    const QString empty = QLatin1String("");
    if (section.isNull())
        return empty;
    KVSqliteDatabase db = openDB(KVSqliteDatabase::Mode::ReadOnly);
    if (!db.isOpen()) {
        KV_LOG_DB_ERROR();
        return empty;
    }
    KVSqliteStatement select(db, "SELECT value FROM conf WHERE owner = ? AND section = ?");
    // Without a logged-in user this finds nothing, because addSectionValue never stores a row
    // under an empty owner.
    select.bind(1, currentUserName()).bind(2, section);
    if (select.step() != KVSqliteStatement::Step::Row)
        return empty;
    const QString value = select.columnText(0);
    // The value column may hold NULL; it gets the same answer as a missing row.
    return value.isNull() ? empty : value;
}

// Overwrites values already stored. Each one is a transaction of its own, so when the second fails
// the first stays and the third is not tried.
bool KorvelDBHelper::createDefaultSectionsValues()
{
    return addSectionValue(KVConfSection::UploadPath, QLatin1String("")) &&
           addSectionValue(KVConfSection::ImageSaveLevel, QStringLiteral("medium")) &&
           addSectionValue(KVConfSection::UploadWifiOnly, QStringLiteral("false"));
}

bool KorvelDBHelper::cleanCurUserDirCacheInfo()
{
    const QString owner = currentUserName();
    if (owner.isNull()) {
        kvLog(QStringLiteral("error -> userName is nil"));
        return false;
    }
    KVSqliteDatabase db = openDB(KVSqliteDatabase::Mode::ReadWrite);
    if (!db.isOpen()) {
        KV_LOG_DB_ERROR();
        return false;
    }
    KVSqliteStatement remove(db, "DELETE FROM dir WHERE owner = ?");
    remove.bind(1, owner);
    // True also when the user had no cached folders: a DELETE that matches nothing still runs to
    // its end.
    return remove.run();
}

// These rows have no owner, so this works before any login and the value is shared by all users of
// the device.
bool KorvelDBHelper::addGlobalSectionValue(const QString &section, const QString &value)
{
    if (section.isNull() || value.isNull())
        return false;
    KVSqliteDatabase db = openDB(KVSqliteDatabase::Mode::ReadWrite);
    if (!db.isOpen()) {
        KV_LOG_DB_ERROR();
        return false;
    }
    KVSqliteStatement remove(db, "DELETE FROM global_conf WHERE section = ?");
    remove.bind(1, section);
    KVSqliteStatement insert(db, "INSERT INTO global_conf (section, value) VALUES (?, ?)");
    insert.bind(1, section).bind(2, value);
    return runInTransaction(db, {&remove, &insert});
}
