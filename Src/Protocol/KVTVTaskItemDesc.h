/*
 * A record without logic of its own: KV_FIELD declares each value with its type, name and setter,
 * and users share the object by pointer.
 */
#pragma once
// One push-to-TV task, from the TV task reply.
#include "Model/KVField.h"

#include <QDateTime>
#include <QString>
#include <memory>

class KVTVTaskItemDesc
{
public:
    KVTVTaskItemDesc() = default;
    // With copying deleted there is no implicit move either; hold the object through
    // KVTVTaskItemDescPtr.
    KVTVTaskItemDesc(const KVTVTaskItemDesc &) = delete;
    KVTVTaskItemDesc &operator=(const KVTVTaskItemDesc &) = delete;

    KV_FIELD(QString, Id, setId)
    KV_FIELD(QString, userId, setUserId)
    KV_FIELD(QString, taskNo, setTaskNo)
    KV_FIELD(QString, fileId, setFileId)
    KV_FIELD(qint64, fileSize, setFileSize) // bytes
    KV_FIELD(QString, fileName, setFileName)
    KV_FIELD(QString, filePath, setFilePath)
    KV_FIELD(QString, fileFullPath, setFileFullPath)
    KV_FIELD(qint32, syncStatus, setSyncStatus)
    KV_FIELD(QString, syncMsg, setSyncMsg)
    KV_FIELD(QDateTime, createTime, setCreateTime)
    KV_FIELD(QDateTime, lastModified, setLastModified)

private:
    // Mutable, so a const method can take the lock as well.
    mutable std::mutex m_fieldLock;
};

using KVTVTaskItemDescPtr = std::shared_ptr<KVTVTaskItemDesc>;
