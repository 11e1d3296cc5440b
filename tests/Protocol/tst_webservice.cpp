// The web service's senders, reply decoding and dispatch, against a local recording peer.
#include "Model/KVAccountInfo.h"
#include "Protocol/KVWebServiceSignHelper.h"
#include "Protocol/KorvelReplyOutcome.h"
#include "Protocol/KorvelWebService.h"
#include "Protocol/KorvelWebServiceHelper.h"
#include "Protocol/RZGZipFile.h"
#include "Storage/KorvelAccountHelper.h"
#include "common/KVRecordingServiceDelegate.h"
#include "common/KVTestHttpPeer.h"

#include <QTemporaryDir>
#include <QtTest>

#include <thread>

namespace {

// What the peer answers when a test queues nothing else. Its status attribute is the "ok" that
// getErrorStatus returns in the sender test.
const QByteArray kOkReply = "<root status=\"ok\"><a>1</a></root>";

// Runs the main loop for the whole of ms, with no early exit. Tests use it where nothing more
// should arrive: a stray delegate call needs time and a running loop to show itself before the
// count is checked.
void spin(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The path and query of a URL the builders made for the peer.
QByteArray target(const QString &url)
{
    const QByteArray bytes = url.toUtf8();
    return bytes.mid(bytes.indexOf('/', QByteArray("http://").size()));
}

// One row of the sender table: a call on the service paired with the builder call that should
// yield the same URL. The arguments are written twice, in send and in url, so a change to one must
// be made to the other or the target comparison fails.
struct SenderCase
{
    const char *name;
    std::function<int(KorvelWebService &)> send;
    std::function<QString()> url; // the builder's URL for the same arguments
    // The name the recording delegate gives the callback. It need not be unique: deleting a file
    // and deleting a folder both arrive as "FSDeleteFile".
    const char *call;
    // Whether the caller's tag comes back with the reply. Rows with false expect an invalid
    // QVariant, even where the sender takes a tag argument.
    bool tagTravels;
    // True when the delegate has been called by the time send returns, false when the reply waits
    // for the main loop.
    bool sync;
};

// Builds the table afresh on every call. The lambdas that use the locals or uploadFile capture by
// value, so they stay usable after this function returns. Row order must not depend on anything
// that changes between calls, because the data function and the test function each build the table
// and share only an index.
QList<SenderCase> senderCases(const QString &uploadFile)
{
    using H = KorvelWebServiceHelper;
    using S = KorvelWebService;
    // "mytag" is the value the sender test looks for in rows whose tag travels.
    const QString a = "AUTH", d = "D1", t = "mytag";
    return {
        {"login", [=](S &s) { return s.Service_ASync_LoginWZ("user", "secret", t); },
         [] { return H::URL_LoginWZ("user", "secret"); }, "Login", true, false},
        {"sms for registration", [=](S &s) { return s.Service_ASync_GetSMSCheckNumForReg("13800000000", t); },
         [] { return H::URL_GetSMSCheckNumForReg("13800000000"); }, "GetSMSCheckNumForReg", true, false},
        {"registration",
         [=](S &s) { return s.Service_ASync_Reg("13800000000", "pw", "13800000000", "1234", t); },
         [] { return H::URL_Reg("13800000000", "pw", "13800000000", "1234"); }, "Reg", true, false},
        {"sms for reset", [](S &s) { return s.Service_ASync_GetSMSCheckNumForResetPwd("13800000000"); },
         [] { return H::URL_GetSMSCheckNumForResetPwd("13800000000"); }, "GetSMSCheckNumForResetPwd", false,
         false},
        {"reset", [](S &s) { return s.Service_ASync_ResetPwd("13800000000", "pw", "1234"); },
         [] { return H::URL_ResetPwd("13800000000", "pw", "1234"); }, "ResetPwd", false, false},
        {"connect", [=](S &s) { return s.Service_Async_Connect("SID 1", t); },
         [] { return H::URL_Connect("SID 1"); }, "Connect", true, true},
        {"list", [=](S &s) { return s.Service_Async_GetFileListAPI(a, d, "0", false, t); },
         [=] { return H::URL_GetFileListAPI(a, d, "0"); }, "GetFileList", true, false},
        {"file", [=](S &s) { return s.Service_Async_GetFileAPI(a, d, "F1", false, t); },
         [=] { return H::URL_GetFileAPI(a, d, "F1"); }, "GetFile", true, false},
        {"thumb", [=](S &s) { return s.Service_Async_GetFileThumbAPI(a, d, "F1", "2", false, t); },
         [=] { return H::URL_GetFileThumbAPI(a, d, "F1", "2"); }, "GetFileThumb", true, false},
        {"download task",
         [=](S &s) { return s.Service_Async_FSGetDownloadTaskAPI(a, d, "F1", "a.JPG", 5000000000, t); },
         [=] { return H::URL_FSGetDownloadTaskAPI(a, d, "F1", "a.JPG", 5000000000); }, "FSGetDownloadTask",
         true, false},
        {"upload task",
         [=](S &s) {
             // The size 3 matches the three bytes initTestCase writes to the upload file. The name
             // mixes a non-ASCII character, a space and a dot, so the sent target has to agree
             // with the builder on how those are encoded.
             return s.Service_Async_FSGetUploadTaskAPI(a, d, "7", "名 1.jpg", uploadFile, 3,
                                                       "2013-05-01 10:00:00", false, t);
         },
         [=] {
             return H::URL_FSGetUploadTaskAPI(a, d, "7", "名 1.jpg", uploadFile, 3, "2013-05-01 10:00:00");
         },
         "FSGetUploadTast", true, false},
        {"delete file", [=](S &s) { return s.Service_Async_DeleteFileAPI(a, d, "F1", false, t); },
         [=] { return H::URL_DeleteFileAPI(a, d, "F1"); }, "FSDeleteFile", false, true},
        {"delete folder", [=](S &s) { return s.Service_Async_DeleteDirAPI(a, d, "7", false, t); },
         [=] { return H::URL_DeleteDirAPI(a, d, "7"); }, "FSDeleteFile", false, true},
        {"disk info", [=](S &s) { return s.Service_Async_GetDiskInfoAPI(a, false, t); },
         [=] { return H::URL_GetDiskInfoAPI(a); }, "GetDiskInfo", false, false},
        {"search", [=](S &s) { return s.Service_Async_FileSearchAPI(a, d, "0", "a&b #c", false, t); },
         [=] { return H::URL_FileSearchAPI(a, d, "0", "a&b #c"); }, "FileSearch", false, true},
        {"new folder", [=](S &s) { return s.Service_Async_CreateDirAPI(a, d, "0", "新建", false, t); },
         [=] { return H::URL_CreateDirAPI(a, d, "0", "新建"); }, "CreateDir", true, true},
        {"rename file", [=](S &s) { return s.Service_Async_RenameFileAPI(a, d, "F1", "b.txt", false, t); },
         [=] { return H::URL_RenameFileAPI(a, d, "F1", "b.txt"); }, "RenameFile", false, true},
        {"rename folder", [=](S &s) { return s.Service_Async_RenameDirAPI(a, d, "7", "x", false, t); },
         [=] { return H::URL_RenameDirAPI(a, d, "7", "x"); }, "RenameDir", false, true},
        {"user info", [=](S &s) { return s.Service_Async_GetUserInfoAPI(a); },
         [=] { return H::URL_GetUserInfoAPI(a); }, "GetUserInfo", false, false},
        {"bind code", [=](S &s) { return s.Service_Async_GetBindCheckCodeAPI(a, "139"); },
         [=] { return H::URL_GetBindCheckCodeAPI(a, "139"); }, "GetBindCheckCode", false, false},
        {"bind mobile", [=](S &s) { return s.Service_Async_BindMobileAPI(a, "139", "88"); },
         [=] { return H::URL_BindMobileAPI(a, "139", "88"); }, "BindMobile", false, false},
        {"bind email", [=](S &s) { return s.Service_Async_BindEmailAPI(a, "a@b.c"); },
         [=] { return H::URL_BindEmailAPI(a, "a@b.c"); }, "BindEmail", false, false},
        {"bind cloud", [=](S &s) { return s.Service_Async_BindZRBAPI(a, "c1", "pw"); },
         [=] { return H::URL_BindZRBAPI(a, "c1", "pw"); }, "BindZRB", false, false},
        {"bind tv", [=](S &s) { return s.Service_Async_BindTVAPI(a, "tv1", "pw"); },
         [=] { return H::URL_BindTVAPI(a, "tv1", "pw"); }, "BindTV", false, false},
        {"tv list", [=](S &s) { return s.Service_Async_GetTVListAPI(a, "1000", "1"); },
         [=] { return H::URL_GetTVListAPI(a, "1000", "1"); }, "GetTVList", false, false},
        {"push to tv", [=](S &s) { return s.Service_Async_SynTVAPI(a, "F1", true); },
         [=] { return H::URL_SynTVAPI(a, "F1", true); }, "SynTV", false, false},
        {"tv tasks", [=](S &s) { return s.Service_Async_GetTVTaskAPI(a); },
         [=] { return H::URL_GetTVTaskAPI(a); }, "GetTVTask", false, false},
        {"video url", [=](S &s) { return s.Service_Async_GetVideoUrl(a, "F1", t); },
         [=] { return H::URL_GetVideoUrl(a, "F1"); }, "GetVideoUrl", true, false},
    };
}

} // namespace

// Runs the real service over HTTP against a peer in the same process. The API base, login URL,
// network address and signing clock are static or shared settings, not members of a service, so
// init sets them again before each test and data row; that also undoes the base change a login
// test makes.
class TestWebService : public QObject
{
    Q_OBJECT

