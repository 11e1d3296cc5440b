#pragma once
// The client object through which a screen or a manager talks to the service. Each owner makes
// its own, sets itself as delegate and calls senders; every sender answers -1 when a required
// argument is missing (nothing is sent) and 0 once the request is under way (or, for a
// synchronous one, done). Replies are decoded and handed to the delegate by request kind.
//
// Destroying the object cancels everything it started: no call reaches a destroyed owner.
// Senders are called on the main thread; the upload senders also from the upload worker.
#include "Model/KVNetworkTask.h"
#include "Platform/Core/KVHttpQueue.h"
#include "Platform/Core/KVHttpRequest.h"
#include "Protocol/KorvelWebServiceDelegate.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

// The request kind, kept as the HTTP request's own tag; it selects the decoding and the reply
// call. 2, 5, 7, 12, 13, 21 and 22 are not used; 39 and 40 are reserved.
enum KorvelWebServiceTag : int {
    KorvelWebServiceTagLogin = 0,
    KorvelWebServiceTagGetSMSCheckNumForReg = 1,
    KorvelWebServiceTagReg = 3,
    KorvelWebServiceTagGetSMSCheckNumForResetPwd = 4,
    KorvelWebServiceTagResetPwd = 6,
    KorvelWebServiceTagConnect = 8,
    KorvelWebServiceTagGetFileList = 9,
    KorvelWebServiceTagGetFileThumb = 10,
    KorvelWebServiceTagDownloadFile = 11,
    KorvelWebServiceTagFSGetDownloadTask = 14,
    KorvelWebServiceTagFSGetDownloadTaskBlockData = 15,
    KorvelWebServiceTagDownloadFileQueue = 16,
    KorvelWebServiceTagFSGetUploadTask = 17,
    KorvelWebServiceTagFSGetUploadTaskBlockData = 18,
    KorvelWebServiceTagFSDeleteFile = 19,
    KorvelWebServiceTagFSDeleteDir = 20,
    KorvelWebServiceTagGetDiskInfo = 23,
    KorvelWebServiceTagFileSearch = 24,
    KorvelWebServiceTagCreateDir = 25,
    KorvelWebServiceTagRenameFile = 26,
    KorvelWebServiceTagRenameDir = 27,
    KorvelWebServiceTagFSGetUploadTaskEnd = 28,
    KorvelWebServiceTagGetFile = 29,
    KorvelWebServiceTagGetUserInfo = 30,
    KorvelWebServiceTagGetBindCheckCode = 31,
    KorvelWebServiceTagBindMobile = 32,
    KorvelWebServiceTagBindEmail = 33,
    KorvelWebServiceTagBindZRB = 34,
    KorvelWebServiceTagBindTV = 35,
    KorvelWebServiceTagGetTVList = 36,
    KorvelWebServiceTagSynTV = 37,
    KorvelWebServiceTagGetTVTask = 38,
    KorvelWebServiceTagGetVideoUrl = 41,
};

// How the closing call of an upload ended. It reaches no delegate: only the caller that asked.
struct KorvelUploadTaskEndOutcome
{
    bool answered = false;     // false: no response at all (see error)
    int status = 0;            // the HTTP status when answered
    KorvelServiceReply result; // decoded as every reply; the null reply when unreadable or not 200
    QString error;             // why there was no response (secrets masked)
};
using KorvelUploadTaskEndCompletion = std::function<void(const KorvelUploadTaskEndOutcome &)>;

class KorvelWebService
{
public:
    KorvelWebService() = default;
    ~KorvelWebService();
    KorvelWebService(const KorvelWebService &) = delete;
    KorvelWebService &operator=(const KorvelWebService &) = delete;

    // Not owned; read whole, so the upload worker may set it too.
    void setDelegate(KorvelWebServiceDelegate *delegate) { m_delegate = delegate; }
    KorvelWebServiceDelegate *delegate() const { return m_delegate; }

