// The URL of every web-API operation and the three process-wide addresses.
#include "Protocol/KorvelWebServiceHelper.h"

#include "Kit/Function.h"
#include "Model/KVAccountInfo.h"
#include "Model/KVNetworkTask.h"
#include "Platform/Core/KVConfig.h"
#include "Platform/Core/KVDeviceIdiom.h"
#include "Platform/Core/KVLog.h"
#include "Protocol/DesEncode.h"
#include "Protocol/KVWebServiceSignHelper.h"
#include "Storage/KorvelAccountHelper.h"

#include <QMutex>
#include <QUrl>

#include <algorithm>
#include <initializer_list>

namespace {

// The upload worker reads the addresses while the main thread may replace them.
QMutex addressLock;
// All three are guarded by addressLock, so go through lockedRead and lockedWrite rather than
// touching them directly.
QString commCtrlURL;
QString proxyURL;
QString transferURL;

// Takes the address by reference so that the copy is made under the lock. The return value is
// built before the locker is destroyed, and the caller then owns a string that later writes don't
// change.
QString lockedRead(const QString &address)
{
    QMutexLocker locker(&addressLock);
    return address;
}

// The target is one of the three addresses above. The lock covers one assignment only, so setting
// two addresses is two separate steps and a reader may see the first without the second.
void lockedWrite(QString &address, const QString &value)
{
    QMutexLocker locker(&addressLock);
    address = value;
}

// One query parameter. The difference between a null and an empty value matters here: null stops
// the whole URL in allPresent, while "" is accepted as a real value.
struct Param
{
    // Read as Latin-1 in addAll, so keys must be plain literals that outlive the call.
    const char *key;
    QString value;
};
using Params = std::initializer_list<Param>;

// A null value means the caller left out an argument that travels: no URL then.
bool allPresent(Params params)
{
    // An empty list passes, which is how operations without parameters of their own, such as
    // URL_GetDiskInfoAPI, get their URL.
    return std::all_of(params.begin(), params.end(), [](const Param &p) { return !p.value.isNull(); });
}

// Stricter than the null test in allPresent: used where an argument must have content, not merely
// be supplied.
bool isMissing(const QString &text)
{
    return text.isEmpty(); // null or ""
}

// Passed down to finished() by the builders. A new operation that sends a password must choose
// CarriesPassword, because apiURL logs by default.
enum class Logging { Log, CarriesPassword };

// Last step of the builders that may log. Masking applies to the logged copy alone; the caller
// receives the URL unchanged.
QString finished(const QString &url, Logging logging)
{
    if (logging == Logging::Log)
        kvLog(QStringLiteral("url:") + kvMaskSecrets(url));
    return url;
}

// Shared by the API and the account queries: the method goes in first, then the parameters in the
// order in which the builder lists them.
void addAll(KVWebServiceSignHelper &helper, const QString &method, Params params)
{
    helper.addParam(QStringLiteral("method"), method);
    for (const Param &p : params)
        helper.addParam(QLatin1String(p.key), p.value);
}

// The query of every web-API operation: common parameters, method, the operation's own
// parameters and the timestamp, signed with the build's key.
QString signedQuery(const QString &authCode, const QString &method, Params params)
{
    KVWebServiceSignHelper helper = KVWebServiceSignHelper::defaultHelper();
    helper.getHeaderParams(authCode);
    addAll(helper, method, params);
    helper.addCurDateTime();
    // The key has to be in place before the next call, which produces the signed query. Any
    // parameter must likewise be added before that call to be part of it.
    helper.setSignKey(KVConfig::shared().signingKey());
    return helper.getEncodeSignParamsAPI();
}

// Common path of the web-API builders. Arguments are checked before anything is signed or logged,
// and a null result tells the caller that no request can be made. An empty auth code is not null
// and passes.
QString apiURL(const QString &authCode, const QString &method, Params params, Logging logging = Logging::Log)
{
    if (authCode.isNull() || !allPresent(params))
        return {};
    // The base is read at this moment, so a later setProxyURL affects only URLs built after it.
    return finished(KorvelWebServiceHelper::getProxyURL() + QLatin1Char('?') +
                        signedQuery(authCode, method, params),
                    logging);
}

// Registration and password reset: no common parameters, no timestamp, no key; the
// query is still signed, with the stand-in of the absent key.
QString accountURL(const QString &lastPathComponent, const QString &method, Params params, Logging logging)
{
    // These operations use the account helper's network address instead of the API base, so they
    // don't depend on setProxyURL having been called.
    const QString server = KorvelAccountHelper::sharedKorvelAccountHelper().curNetworkAddress();
    if (server.isNull() || !allPresent(params))
        return {};
    KVWebServiceSignHelper helper = KVWebServiceSignHelper::defaultHelper();
    addAll(helper, method, params);
    const QString base =
        QStringLiteral("http://%1/%2/rest/user/%3").arg(server, QStringLiteral("orxauth"), lastPathComponent);
    return finished(base + QLatin1Char('?') + helper.getEncodeSignParamsAPI(), logging);
}

// Text after the name's last point, lower-cased; "" when there is none.
QString extensionOf(const QString &fileName)
{
    // Only the last point counts: "Photo.JPG" gives "jpg", "archive.tar.gz" gives "gz", and
    // ".profile" gives "profile".
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString(QLatin1String("")) : fileName.mid(dot + 1).toLower();
}

QString busiParam(const QString &fileName, qint64 byteSize)
{
    // "Clip.MP4" with 1048576 bytes gives "@ext:mp4@size:1048576"; a name without a point gives
    // "@ext:@size:1048576". The result is non-null even for a null name, so callers must check the
    // name themselves.
    return QStringLiteral("@ext:%1@size:%2").arg(extensionOf(fileName), QString::number(byteSize));
}

QString boolText(bool flag)
{
    return flag ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

void KorvelWebServiceHelper::setCommCtrlURL(const QString &url)
{
    lockedWrite(commCtrlURL, url);
}

QString KorvelWebServiceHelper::getCommCtrlURL()
{
    return lockedRead(commCtrlURL);
}

// Every builder that goes through apiURL starts its URL with this value, so it has to be set
// before those are used. URL_Connect alone has a fallback.
void KorvelWebServiceHelper::setProxyURL(const QString &url)
{
    lockedWrite(proxyURL, url);
}

QString KorvelWebServiceHelper::getProxyURL()
{
    return lockedRead(proxyURL);
}

// No URL builder reads this value: URL_FSGetUploadTaskEndAPI takes the address from its task
// instead.
void KorvelWebServiceHelper::setTransferURL(const QString &url)
{
    lockedWrite(transferURL, url);
}

QString KorvelWebServiceHelper::getTransferURL()
{
    return lockedRead(transferURL);
}

QString KorvelWebServiceHelper::URL_LoginWZ(const QString &name, const QString &pwd)
{
    if (isMissing(name) || isMissing(pwd))
        return {};
    // Encoded with the build's password key. A null result means the encoding failed, and no login
    // URL is made then.
    const QString encodedPwd = DesEncode().encryptUseDES(pwd, KVConfig::shared().passwordKey());
    if (encodedPwd.isNull())
        return {};
    // The name is percent-encoded so that any name makes a valid URL; the query is not
    // signed, so the server reads the same name.
    return getCommCtrlURL() + QStringLiteral("?loginName=") +
           QString::fromLatin1(QUrl::toPercentEncoding(name)) + QStringLiteral("&pwd=") + encodedPwd +
           QStringLiteral("&loginType=") + kvDeviceKind();
}

QString KorvelWebServiceHelper::URL_Connect(const QString &sessionID)
{
    // Only null is refused; an empty session id still gives a URL, with nothing after "sid=".
    if (sessionID.isNull())
        return {};
    // Works on one copy, so the test and the URL use the same address even if another thread
    // replaces it in between.
    QString base = getProxyURL();
    if (base.isEmpty())
        base = KorvelAccountHelper::sharedKorvelAccountHelper().curServerAPI();
    // This query is put together by hand, without the sign helper, so the id is encoded here: an
    // "&" inside it would otherwise end the parameter, and "a&b" travels as "a%26b".
    return finished(base + QStringLiteral("?sid=") + QString::fromLatin1(QUrl::toPercentEncoding(sessionID)) +
                        QStringLiteral("&method=qorta_api_connect"),
                    Logging::Log);
}

QString KorvelWebServiceHelper::URL_Reg(const QString &name, const QString &pwd, const QString &cellphoneNum,
                                        const QString &checkNum)
{
    // The name is required but does not travel; the request identifies the account by mobile
    // number. The password is left to accountURL, which refuses null but accepts "".
    if (isMissing(name) || isMissing(cellphoneNum) || isMissing(checkNum))
        return {};
    // The one device kind fills three parameters: systemInfo, resolution and clientType.
    const QString kind = kvDeviceKind();
    return accountURL(QStringLiteral("register"), QStringLiteral("qorta_register_mobile"),
                      {{"mobileNo", cellphoneNum},
                       {"password", pwd},
                       {"securityCode", checkNum},
                       {"systemInfo", kind},
                       {"resolution", kind},
                       {"clientType", kind},
                       {"hardwareInfo", QStringLiteral("ios")},
                       {"browser", QStringLiteral("none")}},
                      Logging::CarriesPassword);
}

QString KorvelWebServiceHelper::URL_GetSMSCheckNumForReg(const QString &mobileNo)
{
    if (isMissing(mobileNo))
        return {};
    // Same path as URL_Reg; the method parameter alone tells the server which of the two steps is
    // meant.
    return accountURL(QStringLiteral("register"), QStringLiteral("qorta_register_code"),
                      {{"mobileNo", mobileNo}}, Logging::Log);
}

QString KorvelWebServiceHelper::URL_ResetPwd(const QString &mobileNo, const QString &pwd,
                                             const QString &checkNum)
{
    // The password is not tested here: null is caught by accountURL, and an empty one is passed
    // on.
    if (isMissing(mobileNo) || isMissing(checkNum))
        return {};
    return accountURL(QStringLiteral("resetpwd"), QStringLiteral("qorta_resetpwd_mobile"),
                      {{"mobileNo", mobileNo}, {"password", pwd}, {"securityCode", checkNum}},
                      Logging::CarriesPassword);
}

QString KorvelWebServiceHelper::URL_GetSMSCheckNumForResetPwd(const QString &mobileNo)
{
    if (isMissing(mobileNo))
        return {};
    // Shares the "resetpwd" path with URL_ResetPwd and differs by method. It carries no password,
    // so it may be logged.
    return accountURL(QStringLiteral("resetpwd"), QStringLiteral("qorta_resetpwd_code"),
                      {{"mobileNo", mobileNo}}, Logging::Log);
}

// The unnamed disk id is accepted for the caller's convenience of a uniform signature but has no
// effect, so a null one does not prevent the URL.
QString KorvelWebServiceHelper::URL_CreateDirAPI(const QString &authCode, const QString &,
                                                 const QString &dirID, const QString &dirName)
{
    return apiURL(authCode, QStringLiteral("qorta_api_dir_add_id"), {{"dirid", dirID}, {"dname", dirName}});
}

QString KorvelWebServiceHelper::URL_GetFileListAPI(const QString &authCode, const QString &,
                                                   const QString &dirID)
{
    // The thumbnail type is fixed here and in URL_FileSearchAPI; callers can't choose it for
    // listings.
    return apiURL(authCode, QStringLiteral("qorta_api_file_list_id"),
                  {{"thumbtype", QStringLiteral("2")}, {"dirid", dirID}});
}

// Despite its name, dirID travels as "fileid", and "isdir" is fixed to false, so the request is
// for a file.
QString KorvelWebServiceHelper::URL_GetFileAPI(const QString &authCode, const QString &, const QString &dirID)
{
    return apiURL(authCode, QStringLiteral("qorta_api_kvfile_get_id"),
                  {{"isdir", QStringLiteral("false")}, {"fileid", dirID}});
}

QString KorvelWebServiceHelper::URL_GetFileThumbAPI(const QString &authCode, const QString &diskID,
                                                    const QString &fileID, const QString &thumbType)
{
    // The disk id is part of the list here, so a null one is caught by allPresent without a check
    // of its own.
    return apiURL(authCode, QStringLiteral("qorta_api_thumb_get_id"),
                  {{"diskid", diskID}, {"fileid", fileID}, {"thumbtype", thumbType}});
}

QString KorvelWebServiceHelper::URL_DeleteDirAPI(const QString &authCode, const QString &diskID,
                                                 const QString &dirID)
{
    // The disk id is not sent, so allPresent can't see it; this test is what makes it required.
    if (diskID.isNull())
        return {};
    return apiURL(authCode, QStringLiteral("qorta_api_kvfile_del_id"),
                  {{"fileid", dirID}, {"isdir", QStringLiteral("true")}});
}

QString KorvelWebServiceHelper::URL_DeleteFileAPI(const QString &authCode, const QString &diskID,
                                                  const QString &fileID)
{
    if (diskID.isNull())
        return {};
    // Same server method as URL_DeleteDirAPI. "isdir" is the only thing that separates deleting a
    // file from deleting a directory, so the two values must not be mixed up.
    return apiURL(authCode, QStringLiteral("qorta_api_kvfile_del_id"),
                  {{"fileid", fileID}, {"isdir", QStringLiteral("false")}});
}

QString KorvelWebServiceHelper::URL_RenameDirAPI(const QString &authCode, const QString &,
                                                 const QString &dirID, const QString &newName)
{
    // A directory's id travels as "fileid" too; "isdir" says which kind it is. The file variant
    // below differs only in that flag.
    return apiURL(authCode, QStringLiteral("qorta_api_kvfile_rename_id"),
                  {{"fileid", dirID}, {"newname", newName}, {"isdir", QStringLiteral("true")}});
}

QString KorvelWebServiceHelper::URL_RenameFileAPI(const QString &authCode, const QString &,
                                                  const QString &fileID, const QString &newName)
{
    return apiURL(authCode, QStringLiteral("qorta_api_kvfile_rename_id"),
                  {{"fileid", fileID}, {"newname", newName}, {"isdir", QStringLiteral("false")}});
}

QString KorvelWebServiceHelper::URL_FileSearchAPI(const QString &authCode, const QString &,
                                                  const QString &dirID, const QString &fName)
{
    // An empty search text passes the check and is handed on as "words"; only a null one gives no
    // URL.
    return apiURL(authCode, QStringLiteral("qorta_api_search"),
                  {{"thumbtype", QStringLiteral("2")}, {"dirid", dirID}, {"words", fName}});
}

QString KorvelWebServiceHelper::URL_FSGetDownloadTaskAPI(const QString &authCode, const QString &,
                                                         const QString &fileID, const QString &fileName,
                                                         qint64 fileSize)
{
    // Only the extension of the name travels, inside busiParam, which would turn a null name into
    // a non-null text. The check in apiURL would then miss it, so it is made here.
    if (fileName.isNull())
        return {};
    return apiURL(authCode, QStringLiteral("qorta_api_file_download_task_id"),
                  {{"fileid", fileID}, {"busiParam", busiParam(fileName, fileSize)}});
}

QString KorvelWebServiceHelper::URL_FSGetUploadTaskAPI(const QString &authCode, const QString &,
                                                       const QString &dirID, const QString &fileName,
                                                       const QString &filePath, qint64 fileByteSize,
                                                       const QString &lastModifiedDatetime)
{
    if (authCode.isNull() || dirID.isNull() || fileName.isNull() || filePath.isNull() ||
        lastModifiedDatetime.isNull())
        return {};
    // Checked first, since the digest reads the whole file. Null when the file cannot be read: no URL then,
    // rather than a task for an unknown digest.
    const QString md5 = Function::sharedFunction().getMD5Data(filePath);
    // A null digest is stopped by allPresent inside apiURL. The byte size is the caller's figure,
    // not measured here, and travels twice: as "fsize" and within "busiParam".
    return apiURL(authCode, QStringLiteral("qorta_api_file_upload_task_id"),
                  {{"dirid", dirID},
                   {"fname", fileName},
                   {"md5", md5},
                   {"fsize", QString::number(fileByteSize)},
                   {"lastmodified", lastModifiedDatetime},
                   {"busiParam", busiParam(fileName, fileByteSize)}});
}

// Can't use apiURL, because the base is the task's transfer address and not the API base. It
// therefore checks its own arguments and calls signedQuery and finished directly. The task must
// already have been filled from the upload reply, which supplies its id, number and address.
QString KorvelWebServiceHelper::URL_FSGetUploadTaskEndAPI(const KVNetworkTaskPtr &task)
{
    if (!task)
        return {};
    const QString taskNo = task->task_no();
    const QString taskID = task->ID();
    if (taskNo.isNull() || taskID.isNull())
        return {};
    // Going through QUrl percent-encodes characters that a URL can't hold, such as a space in the
    // path, before the query is appended.
    const QString base = QUrl(task->transferURL()).toString(QUrl::FullyEncoded);
    // The auth code is taken from the account when the URL is built, so a long upload closes with
    // the session's current code and not the one it began with.
    return finished(base + QLatin1Char('?') +
                        signedQuery(KVAccountInfo::sharedKVAccountInfo().authCode(), QStringLiteral("endup"),
                                    {{"taskNo", taskNo}, {"stid", taskID}}),
                    Logging::Log);
}

QString KorvelWebServiceHelper::URL_GetDiskInfoAPI(const QString &authCode)
{
    // No parameters of its own: a non-null auth code is all that is needed.
    return apiURL(authCode, QStringLiteral("qorta_api_disk_info"), {});
}

QString KorvelWebServiceHelper::URL_GetUserInfoAPI(const QString &authCode)
{
    return apiURL(authCode, QStringLiteral("qorta_api_manage_vexa_user_info"), {});
}

QString KorvelWebServiceHelper::URL_GetTVListAPI(const QString &authCode, const QString &pageSize,
                                                 const QString &page)
{
    // The first value fills "page" and the second "perpage", as the server has always received them.
    return apiURL(authCode, QStringLiteral("qorta_api_manage_vexa_get_tv_file_by_page"),
                  {{"page", pageSize}, {"perpage", page}});
}

QString KorvelWebServiceHelper::URL_GetTVTaskAPI(const QString &authCode)
{
    return apiURL(authCode, QStringLiteral("qorta_api_manage_vexa_query_tasks"), {});
}

QString KorvelWebServiceHelper::URL_SynTVAPI(const QString &authCode, const QString &fileId, bool isDir)
{
    // The flag is a plain bool and can't be missing, so only the auth code and the file id can
    // prevent the URL.
    return apiURL(authCode, QStringLiteral("qorta_api_manage_vexa_upload_file_to_tv"),
                  {{"fileid", fileId}, {"isdir", boolText(isDir)}});
}

QString KorvelWebServiceHelper::URL_GetBindCheckCodeAPI(const QString &authCode, const QString &mobileNo)
{
    // Unlike the registration builders, this one accepts an empty number; only null is refused.
    // The same holds for the mobile and email bindings below.
    return apiURL(authCode, QStringLiteral("qorta_api_manage_vexa_send_mobile_code"), {{"mobile", mobileNo}});
}

QString KorvelWebServiceHelper::URL_BindMobileAPI(const QString &authCode, const QString &mobileNo,
                                                  const QString &securityCode)
{
    return apiURL(authCode, QStringLiteral("qorta_api_manage_vexa_bind_mobile"),
                  {{"mobile", mobileNo}, {"securityCode", securityCode}});
}

QString KorvelWebServiceHelper::URL_BindEmailAPI(const QString &authCode, const QString &email)
{
    return apiURL(authCode, QStringLiteral("qorta_api_manage_vexa_bind_email"), {{"email", email}});
}

QString KorvelWebServiceHelper::URL_BindZRBAPI(const QString &authCode, const QString &cloudNo,
                                               const QString &cloudPwd)
{
    // CarriesPassword is passed explicitly, since the default would write the URL to the log.
    return apiURL(authCode, QStringLiteral("qorta_api_manage_vexa_bind_cloud"),
                  {{"cloudno", cloudNo}, {"cloudpwd", cloudPwd}}, Logging::CarriesPassword);
}

QString KorvelWebServiceHelper::URL_BindTVAPI(const QString &authCode, const QString &tvNo,
                                              const QString &tvPwd)
{
    // The number travels as "name" and the password as "pwd", unlike the cloud binding's "cloudno"
    // and "cloudpwd".
    return apiURL(authCode, QStringLiteral("qorta_api_manage_vexa_bind_tv_user"),
                  {{"name", tvNo}, {"pwd", tvPwd}}, Logging::CarriesPassword);
}

QString KorvelWebServiceHelper::URL_GetVideoUrl(const QString &authCode, const QString &fileId)
{
    // The server reads the file's id under "diskid".
    return apiURL(authCode, QStringLiteral("qorta_api_file_vexa_get_video_url"),
                  {{"diskid", fileId}, {"clienttype", QStringLiteral("all")}});
}
