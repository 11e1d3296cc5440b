// The development server's transfer side: download blocks with exact ranges, upload blocks
// and the closing "endup" with its MD5 check, the "file_exist" short cut, every fault rule,
// and hostile requests.
#include "DevServerTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

using namespace DevTest;

namespace {

// 262,145 bytes: one whole block and one byte.
const QByteArray kFixture = R"({"accounts": [
 {"name": "carol", "password": "carol123",
  "items": [{"path": "/big.bin", "size": 262145, "seed": 5}, {"path": "/up", "dir": true}]}]})";

// Random content makes an MD5 match with an object the server already holds practically
// impossible. An upload of it therefore gets a real task with file_exist "false" and has to send
// its blocks.
QByteArray randomBytes(qsizetype size)
{
    // The buffer starts uninitialized, so the loop has to write each of its bytes.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(QRandomGenerator::global()->generate());
    return bytes;
}

// All five fields are text as received, and taskOf fills them by position. Reordering them here
// without changing taskOf would still compile and silently swap values.
struct Task
{
    QString tid, taskNo, transferURL, size, fileExist;
};

// Both callers pass the name of the called method as root, because the reply nests its "task"
// object under that name.
Task taskOf(const KorvelServiceReply &reply, const QString &root)
{
    return {textAt(reply, {root, "task", "tid"}), textAt(reply, {root, "task", "task_no"}),
            textAt(reply, {root, "task", "transfer_url"}), textAt(reply, {root, "task", "size"}),
            textAt(reply, {root, "task", "file_exist"})};
}

// Builds the headers for both directions. Their order matters:
// blockRequestsForOtherTasksAreRefused compares a log line that lists method, taskNo, filerange
// and stid in this sequence. The range is passed through unchecked, so downloadRanges can send
// malformed ones.
QList<QPair<QByteArray, QByteArray>> blockHeaders(const char *direction, const Task &task, const QByteArray &range)
{
    return {{"method", direction}, {"taskNo", task.taskNo.toLatin1()}, {"filerange", range}, {"stid", task.tid.toLatin1()}};
}

} // namespace

// One server process serves all the tests, so entries added to /up stay there for later ones. Qt
// Test runs the slots in declaration order; the uploading tests use different file names, and each
// opens its own session.
class TestDevServerTransfer : public QObject
{
    Q_OBJECT

    KVDevServerProcess m_server;
    // The two ids and m_big are set once in initTestCase and only read afterwards, which also lets
    // the threads of concurrentConnections share m_big without a lock.
    QString m_bigID, m_upID;
    QByteArray m_big;

    // A failed login is only logged, because QVERIFY returns without a value and cannot be used in
    // a function that returns a Session. The assertions of the calling test then have to catch it.
    Session session()
    {
        Session s(m_server.port());
        if (!s.login("carol", "carol123"))
            qWarning("login failed");
        return s;
    }

    // Asks for a new task on big.bin. It depends on m_bigID, so it works only after initTestCase.
    Task downloadTask(Session &s)
    {
        return taskOf(s.call("qorta_api_file_download_task_id", {{"fileid", m_bigID}, {"busiParam", "@ext:bin@size:262145"}}),
                      "qorta_api_file_download_task_id");
    }

    // The MD5 is a separate argument so that endupWithWrongMD5 can announce one that does not
    // belong to the content. The size is always taken from the content itself.
    Task uploadTask(Session &s, const QString &name, const QByteArray &content, const QString &md5Text)
    {
        return taskOf(s.call("qorta_api_file_upload_task_id",
                             {{"dirid", m_upID}, {"fname", name}, {"md5", md5Text}, {"fsize", QString::number(content.size())},
                              {"lastmodified", "2013-05-01 10:00:00"}, {"busiParam", "@ext:bin@size:1"}}),
                      "qorta_api_file_upload_task_id");
    }

    // Sends the content in 256 KiB blocks; true when every block was answered 200.
    bool sendBlocks(Session &s, const Task &task, const QByteArray &content)
    {
        // Ranges include their start and exclude their end, so each end is the next start. 600,000
        // bytes go out as 0-262144, 262144-524288 and 524288-600000. Empty content sends nothing
        // and returns true.
        for (qsizetype start = 0; start < content.size(); start += 262144) {
            const qsizetype end = qMin(content.size(), start + 262144);
            const QByteArray range = QByteArray::number(start) + '-' + QByteArray::number(end);
            // Stops at the first refused block; the blocks before it have already been sent.
            if (s.http.request("POST", "/fs", blockHeaders("up", task, range), content.mid(start, end - start)).status != 200)
                return false;
        }
        return true;
    }