    // Account.
    int Service_ASync_LoginWZ(const QString &name, const QString &password, const QVariant &tag);
    int Service_ASync_GetSMSCheckNumForReg(const QString &mobileNo, const QVariant &tag);
    int Service_ASync_Reg(const QString &name, const QString &pwd, const QString &cellphoneNum,
                          const QString &checkNum, const QVariant &tag);
    int Service_ASync_GetSMSCheckNumForResetPwd(const QString &mobileNo);
    int Service_ASync_ResetPwd(const QString &mobileNo, const QString &pwd, const QString &checkNum);
    int Service_Async_Connect(const QString &sessionID, const QVariant &tag); // synchronous

    // Files and folders. The ignoreMD5Sign arguments are accepted and ignored.
    int Service_Async_GetFileListAPI(const QString &authCode, const QString &diskID, const QString &dirID,
                                     bool ignoreMD5Sign, const QVariant &tag);
    int Service_Async_GetFileAPI(const QString &authCode, const QString &diskID, const QString &dirID,
                                 bool ignoreMD5Sign, const QVariant &tag);
    int Service_Async_GetFileThumbAPI(const QString &authCode, const QString &diskID, const QString &fileID,
                                      const QString &thumbType, bool ignoreMD5Sign, const QVariant &tag);
    // A GET of the URL text with the body written to toPath; progress, when given, on the main thread.
    int Service_Async_DownloadFile(const QString &url, const QString &toPath,
                                   const KVHttpRequest::ProgressHandler &progressDelegate,
                                   const QVariant &tag);
    int Service_Async_GetDiskInfoAPI(const QString &authCode, bool ignoreMD5Sign, const QVariant &tag);
    // The six below are synchronous.
    int Service_Async_DeleteFileAPI(const QString &authCode, const QString &diskID, const QString &fileID,
                                    bool ignoreMD5Sign, const QVariant &tag);
    int Service_Async_DeleteDirAPI(const QString &authCode, const QString &diskID, const QString &dirID,
                                   bool ignoreMD5Sign, const QVariant &tag);
    int Service_Async_FileSearchAPI(const QString &authCode, const QString &diskID, const QString &dirID,
                                    const QString &fName, bool ignoreMD5Sign, const QVariant &tag);
    int Service_Async_CreateDirAPI(const QString &authCode, const QString &diskID, const QString &dirID,
                                   const QString &dirName, bool ignoreMD5Sign, const QVariant &tag);
    int Service_Async_RenameFileAPI(const QString &authCode, const QString &diskID, const QString &fileID,
                                    const QString &newName, bool ignoreMD5Sign, const QVariant &tag);
    int Service_Async_RenameDirAPI(const QString &authCode, const QString &diskID, const QString &dirID,
                                   const QString &newName, bool ignoreMD5Sign, const QVariant &tag);

    // Transfer tasks.
    int Service_Async_FSGetDownloadTaskAPI(const QString &authCode, const QString &diskID,
                                           const QString &fileID, const QString &fileName, qint64 fileSize,
                                           const QVariant &tag);
    int Service_Async_FSGetUploadTaskAPI(const QString &authCode, const QString &diskID, const QString &dirID,
                                         const QString &fileName, const QString &filePath,
                                         qint64 fileByteSize, const QString &lastModifiedDatetime,
                                         bool ignoreMD5Sign, const QVariant &tag);
    // The closing call of an upload. No delegate call follows; completion, when given, gets the
    // outcome on the main thread.
    int Service_Async_FSGetUploadTaskEndAPI(const KVNetworkTaskPtr &task,
                                            const KorvelUploadTaskEndCompletion &completion = {});

    // Profile, bindings, TV and video.
    int Service_Async_GetUserInfoAPI(const QString &authCode);
    int Service_Async_GetBindCheckCodeAPI(const QString &authCode, const QString &mobileNo);
    int Service_Async_BindMobileAPI(const QString &authCode, const QString &mobileNo,
                                    const QString &securityCode);
    int Service_Async_BindEmailAPI(const QString &authCode, const QString &email);
    int Service_Async_BindZRBAPI(const QString &authCode, const QString &cloudNo, const QString &cloudPwd);
    int Service_Async_BindTVAPI(const QString &authCode, const QString &tvNo, const QString &tvPwd);
    int Service_Async_GetTVListAPI(const QString &authCode, const QString &pageSize, const QString &page);
    int Service_Async_SynTVAPI(const QString &authCode, const QString &fileId, bool isDir);
    int Service_Async_GetTVTaskAPI(const QString &authCode);
    int Service_Async_GetVideoUrl(const QString &authCode, const QString &fileId, const QVariant &tag);

