/*
 * Wraps one SQLite statement from preparing to finalizing. Callers check isReady, bind, step, then
 * read columns of the current row; a failed prepare leaves the pointer null.
 */
#include "Storage/jStatement.h"

jStatement::jStatement(sqlite3 *db, const char *sql)
{
    if (db && sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

jStatement::~jStatement()
{
    sqlite3_finalize(m_stmt);
}

bool jStatement::bind(int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because utf8 is gone after the return.
    return sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) ==
           SQLITE_OK;
}

bool jStatement::bind(int index, qint64 number)
{
    return sqlite3_bind_int64(m_stmt, index, number) == SQLITE_OK;
}

int jStatement::finalize()
{
    const int result = sqlite3_finalize(m_stmt);
    // Cleared so that the destructor does not finalize the statement twice.
    m_stmt = nullptr;
    return result;
}

int jStatement::step()
{
    return sqlite3_step(m_stmt);
}

QString jStatement::text(int column) const
{
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    if (!bytes)
        return QString();
    // The length is asked after the text, so it counts UTF-8 bytes.
    return QString::fromUtf8(bytes, sqlite3_column_bytes(m_stmt, column));
}

qint64 jStatement::integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}