    // Closes an upload task. Unlike the blocks, this request carries its arguments in a signed
    // query, and its result is read from the parsed body, not from the HTTP status.
    KorvelServiceReply endup(Session &s, const Task &task)
    {
        return parse(s.http.request("POST", "/fs?" + signedQuery(s.authCode, "endup", {{"taskNo", task.taskNo}, {"stid", task.tid}})).body);
    }

private slots:
    // Qt Test skips all the other tests when this one fails, so they can rely on the ids and m_big
    // being set.
    void initTestCase()
    {
        KVDevServerProcess::Options options;
        options.fixture = kFixture;
        QVERIFY2(m_server.start(options), qPrintable(m_server.errorText()));
        Session s = session();
        // This call also fills lastListing(), which is read a few lines below, so no other listing
        // may come between them.
        const QMap<QString, QString> root = s.list("0");
        m_bigID = root.value("big.bin");
        m_upID = root.value("up");
        QVERIFY(!m_bigID.isEmpty() && !m_upID.isEmpty());
        // The server stores an object under its MD5. Reading that file gives the expected bytes of
        // big.bin without repeating how the server derives them from the seed.
        QFile object(m_server.stateFolder() + "/state/objects/" +
                     KorvelReply::text(KorvelReply::child(&Session::listingEntries(s.lastListing())["big.bin"], "md5")));
        QVERIFY(object.open(QIODevice::ReadOnly));
        m_big = object.readAll();
        QCOMPARE(m_big.size(), 262145);
    }

    // The upload counterpart is in uploadAndEndup, where the task names the server's own base
    // address instead.
    void downloadTaskNamesTheTransferHost()
    {
        Session s = session();
        const Task task = downloadTask(s);
        QCOMPARE(task.size, QStringLiteral("262145"));
        // Download tasks name the configured transfer host, which the client rewrites.
        QCOMPARE(task.transferURL,
                 QStringLiteral("http://%1:%2/fs").arg(KVConfig::shared().transferHost()).arg(m_server.port()));
    }

    // Start and length describe the slice of m_big that a successful reply must contain; rows
    // expecting 416 leave them at zero, and they are not checked there.
    void downloadRanges_data()
    {
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("length");
        QTest::newRow("first block") << QByteArray("0-262144") << 206 << qint64(0) << qint64(262144);
        // The file's last byte has index 262144, so this range is one byte long: 262145 - 262144 =
        // 1.
        QTest::newRow("last byte") << QByteArray("262144-262145") << 206 << qint64(262144) << qint64(1);
        // A range that covers the whole file is answered 200, not 206.
        QTest::newRow("whole file") << QByteArray("0-262145") << 200 << qint64(0) << qint64(262145);
        // The end is one past the file size of 262145. Such a range is refused as a whole, not
        // trimmed to the one byte that exists.
        QTest::newRow("beyond the end") << QByteArray("262144-262146") << 416 << qint64(0) << qint64(0);
        QTest::newRow("empty") << QByteArray("5-5") << 416 << qint64(0) << qint64(0);
        QTest::newRow("backwards") << QByteArray("9-5") << 416 << qint64(0) << qint64(0);
        QTest::newRow("negative") << QByteArray("-1-5") << 416 << qint64(0) << qint64(0);
        // Twenty nines do not fit in 64 bits, so this row covers overflow while the number is
        // read.
        QTest::newRow("huge") << QByteArray("0-99999999999999999999") << 416 << qint64(0) << qint64(0);
        QTest::newRow("not numbers") << QByteArray("a-b") << 416 << qint64(0) << qint64(0);
        QTest::newRow("missing") << QByteArray() << 416 << qint64(0) << qint64(0);
    }
    void downloadRanges()
    {
        QFETCH(QByteArray, range);
        QFETCH(int, status);
        QFETCH(qint64, start);
        QFETCH(qint64, length);
        Session s = session();
        const Task task = downloadTask(s);
        const KVTestHttpResponse reply = s.http.request("POST", "/fs", blockHeaders("down", task, range));
        QCOMPARE(reply.status, status);
        if (status < 300)
            QVERIFY(reply.body == m_big.mid(start, length));
    }

