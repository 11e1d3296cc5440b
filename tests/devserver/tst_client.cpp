// The client's own web service and download engine against the development server: the login
// chain, listings in plain and zipped replies, a block download through the transfer-host
// rewrite, a fault rule the engine must report, an upload with the client's own task, block
// and closing requests, and registration and reset with the client's own forms.
#include "DevServerTestSupport.h"

#include "Model/KVAccountInfo.h"
#include "Model/KVNetworkTask.h"
#include "Platform/Core/KVPaths.h"
#include "Protocol/KorvelWebService.h"
#include "Protocol/KorvelWebServiceHelper.h"
#include "Storage/KorvelAccountHelper.h"
#include "Transfer/KVDownloadTaskManager.h"
#include "common/KVRecordingServiceDelegate.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace DevTest;

namespace {

// One account whose root holds a file and an empty folder. The file's 600001 bytes reach past
// offset 524288, so its download needs a block that starts there and runs to the end. The empty
// folder later receives the upload, whose listing check counts on nothing else being in it.
const QByteArray kFixture = R"({"accounts": [
 {"name": "dave", "password": "davepw12", "user_name": "大卫", "disk_id": "d-dave",
  "items": [{"path": "/movie.bin", "size": 600001, "seed": 8}, {"path": "/照片", "dir": true}]}]})";

// Keeps the outcome of one download for polling. While the download runs, finished is false and
// failure is empty; the tests wait until one of the two changes, so a failure ends the wait at
// once instead of running into the timeout.
class DownloadWatcher : public KVDownloadTaskManagerDelegate
{
public:
    QString failure;
    bool finished = false;
    void failed(KVDownloadTaskManager *, const QString &message) override { failure = message; }
    void downloadFinished(KVDownloadTaskManager *) override { finished = true; }
};

} // namespace

// Qt Test runs the slots in the order they are declared, and they share one server, one service
// and one record of replies. loginChain leaves the API base and the auth code in the client's
// singletons, and the listing, transfer and folder tests read them from there, so those cannot run
// without it or be moved ahead of it.
class TestDevServerClient : public QObject
{
    Q_OBJECT

    KVDevServerProcess m_server;
    // Serves as the client's home and holds the downloaded and uploaded files; the folder is
    // deleted together with the test object.
    QTemporaryDir m_home;
    KorvelWebService m_service;
    // Replies pile up in calls until a test clears them. Pointers from waitFor lead into that
    // list, so clearing it leaves them dangling.
    KVRecordingServiceDelegate m_delegate;

    // Answers the first recorded reply of that name, or null after about five seconds (500 rounds
    // of 10 ms). An older reply of the same name would be found at once, so clear the calls before
    // repeating a request. The name must match exactly, including case.
    const KVServiceCall *waitFor(const QString &name)
    {
        for (int i = 0; i < 500; ++i) {
            for (const KVServiceCall &call : m_delegate.calls) {
                if (call.name == name)
                    return &call;
            }
            // Runs the event loop while waiting; a plain sleep would keep asynchronous replies
            // from being delivered.
            QTest::qWait(10);
        }
        return nullptr;
    }

    // Lists folder "0" of dave's disk with the stored auth code. A timeout or a status other than
    // 200 gives an empty list, from which value(i) yields a null pointer that callers can check.
    QList<KVFileListItemDescPtr> rootListing()
    {
        // Without this, a second listing would be answered with the reply to the first.
        m_delegate.calls.clear();
        const KVAccountInfo &session = KVAccountInfo::sharedKVAccountInfo();
        m_service.Service_Async_GetFileListAPI(session.authCode(), "d-dave", "0", true, "list");
        const KVServiceCall *call = waitFor("GetFileList");
        if (!call || call->status != 200)
            return {};
        return KorvelWebServiceHelper::parseGetFileListResult(call->result);
    }

private slots:
    void initTestCase()
    {
        KVPaths::setHome(m_home.path());
        KVDevServerProcess::Options options;
        options.fixture = kFixture;
        // A failure here makes Qt Test skip the test functions, as none of them can work without
        // the server.
        QVERIFY2(m_server.start(options), qPrintable(m_server.errorText()));
        m_service.setDelegate(&m_delegate);
    }

