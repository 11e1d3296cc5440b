// Both engines against the development server and its fault rules: a file goes up and comes back
// whole (the server answers partial ranges with 206), transport failures are retried, and the
// faults that must end a transfer end it with the engine's text.
// Kept outside the ThreadSanitizer set: the server is started with vfork, after which that
// sanitizer refuses new threads in this process; tests/Transfer covers the threaded paths.
#include "devserver/DevServerTestSupport.h"

#include "Model/KVAccountInfo.h"
#include "Protocol/KorvelWebServiceHelper.h"
#include "Transfer/KVDownloadTaskManager.h"
#include "Transfer/KVUploadTaskManager.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// The disk starts empty, so what a test downloads has to be uploaded by it first.
const QByteArray kFixture = R"({"accounts": [
 {"name": "erin", "password": "erinpw12", "user_name": "erin", "disk_id": "d-erin", "items": []}]})";

// The end of one transfer: "finished" or the failure text.
class Outcome : public KVDownloadTaskManagerDelegate, public KVUploadTaskManagerDelegate
{
public:
    // Empty means still running; upload() and download() poll for that. A failure with an empty
    // text would therefore be reported as "no end".
    QString end;
    void failed(KVDownloadTaskManager *, const QString &message) override { end = message; }
    void downloadFinished(KVDownloadTaskManager *) override { end = "finished"; }
    void failed(KVUploadTaskManager *, const QString &message) override { end = message; }
    void uploadFinished(KVUploadTaskManager *) override { end = "finished"; }
};

// Three whole blocks and 17 bytes make four blocks. i * 29 alone repeats every 256 bytes; i / 1021
// shifts the pattern so that misplaced data shows. The salt changes the MD5, which keeps one
// test's upload from being short-cut by another's.
QByteArray content(int salt)
{
    QByteArray bytes(3 * KVNetworkTaskBlockSize + 17, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 29 + i / 1021 + salt);
    return bytes;
}

} // namespace

// The tests share one server, one login and one growing request log, so counts taken from the log
// include what earlier tests sent.
class TestDevServerTransfer : public QObject
{
    Q_OBJECT
    KVDevServerProcess server;
    QTemporaryDir dir;
    QString authCode;

    // Writes the bytes to a local file and runs a real upload to its end. Returns the engine's
    // final text, or "no end" after 20 seconds.
    QString upload(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        file.close();
        KVUploadTaskManager manager;
        Outcome outcome;
        manager.setDelegate(&outcome);
        manager.upload("d-erin", "0", name, path);
        // qWaitFor keeps the event loop running, so queued events and network replies are handled
        // while the function waits.
        if (!QTest::qWaitFor([&] { return !outcome.end.isEmpty(); }, 20000))
            return "no end";
        return outcome.end;
    }

    // Looks up the file's id by name and downloads it under another local name, leaving the
    // uploaded source file untouched.
    QString download(const QString &name, QByteArray *bytes)
    {
        DevTest::Session session(server.port());
        // Reuses the login from initTestCase, so the session needs no login of its own.
        session.authCode = authCode;
        const QString id = session.list("0").value(name);
        const QString path = dir.filePath("down-" + name);
        KVDownloadTaskManager manager;
        Outcome outcome;
        manager.setDelegate(&outcome);
        // content(0) serves only for its size, which is the same for every salt.
        manager.download(id, "d-erin", path, name, content(0).size());
        if (!QTest::qWaitFor([&] { return !outcome.end.isEmpty(); }, 20000))
            return "no end";
        QFile file(path);
        // Read after failures as well; when there is no file, the caller's bytes stay as they
        // were.
        if (file.open(QIODevice::ReadOnly))
            *bytes = file.readAll();
        return outcome.end;
    }

private slots:
    void initTestCase()
    {
        KVDevServerProcess::Options options;
        options.fixture = kFixture;
        QVERIFY2(server.start(options), qPrintable(server.errorText()));
        DevTest::Session session(server.port());
        QVERIFY(session.login("erin", "erinpw12"));
        authCode = session.authCode;
        // The engines get their login and server address from this shared state and not from
        // arguments, so both are set before any transfer starts.
        KVAccountInfo::sharedKVAccountInfo().setAuthCode(authCode);
        KorvelWebServiceHelper::setProxyURL(server.apiBase());
    }

    // Qt Test calls this after each data row too. Rules without "times", such as "down
    // drop=during", would otherwise still be active in the next row.
    void cleanup() { QVERIFY(server.control("clear")); }

    void roundTripThroughTransportFailures()
    {
        // Connections cut in the middle of a reply, twice per direction: each is retried.
        QVERIFY(server.control("up drop=during times=2\ndown drop=during times=2"));
        const QByteArray bytes = content(1);
        QCOMPARE(upload("a.caf", bytes), QStringLiteral("finished"));
        QByteArray back;
        QCOMPARE(download("a.caf", &back), QStringLiteral("finished"));
        QCOMPARE(DevTest::md5(back), DevTest::md5(bytes));
        // These counts cover the whole log, so this test has to stay ahead of the others that
        // transfer files.
        QCOMPARE(server.requestLines().filter("endup").size(), 1);
        // Four blocks each way, two of them sent twice.
        QCOMPARE(server.requestLines().filter("method: up").size(), 4 + 2);
        QCOMPARE(server.requestLines().filter("method: down").size(), 4 + 2);
    }

    void fileOnTheServerIsNotSentAgain()
    {
        const QByteArray bytes = content(2);
        QCOMPARE(upload("b.caf", bytes), QStringLiteral("finished"));
        // The log already holds earlier blocks, so this count is the baseline. If it is unchanged
        // after the second upload, no block was sent for the copy.
        const int blocks = server.requestLines().filter("method: up").size();
        QCOMPARE(upload("copy-of-b.caf", bytes), QStringLiteral("finished"));
        QCOMPARE(server.requestLines().filter("method: up").size(), blocks);
    }

    void faultsThatEndATransfer_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<bool>("isUpload");
        QTest::addColumn<QString>("end");
        // Without "times" each retry is cut as well, until the engine gives up. The short block
        // and the refused upload block below end the transfer after a single fault.
        QTest::newRow("block cut every time") << "down drop=during" << false << "bad blocks !";
        QTest::newRow("short block") << "down body=short times=1" << false << "下载失败";
        QTest::newRow("download task refused")
            << "qorta_api_file_download_task_id error=751" << false << "code:751 msg:对此目录没有权限";
        QTest::newRow("upload block refused")
            << "up status=500 times=1" << true << "FSGetUploadTaskBlockData failed ! (httpstatus:500)";
        QTest::newRow("closing call refused") << "endup error=603 msg=MD5" << true << "code:603 msg:MD5";
        QTest::newRow("closing call cut") << "endup drop=during" << true << "failed";
    }

    void faultsThatEndATransfer()
    {
        QFETCH(QString, rule);
        QFETCH(bool, isUpload);
        QFETCH(QString, end);
        // Incremented before use, so the first row gets f11.caf with content(11). A new name and
        // new content per row make each upload really send its blocks.
        static int salt = 10;
        const QString name = QStringLiteral("f%1.caf").arg(++salt);
        // The file goes up before the rule is set, so that the fault can only hit the download.
        if (!isUpload)
            QCOMPARE(upload(name, content(salt)), QStringLiteral("finished"));
        QVERIFY(server.control(rule));
        QByteArray back;
        QCOMPARE(isUpload ? upload(name, content(salt)) : download(name, &back), end);
    }
};

QTEST_GUILESS_MAIN(TestDevServerTransfer)
#include "tst_transfer.moc"
