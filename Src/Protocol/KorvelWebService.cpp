#include "Protocol/KorvelWebService.h"

#include "Platform/Core/KVLog.h"
#include "Protocol/KorvelWebServiceHelper.h"
#include "Protocol/RZGZipFile.h"
#include "Protocol/jXMLToDictionaryReader.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

namespace {

constexpr int kLongTimeoutMs = 30000; // SMS codes, upload tasks, thumbnails and blocks
constexpr int kQueuedDownloadTimeoutMs = 3000;

// Required arguments: missing means null; "blank" also refuses the empty text.
bool missing(const QString &value)
{
    // A QString made from "" is empty but not null, so it passes here and is sent on; a
    // default-made QString is refused.
    return value.isNull();
}

bool blank(const QString &value)
{
    return value.isEmpty();
}

// Keys of a request's userInfo, written when it is made and read back when it is answered. kTag
// holds the caller's own value, kURL and kKey belong to queued downloads, and kBlock to block
// transfers.
const QString kTag = QStringLiteral("tag");
const QString kURL = QStringLiteral("url");
const QString kKey = QStringLiteral("key");
const QString kBlock = QStringLiteral("block");

KVNetworkTaskBlockPtr blockOf(const KVHttpRequest &request)
{
    // value<>() gives a null pointer when the entry is absent or of another type.
    return request.userInfo().value(kBlock).value<KVNetworkTaskBlockPtr>();
}

// Kinds whose reply call carries the body or the file as it came, not a decoded reply.
bool carriesRawReply(int kind)
{
    // These kinds get no decoder in makeRequest and are answered by the first switch of
    // requestFinished. The two places have to agree: a kind left out here has its body decoded for
    // nothing, and one left out there is parsed as a reply.
    return kind == KorvelWebServiceTagDownloadFile || kind == KorvelWebServiceTagFSGetDownloadTaskBlockData ||
           kind == KorvelWebServiceTagDownloadFileQueue ||
           kind == KorvelWebServiceTagFSGetUploadTaskBlockData;
}

} // namespace

KorvelWebService::~KorvelWebService()
{
    // Cleared before anything is cancelled, so a request or queue that finishes from here on finds
    // no delegate to call.
    m_delegate = nullptr;
    std::vector<KVHttpRequest::Ptr> requests;
    {
        // The list is taken over under the lock, but the requests are cancelled outside it, so a
        // completion running meanwhile can still take the lock in forget. The local list keeps
        // them alive until the loop is done.
        std::lock_guard guard(m_lock);
        requests.swap(m_requests);
    }
    for (const auto &request : requests)
        request->cancel();
    // The queues cancel theirs as they go.
}

// ---- Sending

QVariantMap KorvelWebService::withTag(const QVariant &tag)
{
    return QVariantMap{{kTag, tag}};
}

// Common start of every request here. Timeouts, headers, bodies and destination paths are added by
// the callers afterwards, before the request goes to send or enqueue.
KVHttpRequest::Ptr KorvelWebService::makeRequest(const QByteArray &method, const QString &url,
                                                 KorvelWebServiceTag kind, const QVariantMap &userInfo)
{
    // A null URL makes a request without an address, which fails like an unreachable server.
    auto request = KVHttpRequest::make(method, url.toUtf8());
    // requestFinished and requestFailed both switch on this number, so a new kind needs its case
    // there as well as its value here.
    request->setTag(kind);
    request->setUserInfo(userInfo);
    // Replies are decoded on the HTTP client's decoding thread, so a large listing never stalls
    // the main thread; the delivery stays there.
    if (kind == KorvelWebServiceTagGetFileList || kind == KorvelWebServiceTagGetFile) {
        // The listing's records too: a folder of thousands of entries would stall the main thread.
        request->setDecoder([](const KVHttpRequest &r) {
            // The lambda captures no object, so decoding cannot touch the members of a service
            // that the main thread is using. The records are prepared before the reply is wrapped,
            // so both travel to the delivery together.
            KorvelServiceReply reply = decodeReply(r);
            KorvelWebServiceHelper::prepareFileList(reply);
            return std::any(std::move(reply));
        });
    } else if (!carriesRawReply(kind)) {
        request->setDecoder([](const KVHttpRequest &r) { return std::any(decodeReply(r)); });
    }
    return request;
}

// Runs or starts a request that is already set up. Without a handler of its own the answer goes to
// dispatch. The result is 0 in both modes and says nothing about the answer.
int KorvelWebService::send(const KVHttpRequest::Ptr &request, Mode mode, KVHttpRequest::Completion handler)
{
    if (!handler)
        handler = [this](KVHttpRequest &r) { dispatch(r); };
    // Synchronous mode blocks the calling thread and runs the handler on it, so the delegate has
    // been called by the time send returns. Such a request never enters m_requests, and the
    // destructor does not cancel it.
    if (mode == Mode::Sync) {
        request->startSync();
        handler(*request);
        return 0;
    }
    {
        // Listed before it is started: the completion may come at once, and forget has to find the
        // request then, or the finished request would stay in the list.
        std::lock_guard guard(m_lock);
        m_requests.push_back(request);
    }
    // Destroying this object cancels the request first, so the handler never outlives it.
    request->setCompletion([this, handler = std::move(handler)](KVHttpRequest &r) {
        // The list entry goes first, and nothing after the handler touches this object. As forget
        // drops the list's reference, whoever runs the completion has to hold the request until
        // the handler returns.
        forget(r);
        handler(r);
    });
    request->startAsync();
    return 0;
}

