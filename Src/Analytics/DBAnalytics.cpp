/*
 * Creates the analytics database, appends usage records to it, and reads and deletes them in
 * batches. createDBIfNotExist comes first, since the other operations expect the table to be
 * there. loadAnalytics returns rows with ascending ids, and the last of these goes back to
 * delAnalytics to clear the batch. Connections are local to each call; what the calls share is the
 * file and one journal keeper, through which every connection is opened.
 */
#include "Analytics/DBAnalytics.h"

#include "Platform/Core/KVLog.h"
#include "Platform/Core/KVPaths.h"
#include "Storage/KVSqlite.h"

#include <QFile>
#include <QFileInfo>

DBAnalytics &DBAnalytics::sharedDBAnalytics()
{
    // C++ runs this initialisation once even when threads race for it, and an object that is not
    // destroyed stays usable while the program exits.
    static DBAnalytics *store = new DBAnalytics; // never freed
    return *store;
}

QString DBAnalytics::dbPath()
{
    return KVPaths::documents() + QStringLiteral("/analytics.db");
}

namespace {

// Usage records are written once per upload, on the upload worker: they keep a write-ahead journal
// and are not waited for on the disk (a record lost to a power loss is only a lost count).
KVSqliteJournalKeeper &journalKeeper()
{
    static KVSqliteJournalKeeper *keeper = new KVSqliteJournalKeeper; // never freed
    return *keeper;
}

KVSqliteDatabase openForWriting(const QString &path, KVSqliteDatabase::Mode mode)
{
    KVSqliteDatabase db = journalKeeper().open(path, mode);
    // A failed open is handed back as it is, and createDB tests isOpen for it.
    if (db.isOpen())
        db.setSync(KVSqliteDatabase::Sync::Normal);
    return db;
}

} // namespace

bool DBAnalytics::createDBIfNotExist()
{
    if (!QFileInfo::exists(dbPath()))
        return createDB();
    KVSqliteDatabase db = openForWriting(dbPath(), KVSqliteDatabase::Mode::ReadWrite);
    db.useWriteAheadJournal(); // a file made before the journal was
    return true;
}

bool DBAnalytics::createDB()
{
    // SQLite finds these two side files by name, so leftovers from an old database would be taken
    // as belonging to the new one. Removing a file that is not there only returns false, so a
    // first run passes through.
    QFile::remove(dbPath() + QStringLiteral("-wal"));
    QFile::remove(dbPath() + QStringLiteral("-shm"));
    QFile::remove(dbPath());
    // SQLite creates the file but not the folder it lies in.
    KVPaths::ensure(KVPaths::documents());
    KVSqliteDatabase db = openForWriting(dbPath(), KVSqliteDatabase::Mode::Create);
    if (!db.isOpen()) {
        kvLog(QStringLiteral("KorvelDBHelper::createDB error !"));
        return false;
    }
    db.useWriteAheadJournal();
    if (!db.exec("CREATE TABLE analytics (user TEXT, version TEXT, event TEXT, eventparam TEXT, "
                 "createtime TEXT)")) {
        kvLog(QStringLiteral("KorvelDBHelper::createDB sqlite3_prepare_v2 error"));
        return false;
    }
    return true;
}

bool DBAnalytics::saveAlanytics(const KVAnalyticsItem &item)
{
    KVSqliteDatabase db = openForWriting(dbPath(), KVSqliteDatabase::Mode::ReadWrite);
    KVSqliteStatement insert(db, "INSERT INTO analytics (user, version, event, eventparam, createtime) "
                                 "VALUES (?, ?, ?, ?, ?)");
    return insert.bind(1, item.user)
        .bind(2, item.version)
        .bind(3, item.event)
        .bind(4, item.eventparam)
        .bind(5, item.createtime)
        .run();
}

QList<KVAnalyticsRow> DBAnalytics::loadAnalytics()
{
    QList<KVAnalyticsRow> rows;
    KVSqliteDatabase db = journalKeeper().open(dbPath(), KVSqliteDatabase::Mode::ReadOnly);
    // The order puts the highest row id last, which is the bound delAnalytics needs.
    KVSqliteStatement select(db, "SELECT rowid, user, version, event, eventparam, createtime FROM analytics "
                                 "ORDER BY rowid");
    while (select.step() == KVSqliteStatement::Step::Row) {
        // Result columns count from 0, while bound parameters count from 1. Columns 1 to 5 must
        // keep the field order of KVAnalyticsItem, which is filled by position.
        rows.append({select.columnInt64(0),
                     {select.columnText(1), select.columnText(2), select.columnText(3), select.columnText(4),
                      select.columnText(5)}});
    }
    return rows;
}

int DBAnalytics::getAlanyticCount()
{
    KVSqliteDatabase db = journalKeeper().open(dbPath(), KVSqliteDatabase::Mode::ReadOnly);
    KVSqliteStatement count(db, "SELECT COUNT(*) FROM analytics");
    return count.step() == KVSqliteStatement::Step::Row ? int(count.columnInt64(0)) : 0;
}

bool DBAnalytics::delAnalytics(qint64 lastRowID)
{
    KVSqliteDatabase db = openForWriting(dbPath(), KVSqliteDatabase::Mode::ReadWrite);
    // If rows 1 to 5 were loaded and row 6 was saved meanwhile, a call with 5 leaves row 6 for the
    // next batch.
    KVSqliteStatement remove(db, "DELETE FROM analytics WHERE rowid <= ?");
    return remove.bind(1, lastRowID).run();
}
