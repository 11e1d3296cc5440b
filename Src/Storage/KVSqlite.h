#pragma once
// A thin owner of SQLite connections and statements: every handle is closed or finalized
// when its owner goes, values are always bound as parameters, and texts travel as UTF-8.
#include <QByteArray>
#include <QString>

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

    bool isOpen() const { return m_db != nullptr; }
    sqlite3 *handle() const { return m_db; }
    QString errorMessage() const;

    // Runs statements without parameters (schema, transactions); true when all completed.
    bool exec(const char *sql);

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
