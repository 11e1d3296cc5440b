/*
 * Builds error values from a code and text, or from a SQLite connection, whose message has to be
 * copied before another call on it replaces the text.
 */
#include "Storage/jErrorHelper.h"

#include <sqlite3.h>

jErrorHelper &jErrorHelper::sharedjErrorHelper()
{
    static jErrorHelper *helper = new jErrorHelper; // never freed
    return *helper;
}

jError jErrorHelper::createError(int code, const QString &desc) const
{
    return jError{QStringLiteral("jlib"), code, desc};
}

std::optional<jError> jErrorHelper::createSQLiteError(sqlite3 *db) const
{
    if (!db)
        return std::nullopt;
    return createError(SQLiteFailed, QString::fromUtf8(sqlite3_errmsg(db)));
}