    // Eight threads with their own connections read from one shared task. The threads only count
    // exact replies; the comparison is left to the main thread, after they have ended.
    void concurrentConnections()
    {
        Session s = session();
        const Task task = downloadTask(s);
        std::atomic<int> exact{0};
        std::vector<std::thread> clients;
        for (int c = 0; c < 8; ++c) {
            // c is captured by value because the loop goes on changing it while the threads run.
            // The other captures are references, which stay valid because all threads are joined
            // before the function returns.
            clients.emplace_back([&, c] {
                KVTestHttpClient http(m_server.port());
                for (int i = 0; i < 20; ++i) {
                    // Each request gets its own slice: client 3 in round 4 reads from (3 * 20 + 4)
                    // * 1000 = 64000 to 65000. The highest end is 160000, well inside the file.
                    const qint64 start = (c * 20 + i) * 1000;
                    const QByteArray range = QByteArray::number(start) + '-' + QByteArray::number(start + 1000);
                    const KVTestHttpResponse reply = http.request("POST", "/fs", blockHeaders("down", task, range));
                    if (reply.status == 206 && reply.body == m_big.mid(start, 1000))
                        ++exact;
                }
            });
        }
        // Joining first makes the count final: 8 * 20 = 160.
        for (std::thread &client : clients)
            client.join();
        QCOMPARE(exact.load(), 160);
    }

    // Task number and tid must belong together, and a download task does not accept upload blocks.
    void blockRequestsForOtherTasksAreRefused()
    {
        Session s = session();
        const Task task = downloadTask(s);
        Task unknown = task;
        unknown.taskNo = "999";
        Task wrongID = task;
        wrongID.tid = "1";
        QCOMPARE(s.http.request("POST", "/fs", blockHeaders("down", unknown, "0-10")).status, 404);
        QCOMPARE(s.http.request("POST", "/fs", blockHeaders("down", wrongID, "0-10")).status, 404);
        // The body is exactly the ten bytes the range promises, so a length mismatch, answered 400
        // elsewhere, cannot be the reason for the refusal.
        QCOMPARE(s.http.request("POST", "/fs", blockHeaders("up", task, "0-10"), "0123456789").status, 404);
        // The request log keeps the block headers for tests.
        QVERIFY(m_server.requestLines().contains(QStringLiteral("POST /fs HTTP/1.1\tmethod: down\ttaskNo: %1\t"
                                                                "filerange: 0-10\tstid: 1").arg(task.taskNo)));
    }

    // Takes one task through its whole life: a block refused for its length, an early endup, the
    // complete upload, and an endup after the end.
    void uploadAndEndup()
    {
        Session s = session();
        const QByteArray content = randomBytes(600000);
        const Task task = uploadTask(s, "上传.bin", content, md5(content));
        QCOMPARE(task.fileExist, QStringLiteral("false"));
        QCOMPARE(task.transferURL, m_server.baseURL() + "/fs");
        // The body must be as long as its range.
        QCOMPARE(s.http.request("POST", "/fs", blockHeaders("up", task, "0-10"), "short").status, 400);
        QVERIFY(sendBlocks(s, task, content.left(262144))); // not all blocks yet
        // This early endup must leave the task open, since the same task is completed below. The
        // first block is then sent a second time, so repeating a block has to be accepted too.
        QCOMPARE(status(endup(s, task)), QStringLiteral("error"));
        QVERIFY(sendBlocks(s, task, content));
        QCOMPARE(status(endup(s, task)), QStringLiteral("ok"));
        // The full listing is needed here because s.list gives only ids by name, while the MD5 and
        // size are checked next.
        QMap<QString, QVariantMap> entries = Session::listingEntries(s.call("qorta_api_file_list_id", {{"dirid", m_upID}, {"thumbtype", "2"}}));
        QCOMPARE(KorvelReply::text(KorvelReply::child(&entries["上传.bin"], "md5")), md5(content));
        QCOMPARE(KorvelReply::text(KorvelReply::child(&entries["上传.bin"], "size")), QStringLiteral("600000"));
        // The task is over.
        QCOMPARE(status(endup(s, task)), QStringLiteral("error"));
    }

    // Every block is delivered, which leaves the MD5 as the only reason for endup to fail. The
    // failure must leave neither a listing entry nor stored upload data.
    void endupWithWrongMD5()
    {
        Session s = session();
        const QByteArray content = randomBytes(1000);
        const Task task = uploadTask(s, "wrong.bin", content, md5("something else"));
        QVERIFY(sendBlocks(s, task, content));
        QCOMPARE(status(endup(s, task)), QStringLiteral("error"));
        QVERIFY(!s.list(m_upID).contains("wrong.bin"));
        // This looks at the whole uploads folder, so anything an earlier test left there would
        // fail this one.
        QVERIFY(QDir(m_server.stateFolder() + "/state/uploads").isEmpty());
    }

