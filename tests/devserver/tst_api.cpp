// The development server's web side: login and Connect, the signature check, the web-API
// methods with their error codes and rights, registration, bindings, zipped replies, the
// analytics endpoint and what its logs keep.
#include "DevServerTestSupport.h"

#include "Protocol/RZGZipFile.h"

#include <sqlite3.h>

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

using namespace DevTest;

namespace {

using Params = QList<QPair<QString, QString>>;

// The accounts differ by what the tests need. alice carries both bindings and a small tree of
// files, one folder with an injected error and one without rights. bob has neither binding, so the
// binding checks can start from nothing. old is expired and answers 610, and broken answers 752.
// Sizes, ids and names in here are repeated as expected values in the tests, so a change here has
// to be made there too.
const QByteArray kFixture = R"({"accounts": [
 {"name": "alice", "password": "secret1", "user_name": "爱丽丝", "user_id": "501", "disk_id": "d-alice",
  "selvane": "z1", "tv": "t1", "capacity": 1000000,
  "items": [{"path": "/docs/a b&c=d+e.txt", "text": "hello"},
            {"path": "/pics/p.jpg", "generate": "picture", "width": 640, "height": 480},
            {"path": "/locked", "dir": true, "error": "751"},
            {"path": "/ro", "dir": true, "rights": "000000"},
            {"path": "/ro/f.txt", "text": "x", "rights": "000000"}],
  "tv_records": [{"program_name": "晚间新闻", "size": 10}]},
 {"name": "bob", "password": "bobpw123"},
 {"name": "old", "password": "oldpw123", "expired": true},
 {"name": "broken", "password": "broken12", "error": "752"}
]})";

} // namespace

// One server process serves nearly all the tests, and what they change on it stays. Qt Test runs
// the slots in the order they are declared, and some rely on it: the exact root listing of alice
// is compared before createRenameDelete leaves a folder behind, and tvListsAndBindings needs bob
// unbound, which a later test also changes. New tests should leave the shared accounts as they
// found them or come after the ones that depend on them.
class TestDevServerApi : public QObject
{
    Q_OBJECT

    KVDevServerProcess m_server;

    // Logs in on a new session and hands it over even when the login failed. QVERIFY cannot be
    // used here because it returns without a value, so a failure only shows as a warning and then
    // as wrong replies in the calling test.
    Session loggedIn(const QString &name, const QString &password)
    {
        Session session(m_server.port());
        if (!session.login(name, password))
            qWarning("login of %s failed", qPrintable(name));
        return session;
    }

private slots:
    // Runs once before all the tests. When the server does not start, Qt Test skips every test
    // function instead of letting each one fail on a dead port.
    void initTestCase()
    {
        KVDevServerProcess::Options options;
        options.fixture = kFixture;
        QVERIFY2(m_server.start(options), qPrintable(m_server.errorText()));
    }

