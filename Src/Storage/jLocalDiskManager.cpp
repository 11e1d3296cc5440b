/*
 * Creates, opens, tests and removes database files, each addressed by a name below the documents
 * folder. create leaves a file with the empty table behind, and open then hands out a connection
 * wrapped in a jLocalDisk. The manager keeps no state between calls: every path is computed anew,
 * and a failure is told by the return value, with details for callers that pass an error pointer.
 */
#include "Storage/jLocalDiskManager.h"

#include "Platform/Core/KVLog.h"
#include "Platform/Core/KVPaths.h"
#include "Storage/KVSqlite.h"

#include <QFileInfo>
#include <filesystem>

namespace {

void setError(jError *error, const std::optional<jError> &value)
{
    // A caller that passes no pointer gets no details, and an empty optional leaves the caller's
    // value untouched.
    if (error && value)
        *error = *value;
}

} // namespace

jLocalDiskManager &jLocalDiskManager::sharedjLocalDiskManager()
{
    // A local static is initialised once even when several threads arrive together. As the object
    // is never destroyed, it can still be used while other statics are torn down at exit.
    static jLocalDiskManager *manager = new jLocalDiskManager; // never freed
    return *manager;
}

QString jLocalDiskManager::pathNameURL(const QString &name) const
{
    if (name.isNull())
        return QString();
    return KVPaths::documents() + u'/' + name;
}

bool jLocalDiskManager::create(const QString &name, bool overwrite, jError *error) const
{
    const jErrorHelper &errors = jErrorHelper::sharedjErrorHelper();
    if (name.isNull()) {
        setError(error, errors.createError(jErrorHelper::BadParams, QStringLiteral("bad param(s)")));
        return false;
    }
    const QString path = pathNameURL(name);
    // Without permission to overwrite, the existing file is not opened or changed.
    if (isExistAtPath(path)) {
        if (!overwrite) {
            setError(error, errors.createError(jErrorHelper::FileExisted, QStringLiteral("file is existed")));
            return false;
        }
        std::error_code removal;
        std::filesystem::remove(path.toStdString(), removal);
        if (removal)
            setError(error, errors.createError(jErrorHelper::SQLiteFailed,
                                               QString::fromStdString(removal.message())));
    }
    // SQLite creates a missing file but not a missing folder, so the folder comes first.
    KVPaths::ensure(KVPaths::documents());
    KVSqliteDatabase db(path, KVSqliteDatabase::Mode::Create);
    if (!db.isOpen()) {
        setError(error, errors.createError(jErrorHelper::SQLiteFailed, db.errorMessage()));
        return false;
    }
    // SQLite fills id by itself. No UNIQUE constraint guards user, storage id and MD5, so code
    // that inserts rows has to keep them unique. Only data and link_path may be NULL.
    if (!db.exec("CREATE TABLE disk (id INTEGER PRIMARY KEY, name TEXT NOT NULL, data BLOB, "
                 "user_name TEXT NOT NULL, saved_date TEXT NOT NULL, create_date TEXT NOT NULL, "
                 "modify_date TEXT NOT NULL, md5 TEXT NOT NULL, storage_id TEXT NOT NULL, "
                 "show BOOL NOT NULL, link_path TEXT)")) {
        kvLog(QStringLiteral("error:%1").arg(db.errorMessage()));
        setError(error, errors.createSQLiteError(db.handle()));
        return false;
    }
    return true;
}

std::unique_ptr<jLocalDisk> jLocalDiskManager::open(const QString &name, jError *error) const
{
    const QString path = pathNameURL(name);
    // pathNameURL passes a null name on as a null path, so this one test covers both.
    if (path.isNull()) {
        setError(error, jErrorHelper::sharedjErrorHelper().createError(jErrorHelper::BadParams,
                                                                       QStringLiteral("bad param(s)")));
        return nullptr;
    }
    auto db = std::make_unique<KVSqliteDatabase>(path, KVSqliteDatabase::Mode::ReadWrite);
    if (!db->isOpen()) {
        kvLog(QStringLiteral("error:%1").arg(db->errorMessage()));
        setError(error, jErrorHelper::sharedjErrorHelper().createError(jErrorHelper::SQLiteFailed,
                                                                       db->errorMessage()));
        return nullptr;
    }
    // Ownership of the connection moves into the returned object.
    return std::make_unique<jLocalDisk>(std::move(db));
}

bool jLocalDiskManager::isExist(const QString &name) const
{
    return !name.isNull() && isExistAtPath(pathNameURL(name));
}

bool jLocalDiskManager::isExistAtPath(const QString &path) const
{
    // A folder counts as existing too, while a link whose target is gone does not.
    return !path.isNull() && QFileInfo(path).exists();
}

bool jLocalDiskManager::removeFileAtPath(const QString &path) const
{
    std::error_code error;
    // With an error code this overload reports instead of throwing, and a missing file sets no
    // error.
    std::filesystem::remove(path.toStdString(), error);
    if (error) {
        kvLog(QStringLiteral("remove file '%1' error:%2").arg(path, QString::fromStdString(error.message())));
        return false;
    }
    return true;
}
