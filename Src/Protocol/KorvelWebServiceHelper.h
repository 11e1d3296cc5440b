#pragma once
// The web API's helper: reads replies and turns their entries into records, and builds the
// URL of every operation with the process-wide API, login and transfer addresses.
#include "Model/KVFileListItemDesc.h"
#include "Model/KVNetworkTask.h"
#include "Protocol/KVTVListItemDesc.h"
#include "Protocol/KVTVTaskItemDesc.h"
#include "Protocol/KorvelServiceReply.h"

#include <QList>
#include <QString>
#include <QVariant>

class KorvelWebServiceHelper
{
public:
    KorvelWebServiceHelper() = delete;

    // Reading replies (KorvelWebServiceHelper.cpp). None of these fails: missing parts of a
    // reply read as null or "".

    // The root's "status" attribute ("ok", "error"); null when the reply or the attribute is missing.
    static QString getErrorStatus(const KorvelServiceReply &reply);
    // The text of the root's error_info/code; "" when any of those is missing, null when the
    // code element has no text.
    static QString getErrorCode(const KorvelServiceReply &reply);
    // The server's message (error_info or result_info, then msg or error); the fixed re-login
    // text for the code "752"; "" when there is none.
    static QString getErrorMsg(const KorvelServiceReply &reply);

    // One entry element to a new record; null when the entry is not an element.
    static KVFileListItemDescPtr convertFileListItem2Desc(const QVariant &entry);
    static KVTVListItemDescPtr convertTVListItem2Desc(const QVariant &entry);
    static KVTVTaskItemDescPtr convertTVTaskItem2Desc(const QVariant &entry);

    // The records of a listing, search or single-file reply, of the TV list reply and of the TV
    // task reply, in document order; empty when the reply holds none (or is the null reply).
    static QList<KVFileListItemDescPtr> parseGetFileListResult(const KorvelServiceReply &reply);
    static QList<KVTVListItemDescPtr> parseGetTVListResult(const KorvelServiceReply &reply);
    static QList<KVTVTaskItemDescPtr> parseGetTVTaskResult(const KorvelServiceReply &reply);

    // Fill a task from a get-task reply whose status is "ok" (KorvelWebServiceHelperTasks.cpp).
    // They answer false, leaving the task as it was, when the reply holds no task or its size is
    // not a byte count the blocks can cover (negative, or beyond KVNetworkTaskMaxByteCount).
    // Downloads reach the transfer server through the configured host rewrite.
    static bool fillFromDownloadTaskReply(KVNetworkTask &task, const KorvelServiceReply &reply);
    // The blocks stay empty when the server already holds the file.
    static bool fillFromUploadTaskReply(KVNetworkTask &task, const KorvelServiceReply &reply,
                                        const QString &cachedDataFilePath);

    // Building URLs (KorvelWebServiceHelperURLs.cpp). Each builder answers the finished URL,
    // or null when an argument it needs is missing: any argument whose value travels, and the
    // ones the builder requires besides (non-empty where it says so). The addresses are
    // process-wide, null at start, and safe to read and write from any thread.

    // The login address, set by the login chain before each login.
    static void setCommCtrlURL(const QString &url);
    static QString getCommCtrlURL();
    // The API base, set from the login reply's proxy server.
    static void setProxyURL(const QString &url);
    static QString getProxyURL();
    // The current transfer server, set by the transfer engines.
    static void setTransferURL(const QString &url);
    static QString getTransferURL();

    // Unsigned: name and password non-empty; the password travels DES-encoded. Not logged.
    static QString URL_LoginWZ(const QString &name, const QString &pwd);
    // Unsigned; to the API base, or the account helper's curServerAPI while there is none.
    static QString URL_Connect(const QString &sessionID);

    // Registration and reset, to the current server address, signed without a key. The
    // account name, mobile number and SMS code are required non-empty. Those that carry a
    // password are not logged.
    static QString URL_Reg(const QString &name, const QString &pwd, const QString &cellphoneNum,
                           const QString &checkNum);
    static QString URL_GetSMSCheckNumForReg(const QString &mobileNo);
    static QString URL_ResetPwd(const QString &mobileNo, const QString &pwd, const QString &checkNum);
    static QString URL_GetSMSCheckNumForResetPwd(const QString &mobileNo);

    // Signed web-API operations, to the API base; the auth code comes first and is required.
    // A disk id is sent only by the thumbnail builder, and required by the two delete builders.
    static QString URL_CreateDirAPI(const QString &authCode, const QString &diskID, const QString &dirID,
                                    const QString &dirName);
    static QString URL_GetFileListAPI(const QString &authCode, const QString &diskID, const QString &dirID);
    static QString URL_GetFileAPI(const QString &authCode, const QString &diskID, const QString &dirID);
    static QString URL_GetFileThumbAPI(const QString &authCode, const QString &diskID, const QString &fileID,
                                       const QString &thumbType);
    static QString URL_DeleteDirAPI(const QString &authCode, const QString &diskID, const QString &dirID);
    static QString URL_DeleteFileAPI(const QString &authCode, const QString &diskID, const QString &fileID);
    static QString URL_RenameDirAPI(const QString &authCode, const QString &diskID, const QString &dirID,
                                    const QString &newName);
    static QString URL_RenameFileAPI(const QString &authCode, const QString &diskID, const QString &fileID,
                                     const QString &newName);
    static QString URL_FileSearchAPI(const QString &authCode, const QString &diskID, const QString &dirID,
                                     const QString &fName);
    static QString URL_FSGetDownloadTaskAPI(const QString &authCode, const QString &diskID,
                                            const QString &fileID, const QString &fileName, qint64 fileSize);
    // Reads the whole file for its MD5: call it off the main thread for large files. Null
    // when the file cannot be read.
    static QString URL_FSGetUploadTaskAPI(const QString &authCode, const QString &diskID,
                                          const QString &dirID, const QString &fileName,
                                          const QString &filePath, qint64 fileByteSize,
                                          const QString &lastModifiedDatetime);
    // The closing call of an upload, to the task's transfer server, with the session's auth code.
    static QString URL_FSGetUploadTaskEndAPI(const KVNetworkTaskPtr &task);
    static QString URL_GetDiskInfoAPI(const QString &authCode);
    static QString URL_GetUserInfoAPI(const QString &authCode);
    // pageSize travels as "page" and page as "perpage".
    static QString URL_GetTVListAPI(const QString &authCode, const QString &pageSize, const QString &page);
    static QString URL_GetTVTaskAPI(const QString &authCode);
    static QString URL_SynTVAPI(const QString &authCode, const QString &fileId, bool isDir);
    static QString URL_GetBindCheckCodeAPI(const QString &authCode, const QString &mobileNo);
    static QString URL_BindMobileAPI(const QString &authCode, const QString &mobileNo,
                                     const QString &securityCode);
    static QString URL_BindEmailAPI(const QString &authCode, const QString &email);
    // The two bindings carry a password and are not logged.
    static QString URL_BindZRBAPI(const QString &authCode, const QString &cloudNo, const QString &cloudPwd);
    static QString URL_BindTVAPI(const QString &authCode, const QString &tvNo, const QString &tvPwd);
    static QString URL_GetVideoUrl(const QString &authCode, const QString &fileId);
};