void KorvelWebService::forget(const KVHttpRequest &request)
{
    // Addresses are compared because the completion hands over a reference while the list holds
    // pointers. Finding no match is fine: the destructor may already have emptied the list.
    std::lock_guard guard(m_lock);
    m_requests.erase(std::remove_if(m_requests.begin(), m_requests.end(),
                                    [&request](const auto &r) { return r.get() == &request; }),
                     m_requests.end());
}

void KorvelWebService::dispatch(KVHttpRequest &request)
{
    // A request that did not fail goes to requestFinished whatever its HTTP status, so the reply
    // calls pass the status on and the delegate has to look at it.
    if (request.failed())
        requestFailed(request);
    else
        requestFinished(request);
}

// Both texts must be non-empty. After a 200 answer requestFinished also reads the proxy address
// from the reply, before the delegate hears of the login.
int KorvelWebService::Service_ASync_LoginWZ(const QString &name, const QString &password, const QVariant &tag)
{
    if (blank(name) || blank(password))
        return -1;
    return send(makeRequest("POST", KorvelWebServiceHelper::URL_LoginWZ(name, password),
                            KorvelWebServiceTagLogin, withTag(tag)));
}

int KorvelWebService::Service_ASync_GetSMSCheckNumForReg(const QString &mobileNo, const QVariant &tag)
{
    if (blank(mobileNo))
        return -1;
    auto request = makeRequest("POST", KorvelWebServiceHelper::URL_GetSMSCheckNumForReg(mobileNo),
                               KorvelWebServiceTagGetSMSCheckNumForReg, withTag(tag));
    // Set before send, because the request may be under way by the time send returns.
    request->setTimeout(kLongTimeoutMs);
    return send(request);
}

// The phone number and the check code are required. An empty name or pwd is not refused here but
// goes to the URL builder as given.
int KorvelWebService::Service_ASync_Reg(const QString &name, const QString &pwd, const QString &cellphoneNum,
                                        const QString &checkNum, const QVariant &tag)
{
    if (blank(cellphoneNum) || blank(checkNum))
        return -1;
    return send(makeRequest("POST", KorvelWebServiceHelper::URL_Reg(name, pwd, cellphoneNum, checkNum),
                            KorvelWebServiceTagReg, withTag(tag)));
}

int KorvelWebService::Service_ASync_GetSMSCheckNumForResetPwd(const QString &mobileNo)
{
    if (blank(mobileNo))
        return -1;
    // No tag is stored, since the delegate call for this kind takes none; the same holds for the
    // password reset below.
    auto request = makeRequest("POST", KorvelWebServiceHelper::URL_GetSMSCheckNumForResetPwd(mobileNo),
                               KorvelWebServiceTagGetSMSCheckNumForResetPwd, {});
    request->setTimeout(kLongTimeoutMs);
    return send(request);
}

int KorvelWebService::Service_ASync_ResetPwd(const QString &mobileNo, const QString &pwd,
                                             const QString &checkNum)
{
    if (blank(mobileNo) || blank(checkNum))
        return -1;
    return send(makeRequest("POST", KorvelWebServiceHelper::URL_ResetPwd(mobileNo, pwd, checkNum),
                            KorvelWebServiceTagResetPwd, {}));
}

// Despite the name this blocks: the request runs in Mode::Sync, and onServiceReturn_Connect, or
// the failure call, comes before the method returns. An empty sessionID is accepted, a null one is
// not.
int KorvelWebService::Service_Async_Connect(const QString &sessionID, const QVariant &tag)
{
    if (missing(sessionID))
        return -1;
    return send(makeRequest("POST", KorvelWebServiceHelper::URL_Connect(sessionID),
                            KorvelWebServiceTagConnect, withTag(tag)),
                Mode::Sync);
}

// A null diskID is let through to the URL builder, while a null authCode or dirID is refused. This
// kind gets the decoder that also converts the listing's records, so the delegate receives a reply
// prepared off the main thread.
int KorvelWebService::Service_Async_GetFileListAPI(const QString &authCode, const QString &diskID,
                                                   const QString &dirID, bool, const QVariant &tag)
{
    if (missing(authCode) || missing(dirID))
        return -1;
    return send(makeRequest("POST", KorvelWebServiceHelper::URL_GetFileListAPI(authCode, diskID, dirID),
                            KorvelWebServiceTagGetFileList, withTag(tag)));
}

// Takes the same arguments and the same record-preparing decoder as the listing call, but has its
// own URL and is answered by onServiceReturn_GetFile.
int KorvelWebService::Service_Async_GetFileAPI(const QString &authCode, const QString &diskID,
                                               const QString &dirID, bool, const QVariant &tag)
{
    if (missing(authCode) || missing(dirID))
        return -1;
    return send(makeRequest("POST", KorvelWebServiceHelper::URL_GetFileAPI(authCode, diskID, dirID),
                            KorvelWebServiceTagGetFile, withTag(tag)));
}