    std::unique_ptr<KVTestHttpPeer> peer;
    // Shared by all tests and removed with its contents when the test object is destroyed, so
    // tests that write here use file names of their own.
    QTemporaryDir dir;
    QString uploadFile;

    // Waits, running the main loop, until the delegate has count calls.
    static bool waitForCalls(const KVRecordingServiceDelegate &delegate, int count, int timeoutMs = 5000)
    {
        // Success means at least count calls, not exactly count. A test that must rule out extra
        // calls spins afterwards and compares the size itself.
        QElapsedTimer clock;
        clock.start();
        // The size is tested before any events run, so calls a synchronous sender has already
        // delivered end the wait at once.
        while (delegate.calls.size() < count && clock.elapsed() < timeoutMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return delegate.calls.size() >= count;
    }

    // One GetFileList request answered by reply; the call it produced.
    KVServiceCall listingAnsweredWith(const KVTestHttpReply &reply)
    {
        // A queued reply is used before the handler set in init, so this one request gets it and
        // later ones fall back to the handler.
        peer->enqueue(reply);
        KorvelWebService service;
        KVRecordingServiceDelegate delegate;
        service.setDelegate(&delegate);
        // A refused send or a timeout yields a default call. Its empty name then fails the
        // caller's first comparison, so the helper needs no assertion of its own.
        if (service.Service_Async_GetFileListAPI("AUTH", "D1", "0", false, "t") != 0 ||
            !waitForCalls(delegate, 1))
            return {};
        return delegate.calls.first();
    }

private slots:
    // Qt Test runs this once, before the first test. The file object closes when the function
    // ends, which puts the three bytes on disk before any sender reads them.
    void initTestCase()
    {
        uploadFile = dir.filePath("upload.bin");
        QFile file(uploadFile);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("abc") == 3);
    }

