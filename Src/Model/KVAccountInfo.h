#pragma once
// The session: one per process, made on first use and never freed.
#include "Model/KVField.h"
#include "Model/KVFileListItemDesc.h"
#include "Model/KVKorvelUserInfo.h"

#include <QString>

class KVAccountInfo
{
public:
    static KVAccountInfo &sharedKVAccountInfo();

    KVAccountInfo(const KVAccountInfo &) = delete;
    KVAccountInfo &operator=(const KVAccountInfo &) = delete;

    // Both empty (not null) until login.
    KV_FIELD(QString, sessionID, setSessionID)
    KV_FIELD(QString, authCode, setAuthCode)
    KV_FIELD(KVKorvelUserInfoPtr, KVUserInfo, setKVUserInfo)
    KV_FIELD(KVFileListItemDescPtr, curFileListItemDesc, setCurFileListItemDesc)
    KV_FIELD(KVFileListItemDescPtr, curFileInOperation, setCurFileInOperation)
    KV_FIELD(KVFileListItemDescPtr, curUploadItemDesc, setCurUploadItemDesc)

private:
    KVAccountInfo();
    mutable std::mutex m_fieldLock;
};