// Sends one thumbnail request at once and leaves the timeout as it is. The queued variant makes
// the same URL and kind with the long timeout, and both are answered by
// onServiceReturn_GetFileThumb, so the tag has to tell them apart.
int KorvelWebService::Service_Async_GetFileThumbAPI(const QString &authCode, const QString &diskID,
                                                    const QString &fileID, const QString &thumbType, bool,
                                                    const QVariant &tag)
{
    if (missing(authCode) || missing(diskID) || missing(fileID) || missing(thumbType))
        return -1;
    return send(makeRequest("POST",
                            KorvelWebServiceHelper::URL_GetFileThumbAPI(authCode, diskID, fileID, thumbType),
                            KorvelWebServiceTagGetFileThumb, withTag(tag)));
}

int KorvelWebService::Service_Async_DownloadFile(const QString &url, const QString &toPath,
                                                 const KVHttpRequest::ProgressHandler &progressDelegate,
                                                 const QVariant &tag)
{
    if (missing(url) || missing(toPath))
        return -1;
    auto request = makeRequest("GET", url, KorvelWebServiceTagDownloadFile, withTag(tag));
    // The delegate is later given this path and the status, not the body. It is called for any
    // answered request, so the status decides whether the file at the path is the wanted one.
    request->setDestinationPath(toPath);
    if (progressDelegate)
        request->setProgressHandler(progressDelegate);
    return send(request);
}

// The tag is not carried along: the request's userInfo is empty, so the reply call gets an invalid
// QVariant. The other calls that pass {} behave the same way.
int KorvelWebService::Service_Async_GetDiskInfoAPI(const QString &authCode, bool, const QVariant &)
{
    if (missing(authCode))
        return -1;
    return send(makeRequest("POST", KorvelWebServiceHelper::URL_GetDiskInfoAPI(authCode),
                            KorvelWebServiceTagGetDiskInfo, {}));
}

// Blocks until the server has answered. diskID may be null here, whereas deleting a directory
// requires it. Both kinds are answered by onServiceReturn_FSDeleteFile, which receives nothing
// that says which of the two it was.
int KorvelWebService::Service_Async_DeleteFileAPI(const QString &authCode, const QString &diskID,
                                                  const QString &fileID, bool, const QVariant &)
{
    if (missing(authCode) || missing(fileID))
        return -1;
    return send(makeRequest("POST", KorvelWebServiceHelper::URL_DeleteFileAPI(authCode, diskID, fileID),
                            KorvelWebServiceTagFSDeleteFile, {}),
                Mode::Sync);
}

int KorvelWebService::Service_Async_DeleteDirAPI(const QString &authCode, const QString &diskID,
                                                 const QString &dirID, bool, const QVariant &)
{
    if (missing(authCode) || missing(diskID) || missing(dirID))
        return -1;
    return send(makeRequest("POST", KorvelWebServiceHelper::URL_DeleteDirAPI(authCode, diskID, dirID),
                            KorvelWebServiceTagFSDeleteDir, {}),
                Mode::Sync);
}

// Blocks like the other Mode::Sync calls, and the result reaches onServiceReturn_FileSearch before
// the return. An empty fName passes, a null one is refused.
int KorvelWebService::Service_Async_FileSearchAPI(const QString &authCode, const QString &diskID,
                                                  const QString &dirID, const QString &fName, bool,
                                                  const QVariant &)
{
    if (missing(authCode) || missing(dirID) || missing(fName))
        return -1;
    return send(makeRequest("POST", KorvelWebServiceHelper::URL_FileSearchAPI(authCode, diskID, dirID, fName),
                            KorvelWebServiceTagFileSearch, {}),
                Mode::Sync);
}

// Blocking too, but unlike the rename and delete calls it carries the caller's tag through to the
// delegate.
int KorvelWebService::Service_Async_CreateDirAPI(const QString &authCode, const QString &diskID,
                                                 const QString &dirID, const QString &dirName, bool,
                                                 const QVariant &tag)
{
    if (missing(authCode) || missing(dirID) || missing(dirName))
        return -1;
    return send(makeRequest("POST",
                            KorvelWebServiceHelper::URL_CreateDirAPI(authCode, diskID, dirID, dirName),
                            KorvelWebServiceTagCreateDir, withTag(tag)),
                Mode::Sync);
}

int KorvelWebService::Service_Async_RenameFileAPI(const QString &authCode, const QString &diskID,
                                                  const QString &fileID, const QString &newName, bool,
                                                  const QVariant &)
{
    if (missing(authCode) || missing(fileID) || missing(newName))
        return -1;
    return send(makeRequest("POST",
                            KorvelWebServiceHelper::URL_RenameFileAPI(authCode, diskID, fileID, newName),
                            KorvelWebServiceTagRenameFile, {}),
                Mode::Sync);
}