    // The four request queues: Begin resets the queue (silently dropping what it held), Add
    // builds one request without starting it, End starts the queue, Reset drops everything
    // silently. Main thread only.
    int Service_Async_GetFileThumb_BeginQueue();
    int Service_Async_GetFileThumb_AddQueue(const QString &authCode, const QString &diskID,
                                            const QString &fileID, const QString &thumbType,
                                            const QVariant &tag);
    int Service_Async_GetFileThumb_EndQueue();
    int Service_Async_GetFileThumb_ResetQueue();

    int Service_Async_DownloadFile_BeginQueue();
    int Service_Async_DownloadFile_AddQueue(const QString &url, const QString &key, const QVariant &tag);
    int Service_Async_DownloadFile_EndQueue();
    int Service_Async_DownloadFile_ResetQueue();

    int Service_Async_FSGetDownloadTaskBlockData_BeginQueue();
    int Service_Async_FSGetDownloadTaskBlockData_AddQueue(const KVNetworkTaskPtr &task, int blockIndex,
                                                          const QVariant &tag);
    int Service_Async_FSGetDownloadTaskBlockData_EndQueue();
    int Service_Async_FSGetDownloadTaskBlockData_ResetQueue();

    int Service_Async_FSGetUploadTaskBlockData_BeginQueue();
    int Service_Async_FSGetUploadTaskBlockData_AddQueue(const KVNetworkTaskPtr &task, int index,
                                                        const QString &cachedFilePath, const QVariant &tag);
    int Service_Async_FSGetUploadTaskBlockData_EndQueue();
    int Service_Async_FSGetUploadTaskBlockData_ResetQueue();

    // Hands an ended request's outcome to the delegate as its kind says: what every sender's
    // request comes to. Tests and fuzzers feed it answered requests directly.
    void dispatch(KVHttpRequest &request);

    // The decoded reply of a body: the container's content when zipped, read as XML; the null
    // reply for a null body and for a container that does not decode.
    static KorvelServiceReply uncompressAndParseData(const QByteArray &body);

private:
    enum class Mode { Async, Sync };

    // A request of a kind; the caller's tag travels only when given.
    static KVHttpRequest::Ptr makeRequest(const QByteArray &method, const QString &url,
                                          KorvelWebServiceTag kind, const QVariantMap &userInfo);
    static QVariantMap withTag(const QVariant &tag);
    // 0 once sent. The outcome goes to handler, by default the decoding and dispatch by kind.
    int send(const KVHttpRequest::Ptr &request, Mode mode = Mode::Async,
             KVHttpRequest::Completion handler = {});
    int enqueue(KVHttpQueue &queue, const KVHttpRequest::Ptr &request);
    int beginQueue(KVHttpQueue &queue, void (KorvelWebServiceDelegate::*finished)());
    KVHttpRequest::Ptr blockRequest(const KVNetworkTaskPtr &task, const KVNetworkTaskBlockPtr &block,
                                    const QByteArray &direction, KorvelWebServiceTag kind,
                                    const QVariant &tag);
    void forget(const KVHttpRequest &request);

    // A response arrived (whatever its status) / none did.
    void requestFinished(KVHttpRequest &request);
    void requestFailed(KVHttpRequest &request);
    // Runs on the decoding thread (or, for a synchronous request, on the sender's).
    static KorvelServiceReply decodeReply(const KVHttpRequest &request);
    // The reply the decoding thread made, or decoded now when none was made.
    static KorvelServiceReply decodedReply(KVHttpRequest &request);
    static void takeProxyFromLoginReply(const KorvelServiceReply &reply);

    std::atomic<KorvelWebServiceDelegate *> m_delegate{nullptr};
    std::mutex m_lock;                          // guards m_requests (senders may run on the upload worker)
    std::vector<KVHttpRequest::Ptr> m_requests; // asynchronous single requests under way

    KVHttpQueue getFileThumbQueue;
    KVHttpQueue downloadFileQueue;
    KVHttpQueue fsdownloadTaskBlockDataQueue;
    KVHttpQueue fsuploadTaskBlockDataQueue;
};
