#pragma once
// A thin owner of SQLite connections and statements: every handle is closed or finalized
// when its owner goes, values are always bound as parameters, and texts travel as UTF-8.
#include <QByteArray>
#include <QString>
#include <memory>
#include <mutex>

struct sqlite3;
struct sqlite3_stmt;

class KVSqliteDatabase
{
public:
    enum class Mode {
        ReadOnly,
        ReadWrite, // the file must exist
        Create,    // creates the file when it is missing
    };
    // How long a statement waits for another connection's lock before it fails.
    static constexpr int busyTimeoutMs = 5000;

    KVSqliteDatabase(const QString &path, Mode mode);
    ~KVSqliteDatabase();
    KVSqliteDatabase(const KVSqliteDatabase &) = delete;
    KVSqliteDatabase &operator=(const KVSqliteDatabase &) = delete;
    KVSqliteDatabase(KVSqliteDatabase &&other) noexcept;

    bool isOpen() const { return m_db != nullptr; }
    sqlite3 *handle() const { return m_db; }
    QString errorMessage() const;

    // Runs statements without parameters (schema, transactions); true when all completed.
    bool exec(const char *sql);

    // How far a commit goes before it returns: Full waits until the commit is on the disk; Normal,
    // in the write-ahead journal, leaves it to the next checkpoint's sync, so that a power loss
    // (never a crash of the process) may undo the latest commits.
    enum class Sync { Full, Normal };
    bool setSync(Sync sync);
    // Closing leaves the write-ahead journal to the next connection instead of copying it back
    // into the database first (two syncs at nearly every close when connections live for one
    // operation); the journal is copied back once it has grown, on a commit.
    bool keepJournalOnClose();
    // Switches the file to the write-ahead journal, which the file keeps from then on. A file that
    // cannot have one (busy at that moment, or on a file system without shared memory) goes on
    // with the rollback journal.
    void useWriteAheadJournal();

private:
    sqlite3 *m_db = nullptr;
};

class KVSqliteStatement
{
public:
    enum class Step { Row, Done, Error };

    KVSqliteStatement(KVSqliteDatabase &db, const char *sql);
    ~KVSqliteStatement();
    KVSqliteStatement(const KVSqliteStatement &) = delete;
    KVSqliteStatement &operator=(const KVSqliteStatement &) = delete;

    bool isValid() const { return m_statement != nullptr; }

    // Parameters count from 1. A null text binds NULL.
    KVSqliteStatement &bind(int index, const QString &text);
    KVSqliteStatement &bind(int index, qint64 number);
    KVSqliteStatement &bind(int index, const QByteArray &blob);

    Step step();
    // Runs to the end; true when the statement completed and every bind succeeded.
    bool run();

    int columnCount() const;
    // Columns of the current row count from 0. A NULL text reads as a null QString.
    QString columnText(int column) const;
    qint64 columnInt64(int column) const;
    QByteArray columnBlob(int column) const;

private:
    sqlite3_stmt *m_statement = nullptr;
    bool m_bindFailed = false;
};

// Holds one connection to a database file open for the life of the process. In the write-ahead
// journal's mode, a connection that finds no other one open rebuilds the journal's index by
// reading the whole journal; with connections that live for one operation, that would be nearly
// every connection. Follows the file when it is replaced; never creates it.
class KVSqliteJournalKeeper
{
public:
    void keep(const QString &path);
    // A connection to that file, opened after keep(path), that leaves the journal in place at close.
    KVSqliteDatabase open(const QString &path, KVSqliteDatabase::Mode mode);

private:
    std::mutex m_lock;
    std::unique_ptr<KVSqliteDatabase> m_db;
    QString m_path;
    quint64 m_device = 0;
    quint64 m_inode = 0;
};
