#pragma once
// What a KorvelWebService hands back to its owner, on the main thread (or, for a synchronous
// send, on the sending thread before the sender returns). Every call does nothing unless
// overridden. "status" is the HTTP status, "result" the decoded reply (the null reply, an empty
// map, when there is none), "tag" the caller's tag (null where the request kind carries none).
#include "Model/KVNetworkTaskBlock.h"
#include "Protocol/KorvelServiceReply.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

class KorvelWebServiceDelegate
{
public:
    virtual ~KorvelWebServiceDelegate() = default;

    // Whether a failed request of a kind without a failure call of its own is to be reported
    // to onServiceReturnFailed (and logged); a delegate that overrides it answers true.
    virtual bool handlesServiceFailures() const { return false; }

    virtual void onServiceReturn_GetSMSCheckNumForReg(int, const KorvelServiceReply &, const QVariant &) {}
    virtual void onServiceReturn_GetSMSCheckNumForResetPwd(int, const KorvelServiceReply &) {}
    virtual void onServiceReturn_Login(int, const KorvelServiceReply &, const QVariant &) {}
    virtual void onServiceReturn_Reg(int, const KorvelServiceReply &, const QVariant &) {}
    virtual void onServiceReturn_ResetPwd(int, const KorvelServiceReply &) {}
    virtual void onServiceReturn_Connect(int, const KorvelServiceReply &, const QVariant &) {}
    virtual void onServiceReturn_GetFileList(int, const KorvelServiceReply &, const QVariant &) {}
    virtual void onServiceReturn_GetFile(int, const KorvelServiceReply &, const QVariant &) {}
    virtual void onServiceReturn_GetFileThumb(int, const KorvelServiceReply &, const QVariant &) {}
    virtual void onServiceReturn_GetDiskInfo(int, const KorvelServiceReply &, const QVariant &) {}
    virtual void onServiceReturn_CreateDir(int, const KorvelServiceReply &, const QVariant &) {}
    virtual void onServiceReturn_RenameFile(int, const KorvelServiceReply &, const QVariant &) {}
    virtual void onServiceReturn_RenameDir(int, const KorvelServiceReply &, const QVariant &) {}

    // (status, destination path, tag)
    virtual void onServiceReturn_DownloadFile(int, const QString &, const QVariant &) {}

    virtual void onServiceReturn_FSGetDownloadTask(int, const KorvelServiceReply &, const QVariant &) {}
    virtual void onServiceReturn_FSGetUploadTast(int, const KorvelServiceReply &, const QVariant &) {}

    // (status, the block's bytes for 200 and 206 and null otherwise, the block, tag)
    virtual void onServiceReturn_FSGetDownloadTaskBlockData(int, const QByteArray &,
                                                            const KVNetworkTaskBlockPtr &, const QVariant &)
    {}

    // (tag) See handlesServiceFailures().
    virtual void onServiceReturnFailed(const QVariant &) {}

    virtual void onServiceReturn_GetFileThumb_FinishedQueue() {}
    virtual void onServiceReturn_FSGetDownloadTaskBlockData_FinishedQueue() {}
    virtual void onServiceReturn_FSGetDownloadTaskBlockData_FailedQueue(const KVNetworkTaskBlockPtr &,
                                                                        const QVariant &)
    {}
    virtual void onServiceReturn_DownloadFile_FinishedQueue() {}
    // (URL text, tag)
    virtual void onServiceReturn_DownloadFile_FailedQueue(const QString &, const QVariant &) {}
    // (status, body, key, tag)
    virtual void onServiceReturn_DownloadFile_Queue(int, const QByteArray &, const QString &,
                                                    const QVariant &)
    {}
    virtual void onServiceReturn_FSGetUploadTaskBlockData_FinishedQueue() {}
    virtual void onServiceReturn_FSGetUploadTaskBlockData_FailedQueue(const KVNetworkTaskBlockPtr &,
                                                                      const QVariant &)
    {}
    // (status, tag)
    virtual void onServiceReturn_FSGetuploadTaskBlockData(int, const QVariant &) {}

    // For files and folders alike.
    virtual void onServiceReturn_FSDeleteFile(int, const KorvelServiceReply &, const QVariant &) {}
    virtual void onServiceReturn_FileSearch(int, const KorvelServiceReply &, const QVariant &) {}
    virtual void onServiceReturn_GetUserInfo(int, const KorvelServiceReply &, const QVariant &) {}
    virtual void onServiceReturn_GetBindCheckCode(int, const KorvelServiceReply &, const QVariant &) {}
    virtual void onServiceReturn_BindMobile(int, const KorvelServiceReply &, const QVariant &) {}
    virtual void onServiceReturn_BindEmail(int, const KorvelServiceReply &, const QVariant &) {}
    virtual void onServiceReturn_BindZRB(int, const KorvelServiceReply &, const QVariant &) {}
    virtual void onServiceReturn_BindTV(int, const KorvelServiceReply &, const QVariant &) {}
    virtual void onServiceReturn_GetTVList(int, const KorvelServiceReply &, const QVariant &) {}
    virtual void onServiceReturn_SynTV(int, const KorvelServiceReply &, const QVariant &) {}
    virtual void onServiceReturn_GetTVTask(int, const KorvelServiceReply &, const QVariant &) {}
    virtual void onServiceReturn_GetVideoUrl(int, const KorvelServiceReply &, const QVariant &) {}
};