    // Qt Test runs this before each test function and each data row, so request counts start at
    // zero and no queued reply is left over.
    void init()
    {
        // The peer has to exist first: the three addresses below are made from its port.
        peer = std::make_unique<KVTestHttpPeer>();
        peer->setHandler([](const KVTestHttpRecord &) { return KVTestHttpReply::withBody(kOkReply); });
        KorvelWebServiceHelper::setProxyURL(QString::fromUtf8(peer->url("/orxproxy/rest/api")));
        KorvelWebServiceHelper::setCommCtrlURL(QString::fromUtf8(peer->url("/orxauth/rest/user/login")));
        KorvelAccountHelper::sharedKorvelAccountHelper().setCurNetworkAddress(
            QStringLiteral("127.0.0.1:%1").arg(peer->port()));
        // A fixed time lets a URL built after the send equal the one that was sent. With a running
        // clock, anything in the URL that depends on the time could differ between the two.
        KVWebServiceSignHelper::setCurrentDateTimeForTesting(QDateTime(QDate(2013, 5, 1), QTime(10, 0)));
    }

    // Runs after each test, including a failed one. The services are locals of the test functions,
    // so they are gone before the peer is.
    void cleanup()
    {
        KVWebServiceSignHelper::setCurrentDateTimeForTesting(QDateTime());
        peer.reset();
    }

    // The rows carry only an index, since a SenderCase would have to be registered as a metatype
    // to be a column. The test function looks the case up again.
    void sendersSendTheBuildersURLsAndDispatchByKind_data()
    {
        QTest::addColumn<int>("index");
        const auto cases = senderCases(uploadFile);
        for (int i = 0; i < cases.size(); ++i)
            QTest::newRow(cases[i].name) << i;
    }
    void sendersSendTheBuildersURLsAndDispatchByKind()
    {
        QFETCH(int, index);
        const SenderCase c = senderCases(uploadFile)[index];
        KorvelWebService service;
        KVRecordingServiceDelegate delegate;
        service.setDelegate(&delegate);

        // Zero means the request was accepted, not that it succeeded. Refused arguments give -1,
        // as missingArgumentsSendNothing checks.
        QCOMPARE(c.send(service), 0);
        // A synchronous sender has delivered before it returns; an asynchronous one never has.
        QCOMPARE(delegate.calls.size(), c.sync ? 1 : 0);
        QVERIFY(waitForCalls(delegate, 1));
        // Leaves time for a second delivery of the same reply, which the exact count on the next
        // line would catch.
        spin(20);
        QCOMPARE(delegate.calls.size(), 1);

        const KVServiceCall call = delegate.calls.first();
        QCOMPARE(call.name, QString(c.call));
        QCOMPARE(call.status, 200);
        QCOMPARE(KorvelWebServiceHelper::getErrorStatus(call.result), QString("ok"));
        QCOMPARE(call.tag, c.tagTravels ? QVariant(QString("mytag")) : QVariant());
        QVERIFY(call.onMainThread);

        // value(0) gives an empty record when nothing was received, so the comparisons fail with a
        // readable message where an index would assert.
        const KVTestHttpRecord got = peer->requests().value(0);
        QCOMPARE(got.method, QByteArray("POST"));
        // Parameters are checked in the path and query, although the method is POST. The URL is
        // built here a second time, after the send.
        QCOMPARE(got.target, target(c.url()));
    }