// Needs diskID as well, which renaming a file does not. Runs synchronously and is answered with an
// invalid tag.
int KorvelWebService::Service_Async_RenameDirAPI(const QString &authCode, const QString &diskID,
                                                 const QString &dirID, const QString &newName, bool,
                                                 const QVariant &)
{
    if (missing(authCode) || missing(diskID) || missing(dirID) || missing(newName))
        return -1;
    return send(makeRequest("POST",
                            KorvelWebServiceHelper::URL_RenameDirAPI(authCode, diskID, dirID, newName),
                            KorvelWebServiceTagRenameDir, {}),
                Mode::Sync);
}

// Asks the server for a download task; the blocks themselves are fetched later through the
// download block queue. fileName and fileSize go to the URL builder unchecked.
int KorvelWebService::Service_Async_FSGetDownloadTaskAPI(const QString &authCode, const QString &diskID,
                                                         const QString &fileID, const QString &fileName,
                                                         qint64 fileSize, const QVariant &tag)
{
    if (missing(authCode) || missing(fileID))
        return -1;
    return send(makeRequest(
        "POST",
        KorvelWebServiceHelper::URL_FSGetDownloadTaskAPI(authCode, diskID, fileID, fileName, fileSize),
        KorvelWebServiceTagFSGetDownloadTask, withTag(tag)));
}

// Asks for an upload task, whose blocks then go through the upload block queue, and which is
// closed by the end call below. diskID and filePath may be null; the modification time is required
// as a text.
int KorvelWebService::Service_Async_FSGetUploadTaskAPI(const QString &authCode, const QString &diskID,
                                                       const QString &dirID, const QString &fileName,
                                                       const QString &filePath, qint64 fileByteSize,
                                                       const QString &lastModifiedDatetime, bool,
                                                       const QVariant &tag)
{
    if (missing(authCode) || missing(dirID) || missing(fileName) || missing(lastModifiedDatetime))
        return -1;
    auto request =
        makeRequest("POST",
                    KorvelWebServiceHelper::URL_FSGetUploadTaskAPI(
                        authCode, diskID, dirID, fileName, filePath, fileByteSize, lastModifiedDatetime),
                    KorvelWebServiceTagFSGetUploadTask, withTag(tag));
    request->setTimeout(kLongTimeoutMs);
    return send(request);
}

// Closes an upload and reports to the given completion instead of the delegate. Its handler
// replaces dispatch, which is why the two switches further down return silently for this kind.
int KorvelWebService::Service_Async_FSGetUploadTaskEndAPI(const KVNetworkTaskPtr &task,
                                                          const KorvelUploadTaskEndCompletion &completion)
{
    auto request = makeRequest("POST", KorvelWebServiceHelper::URL_FSGetUploadTaskEndAPI(task),
                               KorvelWebServiceTagFSGetUploadTaskEnd, withTag(QStringLiteral("0")));
    return send(request, Mode::Async, [completion](KVHttpRequest &r) {
        if (!completion)
            return;
        KorvelUploadTaskEndOutcome outcome;
        // Answered means that the exchange did not fail, not that the server agreed: a 500 that
        // was answered gives answered = true, status = 500 and a null result, as decodeReply reads
        // nothing but a 200.
        outcome.answered = !r.failed();
        outcome.status = r.status();
        outcome.error = r.errorString();
        if (outcome.answered)
            outcome.result = decodedReply(r);
        completion(outcome);
    });
}

int KorvelWebService::Service_Async_GetUserInfoAPI(const QString &authCode)
{
    if (missing(authCode))
        return -1;
    return send(makeRequest("POST", KorvelWebServiceHelper::URL_GetUserInfoAPI(authCode),
                            KorvelWebServiceTagGetUserInfo, {}));
}

int KorvelWebService::Service_Async_GetBindCheckCodeAPI(const QString &authCode, const QString &mobileNo)
{
    if (missing(authCode) || missing(mobileNo))
        return -1;
    return send(makeRequest("POST", KorvelWebServiceHelper::URL_GetBindCheckCodeAPI(authCode, mobileNo),
                            KorvelWebServiceTagGetBindCheckCode, {}));
}

// In this call and the ones below it, down to the video address, authCode is the one argument
// checked. The others go to the URL builder as given, null included.
int KorvelWebService::Service_Async_BindMobileAPI(const QString &authCode, const QString &mobileNo,
                                                  const QString &securityCode)
{
    if (missing(authCode))
        return -1;
    return send(makeRequest("POST",
                            KorvelWebServiceHelper::URL_BindMobileAPI(authCode, mobileNo, securityCode),
                            KorvelWebServiceTagBindMobile, {}));
}

int KorvelWebService::Service_Async_BindEmailAPI(const QString &authCode, const QString &email)
{
    if (missing(authCode))
        return -1;
    return send(makeRequest("POST", KorvelWebServiceHelper::URL_BindEmailAPI(authCode, email),
                            KorvelWebServiceTagBindEmail, {}));
}

int KorvelWebService::Service_Async_BindZRBAPI(const QString &authCode, const QString &cloudNo,
                                               const QString &cloudPwd)
{
    if (missing(authCode))
        return -1;
    return send(makeRequest("POST", KorvelWebServiceHelper::URL_BindZRBAPI(authCode, cloudNo, cloudPwd),
                            KorvelWebServiceTagBindZRB, {}));
}

