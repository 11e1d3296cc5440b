/*
 * Turns each service callback into one KVServiceCall and appends it to a public list that tests
 * search by name. The overrides differ only in which arguments they have; they all pass through
 * record(), which notes the thread, stores the entry and then runs the optional hook. Replies that
 * share one signature are generated by a macro, and the others are written out by hand.
 */
#pragma once
// A web-service delegate for tests: records every call it receives, in order, with its
// arguments and whether it ran on the main thread.
#include "Protocol/KorvelWebServiceDelegate.h"

#include <QCoreApplication>
#include <QList>
#include <QThread>
#include <functional>

// One shape serves all callbacks: fields a callback has no argument for keep their empty values. A
// status of 0 can therefore also mean that the callback carries no status, as with "Failed" and
// the queue notices.
struct KVServiceCall
{
    QString name; // the call without its "onServiceReturn_" prefix, e.g. "GetFileList"
    int status = 0;
    KorvelServiceReply result;
    QVariant tag;
    QByteArray data;
    KVNetworkTaskBlockPtr block;
    QString text; // destination path, URL text or key
    bool onMainThread = false;
};

class KVRecordingServiceDelegate : public KorvelWebServiceDelegate
{
public:
    QList<KVServiceCall> calls;
    // The answer handlesServiceFailures() gives; it is read at each query, so a test can change it
    // between requests.
    bool reportsFailures = true;
    // Runs inside the callback, on the thread that delivered it, before control returns to the
    // service. Left empty, it is skipped.
    std::function<void(const KVServiceCall &)> onCall; // runs after each call is recorded

    // Names in order of arrival with repeats kept, so a test can compare a whole sequence: Login
    // followed by Connect gives {"Login", "Connect"}.
    QStringList names() const
    {
        QStringList list;
        for (const KVServiceCall &call : calls)
            list << call.name;
        return list;
    }