    // Each entry leaves out one required argument and must return -1 without a request or a
    // delegate call. The accepted send at the end shows that the silence comes from the refusals
    // and not from a dead peer or service.
    void missingArgumentsSendNothing()
    {
        KorvelWebService service;
        KVRecordingServiceDelegate delegate;
        service.setDelegate(&delegate);
        // none is a null string, while other entries pass an empty literal, so both kinds of
        // missing value are tried.
        const QString a = "AUTH", none;
        const KVNetworkTaskPtr task = std::make_shared<KVNetworkTask>();
        // Ten bytes give a single block, index 0. That makes index 1 the first one out of range in
        // the block download entry below.
        task->setBlocks(KVNetworkTaskBlock::split(10));
        const QList<std::function<int()>> refused = {
            [&] { return service.Service_ASync_LoginWZ("user", "", "t"); },
            [&] { return service.Service_ASync_LoginWZ(none, "pw", "t"); },
            [&] { return service.Service_ASync_Reg("n", "pw", "138", "", "t"); },
            [&] { return service.Service_ASync_GetSMSCheckNumForResetPwd(""); },
            [&] { return service.Service_ASync_ResetPwd("138", "pw", none); },
            [&] { return service.Service_Async_Connect(none, "t"); },
            [&] { return service.Service_Async_GetFileListAPI(a, "D1", none, false, "t"); },
            [&] { return service.Service_Async_GetFileListAPI(none, "D1", "0", false, "t"); },
            [&] { return service.Service_Async_GetFileThumbAPI(a, none, "F1", "2", false, "t"); },
            [&] { return service.Service_Async_DeleteDirAPI(a, none, "7", false, "t"); },
            [&] { return service.Service_Async_DeleteFileAPI(a, "D1", none, false, "t"); },
            [&] { return service.Service_Async_RenameDirAPI(a, none, "7", "x", false, "t"); },
            [&] { return service.Service_Async_RenameFileAPI(a, "D1", "F1", none, false, "t"); },
            [&] { return service.Service_Async_FileSearchAPI(a, "D1", "0", none, false, "t"); },
            [&] { return service.Service_Async_CreateDirAPI(a, "D1", "0", none, false, "t"); },
            [&] { return service.Service_Async_FSGetDownloadTaskAPI(a, "D1", none, "a", 1, "t"); },
            [&] {
                return service.Service_Async_FSGetUploadTaskAPI(a, "D1", "7", "a", uploadFile, 3, none, false,
                                                                "t");
            },
            [&] { return service.Service_Async_GetBindCheckCodeAPI(a, none); },
            [&] { return service.Service_Async_GetTVTaskAPI(none); },
            [&] { return service.Service_Async_DownloadFile("http://x/", none, {}, "t"); },
            [&] { return service.Service_Async_GetFileThumb_AddQueue(a, "D1", "F1", none, "t"); },
            [&] { return service.Service_Async_DownloadFile_AddQueue("", "key", "t"); },
            [&] { return service.Service_Async_DownloadFile_AddQueue("http://x/", none, "t"); },
            [&] { return service.Service_Async_FSGetDownloadTaskBlockData_AddQueue(nullptr, 0, "t"); },
            [&] {
                return service.Service_Async_FSGetDownloadTaskBlockData_AddQueue(task, 1, "t");
            }, // no such block
            [&] {
                // Block 0 exists here, but the path names a file that no test creates.
                return service.Service_Async_FSGetUploadTaskBlockData_AddQueue(task, 0, dir.filePath("gone"),
                                                                               "t");
            },
        };
        // The message is the position in the list, the only way to tell which entry failed.
        for (int i = 0; i < refused.size(); ++i)
            QVERIFY2(refused[i]() == -1, qPrintable(QString::number(i)));
        // The queues are closed although nothing was accepted into them. If a refused add had left
        // an entry behind, this would send it and the request count would show it.
        service.Service_Async_GetFileThumb_EndQueue();
        service.Service_Async_DownloadFile_EndQueue();
        service.Service_Async_FSGetDownloadTaskBlockData_EndQueue();
        service.Service_Async_FSGetUploadTaskBlockData_EndQueue();
        spin(100);
        QCOMPARE(peer->requestCount(), 0);
        QVERIFY(delegate.calls.isEmpty());

        // An empty folder id is not a missing one.
        QCOMPARE(service.Service_Async_GetFileListAPI(a, "D1", "", false, "t"), 0);
        QVERIFY(waitForCalls(delegate, 1));
    }