int KorvelWebService::Service_Async_BindTVAPI(const QString &authCode, const QString &tvNo,
                                              const QString &tvPwd)
{
    if (missing(authCode))
        return -1;
    return send(makeRequest("POST", KorvelWebServiceHelper::URL_BindTVAPI(authCode, tvNo, tvPwd),
                            KorvelWebServiceTagBindTV, {}));
}

// pageSize and page are texts and are not checked for being numbers.
int KorvelWebService::Service_Async_GetTVListAPI(const QString &authCode, const QString &pageSize,
                                                 const QString &page)
{
    if (missing(authCode))
        return -1;
    return send(makeRequest("POST", KorvelWebServiceHelper::URL_GetTVListAPI(authCode, pageSize, page),
                            KorvelWebServiceTagGetTVList, {}));
}

int KorvelWebService::Service_Async_SynTVAPI(const QString &authCode, const QString &fileId, bool isDir)
{
    if (missing(authCode))
        return -1;
    return send(makeRequest("POST", KorvelWebServiceHelper::URL_SynTVAPI(authCode, fileId, isDir),
                            KorvelWebServiceTagSynTV, {}));
}

int KorvelWebService::Service_Async_GetTVTaskAPI(const QString &authCode)
{
    if (missing(authCode))
        return -1;
    return send(makeRequest("POST", KorvelWebServiceHelper::URL_GetTVTaskAPI(authCode),
                            KorvelWebServiceTagGetTVTask, {}));
}

// Carries a tag, unlike the calls just above, so a caller with several requests under way can
// match each answer to its file.
int KorvelWebService::Service_Async_GetVideoUrl(const QString &authCode, const QString &fileId,
                                                const QVariant &tag)
{
    if (missing(authCode))
        return -1;
    return send(makeRequest("POST", KorvelWebServiceHelper::URL_GetVideoUrl(authCode, fileId),
                            KorvelWebServiceTagGetVideoUrl, withTag(tag)));
}

// ---- Queues

int KorvelWebService::beginQueue(KVHttpQueue &queue, void (KorvelWebServiceDelegate::*finished)())
{
    // The queue is reset before the new handler is set, so a round starts without the requests of
    // the one before. Calling a Begin method in the middle of a round therefore gives that round
    // up.
    queue.reset();
    queue.setFinishedHandler([this, finished] {
        // The delegate is read when the queue finishes, not when it begins, so one that was
        // changed or cleared in between is respected.
        if (KorvelWebServiceDelegate *delegate = m_delegate)
            (delegate->*finished)();
    });
    return 0;
}

// Queued requests bypass send and are not listed in m_requests. Their answers still take the
// common way through dispatch, one delegate call for each request besides the finished call of the
// whole queue.
int KorvelWebService::enqueue(KVHttpQueue &queue, const KVHttpRequest::Ptr &request)
{
    // The queue belongs to this object and cancels its requests when it goes.
    queue.add(request, [this](KVHttpRequest &r) { dispatch(r); });
    return 0;
}

KVHttpRequest::Ptr KorvelWebService::blockRequest(const KVNetworkTaskPtr &task,
                                                  const KVNetworkTaskBlockPtr &block,
                                                  const QByteArray &direction, KorvelWebServiceTag kind,
                                                  const QVariant &tag)
{
    // The transfer address as the server gave it: nothing added, nothing signed.
    auto request = makeRequest("POST", task->transferURL(), kind,
                               QVariantMap{{kTag, tag}, {kBlock, QVariant::fromValue(block)}});
    request->setTimeout(kLongTimeoutMs);
    // The engines send one block at a time, each from the previous one's reply.
    request->setAwaitedAlone(true);
    request->addHeader("method", direction);
    request->addHeader("taskNo", task->task_no().toUtf8());
    request->addHeader("filerange",
                       QByteArray::number(block->start()) + '-' + QByteArray::number(block->end()));
    request->addHeader("stid", task->ID().toUtf8());
    return request;
}

// Opens a round of thumbnails. Add the requests after this call, as it resets the queue, and close
// the round with the End call.
int KorvelWebService::Service_Async_GetFileThumb_BeginQueue()
{
    return beginQueue(getFileThumbQueue,
                      &KorvelWebServiceDelegate::onServiceReturn_GetFileThumb_FinishedQueue);
}

int KorvelWebService::Service_Async_GetFileThumb_AddQueue(const QString &authCode, const QString &diskID,
                                                          const QString &fileID, const QString &thumbType,
                                                          const QVariant &tag)
{
    if (missing(authCode) || missing(diskID) || missing(fileID) || missing(thumbType))
        return -1;
    auto request =
        makeRequest("POST", KorvelWebServiceHelper::URL_GetFileThumbAPI(authCode, diskID, fileID, thumbType),
                    KorvelWebServiceTagGetFileThumb, withTag(tag));
    // The timeout is raised before the request is queued, since the queue may start it without
    // coming back here.
    request->setTimeout(kLongTimeoutMs);
    return enqueue(getFileThumbQueue, request);
}

int KorvelWebService::Service_Async_GetFileThumb_EndQueue()
{
    // Sets the queue going once the round has been filled; the requests added so far are then
    // answered one by one through dispatch.
    getFileThumbQueue.go();
    return 0;
}

