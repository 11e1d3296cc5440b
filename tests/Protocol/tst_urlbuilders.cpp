/*
 * Checks the complete request URLs that KorvelWebServiceHelper builds, and what it logs while
 * doing so. Expected URLs are mostly assembled from parameter maps by signedURL and apiURL, while
 * the folder list, upload task, login and connect URLs are written out. The builders draw on
 * process-wide configuration, account data and server addresses, which initTestCase must set
 * first, because the _data slots already call the builders while filling their tables. Tests that
 * replace a setting needed later restore it before their checks, as a failing check ends the
 * function at once.
 */
#include "Model/KVAccountInfo.h"
#include "Model/KVNetworkTask.h"
#include "Platform/Core/KVConfig.h"
#include "Platform/Core/KVLog.h"
#include "Protocol/KVWebServiceSignHelper.h"
#include "Protocol/KorvelWebServiceHelper.h"
#include "Protocol/jString.h"
#include "Storage/KorvelAccountHelper.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest>

using H = KorvelWebServiceHelper;

namespace {

const QString kKey = QStringLiteral("KORVELDEVSIGNINGKEY0123456789ABCDE");
const QString kAPI = QStringLiteral("http://127.0.0.1:8088/orxproxy/rest/api");
const QString kAuth = QStringLiteral("AC");

QString md5Upper(const QString &text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
}

// The URL a signed request must have: pairs in key order, encoded, then the signature over
// the encoded pairs followed by the encoded key.
QString signedURL(const QString &base, const QMap<QString, QString> &params, const QString &key)
{
    // QMap iterates in ascending key order, which is the order the signature needs, so callers may
    // list parameters as they like: {b=2, a=1} is joined as "a=1&b=2".
    QStringList pairs;
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        pairs << it.key() + "=" + it.value();
    // The joined text is encoded in one pass. This works because httpURLEncode leaves "&" and "="
    // alone, so the separators survive.
    const QString encoded = jString::httpURLEncode(pairs.join("&"));
    // The key is encoded on its own and appended without a separator. For the unsigned-in
    // operations the key "(null)" therefore enters the digest as "%28null%29".
    return base + "?" + encoded + "&sign=" + md5Upper(encoded + jString::httpURLEncode(key));
}

// A web-API operation's parameters with the common ones and the fixed timestamp.
QString apiURL(const QString &method, QMap<QString, QString> own, const QString &authCode = kAuth,
               const QString &base = kAPI)
{
    // Where a key is in both maps, the inserted value replaces the one passed in, so the common
    // parameters win. The map is a by-value parameter, so the caller's own copy is not changed.
    own.insert({{"appid", "1000001"},
                {"authcode", authCode},
                {"busiClientType", "iphone"},
                {"busiClientVersion", "1.0.0"},
                {"format", "xml"},
                {"usercode", "alice"},
                {"v", "1.1"},
                {"zipenable", "false"},
                {"method", method},
                {"timestamp", "2013-05-01 10:00:00"}});
    return signedURL(base, own, kKey);
}

// Lives outside the class because a Qt message handler is a plain function without a context
// argument and needs somewhere to put its lines.
QStringList logLines;
void captureLog(QtMsgType, const QMessageLogContext &, const QString &line)
{
    logLines << line;
}

} // namespace