    // The task call alone creates the entry: no block and no endup is sent. The object count is
    // taken beforehand, when the content of big.bin is already stored, so it must not change.
    void fileExistShortCut()
    {
        Session s = session();
        const QString known = md5(m_big);
        const qsizetype before = QDir(m_server.stateFolder() + "/state/objects").count();
        const Task first = uploadTask(s, "copy.bin", m_big, known);
        QCOMPARE(first.fileExist, QStringLiteral("true"));
        QVERIFY(s.list(m_upID).contains("copy.bin"));
        const qsizetype entries = s.list(m_upID).size();
        // The same name and content again: no second entry, no second object.
        QCOMPARE(uploadTask(s, "copy.bin", m_big, known).fileExist, QStringLiteral("true"));
        QCOMPARE(s.list(m_upID).size(), entries);
        QCOMPARE(QDir(m_server.stateFolder() + "/state/objects").count(), before);
    }

    // The expect column holds keywords that faultRules tests one by one; "610" is also the error
    // code to compare. An empty value means that only the status is checked.
    void faultRules_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<int>("status");     // 0: no response
        QTest::addColumn<QString>("expect"); // what the reply must show
        QTest::newRow("delay") << "qorta_api_disk_info delay=150" << 200 << "slow";
        QTest::newRow("drop before") << "qorta_api_disk_info drop=before" << 0 << "closed";
        // The reply starts before the cut, so the client sees status 200 with an unusable body,
        // while "drop before" gives no status at all.
        QTest::newRow("drop during") << "qorta_api_disk_info drop=during" << 200 << "cut";
        QTest::newRow("status") << "qorta_api_disk_info status=503" << 503 << "";
        QTest::newRow("short body") << "qorta_api_disk_info body=short" << 200 << "malformed";
        QTest::newRow("long body") << "qorta_api_disk_info body=long" << 200 << "malformed";
        // Spaces separate the parts of a rule, so a space inside the message is written %20 and
        // must come back decoded.
        QTest::newRow("error code") << "qorta_api_disk_info error=610 msg=到期%20了" << 200 << "610";
        QTest::newRow("any request") << "* status=500" << 500 << "";
    }
    void faultRules()
    {
        QFETCH(QString, rule);
        QFETCH(int, status);
        QFETCH(QString, expect);
        Session s = session();
        // The rule is set after the login, otherwise "* status=500" would be used up by the login
        // request. Starting with "clear" drops what an earlier row may have left.
        QVERIFY(m_server.control("clear\n" + rule + " times=1"));
        QElapsedTimer timer;
        timer.start();
        const KVTestHttpResponse reply = s.callRaw("qorta_api_disk_info", {});
        QCOMPARE(reply.status, status);
        if (expect == QLatin1String("slow"))
            QVERIFY(timer.elapsed() >= 150);
        if (expect == QLatin1String("closed") || expect == QLatin1String("cut"))
            QVERIFY(s.http.closedByPeer());
        if (expect == QLatin1String("cut") || expect == QLatin1String("malformed"))
            QVERIFY(parse(reply.body).isEmpty());
        if (expect == QLatin1String("610")) {
            QCOMPARE(errorCode(parse(reply.body)), expect);
            QCOMPARE(textAt(parse(reply.body), {"qorta_api_disk_info", "error_info", "msg"}), QStringLiteral("到期 了"));
        }
        // times=1: the next request is served normally again.
        QCOMPARE(DevTest::status(s.call("qorta_api_disk_info")), QStringLiteral("ok"));
    }

    // The task is fetched before the rule is set. The rule then spends its two uses on the first
    // two block requests, and the third gets the normal 206.
    void faultTimesThenRight()
    {
        Session s = session();
        const Task task = downloadTask(s);
        QVERIFY(m_server.control("clear\ndown status=500 times=2"));
        QCOMPARE(s.http.request("POST", "/fs", blockHeaders("down", task, "0-10")).status, 500);
        QCOMPARE(s.http.request("POST", "/fs", blockHeaders("down", task, "0-10")).status, 500);
        QCOMPARE(s.http.request("POST", "/fs", blockHeaders("down", task, "0-10")).status, 206);
    }

    void faultsOnBlocks()
    {
        Session s = session();
        const Task down = downloadTask(s);
        QVERIFY(m_server.control("clear\ndown body=short times=1"));
        // Half of the 262144 bytes asked for arrive: 131072.
        QCOMPARE(s.http.request("POST", "/fs", blockHeaders("down", down, "0-262144")).body.size(), 131072);
        // An upload block cut off halfway is not stored: endup then refuses the task.
        const QByteArray content = randomBytes(300000);
        const Task up = uploadTask(s, "cut.bin", content, md5(content));
        QVERIFY(m_server.control("clear\nup drop=during times=1"));
        // Only the first block is lost. The second, 300000 - 262144 = 37856 bytes, is stored, so
        // the gap at the start is what makes endup fail.
        QCOMPARE(s.http.request("POST", "/fs", blockHeaders("up", up, "0-262144"), content.left(262144)).status, 0);
        QVERIFY(s.http.request("POST", "/fs", blockHeaders("up", up, "262144-300000"), content.mid(262144)).status == 200);
        QCOMPARE(status(endup(s, up)), QStringLiteral("error"));
        QVERIFY(m_server.control("clear"));
    }

    // One rule per mistake: no action, a delay that is no number, an unknown drop moment, a status
    // that is not accepted, zero uses, and an unknown key.
    void badRulesAreRefused()
    {
        KVTestHttpClient http(m_server.port());
        for (const char *rule : {"down", "down delay=x", "down drop=sometimes", "down status=42", "down times=0", "down fly=1"})
            QCOMPARE(http.request("POST", "/_control", {}, rule).status, 400);
    }

    // The requests are written out byte by byte, because a normal client call would not produce
    // most of them.
    void hostileRequests_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("status");
        QTest::newRow("no request line") << QByteArray("\r\n\r\n") << 400;
        QTest::newRow("not HTTP") << QByteArray("GET / SPDY/3\r\n\r\n") << 400;
        QTest::newRow("relative target") << QByteArray("GET ../../etc/passwd HTTP/1.1\r\n\r\n") << 400;
        QTest::newRow("negative length") << QByteArray("POST /fs HTTP/1.1\r\nContent-Length: -5\r\n\r\n") << 400;
        QTest::newRow("chunked body") << QByteArray("POST /bc HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n") << 501;
        QTest::newRow("header too large") << QByteArray("GET / HTTP/1.1\r\nX: " + QByteArray(70000, 'a') + "\r\n\r\n") << 431;
        QTest::newRow("path out of the state") << QByteArray("GET /media/../../devserver.db HTTP/1.1\r\n\r\n") << 404;
        QTest::newRow("encoded path") << QByteArray("GET /thumb/%2e%2e/2 HTTP/1.1\r\n\r\n") << 404;
        QTest::newRow("unknown address") << QByteArray("GET /objects/x HTTP/1.1\r\n\r\n") << 404;
        // At the HTTP level this request is well formed, so it is answered 200; the row does not
        // check the body.
        QTest::newRow("malformed signed query") << QByteArray("POST /orxproxy/rest/api?&&=&sign= HTTP/1.1\r\n\r\n") << 200;
    }
    // Each row opens its own connection, so unread bytes of one request cannot run into the next.
    void hostileRequests()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        KVTestHttpClient http(m_server.port());
        QCOMPARE(http.raw(bytes).status, status);
    }

    // The names are refused when the task is requested, before any content is sent. They cover
    // climbing, absolute and nested paths, the parent folder itself and a control character.
    void hostileNamesStayInside()
    {
        Session s = session();
        const QByteArray content = randomBytes(10);
        for (const char *name : {"../../evil.bin", "/abs.bin", "a/b.bin", "..", "bad\x01.bin"})
            QCOMPARE(errorCode(s.call("qorta_api_file_upload_task_id", {{"dirid", m_upID}, {"fname", name}, {"md5", md5(content)},
                                                                      {"fsize", "10"}, {"lastmodified", "x"}, {"busiParam", ""}})),
                     QStringLiteral("1003"));
        // These are the places "../../evil.bin" would reach from a folder directly under state,
        // such as uploads, or from one a level deeper.
        QVERIFY(!QFile::exists(m_server.stateFolder() + "/evil.bin"));
        QVERIFY(!QFile::exists(m_server.stateFolder() + "/state/evil.bin"));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestDevServerTransfer)
#include "tst_transfer.moc"