int KorvelWebService::Service_Async_GetFileThumb_ResetQueue()
{
    // Gives the round up without setting a new finished handler; the next Begin call does that.
    getFileThumbQueue.reset();
    return 0;
}

int KorvelWebService::Service_Async_DownloadFile_BeginQueue()
{
    return beginQueue(downloadFileQueue,
                      &KorvelWebServiceDelegate::onServiceReturn_DownloadFile_FinishedQueue);
}

int KorvelWebService::Service_Async_DownloadFile_AddQueue(const QString &url, const QString &key,
                                                          const QVariant &tag)
{
    // An empty key is allowed and a null one is not, while the address must have some text in it.
    if (blank(url) || missing(key))
        return -1;
    // url and key are kept beside the tag because the two outcomes report differently: an answer
    // is delivered with the key, a failure with the address.
    auto request = makeRequest("GET", url, KorvelWebServiceTagDownloadFileQueue,
                               QVariantMap{{kTag, tag}, {kURL, url}, {kKey, key}});
    request->setTimeout(kQueuedDownloadTimeoutMs);
    return enqueue(downloadFileQueue, request);
}

int KorvelWebService::Service_Async_DownloadFile_EndQueue()
{
    downloadFileQueue.go();
    return 0;
}

int KorvelWebService::Service_Async_DownloadFile_ResetQueue()
{
    downloadFileQueue.reset();
    return 0;
}

int KorvelWebService::Service_Async_FSGetDownloadTaskBlockData_BeginQueue()
{
    return beginQueue(fsdownloadTaskBlockDataQueue,
                      &KorvelWebServiceDelegate::onServiceReturn_FSGetDownloadTaskBlockData_FinishedQueue);
}

int KorvelWebService::Service_Async_FSGetDownloadTaskBlockData_AddQueue(const KVNetworkTaskPtr &task,
                                                                        int blockIndex, const QVariant &tag)
{
    if (!task)
        return -1;
    // value() gives a null pointer for an index without a block, so a wrong index ends in -1
    // rather than in a request for nothing.
    const KVNetworkTaskBlockPtr block = task->blocks().value(blockIndex);
    if (!block)
        return -1;
    return enqueue(fsdownloadTaskBlockDataQueue,
                   blockRequest(task, block, "down", KorvelWebServiceTagFSGetDownloadTaskBlockData, tag));
}

int KorvelWebService::Service_Async_FSGetDownloadTaskBlockData_EndQueue()
{
    fsdownloadTaskBlockDataQueue.go();
    return 0;
}

int KorvelWebService::Service_Async_FSGetDownloadTaskBlockData_ResetQueue()
{
    fsdownloadTaskBlockDataQueue.reset();
    return 0;
}

int KorvelWebService::Service_Async_FSGetUploadTaskBlockData_BeginQueue()
{
    return beginQueue(fsuploadTaskBlockDataQueue,
                      &KorvelWebServiceDelegate::onServiceReturn_FSGetUploadTaskBlockData_FinishedQueue);
}

int KorvelWebService::Service_Async_FSGetUploadTaskBlockData_AddQueue(const KVNetworkTaskPtr &task, int index,
                                                                      const QString &cachedFilePath,
                                                                      const QVariant &tag)
{
    // isFile() is false for an absent path and for a directory, so neither gets as far as the
    // queue.
    if (!task || !QFileInfo(cachedFilePath).isFile())
        return -1;
    const KVNetworkTaskBlockPtr block = task->blocks().value(index);
    if (!block)
        return -1;
    auto request = blockRequest(task, block, "up", KorvelWebServiceTagFSGetUploadTaskBlockData, tag);
    // Read from the file while sending: the file must not change meanwhile.
    request->setBodyFromFile(cachedFilePath, block->start(), block->byteSize());
    return enqueue(fsuploadTaskBlockDataQueue, request);
}

int KorvelWebService::Service_Async_FSGetUploadTaskBlockData_EndQueue()
{
    fsuploadTaskBlockDataQueue.go();
    return 0;
}

int KorvelWebService::Service_Async_FSGetUploadTaskBlockData_ResetQueue()
{
    fsuploadTaskBlockDataQueue.reset();
    return 0;
}

// ---- Decoding and dispatch

KorvelServiceReply KorvelWebService::uncompressAndParseData(const QByteArray &body)
{
    // Each way out before the last line gives the null reply, so a caller cannot tell an absent
    // body from a broken container.
    if (body.isNull())
        return {};
    QByteArray content;
    // A body that is not a container is reported by an exception and a failed decompression by a
    // null result, and both are handled. Other exception types pass through to whoever started the
    // decoding.
    try {
        content = RZGZipFile::decompress(body);
    } catch (const RZInvalidArgument &) {
        return {}; // not a container
    }
    if (content.isNull())
        return {};
    return jXMLToDictionaryReader::dictionaryForXMLData(content);
}

