#pragma once
// What the folder-browsing screen tests share: a temporary home, a logged-in session against the
// development server, a window to show screens in, and viewers and a detail pane that record
// what the routing asks of them.
#include "common/KVDevServerProcess.h"
#include "common/KVRecordingServiceDelegate.h"

#include "Browse/KVDetailPane.h"
#include "Browse/KVFileViewers.h"
#include "Model/KVAccountInfo.h"
#include "Platform/Core/KVPaths.h"
#include "Platform/Core/KVReachability.h"
#include "Platform/UI/KVUIScreenBridge.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/SplitViewController.h"
#include "Platform/UI/UITest.h"
#include "Platform/UI/Window.h"
#include "Protocol/KorvelServiceReply.h"
#include "Protocol/KorvelWebService.h"
#include "Protocol/KorvelWebServiceHelper.h"
#include "Shell/KVScreenRegistry.h"
#include "Storage/KorvelAccountHelper.h"
#include "Storage/KorvelDBHelper.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace BrowseTest {

// Folders and files of the test account. Modification dates are fixed, so cache paths are too.
inline const QByteArray fixture = R"({"accounts": [
 {"name": "tester", "password": "tester12", "user_name": "测试", "disk_id": "d-test",
  "items": [
   {"path": "/文档", "dir": true},
   {"path": "/文档/说明.txt", "text": "说明文字", "modified": "2013-05-01 10:00:00"},
   {"path": "/文档/报告.pdf", "generate": "pdf", "modified": "2013-05-02 11:00:00"},
   {"path": "/文档/子目录", "dir": true},
   {"path": "/文档/子目录/深处.txt", "text": "深处"},
   {"path": "/空目录", "dir": true},
   {"path": "/无权限目录", "dir": true, "error": "751"},
   {"path": "/变更目录", "dir": true, "error": "752"},
   {"path": "/照片.jpg", "generate": "picture", "modified": "2013-05-03 12:00:00"},
   {"path": "/歌.mp3", "size": 3000, "modified": "2013-05-04 13:00:00"},
   {"path": "/演示.mp4", "size": 5000, "modified": "2013-05-05 14:00:00"},
   {"path": "/大文件.bin", "size": 600001, "modified": "2013-05-06 15:00:00"},
   {"path": "/删我.txt", "text": "删", "modified": "2013-05-07 16:00:00"},
   {"path": "/notes", "text": "no extension", "modified": "2013-05-08 17:00:00"},
   {"path": "/只读.txt", "text": "r", "rights": "000000", "modified": "2013-05-09 18:00:00"}
  ]}]})";

// Polls while running the event loop, for about 10 seconds (1000 rounds of 10 ms), and returns an
// empty call if none came. It returns the first call of that name and leaves it in the list, so
// use a new delegate to wait for a second one.
inline KVServiceCall waitForCall(KVRecordingServiceDelegate &delegate, const QString &name)
{
    for (int i = 0; i < 1000; ++i) {
        for (const KVServiceCall &call : delegate.calls) {
            if (call.name == name)
                return call;
        }
        QTest::qWait(10);
    }
    return {};
}

// The first entry of the path stands for the root and is not looked up, hence the "" callers pass:
// {"", "result_info", "code"} takes two steps down from the root. The walk ends early when a child
// is missing.
inline QString textAt(const KorvelServiceReply &reply, const QStringList &path)
{
    const QVariantMap *element = KorvelReply::root(reply);
    for (qsizetype i = 1; i < path.size() && element; ++i)
        element = KorvelReply::child(element, path[i]);
    return KorvelReply::text(element);
}

// A home, a server with the fixture, a Wi-Fi network and a session logged in as "tester".
class Environment
{
public:
    // Declared before the server, so it is destroyed after it.
    QTemporaryDir home;
    KVDevServerProcess server;
    // Kept as a shared pointer so that a test can still reach the network object the application
    // was given.
    std::shared_ptr<KVFakeReachability> network = std::make_shared<KVFakeReachability>();

