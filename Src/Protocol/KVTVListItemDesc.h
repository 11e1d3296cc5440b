/*
 * A plain record whose values are declared one per line with KV_FIELD, giving type, name and
 * setter, and which is passed around by shared pointer.
 */
#pragma once
// One recording of the user's TV account, from the TV list reply.
#include "Model/KVField.h"

#include <QDateTime>
#include <QString>
#include <memory>

class KVTVListItemDesc
{
public:
    KVTVListItemDesc() = default;
    // Deleting the copies also leaves the class without implicit moves, so code shares one object
    // through KVTVListItemDescPtr.
    KVTVListItemDesc(const KVTVListItemDesc &) = delete;
    KVTVListItemDesc &operator=(const KVTVListItemDesc &) = delete;

    KV_FIELD(QString, orderCode, setOrderCode)
    KV_FIELD(QString, channelId, setChannelId)
    KV_FIELD(QString, channelName, setChannelName)
    KV_FIELD(QString, programId, setProgramId)
    KV_FIELD(QString, programName, setProgramName)
    KV_FIELD(QString, contentName, setContentName)
    KV_FIELD(qint32, recordType, setRecordType)
    KV_FIELD(QDateTime, beginTime, setBeginTime)
    KV_FIELD(QDateTime, endTime, setEndTime)
    KV_FIELD(QDateTime, createTime, setCreateTime)
    KV_FIELD(QDateTime, updateTime, setUpdateTime)
    KV_FIELD(qint32, status, setStatus)
    KV_FIELD(qint64, size, setSize) // bytes

private:
    // Mutable, so that const methods can lock it too.
    mutable std::mutex m_fieldLock;
};

using KVTVListItemDescPtr = std::shared_ptr<KVTVListItemDesc>;
