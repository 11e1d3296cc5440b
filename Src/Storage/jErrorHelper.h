#pragma once
// The error objects of the local store's database layer: domain "jlib", a code and a text.
#include <QString>
#include <optional>

struct sqlite3;

struct jError
{
    QString domain;
    int code = 0;
    QString localizedDescription;
};

class jErrorHelper
{
public:
    enum Code : int {
        BadParams = 0,    // "bad param(s)": a required argument is missing
        FileExisted = 1,  // "file is existed": the database may not be overwritten
        SQLiteFailed = 2, // the connection's current SQLite message
    };

    static jErrorHelper &sharedjErrorHelper();

    jError createError(int code, const QString &desc) const;
    // Code 2 with the connection's last message; nothing for a missing connection.
    std::optional<jError> createSQLiteError(sqlite3 *db) const;

private:
    jErrorHelper() = default;
};