    void login_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("right password") << "alice" << "secret1" << true;
        QTest::newRow("wrong password") << "alice" << "secret2" << false;
        QTest::newRow("unknown account") << "nobody" << "secret1" << false;
        // DES works on blocks of 8 bytes: "secret1" has 7 and leaves one to fill, while "bobpw123"
        // has exactly 8 and fills its block, which is the edge where padding on the two sides
        // could differ.
        QTest::newRow("password of eight bytes, no padding") << "bob" << "bobpw123" << true;
    }
    void login()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(bool, accepted);
        KVTestHttpClient http(m_server.port());
        const KorvelServiceReply reply = parse(http.request("POST", loginTarget(name, password)).body);
        QCOMPARE(status(reply), accepted ? QStringLiteral("ok") : QStringLiteral("error"));
        // A refused login has nothing more to look at; the checks below only hold for an accepted
        // one.
        if (!accepted)
            return;
        QCOMPARE(textAt(reply, {"qorta_login", "result_info", "success"}), QStringLiteral("true"));
        // The proxy entry leads back to this server.
        const KorvelReplyNode servers = KorvelReplyNode::root(reply).child(u"result_info").child(u"servers");
        // Starts false, so a reply without a proxy entry fails as well as one with a wrong
        // address. With several proxy entries the last one decides.
        bool proxy = false;
        for (const KorvelReplyNode &entry : servers.children(u"server")) {
            if (entry.textAt(u"type") == QLatin1String("proxy"))
                proxy = entry.textAt(u"url") == m_server.hostPort();
        }
        QVERIFY(proxy);
    }

    void connectGivesAuthCodeAndProfile()
    {
        KVTestHttpClient http(m_server.port());
        // Logging in takes two steps. The login reply gives a code, and that code goes as sid into
        // the connect request, whose reply gives the connect code and the profile. The values
        // expected from it are those of alice in the fixture.
        const QString sid = textAt(parse(http.request("POST", loginTarget("alice", "secret1")).body),
                                   {"qorta_login", "result_info", "code"});
        const KorvelServiceReply reply =
            parse(http.request("POST", "/orxproxy/rest/api?sid=" + sid.toLatin1() + "&method=qorta_api_connect").body);
        QVERIFY(!textAt(reply, {"qorta_api_connect", "user_info", "connect_code"}).isEmpty());
        QCOMPARE(textAt(reply, {"qorta_api_connect", "user_info", "user_id"}), QStringLiteral("501"));
        QCOMPARE(textAt(reply, {"qorta_api_connect", "user_info", "user_name"}), QStringLiteral("爱丽丝"));
        // A sid that no login gave out must not open a session.
        const KorvelServiceReply unknown =
            parse(http.request("POST", "/orxproxy/rest/api?sid=0000&method=qorta_api_connect").body);
        QCOMPARE(status(unknown), QStringLiteral("error"));
    }

    // change names what is done to an otherwise good request, and code is the error expected for
    // it. An empty code means that the request is accepted.
    void signatureCheck_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("code");
        QTest::newRow("signed right") << "" << "";
        QTest::newRow("another key") << "key" << "1001";
        QTest::newRow("a parameter changed after signing") << "tamper" << "1001";
        QTest::newRow("no signature") << "strip" << "1001";
        QTest::newRow("signature in lower case") << "lower" << "1001";
        // This query is signed with the right key after the false auth code was put in, so the
        // signature holds and the refusal comes from the session lookup: 1002 instead of 1001.
        QTest::newRow("auth code of no session") << "auth" << "1002";
    }
    void signatureCheck()
    {
        QFETCH(QString, change);
        QFETCH(QString, code);
        Session session = loggedIn("alice", "secret1");
        const QString authCode = change == QLatin1String("auth") ? QStringLiteral("feedface") : session.authCode;
        const QString key = change == QLatin1String("key") ? QStringLiteral("OTHERKEY") : KVConfig::shared().signingKey();
        // The query is signed first and altered afterwards, so that the signature belongs to the
        // text before the change. Only the "key" and "auth" rows act before signing.
        QByteArray query = signedQuery(authCode, "qorta_api_file_list_id", {{"dirid", "0"}, {"thumbtype", "2"}}, key);
        // The signature is taken to be the last parameter: "strip" cuts everything from here on,
        // and "lower" changes everything from here on. The name "&sign=" is in lower case already,
        // so only the value changes.
        const qsizetype sign = query.lastIndexOf("&sign=");
        if (change == QLatin1String("tamper"))
            query.replace("dirid=0", "dirid=1");
        else if (change == QLatin1String("strip"))
            query.truncate(sign);
        else if (change == QLatin1String("lower"))
            query = query.left(sign) + query.mid(sign).toLower();
        const KorvelServiceReply reply = parse(session.http.request("POST", "/orxproxy/rest/api?" + query).body);
        QCOMPARE(status(reply), code.isEmpty() ? QStringLiteral("ok") : QStringLiteral("error"));
        // For the accepted row this also checks that the reply carries no error code.
        QCOMPARE(errorCode(reply), code);
    }

    // A signed request without one of its method's parameters is refused under that method's root.
    void missingParameter_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("method");
        QTest::addColumn<Params>("params");
        // Any text other than "api" and the empty one is used as the signing key itself.
        QTest::addColumn<QString>("key"); // "api": the signing key; "": none, as the account forms
        QTest::addColumn<QString>("code");
        const QString api = QStringLiteral("/orxproxy/rest/api"), reset = QStringLiteral("/orxauth/rest/user/resetpwd");
        QTest::newRow("new folder without its name")
            << api << "qorta_api_dir_add_id" << Params{{"dirid", "0"}} << "api" << "1003";
        QTest::newRow("rename without the new name")
            << api << "qorta_api_kvfile_rename_id" << Params{{"fileid", "1"}, {"isdir", "false"}} << "api" << "1003";
        // The password holds & and =, so its tail "y=z" looks like another parameter. The code
        // that is really absent still has to be reported as missing.
        QTest::newRow("reset without its code")
            << reset << "qorta_resetpwd_mobile" << Params{{"mobileNo", "139"}, {"password", "x&y=z"}} << "" << "1003";
        // Two things are wrong here, the key and the absent dname. The expected 1001 fixes the
        // order of the checks: the signature comes before the parameters, so a wrongly signed
        // request learns nothing about them.
        QTest::newRow("signed wrongly as well")
            << api << "qorta_api_dir_add_id" << Params{{"dirid", "0"}} << "OTHERKEY" << "1001";
    }

    void missingParameter()
    {
        QFETCH(QString, path);
        QFETCH(QString, method);
        QFETCH(Params, params);
        QFETCH(QString, key);
        QFETCH(QString, code);
        Session session = loggedIn("alice", "secret1");
        QByteArray query;
        // Account forms are sent before anyone is logged in, so they carry no auth code and no
        // signing key is set on the helper. The session opened above then only lends its
        // connection.
        if (key.isEmpty()) {
            KVWebServiceSignHelper helper = KVWebServiceSignHelper::defaultHelper();
            helper.addParam("method", method);
            for (const auto &p : params)
                helper.addParam(p.first, p.second);
            query = helper.getEncodeSignParamsAPI().toUtf8();
        } else {
            query = signedQuery(session.authCode, method, params,
                                key == QLatin1String("api") ? KVConfig::shared().signingKey() : key);
        }
        const KorvelServiceReply reply = parse(session.http.request("POST", path.toUtf8() + '?' + query).body);
        QCOMPARE(KorvelReplyNode::root(reply).name(), method);
        QCOMPARE(status(reply), QStringLiteral("error"));
        QCOMPARE(errorCode(reply), code);
    }

    void listingAndSearchKeepReservedCharacters()
    {
        Session session = loggedIn("alice", "secret1");
        const QMap<QString, QString> root = session.list("0");
        // QMap keeps its keys sorted, so the expected names are in alphabetical order whatever
        // order the server lists them in.
        QCOMPARE(root.keys(), (QStringList{"docs", "locked", "pics", "ro"}));
        QVERIFY(session.list(root["docs"]).contains("a b&c=d+e.txt"));
        // The words are a piece out of the middle of the file name. If & or = ended the value
        // early, or + turned into a blank, the search would look for another text and miss the
        // file.
        const KorvelServiceReply found = session.call("qorta_api_search", {{"dirid", "0"}, {"words", "b&c=d+e"}, {"thumbtype", "2"}});
        QCOMPARE(session.listingEntries(found).keys(), QStringList{"a b&c=d+e.txt"});
        const KorvelReplyNode entry = session.listingEntries(found).first();
        QCOMPARE(entry.textAt(u"md5"), md5("hello"));
        QCOMPARE(entry.textAt(u"full_path"), QStringLiteral("/docs/a b&c=d+e.txt"));
        QCOMPARE(entry.textAt(u"b_directory"), QStringLiteral("false"));
    }

    void errorCodesAndRights()
    {
        Session alice = loggedIn("alice", "secret1");
        const QMap<QString, QString> root = alice.list("0");
        // The 751 of this folder is the error injected by the fixture. The three 751 below come
        // from the rights "000000" instead.
        QCOMPARE(errorCode(alice.call("qorta_api_file_list_id", {{"dirid", root["locked"]}, {"thumbtype", "2"}})),
                 QStringLiteral("751"));
        // The id comes from listing the folder without rights, so the listing itself has to work
        // there; rename, delete and adding a folder are what is refused.
        const QString file = alice.list(root["ro"]).value("f.txt");
        QCOMPARE(errorCode(alice.call("qorta_api_kvfile_rename_id", {{"fileid", file}, {"newname", "g.txt"}, {"isdir", "false"}})),
                 QStringLiteral("751"));
        QCOMPARE(errorCode(alice.call("qorta_api_kvfile_del_id", {{"fileid", file}, {"isdir", "false"}})),
                 QStringLiteral("751"));
        QCOMPARE(errorCode(alice.call("qorta_api_dir_add_id", {{"dirid", root["ro"]}, {"dname", "n"}})),
                 QStringLiteral("751"));
        Session old = loggedIn("old", "oldpw123");
        QCOMPARE(errorCode(old.call("qorta_api_disk_info")), QStringLiteral("610"));
        Session broken = loggedIn("broken", "broken12");
        QCOMPARE(errorCode(broken.call("qorta_api_file_list_id", {{"dirid", "0"}, {"thumbtype", "2"}})),
                 QStringLiteral("752"));
        // The request is signed properly, so it passes the signature check and fails on the method
        // name alone.
        QCOMPARE(errorCode(alice.call("qorta_api_no_such_method")), QStringLiteral("1009"));
        // Text that is no id at all gives 1003, while the well-formed id 999999 that belongs to
        // nothing gives 1004 below.
        QCOMPARE(errorCode(alice.call("qorta_api_file_list_id", {{"dirid", "../1"}, {"thumbtype", "2"}})),
                 QStringLiteral("1003"));
        QCOMPARE(errorCode(alice.call("qorta_api_file_list_id", {{"dirid", "999999"}, {"thumbtype", "2"}})),
                 QStringLiteral("1004"));
    }

    void createRenameDelete()
    {
        Session session = loggedIn("alice", "secret1");
        QCOMPARE(status(session.call("qorta_api_dir_add_id", {{"dirid", "0"}, {"dname", "新目录"}})), QStringLiteral("ok"));
        // The same name a second time in the same folder is refused with a code of its own, and
        // the first folder stays: its id is looked up further down.
        QCOMPARE(errorCode(session.call("qorta_api_dir_add_id", {{"dirid", "0"}, {"dname", "新目录"}})),
                 QStringLiteral("1005"));
        // Names that look like paths, and names a reply could not carry (XML 1.0 has no place for
        // most control characters nor for U+FFFE and U+FFFF).
        const QStringList hostileNames{"..", "a/b", "../x", "", "  ", QString(QChar(1)), u"a\uFFFEb"_qs,
                                       u"\uFFFF"_qs, u"x\u001Fy"_qs, u"\u0008"_qs, QString(QChar(0)) + "z"};
        for (const QString &hostile : hostileNames)
            QCOMPARE(errorCode(session.call("qorta_api_dir_add_id", {{"dirid", "0"}, {"dname", hostile}})),
                     QStringLiteral("1003"));
        // The id is kept through the rename below: the folder is renamed and then deleted by this
        // same value.
        const QString id = session.list("0").value("新目录");
        // Skips the first five names, the path-like and blank ones, and leaves the six with
        // characters that XML cannot carry. The skip counts positions, so new path-like names
        // belong at the front of the list and the number has to follow.
        for (const QString &hostile : hostileNames.mid(5))
            QCOMPARE(errorCode(session.call("qorta_api_kvfile_rename_id", {{"fileid", id}, {"newname", hostile}, {"isdir", "true"}})),
                     QStringLiteral("1003"));
        // Tabs and line ends are XML characters: they stay allowed.
        QCOMPARE(status(session.call("qorta_api_dir_add_id", {{"dirid", "0"}, {"dname", "tab\there"}})), QStringLiteral("ok"));
        QVERIFY(session.list("0").contains("tab\there"));
        QCOMPARE(status(session.call("qorta_api_kvfile_rename_id", {{"fileid", id}, {"newname", "改名"}, {"isdir", "true"}})),
                 QStringLiteral("ok"));
        QVERIFY(session.list("0").contains("改名"));
        QCOMPARE(status(session.call("qorta_api_kvfile_del_id", {{"fileid", id}, {"isdir", "true"}})), QStringLiteral("ok"));
        QVERIFY(!session.list("0").contains("改名"));
        // Id 0 is the root folder, which can be listed but must not be deleted.
        QCOMPARE(status(session.call("qorta_api_kvfile_del_id", {{"fileid", "0"}, {"isdir", "true"}})), QStringLiteral("error"));
    }

    void diskAndUserInformation()
    {
        Session session = loggedIn("alice", "secret1");
        const KorvelServiceReply disk = session.call("qorta_api_disk_info");
        QCOMPARE(textAt(disk, {"qorta_api_disk_info", "disk", "id"}), QStringLiteral("d-alice"));
        QCOMPARE(textAt(disk, {"qorta_api_disk_info", "disk", "capacity"}), QStringLiteral("1000000"));
        // The text "hello" takes 5 bytes by itself, so a value above 5 shows that other files are
        // counted too. The size of the generated picture is not fixed here, hence no exact number.
        QVERIFY(textAt(disk, {"qorta_api_disk_info", "disk", "used_capacity"}).toLongLong() > 5);
        const KorvelServiceReply user = session.call("qorta_api_manage_vexa_user_info");
        // The login name in the reply is what the fixture gives as selvane.
        QCOMPARE(textAt(user, {"qorta_api_manage_vexa_user_info", "user_info", "bm_login_name"}), QStringLiteral("z1"));
    }

    void thumbnailsAndMediaAreGets()
    {
        Session session = loggedIn("alice", "secret1");
        const QString picture = session.list(session.list("0").value("pics")).value("p.jpg");
        const KorvelServiceReply reply =
            session.call("qorta_api_thumb_get_id", {{"diskid", "d-alice"}, {"fileid", picture}, {"thumbtype", "5"}});
        const QString url = textAt(reply, {"qorta_api_thumb_get_id", "thumb", "url"});
        QVERIFY(url.startsWith(m_server.baseURL()));
        // The replies hold full addresses while the client takes a request target, so the base
        // address is cut off. The check above makes sure that it is there to cut.
        const KVTestHttpResponse thumb = session.http.request("GET", url.mid(m_server.baseURL().size()).toLatin1());
        QCOMPARE(thumb.status, 200);
        const QImage image = QImage::fromData(thumb.body);
        // The picture is 640 by 480 and is scaled with its proportions kept: 640 / 3.2 = 200 and
        // 480 / 3.2 = 150.
        QCOMPARE(image.size(), QSize(200, 150));
        // The last component names the item and its version: an address of another version is gone.
        const QString last = url.section(u'/', -1);
        QVERIFY2(QRegularExpression(QStringLiteral("^%1-[0-9a-f]{32}\\.jpg$").arg(picture)).match(last).hasMatch(),
                 qPrintable(url));
        QString stale = url;
        // The address ends in ".jpg", so the fifth character from the end is the last hex digit of
        // the version. A 0 becomes 1 and anything else becomes 0, so the digit differs from the
        // real one in every case, and the address stays well formed.
        stale.replace(stale.size() - 5, 1, stale.at(stale.size() - 5) == u'0' ? u'1' : u'0');
        QCOMPARE(session.http.request("GET", stale.mid(m_server.baseURL().size()).toLatin1()).status, 404);
        QCOMPARE(errorCode(session.call("qorta_api_thumb_get_id", {{"diskid", "d"}, {"fileid", picture}, {"thumbtype", "3"}})),
                 QStringLiteral("1003"));

        // The parameter is called diskid, but this method takes the id of the file in it.
        const KorvelServiceReply video = session.call("qorta_api_file_vexa_get_video_url", {{"diskid", picture}, {"clienttype", "all"}});
        const QString media = textAt(video, {"qorta_api_file_vexa_get_video_url", "VideoUrl", "highUrl"});
        const QByteArray mediaPath = media.mid(m_server.baseURL().size()).toLatin1();
        // Both ends of a byte range are included, so 0-9 asks for ten bytes.
        const KVTestHttpResponse part = session.http.request("GET", mediaPath, {{"Range", "bytes=0-9"}});
        QCOMPARE(part.status, 206);
        QCOMPARE(part.body.size(), 10);
        QVERIFY(part.body.startsWith("\xff\xd8")); // the stored JPEG
        // A range that begins past the end of the file cannot be met, which HTTP answers with 416
        // rather than an empty 206.
        QCOMPARE(session.http.request("GET", mediaPath, {{"Range", "bytes=99999999-"}}).status, 416);
        // A target that climbs out of the media path must not reach the database in the state
        // folder.
        QCOMPARE(session.http.request("GET", "/media/../devserver.db").status, 404);
    }

    void tvListsAndBindings()
    {
        // The list needs two bindings, and the codes tell which one is absent. bob begins with
        // none and gets 700, after bind_cloud he gets 701, and after bind_tv_user the list is
        // answered.
        Session bob = loggedIn("bob", "bobpw123");
        QCOMPARE(errorCode(bob.call("qorta_api_manage_vexa_get_tv_file_by_page", {{"page", "1000"}, {"perpage", "1"}})),
                 QStringLiteral("700"));
        QCOMPARE(status(bob.call("qorta_api_manage_vexa_bind_cloud", {{"cloudno", "z2"}, {"cloudpwd", "p"}})), QStringLiteral("ok"));
        QCOMPARE(errorCode(bob.call("qorta_api_manage_vexa_get_tv_file_by_page", {{"page", "1000"}, {"perpage", "1"}})),
                 QStringLiteral("701"));
        QCOMPARE(status(bob.call("qorta_api_manage_vexa_bind_tv_user", {{"name", "tv2"}, {"pwd", "p"}})), QStringLiteral("ok"));
        QCOMPARE(status(bob.call("qorta_api_manage_vexa_get_tv_file_by_page", {{"page", "1000"}, {"perpage", "1"}})),
                 QStringLiteral("ok"));

        QCOMPARE(status(bob.call("qorta_api_manage_vexa_send_mobile_code", {{"mobile", "13912345678"}})), QStringLiteral("ok"));
        // A wrong code is refused without using up the one that was sent: the right code is still
        // accepted in the next call.
        QCOMPARE(errorCode(bob.call("qorta_api_manage_vexa_bind_mobile", {{"mobile", "13912345678"}, {"securityCode", "000000"}})),
                 QStringLiteral("1007"));
        QCOMPARE(status(bob.call("qorta_api_manage_vexa_bind_mobile", {{"mobile", "13912345678"}, {"securityCode", "123456"}})),
                 QStringLiteral("ok"));
        QCOMPARE(status(bob.call("qorta_api_manage_vexa_bind_email", {{"email", "bob@example.com"}})), QStringLiteral("ok"));
        const KorvelServiceReply user = bob.call("qorta_api_manage_vexa_user_info");
        QCOMPARE(textAt(user, {"qorta_api_manage_vexa_user_info", "user_info", "mobile"}), QStringLiteral("13912345678"));
        QCOMPARE(textAt(user, {"qorta_api_manage_vexa_user_info", "user_info", "email"}), QStringLiteral("bob@example.com"));

        // alice has both bindings from the fixture, so her list is answered without binding
        // anything first.
        Session alice = loggedIn("alice", "secret1");
        const KorvelServiceReply list = alice.call("qorta_api_manage_vexa_get_tv_file_by_page", {{"page", "1000"}, {"perpage", "1"}});
        QCOMPARE(textAt(list, {"qorta_api_manage_vexa_get_tv_file_by_page", "vexa_tv_bean", "content", "vexa_file_bean",
                               "program_name"}),
                 QStringLiteral("晚间新闻"));
        const QString file = alice.list(alice.list("0").value("docs")).value("a b&c=d+e.txt");
        QCOMPARE(status(alice.call("qorta_api_manage_vexa_upload_file_to_tv", {{"fileid", file}, {"isdir", "false"}})),
                 QStringLiteral("ok"));
        // The upload has to show up as a task that names the file by its full path, reserved
        // characters included.
        const KorvelServiceReply tasks = alice.call("qorta_api_manage_vexa_query_tasks");
        QCOMPARE(textAt(tasks, {"qorta_api_manage_vexa_query_tasks", "sync_tv_task_list", "result", "sync_tv_task_bean",
                                "file_full_path"}),
                 QStringLiteral("/docs/a b&c=d+e.txt"));
    }

    void registrationAndReset()
    {
        KVTestHttpClient http(m_server.port());
        // Builds a form as the account pages send it, with no signing key and no auth code, posts
        // it and returns the parsed reply. It catches the client by reference, so all the forms go
        // through the same one.
        const auto form = [&](const char *path, const QString &method, const QList<QPair<QString, QString>> &params) {
            KVWebServiceSignHelper helper = KVWebServiceSignHelper::defaultHelper();
            helper.addParam("method", method);
            for (const auto &p : params)
                helper.addParam(p.first, p.second);
            // The registration carries the device's description too, as the client sends it.
            if (method == QLatin1String("qorta_register_mobile")) {
                for (const char *key : {"systemInfo", "resolution", "clientType"})
                    helper.addParam(key, "iphone");
                helper.addParam("hardwareInfo", "ios");
                helper.addParam("browser", "none");
            }
            return parse(http.request("POST", QByteArray(path) + '?' + helper.getEncodeSignParamsAPI().toUtf8()).body);
        };
        const char *reg = "/orxauth/rest/user/register";
        const char *reset = "/orxauth/rest/user/resetpwd";
        QCOMPARE(status(form(reg, "qorta_register_code", {{"mobileNo", "13900000001"}})), QStringLiteral("ok"));
        // The code 999 is refused, and the code requested above still works for the registration
        // that follows.
        QCOMPARE(errorCode(form(reg, "qorta_register_mobile",
                                {{"mobileNo", "13900000001"}, {"password", "first1"}, {"securityCode", "999"}})),
                 QStringLiteral("1007"));
        QCOMPARE(status(form(reg, "qorta_register_mobile",
                             {{"mobileNo", "13900000001"}, {"password", "first1"}, {"securityCode", "123456"}})),
                 QStringLiteral("ok"));
        QVERIFY(Session(m_server.port()).login("13900000001", "first1"));
        QCOMPARE(status(form(reset, "qorta_resetpwd_code", {{"mobileNo", "13900000001"}})), QStringLiteral("ok"));
        QCOMPARE(status(form(reset, "qorta_resetpwd_mobile",
                             {{"mobileNo", "13900000001"}, {"password", "second2"}, {"securityCode", "123456"}})),
                 QStringLiteral("ok"));
        // The reset has to replace the password, not add one: the old one must stop working and
        // the new one must work.
        QVERIFY(!Session(m_server.port()).login("13900000001", "first1"));
        QVERIFY(Session(m_server.port()).login("13900000001", "second2"));
        // Signed with the API key instead of none: refused.
        KVWebServiceSignHelper keyed = KVWebServiceSignHelper::defaultHelper();
        keyed.addParam("method", "qorta_register_code");
        keyed.addParam("mobileNo", "13900000002");
        keyed.setSignKey(KVConfig::shared().signingKey());
        QCOMPARE(errorCode(parse(http.request("POST", QByteArray(reg) + '?' + keyed.getEncodeSignParamsAPI().toUtf8()).body)),
                 QStringLiteral("1001"));
    }

    void zippedReplies()
    {
        Session session = loggedIn("alice", "secret1");
        // The switch holds for the whole server, not for this session. It is turned off right
        // after the one call and before any check, because a failing check leaves the function and
        // would hand zipped replies to the tests after it.
        QVERIFY(m_server.control("zip on"));
        const KVTestHttpResponse zipped = session.callRaw("qorta_api_disk_info", {});
        QVERIFY(m_server.control("zip off"));
        QCOMPARE(zipped.header("Zip_enable"), QByteArray("true"));
        QCOMPARE(textAt(parse(RZGZipFile::decompress(zipped.body)), {"qorta_api_disk_info", "disk", "id"}),
                 QStringLiteral("d-alice"));
        // With the switch off again the header is absent altogether, not present with another
        // value.
        QVERIFY(session.callRaw("qorta_api_disk_info", {}).header("Zip_enable").isNull());
        // An injected error on the analytics endpoint is plain XML like its normal replies.
        QVERIFY(m_server.control("zip on\nbc error=1003 times=1"));
        KVTestHttpClient http(m_server.port());
        const KVTestHttpResponse analytics = http.request("POST", "/bc?ct=iphone", {}, RZGZipFile::compress("x"));
        // Resets the switch and the injected errors before the checks, for the same reason as
        // above.
        QVERIFY(m_server.control("zip off\nclear"));
        QVERIFY(analytics.header("Zip_enable").isNull());
        QCOMPARE(errorCode(parse(analytics.body)), QStringLiteral("1003"));
    }

    void analyticsEndpoint()
    {
        KVTestHttpClient http(m_server.port());
        // Records are parted by <@*@> and their fields by <!*!>. Each record has five fields, of
        // which the second to fourth are stored as user, event and param. The fourth field of the
        // first record is empty, which must not shift the time into its place.
        const QByteArray rows = QStringLiteral("1.0<!*!>alice<!*!>login<!*!><!*!>2013-05-01 10:00:00<@*@>"
                                               "1.0<!*!>alice<!*!>open_dir<!*!>docs<!*!>2013-05-01 10:00:01")
                                    .toUtf8();
        QCOMPARE(status(parse(http.request("POST", "/bc?ct=iphone", {}, RZGZipFile::compress(rows)).body)),
                 QStringLiteral("ok"));
        // Stored record by record, field by field.
        sqlite3 *db = nullptr;
        // The database is opened read-only beside the running server, so the test sees what was
        // really stored and cannot change it.
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(m_server.stateFolder() + "/state/devserver.db").constData(), &db,
                                 SQLITE_OPEN_READONLY, nullptr),
                 SQLITE_OK);
        sqlite3_stmt *rowsOf = nullptr;
        // If this fails the statement stays null, stepping it gives no row, and the comparison
        // below fails on an empty list.
        sqlite3_prepare_v2(db, "SELECT user, event, param FROM analytics ORDER BY rowid", -1, &rowsOf, nullptr);
        QStringList stored;
        while (sqlite3_step(rowsOf) == SQLITE_ROW) {
            for (int i = 0; i < 3; ++i)
                stored << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(rowsOf, i)));
        }
        // The statement has to go before the connection, since sqlite3_close refuses while one is
        // open. Both are released before the comparison, which may leave the function.
        sqlite3_finalize(rowsOf);
        sqlite3_close(db);
        QCOMPARE(stored, (QStringList{"alice", "login", "", "alice", "open_dir", "docs"}));
        QCOMPARE(status(parse(http.request("POST", "/bc?ct=iphone", {}, "not a container").body)),
                 QStringLiteral("error"));
        // This body unpacks well, but its only record has two fields instead of five. The one
        // before it fails earlier, at unpacking.
        QCOMPARE(status(parse(http.request("POST", "/bc?ct=iphone", {}, RZGZipFile::compress("one<!*!>field")).body)),
                 QStringLiteral("error"));
    }

    // The request log keeps every request line as sent but for the passwords and codes: the auth
    // code, the session id and the signature stay.
    void requestLogMasksOnlySecrets()
    {
        const KVConfig &config = KVConfig::shared();
        // The login sends its password encrypted, so the masked line can only be built by
        // encrypting it the same way. If the text were not found in the target, nothing would be
        // replaced and the check below would fail.
        const QString pwd = DesEncode(config.desExpansionVariant()).encryptUseDES("bobpw123", config.passwordKey());
        Session bob(m_server.port());
        QVERIFY(bob.login("bob", "bobpw123"));
        const QStringList afterLogin = m_server.requestLines();
        const QString login = QString::fromLatin1(loginTarget("bob", "bobpw123"));
        QVERIFY(afterLogin.contains("POST " + QString(login).replace("&pwd=" + pwd + "&", "&pwd=***&") + " HTTP/1.1"));
        // The connect request comes last in a login, and its sid is expected to be there.
        QVERIFY(afterLogin.last().contains("sid="));

        const QByteArray api = "/orxproxy/rest/api?";
        // Sends one target and compares the newest log line with it, the secret replaced. The
        // secret must occur exactly once, or the replacement would change more or less than
        // intended. A failing check here only leaves the lambda: it is recorded, and the calls
        // after it still run. No other request may come in between, as the last line is the one
        // compared.
        const auto sent = [&](const QByteArray &target, const QByteArray &secret, const QByteArray &masked) {
            KVTestHttpClient http(m_server.port());
            http.request("POST", target);
            QByteArray expected = target;
            QVERIFY2(expected.count(secret) == 1, target.constData());
            expected.replace(secret, masked);
            QCOMPARE(m_server.requestLines().last(), QString::fromUtf8("POST " + expected + " HTTP/1.1"));
        };
        // Values stand unescaped in the query, so a password may hold & and =. Masking has to
        // reach to the next real parameter: stopping at the first & would leave "ter=2+x" in the
        // log.
        sent(api + signedQuery(bob.authCode, "qorta_api_manage_vexa_bind_cloud", {{"cloudno", "z2"}, {"cloudpwd", "hun&ter=2+x"}}),
             "&cloudpwd=hun&ter=2+x&", "&cloudpwd=***&");
        sent(api + signedQuery(bob.authCode, "qorta_api_manage_vexa_bind_tv_user", {{"name", "tv2"}, {"pwd", "p&w"}}),
             "&pwd=p&w&", "&pwd=***&");
        sent(api + signedQuery(bob.authCode, "qorta_api_manage_vexa_bind_mobile",
                               {{"mobile", "13912345678"}, {"securityCode", "924681"}}),
             "&securityCode=924681&", "&securityCode=***&");
        KVWebServiceSignHelper reset = KVWebServiceSignHelper::defaultHelper();
        reset.addParam("method", "qorta_resetpwd_mobile");
        reset.addParam("mobileNo", "13900000009");
        // The password contains what looks like a securityCode parameter. Cutting at the first &
        // would give password=***&securityCode=***&securityCode=***, with three masks; the
        // expected line has two, since the first securityCode belongs to the password.
        reset.addParam("password", "s&securityCode=9");
        reset.addParam("securityCode", "111");
        sent("/orxauth/rest/user/resetpwd?" + reset.getEncodeSignParamsAPI().toUtf8(),
             "&password=s&securityCode=9&securityCode=111&", "&password=***&securityCode=***&");
        // A last look at the whole log, so that a secret is also caught in a line that was not
        // compared above. The auth code must still be readable in it.
        const QString lines = m_server.requestLines().join(u'\n');
        QVERIFY(lines.contains("authcode=" + bob.authCode + "&"));
        for (const char *secret : {"hun&ter", "p&w", "924681", "s&securityCode=9", "securityCode=111"})
            QVERIFY2(!lines.contains(QLatin1String(secret)), secret);
    }

    void logMasksSecrets()
    {
        // This test starts a server of its own, because it reads the standard error output and has
        // to end the process to get all of it. The folder is declared before the process, so it is
        // removed only after the process object is gone. The fixture is the one that the shared
        // server uses.
        QTemporaryDir state;
        QProcess server;
        server.start(QStringLiteral(KORVEL_DEVSERVER_PATH), {"--port", "0", "--state", state.path(), "--fixture",
                                                            m_server.stateFolder() + "/fixture.json"});
        QVERIFY(server.waitForReadyRead(10000));
        // Port 0 lets the system choose a free port, and the server prints its address once it
        // listens. The number after the last colon is the port.
        const int port = QString::fromUtf8(server.readAllStandardOutput()).section(u':', -1).trimmed().toInt();
        Session session(port);
        QVERIFY(session.login("alice", "secret1"));
        session.call("qorta_api_manage_vexa_bind_cloud", {{"cloudno", "z1"}, {"cloudpwd", "hunter2"}});
        // The escapes at the end are broken on purpose: the log has to show the target as it came,
        // without decoding or repairing it.
        QCOMPARE(session.http.request("GET", "/no%3Asuch%2Fpath%1%3").status, 404);
        // The output is read only after the process has ended, so that no line is still on its
        // way.
        server.terminate();
        QVERIFY(server.waitForFinished(5000));
        const QString log = QString::fromUtf8(server.readAllStandardError());
        // This log is stricter than the request log: the auth code, the session id and the
        // signature are masked here as well, while the request log keeps them.
        QVERIFY2(log.contains("authcode=***") && log.contains("sign=***") && log.contains("pwd=***") &&
                     log.contains("sid=***") && log.contains("cloudpwd=***"),
                 qPrintable(log));
        // Targets as sent, escapes included.
        QVERIFY2(log.contains("GET /no%3Asuch%2Fpath%1%3 -> 404"), qPrintable(log));
        QVERIFY(!log.contains(session.authCode));
        QVERIFY(!log.contains("hunter2"));
    }
};

// Runs with a QCoreApplication, so no display is needed; QImage works without one. The moc output
// is included below because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestDevServerApi)
#include "tst_api.moc"