    void downloadsAFileToItsDestination()
    {
        peer->enqueue(KVTestHttpReply::withBody("file bytes"));
        KorvelWebService service;
        KVRecordingServiceDelegate delegate;
        service.setDelegate(&delegate);
        const QString path = dir.filePath("download.bin");
        // Holds the latest progress value. The lambda refers to this local, so the test must wait
        // for the download to end before returning.
        qint64 received = 0;
        QCOMPARE(service.Service_Async_DownloadFile(
                     QString::fromUtf8(peer->url("/pic/1.jpg?x=1")), path,
                     [&received](const KVHttpProgress &p) { received = p.received; }, "t"),
                 0);
        QVERIFY(waitForCalls(delegate, 1));
        QCOMPARE(delegate.calls[0].name, QString("DownloadFile"));
        // The text handed to the delegate is the destination path, not the content, which is read
        // from the file below.
        QCOMPARE(delegate.calls[0].text, path);
        QCOMPARE(delegate.calls[0].tag, QVariant("t"));
        // Downloads go out as GET with the given URL untouched, unlike the API senders, which
        // POST.
        QCOMPARE(peer->requests().value(0).requestLine, QByteArray("GET /pic/1.jpg?x=1 HTTP/1.1"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("file bytes"));
        // "file bytes" is 4 + 1 + 5 = 10 bytes, so the last progress report has to cover the whole
        // body.
        QCOMPARE(received, 10);
    }

    // The readable column says whether the delegate should get a parsable result. In the other
    // rows the reply is still delivered, with its status and tag, but with an empty result.
    void decodesReplyBodies_data()
    {
        // The blanks around x are deliberate: the test expects textAt to return "x" without them.
        const QByteArray xml = "<qorta_api_file_list_id status=\"ok\"><n> x </n></qorta_api_file_list_id>";
        QByteArray damaged = RZGZipFile::compress(xml);
        // Changes one byte near the front of an otherwise good container, so only the header check
        // can tell it from the "zipped" row.
        damaged[5] = char(0x7f);
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("zip");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("readable");
        QTest::newRow("xml") << 200 << QByteArray() << xml << true;
        // A good body does not help here: with status 500 the result is expected to be empty.
        QTest::newRow("error status with xml") << 500 << QByteArray() << xml << false;
        QTest::newRow("ok") << 200 << QByteArray() << QByteArray("ok") << false;
        QTest::newRow("ok with a line break is xml text")
            << 200 << QByteArray() << QByteArray("ok\n") << false;
        QTest::newRow("blank") << 200 << QByteArray() << QByteArray(" \r\n\t ") << false;
        QTest::newRow("empty") << 200 << QByteArray() << QByteArray() << false;
        // The bytes 0xff and 0xfe never occur in valid UTF-8, so this body fails at text decoding,
        // before its tags matter.
        QTest::newRow("not utf-8") << 200 << QByteArray() << QByteArray("<a>\xff\xfe</a>") << false;
        QTest::newRow("not xml") << 200 << QByteArray() << QByteArray("<a><b></a>") << false;
        QTest::newRow("zipped") << 200 << QByteArray("true") << RZGZipFile::compress(xml) << true;
        QTest::newRow("zipped, stored")
            << 200 << QByteArray("true") << RZGZipFile::createDataWithHeader(xml, false) << true;
        QTest::newRow("zipped, damaged header") << 200 << QByteArray("true") << damaged << false;
        QTest::newRow("zipped, not a container") << 200 << QByteArray("true") << xml << false;
        QTest::newRow("zipped, empty") << 200 << QByteArray("true") << QByteArray() << false;
        // The header value is matched exactly. "TRUE" does not switch unzipping on, so the plain
        // XML is read as it stands; the same body sent with "true" is the unreadable "not a
        // container" row.
        QTest::newRow("zip flag not true") << 200 << QByteArray("TRUE") << xml << true;
    }
    void decodesReplyBodies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, zip);
        QFETCH(QByteArray, body);
        QFETCH(bool, readable);
        KVTestHttpReply reply = KVTestHttpReply::withBody(body, status);
        // A null zip column means the header is left out altogether, which is why the test is
        // isNull and not isEmpty.
        if (!zip.isNull())
            reply.headers = {{"Zip_enable", zip}};
        const KVServiceCall call = listingAnsweredWith(reply);
        QCOMPARE(call.name, QString("GetFileList"));
        QCOMPARE(call.status, status);
        QCOMPARE(call.tag, QVariant("t"));
        if (!readable) {
            // Name, status and tag were already compared above, so an unreadable body is told from
            // a lost reply by the result alone.
            QVERIFY(call.result.isEmpty());
            return;
        }
        const KorvelReplyNode root = KorvelReplyNode::root(call.result);
        QVERIFY(!root.isNull());
        QCOMPARE(root.attribute(u"status"), QString("ok"));
        QCOMPARE(root.textAt(u"n"), QString("x"));
    }