    // On false, error holds the reason and no session has been stored. The shared settings made
    // before that point stay in place.
    bool start(QString *error)
    {
        KVPaths::setHome(home.path());
        KVReachability::setCurrent(network);
        // Installed by address, so it is static and outlives any single Environment.
        static KVUIScreenBridge bridge;
        KVScreenBridge::install(&bridge);
        KVRegisterScreens();
        KVDevServerProcess::Options options;
        options.fixture = fixture;
        if (!server.start(options)) {
            *error = server.errorText();
            return false;
        }
        // Both addresses come from the running server, so they can be set only after it has
        // started, and must be set before the login below.
        KorvelWebServiceHelper::setCommCtrlURL(server.loginURL());
        KorvelAccountHelper::sharedKorvelAccountHelper().setCurServerAPI(server.apiBase());
        KorvelWebService service;
        KVRecordingServiceDelegate delegate;
        service.setDelegate(&delegate);
        // Login takes two steps: the code from the first reply is the session ID for the second,
        // whose connect_code becomes the auth code of later requests.
        service.Service_ASync_LoginWZ("tester", "tester12", "login");
        const QString sid = textAt(waitForCall(delegate, "Login").result, {"", "result_info", "code"});
        service.Service_Async_Connect(sid, "connect");
        const QString authCode =
            textAt(waitForCall(delegate, "Connect").result, {"", "user_info", "connect_code"});
        // One check covers both steps, since a failed first step leaves the second without a valid
        // ID. With two timeouts it takes about 20 seconds to get here.
        if (authCode.isEmpty()) {
            *error = QStringLiteral("no login");
            return false;
        }
        KVAccountInfo &session = KVAccountInfo::sharedKVAccountInfo();
        session.setAuthCode(authCode);
        // Filled in by hand, not from the reply. The disk ID must match the fixture's "d-test",
        // and folder "0" is the one rootFolder describes.
        auto user = std::make_shared<KVKorvelUserInfo>();
        user->setUserName("tester");
        user->setUserID("1");
        user->setDiskID("d-test");
        user->setMyStorageDirID("0");
        session.setKVUserInfo(user);
        KorvelDBHelper::createDBIfNotExist();
        return true;
    }

    // The entries of a folder, as the login chain hands the root's to the shell.
    QList<KVFileListItemDescPtr> listing(const QString &dirID)
    {
        // Needs the auth code that start stored. The service and delegate are new for each call,
        // so waitForCall cannot pick up the answer to an earlier listing.
        KorvelWebService service;
        KVRecordingServiceDelegate delegate;
        service.setDelegate(&delegate);
        service.Service_Async_GetFileListAPI(KVAccountInfo::sharedKVAccountInfo().authCode(), "d-test", dirID,
                                             true, "list");
        return KorvelWebServiceHelper::parseGetFileListResult(waitForCall(delegate, "GetFileList").result);
    }

    // The requests of one API method the server received since the last call of clearLog.
    int requestsOf(const QString &method) const
    {
        // Matches a part of the line, so a method name that begins another one counts both:
        // "GetFile" would also count "GetFileList" requests.
        return int(server.requestLines().mid(m_logMark).filter("method=" + method).size());
    }
    // Only moves the mark to the present end of the log; the server's own lines stay.
    void clearLog() { m_logMark = int(server.requestLines().size()); }

private:
    int m_logMark = 0;
};

// Returns the first entry with that name, or null, which callers have to check before use.
inline KVFileListItemDescPtr named(const QList<KVFileListItemDescPtr> &items, const QString &name)
{
    for (const KVFileListItemDescPtr &item : items) {
        if (item->itemName() == name)
            return item;
    }
    return nullptr;
}

// Disk and folder IDs equal those of the session that start stores, so the screens can list this
// folder from the server.
inline KVFileListItemDescPtr rootFolder()
{
    auto root = std::make_shared<KVFileListItemDesc>();
    root->setType(KVFileListItemTypeFolder);
    root->setDirID("0");
    root->setDiskID("d-test");
    root->setIsRoot(true);
    root->setFullPath("/"); // as the login chain gives it
    return root;
}