class TestUrlBuilders : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        KVConfig &config = KVConfig::shared();
        config.setValue("app_id", "1000001");
        config.setValue("bundle_version", "1.0.0");
        // The web-API operations take their signing key from here, which is why apiURL signs with
        // the same constant.
        config.setValue("signing_key", kKey);
        // The encoded password in the login URL depends on this key and on the variant set below;
        // changing either would change the expected text in login().
        config.setValue("password_key", "korveldv");
        config.setValue("des_expansion_variant", "17:5");
        KVAccountInfo::sharedKVAccountInfo().KVUserInfo()->setUserName("alice");
        KVWebServiceSignHelper::setCurrentDateTimeForTesting(QDateTime(QDate(2013, 5, 1), QTime(10, 0, 0)));
        // The registration and reset URLs need this address, as
        // accountOperationsNeedAServerAddress shows. The server API set next is what URL_Connect
        // uses while the proxy URL is null or empty.
        KorvelAccountHelper::sharedKorvelAccountHelper().setCurNetworkAddress("127.0.0.1:8088");
        KorvelAccountHelper::sharedKorvelAccountHelper().setCurServerAPI(
            "http://127.0.0.1:8088/orxproxy/rest/api");
        H::setCommCtrlURL("http://127.0.0.1:8088/orxauth/rest/user/login");
        H::setProxyURL(kAPI);
        // uploadTask writes its file into this directory, so nothing should run if it could not be
        // created.
        QVERIFY(m_files.isValid());
    }

    void folderListPinned()
    {
        const QString query =
            "appid=1000001&authcode=AC&busiClientType=iphone&busiClientVersion=1.0.0&dirid=0"
            "&format=xml&method=qorta_api_file_list_id&thumbtype=2"
            "&timestamp=2013-05-01%2010%3A00%3A00&usercode=alice&v=1.1&zipenable=false";
        // The query is written out in full, so a mistake made alike by the builder and by
        // signedURL would still show. The disk id is null here, yet the URL is built, because the
        // folder list does not send it.
        QCOMPARE(H::URL_GetFileListAPI(kAuth, QString(), "0"),
                 kAPI + "?" + query + "&sign=" + md5Upper(query + kKey));
    }

    void signedOperations_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        // Combines non-ASCII characters, a space, an ampersand, a number sign and an upper-case
        // extension, so one name exercises both the encoding and the handling of extensions.
        const QString name = QString::fromUtf8("新 文件&夹#1.TXT");
        QTest::newRow("create folder") << H::URL_CreateDirAPI(kAuth, "D", "42", name)
                                       << apiURL("qorta_api_dir_add_id", {{"dirid", "42"}, {"dname", name}});
        // An empty folder id is passed on as "dirid="; only a null one prevents the URL, as
        // missingArguments shows.
        QTest::newRow("list, empty folder id")
            << H::URL_GetFileListAPI(kAuth, "D", "")
            << apiURL("qorta_api_file_list_id", {{"thumbtype", "2"}, {"dirid", ""}});
        QTest::newRow("get file") << H::URL_GetFileAPI(kAuth, "D", "7")
                                  << apiURL("qorta_api_kvfile_get_id", {{"isdir", "false"}, {"fileid", "7"}});
        // The disk id is sent as a parameter here, whereas the folder list, get file and delete
        // rows accept "D" and leave it out of the query.
        QTest::newRow("thumb") << H::URL_GetFileThumbAPI(kAuth, "D", "7", "3")
                               << apiURL("qorta_api_thumb_get_id",
                                         {{"diskid", "D"}, {"fileid", "7"}, {"thumbtype", "3"}});
        // Deleting a folder and deleting a file use the same method and are told apart by isdir
        // alone; the two rename rows work in the same way.
        QTest::newRow("delete folder")
            << H::URL_DeleteDirAPI(kAuth, "D", "7")
            << apiURL("qorta_api_kvfile_del_id", {{"fileid", "7"}, {"isdir", "true"}});
        QTest::newRow("delete file") << H::URL_DeleteFileAPI(kAuth, "D", "7")
                                     << apiURL("qorta_api_kvfile_del_id",
                                               {{"fileid", "7"}, {"isdir", "false"}});
        // Renaming accepts a null disk id, while the delete operations give no URL without one.
        QTest::newRow("rename folder, no disk id")
            << H::URL_RenameDirAPI(kAuth, QString(), "7", name)
            << apiURL("qorta_api_kvfile_rename_id", {{"fileid", "7"}, {"newname", name}, {"isdir", "true"}});
        QTest::newRow("rename file") << H::URL_RenameFileAPI(kAuth, "D", "7", "b+c=d")
                                     << apiURL("qorta_api_kvfile_rename_id",
                                               {{"fileid", "7"}, {"newname", "b+c=d"}, {"isdir", "false"}});
        QTest::newRow("search") << H::URL_FileSearchAPI(kAuth, "D", "0", name)
                                << apiURL("qorta_api_search",
                                          {{"thumbtype", "2"}, {"dirid", "0"}, {"words", name}});
        // The size does not fit into 32 bits: cut down to them, 5000000000 would become 705032704.
        // The extension is taken from the name and lower-cased, so ".TXT" gives "txt".
        QTest::newRow("download task, 64-bit size")
            << H::URL_FSGetDownloadTaskAPI(kAuth, "D", "7", name, 5000000000LL)
            << apiURL("qorta_api_file_download_task_id",
                      {{"fileid", "7"}, {"busiParam", "@ext:txt@size:5000000000"}});
        // A name without a dot has no extension. The "@ext:" label stays, with nothing after it.
        QTest::newRow("download task, no extension")
            << H::URL_FSGetDownloadTaskAPI(kAuth, "D", "7", "README", 3)
            << apiURL("qorta_api_file_download_task_id", {{"fileid", "7"}, {"busiParam", "@ext:@size:3"}});
        QTest::newRow("disk info") << H::URL_GetDiskInfoAPI(kAuth) << apiURL("qorta_api_disk_info", {});
        QTest::newRow("user info") << H::URL_GetUserInfoAPI(kAuth)
                                   << apiURL("qorta_api_manage_vexa_user_info", {});
        QTest::newRow("TV list: first value is page")
            << H::URL_GetTVListAPI(kAuth, "1000", "1")
            << apiURL("qorta_api_manage_vexa_get_tv_file_by_page", {{"page", "1000"}, {"perpage", "1"}});
        QTest::newRow("TV tasks") << H::URL_GetTVTaskAPI(kAuth)
                                  << apiURL("qorta_api_manage_vexa_query_tasks", {});
        // The Boolean argument becomes the text "true" or "false" under isdir; this row and the
        // next cover both values.
        QTest::newRow("to TV, folder")
            << H::URL_SynTVAPI(kAuth, "7", true)
            << apiURL("qorta_api_manage_vexa_upload_file_to_tv", {{"fileid", "7"}, {"isdir", "true"}});
        QTest::newRow("to TV, file") << H::URL_SynTVAPI(kAuth, "7", false)
                                     << apiURL("qorta_api_manage_vexa_upload_file_to_tv",
                                               {{"fileid", "7"}, {"isdir", "false"}});
        QTest::newRow("bind check code")
            << H::URL_GetBindCheckCodeAPI(kAuth, "13800000000")
            << apiURL("qorta_api_manage_vexa_send_mobile_code", {{"mobile", "13800000000"}});
        QTest::newRow("bind mobile") << H::URL_BindMobileAPI(kAuth, "13800000000", "1234")
                                     << apiURL("qorta_api_manage_vexa_bind_mobile",
                                               {{"mobile", "13800000000"}, {"securityCode", "1234"}});
        // The plus sign stays as it is, while the at sign is escaped as %40.
        QTest::newRow("bind e-mail") << H::URL_BindEmailAPI(kAuth, "a+b@example.com")
                                     << apiURL("qorta_api_manage_vexa_bind_email",
                                               {{"email", "a+b@example.com"}});
        QTest::newRow("bind Selvane")
            << H::URL_BindZRBAPI(kAuth, "9", "p w")
            << apiURL("qorta_api_manage_vexa_bind_cloud", {{"cloudno", "9"}, {"cloudpwd", "p w"}});
        QTest::newRow("bind TV") << H::URL_BindTVAPI(kAuth, "tv1", "pw")
                                 << apiURL("qorta_api_manage_vexa_bind_tv_user",
                                           {{"name", "tv1"}, {"pwd", "pw"}});
        QTest::newRow("video: file id under diskid")
            << H::URL_GetVideoUrl(kAuth, "7")
            << apiURL("qorta_api_file_vexa_get_video_url", {{"diskid", "7"}, {"clienttype", "all"}});
    }
    void signedOperations()
    {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        QCOMPARE(url, expected);
    }

    void uploadTask()
    {
        const QString path = m_files.filePath("abc.bin");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Three known bytes, so the md5 parameter can be pinned below to the digest of "abc", the
        // same value tst_signing.cpp checks.
        file.write("abc");
        file.close();
        // The extension "jpg" comes from the upload name, which ends in ".JPG", and not from the
        // local path, which ends in ".bin". The md5 value, by contrast, is computed from the local
        // file's content.
        const QString query = "appid=1000001&authcode=AC&busiClientType=iphone&busiClientVersion=1.0.0"
                              "&busiParam=%40ext%3Ajpg%40size%3A3&dirid=0&fname=2013-05-01_10-00-00_1.JPG"
                              "&format=xml&fsize=3&lastmodified=2013-05-01%2010%3A00%3A00"
                              "&md5=900150983cd24fb0d6963f7d28e17f72&method=qorta_api_file_upload_task_id"
                              "&timestamp=2013-05-01%2010%3A00%3A00&usercode=alice&v=1.1&zipenable=false";
        QCOMPARE(H::URL_FSGetUploadTaskAPI(kAuth, "D", "0", "2013-05-01_10-00-00_1.JPG", path, 3,
                                           "2013-05-01 10:00:00"),
                 kAPI + "?" + query + "&sign=" + md5Upper(query + kKey));
        // Without a readable file there is no digest to send, so the result is null and not a URL
        // lacking md5.
        QVERIFY(H::URL_FSGetUploadTaskAPI(kAuth, "D", "0", "a.jpg", m_files.filePath("missing"), 3, "x")
                    .isNull());
    }

    void uploadEnd_data()
    {
        QTest::addColumn<QString>("transferURL");
        QTest::addColumn<QString>("base");
        QTest::newRow("as given") << "http://127.0.0.1:8088/transfer"
                                  << "http://127.0.0.1:8088/transfer";
        // A space in the address is escaped as %20 while the rest of the address stays as it was.
        QTest::newRow("normalised") << "http://127.0.0.1:8088/trans fer"
                                    << "http://127.0.0.1:8088/trans%20fer";
    }
    void uploadEnd()
    {
        QFETCH(QString, transferURL);
        QFETCH(QString, base);
        // This operation has no auth code argument and takes the code from the account data, so
        // the test sets one that differs from the usual constant.
        KVAccountInfo::sharedKVAccountInfo().setAuthCode("SESSIONAC");
        auto task = std::make_shared<KVNetworkTask>();
        // The id goes out as stid and the task number as taskNo, two similar values that must not
        // be swapped.
        task->setID("T1");
        task->setTask_no("N1");
        task->setTransferURL(transferURL);
        const QString url = H::URL_FSGetUploadTaskEndAPI(task);
        // Cleared before the comparison, so a failure does not leave this code behind for later
        // tests.
        KVAccountInfo::sharedKVAccountInfo().setAuthCode("");
        QCOMPARE(url, apiURL("endup", {{"taskNo", "N1"}, {"stid", "T1"}}, "SESSIONAC", base));
        QVERIFY(H::URL_FSGetUploadTaskEndAPI(nullptr).isNull());
        // A task whose fields were never set is refused in the same way as a null pointer.
        QVERIFY(H::URL_FSGetUploadTaskEndAPI(std::make_shared<KVNetworkTask>()).isNull());
    }

    void accountOperations_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        const QString reg = "http://127.0.0.1:8088/orxauth/rest/user/register";
        const QString reset = "http://127.0.0.1:8088/orxauth/rest/user/resetpwd";
        // Signed without a key: the absent key's stand-in "(null)" enters the digest.
        QTest::newRow("register") << H::URL_Reg("13800000000", "p&w", "13800000000", "1234")
                                  << signedURL(reg,
                                               {{"method", "qorta_register_mobile"},
                                                {"mobileNo", "13800000000"},
                                                {"password", "p&w"},
                                                {"securityCode", "1234"},
                                                {"systemInfo", "iphone"},
                                                {"resolution", "iphone"},
                                                {"clientType", "iphone"},
                                                {"hardwareInfo", "ios"},
                                                {"browser", "none"}},
                                               "(null)");
        // The account operations carry none of the common parameters, neither appid nor authcode
        // nor timestamp, so their expected URLs come straight from signedURL and not from apiURL.
        QTest::newRow("register code")
            << H::URL_GetSMSCheckNumForReg("13800000000")
            << signedURL(reg, {{"method", "qorta_register_code"}, {"mobileNo", "13800000000"}}, "(null)");
        QTest::newRow("reset") << H::URL_ResetPwd("13800000000", "pw", "1234")
                               << signedURL(reset,
                                            {{"method", "qorta_resetpwd_mobile"},
                                             {"mobileNo", "13800000000"},
                                             {"password", "pw"},
                                             {"securityCode", "1234"}},
                                            "(null)");
        QTest::newRow("reset code")
            << H::URL_GetSMSCheckNumForResetPwd("13800000000")
            << signedURL(reset, {{"method", "qorta_resetpwd_code"}, {"mobileNo", "13800000000"}}, "(null)");
    }
    void accountOperations()
    {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        QCOMPARE(url, expected);
    }

    void accountOperationsNeedAServerAddress()
    {
        KorvelAccountHelper &account = KorvelAccountHelper::sharedKorvelAccountHelper();
        account.setCurNetworkAddress(QString());
        // All the URLs are built while the address is null, and the address is put back before any
        // of them is checked.
        const QStringList urls{H::URL_Reg("138", "pw", "138", "1"), H::URL_GetSMSCheckNumForReg("138"),
                               H::URL_ResetPwd("138", "pw", "1"), H::URL_GetSMSCheckNumForResetPwd("138")};
        account.setCurNetworkAddress("127.0.0.1:8088");
        for (const QString &url : urls)
            QVERIFY(url.isNull());
    }

    void login()
    {
        // The name is percent-encoded whole; the password travels DES-encoded.
        QCOMPARE(H::URL_LoginWZ(QString::fromUtf8("张 a&b=c+d"), "secret12"),
                 QString("http://127.0.0.1:8088/orxauth/rest/user/login?loginName=%E5%BC%A0%20a%26b%3Dc%2Bd"
                         "&pwd=4259852790907C08&loginType=iphone"));
    }

    void connect()
    {
        // The space and the slash in the session id are escaped; the request carries no common
        // parameters and no signature.
        QCOMPARE(H::URL_Connect("s 1/2"), kAPI + "?sid=s%201%2F2&method=qorta_api_connect");
        // Before any login reply: the account helper's API address.
        KorvelAccountHelper::sharedKorvelAccountHelper().setCurServerAPI("http://10.0.0.1/orxproxy/rest/api");
        // A null proxy URL and an empty one are tried in turn, and both must lead to the fallback
        // address.
        H::setProxyURL(QString());
        const QString beforeLogin = H::URL_Connect("S");
        H::setProxyURL("");
        const QString emptyBase = H::URL_Connect("S");
        // The tests after this one expect the proxy URL to be set again, so it is restored before
        // the comparisons.
        H::setProxyURL(kAPI);
        QCOMPARE(beforeLogin, QString("http://10.0.0.1/orxproxy/rest/api?sid=S&method=qorta_api_connect"));
        QCOMPARE(emptyBase, beforeLogin);
    }

    void missingArguments_data()
    {
        QTest::addColumn<QString>("url");
        // The web-API rows pass a null argument, since some of those operations accept an empty
        // one. Login, registration and password reset are stricter and refuse empty text as well.
        const QString none;
        QTest::newRow("list without auth code") << H::URL_GetFileListAPI(none, "D", "0");
        QTest::newRow("list without folder") << H::URL_GetFileListAPI(kAuth, "D", none);
        QTest::newRow("delete folder without disk id") << H::URL_DeleteDirAPI(kAuth, none, "7");
        QTest::newRow("delete file without disk id") << H::URL_DeleteFileAPI(kAuth, none, "7");
        QTest::newRow("create without name") << H::URL_CreateDirAPI(kAuth, "D", "0", none);
        QTest::newRow("download task without name") << H::URL_FSGetDownloadTaskAPI(kAuth, "D", "7", none, 1);
        QTest::newRow("login, empty password") << H::URL_LoginWZ("alice", "");
        QTest::newRow("login, empty name") << H::URL_LoginWZ("", "pw");
        QTest::newRow("register, empty code") << H::URL_Reg("138", "pw", "138", "");
        QTest::newRow("register, empty account name") << H::URL_Reg("", "pw", "138", "1234");
        // The account name is present here, so this shows that it does not stand in for a null
        // mobile number.
        QTest::newRow("register, no mobile") << H::URL_Reg("138", "pw", none, "1234");
        QTest::newRow("reset, empty mobile") << H::URL_ResetPwd("", "pw", "1234");
        QTest::newRow("reset, empty code") << H::URL_ResetPwd("138", "pw", "");
        QTest::newRow("register code, empty") << H::URL_GetSMSCheckNumForReg("");
        QTest::newRow("reset code, empty") << H::URL_GetSMSCheckNumForResetPwd("");
        QTest::newRow("connect without session") << H::URL_Connect(none);
        QTest::newRow("TV binding without password") << H::URL_BindTVAPI(kAuth, "tv", none);
    }
    void missingArguments()
    {
        QFETCH(QString, url);
        QVERIFY(url.isNull());
    }

    void malformedCipherVariantGivesNoLoginURL()
    {
        // The setting is read when the URL is built, so the change takes effect at once. A
        // password that cannot be encrypted must give no login URL at all.
        KVConfig::shared().setValue("des_expansion_variant", "99:1");
        const QString url = H::URL_LoginWZ("alice", "pw");
        // Restored before the check, because the logging test builds a login URL and needs a
        // working variant.
        KVConfig::shared().setValue("des_expansion_variant", "17:5");
        QVERIFY(url.isNull());
    }

    void logging()
    {
        logLines.clear();
        // Installed just around the builder calls, and the previous handler is put back before the
        // first check, so the test framework's own messages do not land in logLines.
        const QtMessageHandler previous = qInstallMessageHandler(captureLog);
        const QString list = H::URL_GetFileListAPI(kAuth, "D", "0");
        const QString connect = H::URL_Connect("SESSION");
        // These URLs carry passwords, so building them must not leave a line in the log, not even
        // a masked one.
        const QStringList silent{H::URL_LoginWZ("alice", "pw"), H::URL_Reg("138", "pw", "138", "1"),
                                 H::URL_ResetPwd("138", "pw", "1"), H::URL_BindZRBAPI(kAuth, "9", "pw"),
                                 H::URL_BindTVAPI(kAuth, "tv", "pw")};
        H::URL_GetDiskInfoAPI(QString()); // no URL: nothing logged
        qInstallMessageHandler(previous);
        // Shows that the URLs were really built; otherwise the missing log lines could simply mean
        // that the builders had failed.
        for (const QString &url : silent)
            QVERIFY(!url.isNull());
        // One line for the folder list and one for connect, in the order of the calls.
        QCOMPARE(logLines.size(), 2);
        QCOMPARE(logLines[0], "url:" + kvMaskSecrets(list));
        // Covers the two values to be hidden in a signed URL, the auth code in the middle and the
        // signature at the end. It does so without relying on kvMaskSecrets, which the comparison
        // above uses for its expected text.
        QVERIFY(logLines[0].contains("authcode=***&") && logLines[0].endsWith("&sign=***"));
        // The session id is masked as well, while the address and the method stay readable.
        QCOMPARE(logLines[1], "url:" + kAPI + "?sid=***&method=qorta_api_connect");
    }

    void addressesAreKeptAsGiven()
    {
        H::setTransferURL("http://t/x");
        QCOMPARE(H::getTransferURL(), QString("http://t/x"));
        // An empty address must replace the previous one instead of being ignored.
        H::setTransferURL("");
        QCOMPARE(H::getTransferURL(), QString(""));
        // Still the address from initTestCase, which shows that setting the transfer URL does not
        // touch it.
        QCOMPARE(H::getCommCtrlURL(), QString("http://127.0.0.1:8088/orxauth/rest/user/login"));
    }

private:
    // Holds the file written by uploadTask. QTemporaryDir deletes the directory and its contents
    // when the test object is destroyed.
    QTemporaryDir m_files;
};

QTEST_GUILESS_MAIN(TestUrlBuilders)
#include "tst_urlbuilders.moc"