    bool handlesServiceFailures() const override { return reportsFailures; }

// One argument makes both the method and the recorded name: KV_RECORD_REPLY(GetFileList) overrides
// onServiceReturn_GetFileList and records "GetFileList". Because of override, a name the base
// class does not declare fails to compile.
#define KV_RECORD_REPLY(Name)                                                                                \
    void onServiceReturn_##Name(int status, const KorvelServiceReply &result, const QVariant &tag) override  \
    {                                                                                                        \
        record(#Name, status, result, tag, {}, {}, {});                                                      \
    }
    // The spelling must match the base class letter for letter, and tests look calls up by the
    // same spelling, FSGetUploadTast included.
    KV_RECORD_REPLY(GetSMSCheckNumForReg)
    KV_RECORD_REPLY(Login)
    KV_RECORD_REPLY(Reg)
    KV_RECORD_REPLY(Connect)
    KV_RECORD_REPLY(GetFileList)
    KV_RECORD_REPLY(GetFile)
    KV_RECORD_REPLY(GetFileThumb)
    KV_RECORD_REPLY(GetDiskInfo)
    KV_RECORD_REPLY(CreateDir)
    KV_RECORD_REPLY(RenameFile)
    KV_RECORD_REPLY(RenameDir)
    KV_RECORD_REPLY(FSGetDownloadTask)
    KV_RECORD_REPLY(FSGetUploadTast)
    KV_RECORD_REPLY(FSDeleteFile)
    KV_RECORD_REPLY(FileSearch)
    KV_RECORD_REPLY(GetUserInfo)
    KV_RECORD_REPLY(GetBindCheckCode)
    KV_RECORD_REPLY(BindMobile)
    KV_RECORD_REPLY(BindEmail)
    KV_RECORD_REPLY(BindZRB)
    KV_RECORD_REPLY(BindTV)
    KV_RECORD_REPLY(GetTVList)
    KV_RECORD_REPLY(SynTV)
    KV_RECORD_REPLY(GetTVTask)
    KV_RECORD_REPLY(GetVideoUrl)
#undef KV_RECORD_REPLY

    void onServiceReturn_GetSMSCheckNumForResetPwd(int status, const KorvelServiceReply &result) override
    {
        // This callback has no tag, so the entry holds an invalid QVariant.
        record("GetSMSCheckNumForResetPwd", status, result, {}, {}, {}, {});
    }
    void onServiceReturn_ResetPwd(int status, const KorvelServiceReply &result) override
    {
        record("ResetPwd", status, result, {}, {}, {}, {});
    }
    void onServiceReturn_DownloadFile(int status, const QString &path, const QVariant &tag) override
    {
        record("DownloadFile", status, {}, tag, {}, {}, path);
    }
    void onServiceReturn_FSGetDownloadTaskBlockData(int status, const QByteArray &data,
                                                    const KVNetworkTaskBlockPtr &block,
                                                    const QVariant &tag) override
    {
        record("FSGetDownloadTaskBlockData", status, {}, tag, data, block, {});
    }
    void onServiceReturnFailed(const QVariant &tag) override
    {
        // The base method has no underscore before "Failed", so this name is set by hand.
        record("Failed", 0, {}, tag, {}, {}, {});
    }
    void onServiceReturn_GetFileThumb_FinishedQueue() override
    {
        record("GetFileThumb_FinishedQueue");
    }
    void onServiceReturn_FSGetDownloadTaskBlockData_FinishedQueue() override
    {
        record("FSGetDownloadTaskBlockData_FinishedQueue");
    }
    void onServiceReturn_FSGetDownloadTaskBlockData_FailedQueue(const KVNetworkTaskBlockPtr &block,
                                                                const QVariant &tag) override
    {
        record("FSGetDownloadTaskBlockData_FailedQueue", 0, {}, tag, {}, block, {});
    }
    void onServiceReturn_DownloadFile_FinishedQueue() override
    {
        record("DownloadFile_FinishedQueue");
    }
    void onServiceReturn_DownloadFile_FailedQueue(const QString &url, const QVariant &tag) override
    {
        record("DownloadFile_FailedQueue", 0, {}, tag, {}, {}, url);
    }
    void onServiceReturn_DownloadFile_Queue(int status, const QByteArray &data, const QString &key,
                                            const QVariant &tag) override
    {
        // The key goes into text, where DownloadFile puts its path and DownloadFile_FailedQueue
        // its URL; the name tells which one it is.
        record("DownloadFile_Queue", status, {}, tag, data, {}, key);
    }
    void onServiceReturn_FSGetUploadTaskBlockData_FinishedQueue() override
    {
        record("FSGetUploadTaskBlockData_FinishedQueue");
    }
    void onServiceReturn_FSGetUploadTaskBlockData_FailedQueue(const KVNetworkTaskBlockPtr &block,
                                                              const QVariant &tag) override
    {
        record("FSGetUploadTaskBlockData_FailedQueue", 0, {}, tag, {}, block, {});
    }
    void onServiceReturn_FSGetuploadTaskBlockData(int status, const QVariant &tag) override
    {
        // Recorded with the method's small u, unlike the FSGetUploadTaskBlockData queue notices,
        // so a search must use this exact spelling.
        record("FSGetuploadTaskBlockData", status, {}, tag, {}, {}, {});
    }

private:
    // The defaults let notices without arguments pass just their name.
    void record(const QString &name, int status = 0, const KorvelServiceReply &result = {},
                const QVariant &tag = {}, const QByteArray &data = {},
                const KVNetworkTaskBlockPtr &block = {}, const QString &text = {})
    {
        // The values follow the field order of KVServiceCall, so a new field in the middle must be
        // added here too.
        KVServiceCall call{name, status, result, tag, data, block, text, false};
        // The application object's thread stands for the main thread, so a QCoreApplication must
        // exist before any callback arrives.
        call.onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        // Stored before the hook runs, so the hook already finds the call in the list. It receives
        // a reference to that entry, which holds only until the list changes.
        calls.append(call);
        if (onCall)
            onCall(calls.last());
    }
};
