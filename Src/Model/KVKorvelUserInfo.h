#pragma once
// The logged-in user's profile. Every field is a string, null until set.
#include "Model/KVField.h"

#include <QString>
#include <memory>

class KVKorvelUserInfo
{
public:
    KVKorvelUserInfo() = default;
    KVKorvelUserInfo(const KVKorvelUserInfo &) = delete;
    KVKorvelUserInfo &operator=(const KVKorvelUserInfo &) = delete;

    KV_FIELD(QString, userName, setUserName) // also the owner key of every per-user row
    KV_FIELD(QString, userID, setUserID)
    KV_FIELD(QString, diskID, setDiskID)
    KV_FIELD(QString, myStorageDirID, setMyStorageDirID)
    // Declared by the profile and kept null: nothing sets or reads them yet.
    KV_FIELD(QString, myStorageDirFullPath, setMyStorageDirFullPath)
    KV_FIELD(QString, myPictureDirID, setMyPictureDirID)
    KV_FIELD(QString, myPictureDirFullPath, setMyPictureDirFullPath)
    KV_FIELD(QString, myVideoDirID, setMyVideoDirID)
    KV_FIELD(QString, myVideoDirFullPath, setMyVideoDirFullPath)
    KV_FIELD(QString, myMusicDirID, setMyMusicDirID)
    KV_FIELD(QString, myMusicDirFullPath, setMyMusicDirFullPath)
    KV_FIELD(QString, myDocDirID, setMyDocDirID)
    KV_FIELD(QString, myDocDirFullPath, setMyDocDirFullPath)
    KV_FIELD(QString, mySyncDirID, setMySyncDirID)
    KV_FIELD(QString, mySyncDirFullPath, setMySyncDirFullPath)
    KV_FIELD(QString, myDownloadDirID, setMyDownloadDirID)
    KV_FIELD(QString, myRecordDirID, setMyRecordDirID)
    KV_FIELD(QString, curDirID, setCurDirID)
    // Bindings: non-null means bound.
    KV_FIELD(QString, bindZRB, setBindZRB) // the Selvane account
    KV_FIELD(QString, bindTV, setBindTV)

private:
    mutable std::mutex m_fieldLock;
};

using KVKorvelUserInfoPtr = std::shared_ptr<KVKorvelUserInfo>;