// What the routing asked of the phone viewers, one line per call.
class RecordingViewers : public KVFileViewers
{
public:
    // Lines stay in call order and are not cleared here; a test that looks at one step clears them
    // itself.
    QStringList calls;
    // Holds the latest detail only, for checks on more than the name and mode written to calls.
    KVFileDetail lastDetail;
    QList<KVFileListItemDescPtr> lastPictures;

    void presentPictures(NavigationController *, const QList<KVFileListItemDescPtr> &items,
                         int index) override
    {
        lastPictures = items;
        // An index outside the list, or a null entry, is written as "?" and does not crash. The
        // first picture alone gives "pictures 照片.jpg 0".
        calls << QStringLiteral("pictures %1 %2")
                     .arg(items.value(index) ? items[index]->itemName() : "?")
                     .arg(index);
    }
    void presentMusic(NavigationController *, const KVFileListItemDescPtr &item, const QString &path) override
    {
        // Looks at the disk at the moment of the call, so "file" means the music was already there
        // when the viewer was asked for: "music 歌.mp3 file".
        calls << QStringLiteral("music %1 %2")
                     .arg(item->itemName(), QFileInfo::exists(path) ? "file" : "nofile");
    }
    void presentVideo(NavigationController *, const KVFileListItemDescPtr &item, const QString &path) override
    {
        calls << QStringLiteral("video %1 %2")
                     .arg(item->itemName(), QFileInfo::exists(path) ? "file" : "nofile");
    }
    void pushDetail(NavigationController *, const KVFileDetail &detail) override
    {
        lastDetail = detail;
        // The mode is written as its enum number, so inserting a value into that enum changes the
        // expected lines.
        calls << QStringLiteral("detail %1 %2").arg(detail.item->itemName()).arg(int(detail.styleMode));
    }
    void playMovie(ViewController *, const QUrl &url) override { calls << "movie " + url.toString(); }
};

// A split view whose detail pane records what it is asked to show.
class RecordingSplitView : public SplitViewController, public KVDetailPane
{
public:
    QStringList calls;
    // A real navigation controller with a plain root screen, so code that asks the pane for one
    // can push onto it.
    NavigationController *detail = new NavigationController(new ViewController);

    void showPicPreviewControllerWithItems(const QList<KVFileListItemDescPtr> &items, int index) override
    {
        // Same wording as RecordingViewers, so phone and split-view tests can expect the same
        // lines for pictures, music and video.
        calls << QStringLiteral("pictures %1 %2")
                     .arg(items.value(index) ? items[index]->itemName() : "?")
                     .arg(index);
    }
    void showMusicPlayerController(const KVFileListItemDescPtr &item, const QString &path) override
    {
        calls << QStringLiteral("music %1 %2")
                     .arg(item->itemName(), QFileInfo::exists(path) ? "file" : "nofile");
    }
    void showVideoPlayerController(const KVFileListItemDescPtr &item, const QString &path) override
    {
        calls << QStringLiteral("video %1 %2")
                     .arg(item->itemName(), QFileInfo::exists(path) ? "file" : "nofile");
    }
    void showDocPreviewController(const KVFileListItemDescPtr &item) override
    {
        // The pane gets no path for a document, so unlike music and video the line cannot tell
        // whether the file is there.
        calls << "doc " + item->itemName();
    }
    void refreshDetailViewController(const KVFileListItemDescPtr &item) override
    {
        calls << "refresh " + item->itemName();
    }
    NavigationController *detailNavigationController() const override { return detail; }
};

// Creates the folder on each call, as saving an image does not create missing folders. Using the
// same name again gives the same path, so a later picture replaces the earlier one.
inline QString screenshotPath(const QString &name)
{
    QDir().mkpath(QStringLiteral(KORVEL_BUILD_DIR) + "/screens");
    return QStringLiteral(KORVEL_BUILD_DIR) + "/screens/" + name;
}

} // namespace BrowseTest