// Turns an answer into a reply, and gives the null reply for anything but a readable document with
// status 200. It works from the request alone, so it can run on the decoding thread as well as on
// the thread that delivers.
KorvelServiceReply KorvelWebService::decodeReply(const KVHttpRequest &request)
{
    if (request.status() != 200)
        return {};
    const QByteArray &body = request.responseBody();
    // The header decides, not the content: without the exact value "true" a compressed body would
    // be read as plain text.
    if (request.responseHeader("Zip_enable") == "true")
        return uncompressAndParseData(body);
    // Decoded here to test the body: invalid UTF-8, a bare "ok" and blank text are no documents.
    // The parser below is still given the original bytes, not this text.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(body);
    if (utf8.hasError() || text == QLatin1String("ok") || text.trimmed().isEmpty())
        return {};
    return jXMLToDictionaryReader::dictionaryForXMLData(body);
}

KorvelServiceReply KorvelWebService::decodedReply(KVHttpRequest &request)
{
    // Synchronous and answered requests have not been decoded yet.
    std::any decoded = request.takeDecoded();
    // The pointer form of any_cast gives null for an empty value or one of another type, instead
    // of throwing. The fallback then decodes on the current thread, and does not prepare a
    // listing's records.
    if (auto *reply = std::any_cast<KorvelServiceReply>(&decoded))
        return std::move(*reply);
    return decodeReply(request);
}

// Reads the proxy servers from a login reply and passes each address to the helper. Anything but a
// successful login, or a reply without servers, leaves the helper's setting as it was.
void KorvelWebService::takeProxyFromLoginReply(const KorvelServiceReply &reply)
{
    const KorvelReplyNode login = KorvelReplyNode::root(reply);
    const KorvelReplyNode resultInfo = login.child(u"result_info");
    // All three must hold: the root element's name, its status "ok", and a success text of exactly
    // "true". A null reply fails them without a check of its own, because lookups on a null node
    // give null texts.
    if (login.name() != QLatin1String("qorta_login") ||
        KorvelWebServiceHelper::getErrorStatus(reply) != QLatin1String("ok") ||
        resultInfo.textAt(u"success") != QLatin1String("true"))
        return;
    // The loop does not stop at the first proxy: with two of them setProxyURL is called twice, in
    // document order.
    for (const KorvelReplyNode &server : resultInfo.child(u"servers").children(u"server")) {
        if (server.textAt(u"type") != QLatin1String("proxy"))
            continue;
        // The path part is filled in first and the server's text afterwards by replace, so a "%1"
        // inside that text would not be taken for a placeholder.
        QString base = QStringLiteral("http://SERVERURL/%1/rest/api").arg(QStringLiteral("orxproxy"));
        KorvelWebServiceHelper::setProxyURL(base.replace(QStringLiteral("SERVERURL"), server.textAt(u"url")));
    }
}