    // Each step feeds the next: the login reply's code opens the connection, the connect reply's
    // connect_code becomes the auth code, and the disk request proves that the code is accepted.
    void loginChain()
    {
        KorvelWebServiceHelper::setCommCtrlURL(m_server.loginURL());
        KorvelAccountHelper::sharedKorvelAccountHelper().setCurServerAPI(m_server.apiBase());
        // The return value 0 tells just that the request was started; its result comes through the
        // delegate.
        QCOMPARE(m_service.Service_ASync_LoginWZ("dave", "davepw12", "reg"), 0);
        const KVServiceCall *login = waitFor("Login");
        QVERIFY(login);
        QCOMPARE(login->status, 200);
        QCOMPARE(textAt(login->result, {"qorta_login", "result_info", "success"}), QStringLiteral("true"));
        // The proxy entry of the reply set the API base back to this server.
        QCOMPARE(KorvelWebServiceHelper::getProxyURL(), m_server.apiBase());

        const QString sid = textAt(login->result, {"qorta_login", "result_info", "code"});
        QCOMPARE(m_service.Service_Async_Connect(sid, "connect"), 0); // synchronous
        const KVServiceCall *connect = waitFor("Connect");
        QVERIFY(connect);
        const QString authCode = textAt(connect->result, {"qorta_api_connect", "user_info", "connect_code"});
        QVERIFY(!authCode.isEmpty());
        // The later tests take the auth code from here.
        KVAccountInfo::sharedKVAccountInfo().setAuthCode(authCode);

        m_service.Service_Async_GetDiskInfoAPI(authCode, true, "disk");
        const KVServiceCall *disk = waitFor("GetDiskInfo");
        QVERIFY(disk);
        QCOMPARE(textAt(disk->result, {"qorta_api_disk_info", "disk", "id"}), QStringLiteral("d-dave"));
    }

    // Runs the same checks on both reply forms, so the client must unpack a zipped listing to the
    // same items. The folder (type 1) is expected ahead of the file although the fixture names the
    // file first; other tests rely on these positions 0 and 1.
    void listingPlainAndZipped()
    {
        for (const char *zip : {"zip off", "zip on"}) {
            QVERIFY(m_server.control(zip));
            const QList<KVFileListItemDescPtr> items = rootListing();
            QCOMPARE(items.size(), 2);
            QCOMPARE(items[0]->itemName(), QStringLiteral("照片"));
            QCOMPARE(items[0]->type(), 1);
            QCOMPARE(items[1]->itemName(), QStringLiteral("movie.bin"));
            QCOMPARE(items[1]->size(), 600001);
        }
        // The setting stays in the server, which the following tests share.
        QVERIFY(m_server.control("zip off"));
    }

    void blockDownload()
    {
        // Index 1 is the file, since the folder is listed first. A listing that failed gives null
        // here.
        const KVFileListItemDescPtr movie = rootListing().value(1);
        QVERIFY(movie);
        const QString path = m_home.filePath("movie.bin");
        KVDownloadTaskManager manager;
        DownloadWatcher watcher;
        manager.setDelegate(&watcher);
        manager.download(movie->dirID(), movie->diskID(), path, movie->itemName(), movie->size());
        QTRY_VERIFY_WITH_TIMEOUT(watcher.finished || !watcher.failure.isEmpty(), 10000);
        QVERIFY2(watcher.finished, qPrintable(watcher.failure));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Compares the joined blocks with the hash from the listing, so a block that is missing,
        // damaged or written at the wrong offset is noticed.
        QCOMPARE(md5(file.readAll()), movie->md5());
        // Three blocks, the last one of a single byte.
        QVERIFY(m_server.requestLines().filter("filerange: 524288-600001").size() == 1);
    }

    // A block whose body is cut short must end the download with the client's own failure message,
    // not with a finished file.
    void blockFaultFailsTheDownload()
    {
        const KVFileListItemDescPtr movie = rootListing().value(1);
        QVERIFY(movie);
        // Set after the listing has been fetched and before the download starts, so that the rule
        // is in place for the first block.
        QVERIFY(m_server.control("down body=short times=1"));
        KVDownloadTaskManager manager;
        DownloadWatcher watcher;
        manager.setDelegate(&watcher);
        manager.download(movie->dirID(), movie->diskID(), m_home.filePath("cut.bin"), movie->itemName(), movie->size());
        QTRY_VERIFY_WITH_TIMEOUT(watcher.finished || !watcher.failure.isEmpty(), 10000);
        QCOMPARE(watcher.failure, QStringLiteral("下载失败"));
    }

