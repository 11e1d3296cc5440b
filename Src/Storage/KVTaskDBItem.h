#pragma once
// One row of the upload queue (table `tasks` of the main database) in memory.
#include "Model/KVField.h"

#include <QString>
#include <memory>

enum KVTaskStatus : int {
    KVTaskStatusWait = 0,
    KVTaskStatusFinished = 1,
    KVTaskStatusError = 2,
    KVTaskStatusStopped = 3,
    KVTaskStatusUploading = 4,
};

// Rows travel between the upload worker and the screens, so fields are read and written whole.
class KVTaskDBItem
{
public:
    KVTaskDBItem() = default;
    KVTaskDBItem(const KVTaskDBItem &) = delete;
    KVTaskDBItem &operator=(const KVTaskDBItem &) = delete;

    KV_FIELD(int, ID, setID)                         // given by the database on insert
    KV_FIELD(QString, fileName, setFileName)         // the name in the remote folder
    KV_FIELD(QString, dataPathName, setDataPathName) // the local copy whose bytes are sent
    KV_FIELD(int, beginIndex, setBeginIndex)
    KV_FIELD(QString, createDate, setCreateDate)
    KV_FIELD(QString, userName, setUserName) // the account that queued the file
    KV_FIELD(int, status, setStatus)         // KVTaskStatus
    KV_FIELD(int, taskType, setTaskType)
    KV_FIELD(QString, dirID, setDirID) // the remote target folder

private:
    mutable std::mutex m_fieldLock;
};

using KVTaskDBItemPtr = std::shared_ptr<KVTaskDBItem>;
