#pragma once
// The main database "korvel.db" in the documents folder: its file and schema, the per-user
// settings (conf), the global settings (global_conf) and the folder-listing cache (dir).
// Every operation opens its own connection and closes it before it returns, so any thread
// may call them. Only the creating operations may create the file.
// The file keeps a write-ahead journal ("korvel.db-wal", with its index "korvel.db-shm"): readers
// never wait for a writer, and a commit costs one sync (or none, where a connection asks for less).
#include "Storage/KVSqlite.h"

#include <QString>

class KorvelDBHelper
{
public:
    KorvelDBHelper() = delete;

    static QString dbFileNameWithFullPath();
    // A connection to the main database as every user of the file opens it: commits synced in full
    // unless the caller lowers that, the journal left in place at close.
    static KVSqliteDatabase openDB(KVSqliteDatabase::Mode mode);

    // YES when the file exists with its tables; a file without them gets them (and the
    // default sections, as a new file would). Otherwise the result of createDB.
    static bool createDBIfNotExist();
    // A new, empty database (the old file is deleted), with the default sections of the
    // logged-in user; YES when the tables were created.
    static bool createDB();
    // The file and its journals.
    static bool deleteDB();

    // The current user's settings. Storing needs a section, a value and a logged-in user.
    static bool addSectionValue(const QString &section, const QString &value);
    // "" when there is none, or on any failure.
    static QString getSectionValue(const QString &section);
    static bool createDefaultSectionsValues();

    static bool cleanCurUserDirCacheInfo();
    static bool addGlobalSectionValue(const QString &section, const QString &value);
};