    // Follows an upload through its whole life: ask for a task, send its blocks, close it, find
    // the file in the listing, then ask again for the same content.
    void uploadWithTheClientsRequests()
    {
        const QString folder = rootListing().value(0)->dirID();
        // The space, "#", "&", "+" and "=" have meanings of their own in a URL, so the name comes
        // back unchanged only if both sides treat them alike.
        const QString name = QStringLiteral("报告 #1 & 2+3=5.bin");
        QByteArray content(300000, Qt::Uninitialized);
        // i * 7 alone would repeat every 256 bytes; i / 1000 shifts the pattern as it goes. Byte 0
        // is 0, while byte 25600 is 25, because 25600 * 7 is a multiple of 256.
        for (qsizetype i = 0; i < content.size(); ++i)
            content[i] = char(i * 7 + i / 1000);
        const QString path = m_home.filePath("upload.bin");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        // Closing flushes the data before the client opens the file by its path.
        file.close();
        const QString authCode = KVAccountInfo::sharedKVAccountInfo().authCode();

        // Gives null when no reply comes or the reply cannot be read into a task. It is called
        // twice with the same arguments, so a different answer can only come from what the server
        // holds by then.
        const auto askForTask = [&] {
            m_delegate.calls.clear();
            m_service.Service_Async_FSGetUploadTaskAPI(authCode, "d-dave", folder, name, path, content.size(),
                                                       "2013-05-01 10:00:00", true, "up");
            // The delegate records the call under this spelling, and waitFor needs it letter for
            // letter.
            const KVServiceCall *reply = waitFor("FSGetUploadTast");
            auto task = std::make_shared<KVUploadTask>();
            if (!reply || !KorvelWebServiceHelper::fillFromUploadTaskReply(*task, reply->result, path))
                task.reset();
            return task;
        };
        const KVUploadTaskPtr task = askForTask();
        QVERIFY(task);
        QCOMPARE(task->file_exist(), QStringLiteral("false"));
        // The 300000 bytes do not fit in one block, so the loop below is exercised with more than
        // one index.
        QCOMPARE(task->blocks().size(), 2);
        for (int i = 0; i < task->blocks().size(); ++i) {
            // Both rounds wait for the same name; without clearing, the second would accept the
            // first block's reply.
            m_delegate.calls.clear();
            m_service.Service_Async_FSGetUploadTaskBlockData_BeginQueue();
            QCOMPARE(m_service.Service_Async_FSGetUploadTaskBlockData_AddQueue(task, i, path, QString::number(i)), 0);
            m_service.Service_Async_FSGetUploadTaskBlockData_EndQueue();
            const KVServiceCall *block = waitFor("FSGetuploadTaskBlockData");
            QVERIFY(block);
            QCOMPARE(block->status, 200);
        }
        // The closing request reports through its callback, not the delegate, so waitFor cannot be
        // used; the optional stays empty until the callback has run.
        std::optional<KorvelUploadTaskEndOutcome> end;
        m_service.Service_Async_FSGetUploadTaskEndAPI(task, [&](const KorvelUploadTaskEndOutcome &o) { end = o; });
        QTRY_VERIFY_WITH_TIMEOUT(end.has_value(), 10000);
        QCOMPARE(end->status, 200);
        // The HTTP status and the status inside the reply are separate, and both have to be good.
        QCOMPARE(KorvelWebServiceHelper::getErrorStatus(end->result), QStringLiteral("ok"));

        m_delegate.calls.clear();
        m_service.Service_Async_GetFileListAPI(authCode, "d-dave", folder, true, "list");
        const KVServiceCall *listing = waitFor("GetFileList");
        QVERIFY(listing);
        const QList<KVFileListItemDescPtr> items = KorvelWebServiceHelper::parseGetFileListResult(listing->result);
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0]->itemName(), name);
        QCOMPARE(items[0]->md5(), md5(content));
        // Asked again, the server holds the file already.
        const KVUploadTaskPtr again = askForTask();
        QVERIFY(again);
        QCOMPARE(again->file_exist(), QStringLiteral("true"));
        // With no blocks listed, the client has nothing to send for a file the server already has.
        QVERIFY(again->blocks().isEmpty());
    }

    // Registers a number, resets its password and logs in with the second password, which succeeds
    // only if the reset took effect.
    void registrationAndResetForms()
    {
        KorvelAccountHelper::sharedKorvelAccountHelper().setCurNetworkAddress(m_server.hostPort());
        // A missing reply or a status other than 200 becomes an empty string, so the comparison
        // with "ok" fails without a null check.
        const auto replyStatus = [this](const QString &call) {
            const KVServiceCall *reply = waitFor(call);
            return reply && reply->status == 200 ? KorvelWebServiceHelper::getErrorStatus(reply->result) : QString();
        };
        // Clearing once is enough for the next four requests, since their names differ.
        m_delegate.calls.clear();
        m_service.Service_ASync_GetSMSCheckNumForReg("13700000001", "reg_checknum");
        QCOMPARE(replyStatus("GetSMSCheckNumForReg"), QStringLiteral("ok"));
        m_service.Service_ASync_Reg("13700000001", "new pw 1", "13700000001", "123456", "reg");
        QCOMPARE(replyStatus("Reg"), QStringLiteral("ok"));
        m_service.Service_ASync_GetSMSCheckNumForResetPwd("13700000001");
        QCOMPARE(replyStatus("GetSMSCheckNumForResetPwd"), QStringLiteral("ok"));
        m_service.Service_ASync_ResetPwd("13700000001", "new pw 2", "123456");
        QCOMPARE(replyStatus("ResetPwd"), QStringLiteral("ok"));
        m_delegate.calls.clear();
        m_service.Service_ASync_LoginWZ("13700000001", "new pw 2", "reg");
        QCOMPARE(replyStatus("Login"), QStringLiteral("ok"));
    }

    // The signed query leaves "&", "=" and "+" as they are: names holding them, or holding the
    // names of other parameters, must arrive whole.
    void namesWithReservedCharacters()
    {
        const QString authCode = KVAccountInfo::sharedKVAccountInfo().authCode();
        const auto created = [&](const QString &parent, const QString &name) {
            m_delegate.calls.clear();
            m_service.Service_Async_CreateDirAPI(authCode, "d-dave", parent, name, true, "mkdir");
            const KVServiceCall *reply = waitFor("CreateDir");
            return reply && KorvelWebServiceHelper::getErrorStatus(reply->result) == QLatin1String("ok");
        };
        // Maps names to folder ids. Equal names would fall together into one entry, and keys()
        // comes out sorted.
        const auto namesIn = [&](const QString &folder) {
            m_delegate.calls.clear();
            m_service.Service_Async_GetFileListAPI(authCode, "d-dave", folder, true, "list");
            const KVServiceCall *listing = waitFor("GetFileList");
            QMap<QString, QString> names;
            for (const KVFileListItemDescPtr &item :
                 KorvelWebServiceHelper::parseGetFileListResult(listing ? listing->result : KorvelServiceReply()))
                names.insert(item->itemName(), item->dirID());
            return names;
        };
        QVERIFY(created("0", "names"));
        const QString parent = namesIn("0").value("names");
        QVERIFY(!parent.isEmpty());
        // "100% 50%25" shows a value decoded twice, which would end in "50%"; "y&dname=z&method=q"
        // carries the names of real parameters.
        const QStringList names{"x&e=1", "a=b", "1+1", "100% 50%25", "x&format=1", "y&dname=z&method=q",
                                "中文&目录=名", "&"};
        for (const QString &name : names)
            QVERIFY2(created(parent, name), qPrintable(name));
        QStringList expected = names;
        // Matches the sorted order of the map's keys. Had names been cut at "&", "x&e=1" and
        // "x&format=1" would both be "x" and the lists would differ.
        std::sort(expected.begin(), expected.end());
        QCOMPARE(namesIn(parent).keys(), expected);
        m_delegate.calls.clear();
        // namesIn runs first, as an argument, and clears the calls itself, so the rename is sent
        // after that lookup is done.
        m_service.Service_Async_RenameDirAPI(authCode, "d-dave", namesIn(parent).value("a=b"), "b&newname=c+d", true,
                                             "rename");
        QVERIFY(waitFor("RenameDir"));
        QVERIFY(namesIn(parent).contains("b&newname=c+d"));
    }
};

QTEST_GUILESS_MAIN(TestDevServerClient)
#include "tst_client.moc"