    void loginReplySetsTheAPIBaseOnlyOnSuccess_data()
    {
        // Puts together a login reply from its two separate success signals, the status attribute
        // and the success element, so that the rows can make them disagree.
        const auto login = [](const char *status, const char *success, const QByteArray &servers) {
            return QByteArray("<qorta_login status=\"") + status + "\"><result_info><success>" + success +
                   "</success><code>SID</code><servers>" + servers + "</servers></result_info></qorta_login>";
        };
        const QByteArray proxy = "<server><type>proxy</type><url>10.0.0.9:8080</url></server>";
        const QByteArray other = "<server><type>transfer</type><url>10.0.0.7</url></server>";
        const QByteArray last = "<server><type>proxy</type><url>10.0.0.10</url></server>";
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("base"); // null: unchanged
        QTest::newRow("one proxy") << 200 << login("ok", "true", proxy)
                                   << "http://10.0.0.9:8080/orxproxy/rest/api";
        QTest::newRow("proxy among others")
            << 200 << login("ok", "true", other + proxy + other) << "http://10.0.0.9:8080/orxproxy/rest/api";
        QTest::newRow("last proxy wins")
            << 200 << login("ok", "true", proxy + last) << "http://10.0.0.10/orxproxy/rest/api";
        // This row and the next two each spoil one condition: the success element, the status
        // attribute, then the HTTP status. A base change needs all three to be good.
        QTest::newRow("no success") << 200 << login("ok", "false", proxy) << QString();
        QTest::newRow("error status") << 200 << login("error", "true", proxy) << QString();
        QTest::newRow("not 200") << 500 << login("ok", "true", proxy) << QString();
        QTest::newRow("no proxy") << 200 << login("ok", "true", other) << QString();
    }
    void loginReplySetsTheAPIBaseOnlyOnSuccess()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, base);
        // Read before the login is sent. It is the peer's address from init, and the rows with a
        // null base expect it to be kept.
        const QString before = KorvelWebServiceHelper::getProxyURL();
        peer->enqueue(KVTestHttpReply::withBody(body, status));
        KorvelWebService service;
        KVRecordingServiceDelegate delegate;
        service.setDelegate(&delegate);
        QCOMPARE(service.Service_ASync_LoginWZ("user", "pw", "t"), 0);
        // The base is changed by the reply, not by the send, so it may only be compared once the
        // delegate has been called.
        QVERIFY(waitForCalls(delegate, 1));
        QCOMPARE(delegate.calls[0].name, QString("Login")); // the reply call comes in every case
        QCOMPARE(KorvelWebServiceHelper::getProxyURL(), base.isNull() ? before : base);
    }

    // A request that gets no HTTP reply is reported through a failure call, and only to a delegate
    // that says it handles failures. The test also collects the log to check how often errors are
    // written and that the authorization value stays out of them.
    void failuresReachOnlyDelegatesThatHandleThem()
    {
        QStringList logged;
        // qInstallMessageHandler takes a plain function pointer, so the lambda cannot capture the
        // list and reaches it through this static pointer. The assignment is separate because a
        // static initializer would run only once.
        static QStringList *sink;
        sink = &logged;
        const auto previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &text) { sink->append(text); });
        KorvelWebServiceHelper::setProxyURL(QString::fromUtf8(peer->url("/orxproxy/rest/api")));
        peer->setHandler([](const KVTestHttpRecord &) { return KVTestHttpReply::hangUp(); });

        // Both passes use the same peer, so its request count keeps growing from the first to the
        // second.
        for (const bool handles : {true, false}) {
            KorvelWebService service;
            KVRecordingServiceDelegate delegate;
            delegate.reportsFailures = handles;
            service.setDelegate(&delegate);
            QCOMPARE(service.Service_Async_GetFileListAPI("SECRETAUTH", "D1", "0", false, "t"), 0);
            if (handles) {
                QVERIFY(waitForCalls(delegate, 1));
                QCOMPARE(delegate.calls[0].name, QString("Failed"));
                QCOMPARE(delegate.calls[0].tag, QVariant("t"));
            } else {
                QVERIFY(peer->waitForRequests(2));
                // Nothing announces a failure that is not reported, so the test gives one time to
                // arrive and then checks that none did.
                spin(200);
                QVERIFY(delegate.calls.isEmpty());
            }
        }
        // A builder that makes no URL (no disk id for a delete) gives a request that fails at once.
        KorvelWebService service;
        KVRecordingServiceDelegate delegate;
        service.setDelegate(&delegate);
        // A missing disk id is not refused here as it is for a folder delete, which returns -1.
        // The send is accepted with 0 and the failure comes through the delegate.
        QCOMPARE(service.Service_Async_DeleteFileAPI("AUTH", QString(), "F1", false, "t"), 0);
        QCOMPARE(delegate.names(), QStringList({"Failed"})); // synchronous: already delivered
        // The tag is dropped for deletes, on failure as on success; compare the false in their
        // rows of the sender table.
        QCOMPARE(delegate.calls[0].tag, QVariant());

        // The old handler has to be back before logged goes out of scope, since the lambda writes
        // to it through sink.
        qInstallMessageHandler(previous);
        // Three sends fail in this test, but only two lines with this prefix are expected.
        QCOMPARE(logged.filter("request error:").size(), 2);
        QVERIFY(!logged.join('\n').contains("SECRETAUTH"));
    }

    // The end-of-upload request reports to the function passed with it, whatever the outcome, and
    // leaves the delegate alone. Three rounds cover a good reply, an HTTP error and a dropped
    // connection.
    void uploadEndCallsNoDelegateButItsCompletion()
    {
        KorvelWebService service;
        KVRecordingServiceDelegate delegate;
        service.setDelegate(&delegate);
        const KVNetworkTaskPtr task = std::make_shared<KVNetworkTask>();
        task->setID("S1");
        task->setTask_no("T1");
        // This request goes to the task's own transfer URL, not to the API base, so the task has
        // to point at the peer.
        task->setTransferURL(QString::fromUtf8(peer->url("/transfer")));

        QList<KorvelUploadTaskEndOutcome> outcomes;
        const auto collect = [&outcomes](const KorvelUploadTaskEndOutcome &o) { outcomes << o; };
        // The two queued replies are used up by the first two rounds. The third finds the queue
        // empty and meets the handler below.
        peer->enqueue(KVTestHttpReply::withBody("<r status=\"ok\"/>"));
        peer->enqueue(KVTestHttpReply::withBody("", 500));
        // Every request from here on (and curl's retry on a fresh connection) is hung up on.
        peer->setHandler([](const KVTestHttpRecord &) { return KVTestHttpReply::hangUp(); });
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(service.Service_Async_FSGetUploadTaskEndAPI(task, collect), 0);
            // Waiting for each outcome before the next send keeps the outcomes in the order of the
            // replies, which the index checks below rely on.
            QTRY_COMPARE_WITH_TIMEOUT(outcomes.size(), i + 1, 5000);
        }
        QCOMPARE(service.Service_Async_FSGetUploadTaskEndAPI(task), 0); // nobody asked
        QVERIFY(peer->waitForRequests(4));
        spin(100);
        QVERIFY(delegate.calls.isEmpty());

        QVERIFY(outcomes[0].answered);
        QCOMPARE(outcomes[0].status, 200);
        QCOMPARE(KorvelWebServiceHelper::getErrorStatus(outcomes[0].result), QString("ok"));
        // answered means that an HTTP reply came, even one with status 500. It is false only for
        // the round that was hung up on, and there error holds the text.
        QVERIFY(outcomes[1].answered);
        QCOMPARE(outcomes[1].status, 500);
        QVERIFY(outcomes[1].result.isEmpty());
        QVERIFY(!outcomes[2].answered);
        QVERIFY(!outcomes[2].error.isEmpty());
        QVERIFY(peer->requests().value(0).target.startsWith("/transfer?"));
        QVERIFY(peer->requests().value(0).target.contains("method=endup"));
    }

    // A synchronous send must not run the main loop while it waits, or replies to earlier requests
    // would be delivered in the middle of the caller's code.
    void syncSendDeliversBeforeRepliesThatArrivedEarlier()
    {
        KorvelWebService service;
        KVRecordingServiceDelegate delegate;
        service.setDelegate(&delegate);
        QCOMPARE(service.Service_Async_GetFileListAPI("AUTH", "D1", "0", false, "t"), 0);
        QVERIFY(peer->waitForRequests(1));
        // A plain sleep runs no events. Using spin here would deliver the listing first and defeat
        // the test.
        QThread::msleep(100); // its reply is now waiting for the main thread
        QCOMPARE(service.Service_Async_Connect("SID", "c"), 0);
        // Only the synchronous call has been delivered, though the listing was answered earlier.
        // The listing follows once the loop runs.
        QCOMPARE(delegate.names(), QStringList({"Connect"}));
        QVERIFY(waitForCalls(delegate, 2));
        QCOMPARE(delegate.names(), QStringList({"Connect", "GetFileList"}));
    }

    // Senders may be called from a thread without a Qt event loop; the delegate is still called on
    // the main thread.
    void sendsFromTheUploadWorkerAndRepliesOnTheMainThread()
    {
        KorvelWebService service;
        KVRecordingServiceDelegate delegate;
        service.setDelegate(&delegate);
        // Starts at -2, which is neither the accepted 0 nor the refused -1, so a result that was
        // never assigned is recognizable.
        int result = -2;
        std::thread worker([&] {
            result = service.Service_Async_FSGetUploadTaskAPI("AUTH", "D1", "7", "a.jpg", uploadFile, 3,
                                                              "2013-05-01 10:00:00", false, "w");
        });
        // The join makes it legal to read result here. The main thread runs no events until then,
        // so the send has to finish without its help.
        worker.join();
        QCOMPARE(result, 0);
        QVERIFY(waitForCalls(delegate, 1));
        QCOMPARE(delegate.calls[0].name, QString("FSGetUploadTast"));
        QVERIFY(delegate.calls[0].onMainThread);
    }

    void destroyingTheServiceInFlightCallsNothing()
    {
        peer->setHandler([](const KVTestHttpRecord &) {
            KVTestHttpReply reply = KVTestHttpReply::withBody(kOkReply);
            // Holds every reply back for 150 ms, so that the requests are still open when the
            // service is destroyed.
            reply.delayMs = 150;
            return reply;
        });
        KVRecordingServiceDelegate delegate;
        auto service = std::make_unique<KorvelWebService>();
        service->setDelegate(&delegate);
        const KVNetworkTaskPtr task = std::make_shared<KVNetworkTask>();
        task->setID("S1");
        task->setTask_no("T1");
        task->setTransferURL(QString::fromUtf8(peer->url("/transfer")));
        // Large enough to have the blocks 0, 1 and 2 that are queued below.
        task->setBlocks(KVNetworkTaskBlock::split(600000));
        bool ended = false;
        QCOMPARE(service->Service_Async_GetFileListAPI("AUTH", "D1", "0", false, "t"), 0);
        QCOMPARE(service->Service_Async_FSGetUploadTaskEndAPI(task, [&ended](const auto &) { ended = true; }),
                 0);
        service->Service_Async_FSGetDownloadTaskBlockData_BeginQueue();
        for (int i = 0; i < 3; ++i)
            service->Service_Async_FSGetDownloadTaskBlockData_AddQueue(task, i, "b");
        service->Service_Async_FSGetDownloadTaskBlockData_EndQueue();
        // One listing, one end request and three blocks make 5. Waiting for all of them ensures
        // each has reached the peer, so none is merely dropped from a queue.
        QVERIFY(peer->waitForRequests(5));
        service.reset();
        // 400 ms is well past the 150 ms delay, so a late reply would have had time to reach the
        // delegate or the completion.
        spin(400);
        QVERIFY(delegate.calls.isEmpty());
        QVERIFY(!ended);

        // A delegate may destroy the service from inside one of its calls.
        peer->setHandler([](const KVTestHttpRecord &) { return KVTestHttpReply::withBody(kOkReply); });
        service = std::make_unique<KorvelWebService>();
        service->setDelegate(&delegate);
        // The lambda refers to the unique_ptr itself, so the first call destroys the service while
        // it is still delivering. The service must not touch its own members after such a call
        // returns.
        delegate.onCall = [&service](const KVServiceCall &) { service.reset(); };
        service->Service_Async_FSGetDownloadTaskBlockData_BeginQueue();
        // Three blocks leave further replies outstanding after the first call. Exactly one call
        // may be recorded in the end, so those must be dropped.
        for (int i = 0; i < 3; ++i)
            service->Service_Async_FSGetDownloadTaskBlockData_AddQueue(task, i, "b");
        service->Service_Async_FSGetDownloadTaskBlockData_EndQueue();
        QVERIFY(waitForCalls(delegate, 1));
        spin(200);
        QCOMPARE(delegate.calls.size(), 1);
    }

    // With no delegate set, both the asynchronous and the synchronous path must still send and
    // then discard the reply. The spin at the end lets the waiting listing reply be handled;
    // getting through it without a crash is the check.
    void noDelegateNoCalls()
    {
        KorvelWebService service;
        QCOMPARE(service.Service_Async_GetFileListAPI("AUTH", "D1", "0", false, "t"), 0);
        QCOMPARE(service.Service_Async_Connect("SID", "t"), 0);
        QVERIFY(peer->waitForRequests(2));
        spin(100);
    }
};

// The guiless main creates a QCoreApplication, which supplies the event loop the waits run and
// needs no display. The moc file is included below because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_GUILESS_MAIN(TestWebService)
#include "tst_webservice.moc"
