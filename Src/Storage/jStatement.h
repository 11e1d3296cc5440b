#pragma once
// One prepared SQLite statement, finalized when it goes. Texts are bound as their complete
// UTF-8 bytes; values are only ever bound, never written into the statement text.
#include <QString>
#include <sqlite3.h>

class jStatement
{
public:
    jStatement(sqlite3 *db, const char *sql);
    ~jStatement();
    jStatement(const jStatement &) = delete;
    jStatement &operator=(const jStatement &) = delete;

    bool isReady() const { return m_stmt != nullptr; }

    // Binds the values to the parameters 1, 2, ... in order; false when one fails.
    template <typename... Values> bool bindAll(const Values &...values)
    {
        int index = 0;
        return (bind(++index, values) && ...);
    }
    bool bind(int index, const QString &text);
    bool bind(int index, qint64 number);
    bool bind(int index, int number) { return bind(index, qint64(number)); }

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    bool stepToEnd() { return step() == SQLITE_DONE; }

    // Finalizes now; SQLITE_OK or the error of the last step.
    int finalize();

    // Null for an SQL NULL.
    QString text(int column) const;
    qint64 integer(int column) const;

private:
    sqlite3_stmt *m_stmt = nullptr;
};
