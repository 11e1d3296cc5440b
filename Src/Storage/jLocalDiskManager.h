#pragma once
// Files of the local store below the documents folder: creating the database with its table,
// opening connections, testing and removing files. Names are relative to the documents folder.
#include "Storage/jErrorHelper.h"
#include "Storage/jLocalDisk.h"

#include <QString>
#include <memory>

class jLocalDiskManager
{
public:
    static jLocalDiskManager &sharedjLocalDiskManager();

    jLocalDiskManager(const jLocalDiskManager &) = delete;
    jLocalDiskManager &operator=(const jLocalDiskManager &) = delete;

    // The documents folder joined with the name; null for a null name.
    QString pathNameURL(const QString &name) const;
    // Creates the database file with table `disk`. An existing file gives error 1 unless it may be
    // overwritten, when it is removed first.
    bool create(const QString &name, bool overwrite, jError *error = nullptr) const;
    // Opens an existing file read-write, never creating it; null after logging the SQLite error.
    std::unique_ptr<jLocalDisk> open(const QString &name, jError *error = nullptr) const;
    bool isExist(const QString &name) const;
    bool isExistAtPath(const QString &path) const;
    // True when nothing is at the path or the file was removed.
    bool removeFileAtPath(const QString &path) const;

private:
    jLocalDiskManager() = default;
};