void KorvelWebService::requestFinished(KVHttpRequest &request)
{
    // Read once, so that the checks and the call below use the same pointer even if m_delegate
    // changes during the decoding.
    KorvelWebServiceDelegate *delegate = m_delegate;
    const int kind = request.tag();
    const int status = request.status();
    const QVariant tag = request.userInfo().value(kTag);

    // Kinds whose reply call carries no decoded result.
    switch (kind) {
    case KorvelWebServiceTagDownloadFile:
        if (delegate)
            delegate->onServiceReturn_DownloadFile(status, request.destinationPath(), tag);
        return;
    case KorvelWebServiceTagFSGetDownloadTaskBlockData:
        // 206 is the standard status for partial content, so it counts as success for a block. For
        // any other status the body may be an error text, and an empty array is passed so that it
        // cannot end up in the file.
        if (delegate)
            delegate->onServiceReturn_FSGetDownloadTaskBlockData(
                status, status == 200 || status == 206 ? request.responseBody() : QByteArray(),
                blockOf(request), tag);
        return;
    case KorvelWebServiceTagDownloadFileQueue:
        // The body is passed whatever the status, unlike for blocks, so the receiver has to check
        // the status before using it.
        if (delegate)
            delegate->onServiceReturn_DownloadFile_Queue(status, request.responseBody(),
                                                         request.userInfo().value(kKey).toString(), tag);
        return;
    case KorvelWebServiceTagFSGetUploadTaskBlockData:
        if (delegate)
            delegate->onServiceReturn_FSGetuploadTaskBlockData(status, tag);
        return;
    default:
        break;
    }

    // Raw kinds have returned by now, so what remains is expected to be a document. A status other
    // than 200 gives a null result, and the delegate is still called with that status.
    KorvelServiceReply result = decodedReply(request);
    // The tree goes on the decoding thread once the delegate is done with it (unless it kept a copy).
    struct ReleaseElsewhere
    {
        KorvelServiceReply &result;
        // Runs on each way out of the method, the early returns included, and moves the tree away
        // before result itself is destroyed. A delegate that needs the reply after its call has to
        // copy it.
        ~ReleaseElsewhere() { KVHttpRequest::releaseElsewhere(std::any(std::move(result))); }
    } release{result};
    // Done before the delegate check, so the proxy is set even when nobody listens, and before the
    // login call, so that a delegate which sends further requests from there finds it in place.
    if (kind == KorvelWebServiceTagLogin && status == 200)
        takeProxyFromLoginReply(result);
    if (!delegate)
        return;
    using D = KorvelWebServiceDelegate;
    using ReplyCall = void (D::*)(int, const KorvelServiceReply &, const QVariant &);
    // The calls that share one signature are picked here and made in one place at the end. A new
    // kind of that form needs a case below, otherwise its answer is dropped by the default branch.
    ReplyCall call = nullptr;
    switch (kind) {
    case KorvelWebServiceTagGetSMSCheckNumForResetPwd:
        // Called directly, as these two take no tag and do not fit the common signature.
        return delegate->onServiceReturn_GetSMSCheckNumForResetPwd(status, result);
    case KorvelWebServiceTagResetPwd:
        return delegate->onServiceReturn_ResetPwd(status, result);
    case KorvelWebServiceTagLogin:
        call = &D::onServiceReturn_Login;
        break;
    case KorvelWebServiceTagGetSMSCheckNumForReg:
        call = &D::onServiceReturn_GetSMSCheckNumForReg;
        break;
    case KorvelWebServiceTagReg:
        call = &D::onServiceReturn_Reg;
        break;
    case KorvelWebServiceTagConnect:
        call = &D::onServiceReturn_Connect;
        break;
    case KorvelWebServiceTagGetFileList:
        call = &D::onServiceReturn_GetFileList;
        break;
    case KorvelWebServiceTagGetFileThumb:
        call = &D::onServiceReturn_GetFileThumb;
        break;
    case KorvelWebServiceTagFSGetDownloadTask:
        call = &D::onServiceReturn_FSGetDownloadTask;
        break;
    case KorvelWebServiceTagFSGetUploadTask:
        call = &D::onServiceReturn_FSGetUploadTast;
        break;
    case KorvelWebServiceTagFSDeleteFile:
    case KorvelWebServiceTagFSDeleteDir:
        call = &D::onServiceReturn_FSDeleteFile;
        break;
    case KorvelWebServiceTagGetDiskInfo:
        call = &D::onServiceReturn_GetDiskInfo;
        break;
    case KorvelWebServiceTagFileSearch:
        call = &D::onServiceReturn_FileSearch;
        break;
    case KorvelWebServiceTagCreateDir:
        call = &D::onServiceReturn_CreateDir;
        break;
    case KorvelWebServiceTagRenameFile:
        call = &D::onServiceReturn_RenameFile;
        break;
    case KorvelWebServiceTagRenameDir:
        call = &D::onServiceReturn_RenameDir;
        break;
    case KorvelWebServiceTagGetFile:
        call = &D::onServiceReturn_GetFile;
        break;
    case KorvelWebServiceTagGetUserInfo:
        call = &D::onServiceReturn_GetUserInfo;
        break;
    case KorvelWebServiceTagGetBindCheckCode:
        call = &D::onServiceReturn_GetBindCheckCode;
        break;
    case KorvelWebServiceTagBindMobile:
        call = &D::onServiceReturn_BindMobile;
        break;
    case KorvelWebServiceTagBindEmail:
        call = &D::onServiceReturn_BindEmail;
        break;
    case KorvelWebServiceTagBindZRB:
        call = &D::onServiceReturn_BindZRB;
        break;
    case KorvelWebServiceTagBindTV:
        call = &D::onServiceReturn_BindTV;
        break;
    case KorvelWebServiceTagGetTVList:
        call = &D::onServiceReturn_GetTVList;
        break;
    case KorvelWebServiceTagSynTV:
        call = &D::onServiceReturn_SynTV;
        break;
    case KorvelWebServiceTagGetTVTask:
        call = &D::onServiceReturn_GetTVTask;
        break;
    case KorvelWebServiceTagGetVideoUrl:
        call = &D::onServiceReturn_GetVideoUrl;
        break;
    default:
        return; // the closing call of an upload, and unknown kinds
    }
    (delegate->*call)(status, result, tag);
}

void KorvelWebService::requestFailed(KVHttpRequest &request)
{
    // Without a delegate a failure leaves no trace, not even a log line.
    KorvelWebServiceDelegate *delegate = m_delegate;
    if (!delegate)
        return;
    const QVariant tag = request.userInfo().value(kTag);
    switch (request.tag()) {
    case KorvelWebServiceTagFSGetDownloadTaskBlockData:
        // Block failures name their block, so that the receiver can find the part of the transfer
        // to act on; the generic failure call at the end passes no more than the tag.
        return delegate->onServiceReturn_FSGetDownloadTaskBlockData_FailedQueue(blockOf(request), tag);
    case KorvelWebServiceTagFSGetUploadTaskBlockData:
        return delegate->onServiceReturn_FSGetUploadTaskBlockData_FailedQueue(blockOf(request), tag);
    case KorvelWebServiceTagDownloadFileQueue:
        return delegate->onServiceReturn_DownloadFile_FailedQueue(request.userInfo().value(kURL).toString(),
                                                                  tag);
    // The completion given to the end call reports its own failures, so the delegate is not told a
    // second time.
    case KorvelWebServiceTagFSGetUploadTaskEnd:
        return;
    default:
        // A delegate that declines general failures also silences the log line. One that accepts
        // them learns neither the kind nor the status, so it depends on the tags it gave, and
        // calls sent without one arrive with an invalid tag.
        if (!delegate->handlesServiceFailures())
            return;
        kvLog(QStringLiteral("request error:%1").arg(request.errorString()));
        delegate->onServiceReturnFailed(tag);
    }
}
