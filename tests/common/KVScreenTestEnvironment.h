#pragma once
// What every screen test shares: a fresh application home with an in-memory keychain and a fake
// network, a device idiom, the application's screen bridge and screen makers, the development
// server (the demo accounts, or a fixture of the test's own), a session logged in through the
// service or the real login screen and shell in a window, the requests the server saw, and
// screenshots of real screens in <build>/screens/. Also the recording viewers and detail pane
// the routing tests install, and the browsing fixture. The upload queue's worker passes quickly,
// so the tabs come back soon after the network does. The local store (KVLocalDiskManager) keeps the
// connection it opened in the first home for the whole process: cases that fetch files fetch
// different ones.
#include "common/KVDevServerProcess.h"
#include "common/KVRecordingServiceDelegate.h"
#include "common/UITest.h"

#include "Browse/KVDetailPane.h"
#include "Browse/KVFileViewers.h"
#include "Kit/KVScreenBridge.h"
#include "Model/KVAccountInfo.h"
#include "Platform/Core/KVConfig.h"
#include "Platform/Core/KVDeviceIdiom.h"
#include "Platform/Core/KVKeychain.h"
#include "Platform/Core/KVPaths.h"
#include "Platform/Core/KVReachability.h"
#include "Platform/Core/KVUserDefaults.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/SplitViewController.h"
#include "Platform/UI/TabBarController.h"
#include "Platform/UI/Window.h"
#include "Protocol/KorvelReplyOutcome.h"
#include "Protocol/KorvelServiceReply.h"
#include "Protocol/KorvelWebService.h"
#include "Protocol/KorvelWebServiceHelper.h"
#include "Platform/Core/KVClientEdition.h"
#include "Shell/KVMainTabs.h"
#include "Shell/KVScreenRegistry.h"
#include "Shell/KVUIScreenBridge.h"
#include "Shell/korvelAppDelegate.h"
#include "Kit/Setting.h"
#include "Storage/KVLocalDiskManager.h"
#include "Transfer/KVDownloadTaskManager.h"
#include "Storage/KorvelAccountHelper.h"
#include "Storage/KorvelDBHelper.h"
#include "Transfer/KVUploadTasksInDBManager.h"
#include "UIFrameworks/WZ/KVFolderListController_WZ.h"
#include "UIFrameworks/WZ/KVLoginViewController_WZ.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>

namespace KVScreenTest {

// Folders and files of the browsing tests' account "tester". Modification dates are fixed, so
// cache paths are too.
inline const QByteArray browseFixture = R"({"accounts": [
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

inline KVFileListItemDescPtr named(const QList<KVFileListItemDescPtr> &items, const QString &name)
{
    for (const KVFileListItemDescPtr &item : items) {
        if (item->itemName() == name)
            return item;
    }
    return nullptr;
}

// The files tab's stack of a shell's tab bar (the first tab).
inline NavigationController *filesStack(TabBarController *tabs)
{
    return qobject_cast<NavigationController *>(tabs->viewControllers().value(0));
}

// Taps the row of the item of that name in a folder list.
inline void tapItem(KVFolderListController_WZ *list, const QString &name)
{
    const int row = int(list->items().indexOf(named(list->items(), name)));
    QVERIFY2(row >= 0, qPrintable(name));
    list->tableView()->tapRow({0, row});
}

// The root folder of the browsing account, as the login chain gives it.
inline KVFileListItemDescPtr rootFolder()
{
    auto root = std::make_shared<KVFileListItemDesc>();
    root->setType(KVFileListItemTypeFolder);
    root->setDirID("0");
    root->setDiskID("d-test");
    root->setIsRoot(true);
    root->setFullPath("/");
    return root;
}

// Downloads the item into its cache path with the download engine and records it as cached in the
// local store (as the openers do). True when the file arrived and the store holds it.
inline bool cache(const KVFileListItemDescPtr &item)
{
    struct Waiter : KVDownloadTaskManagerDelegate
    {
        int ended = 0;
        void failed(KVDownloadTaskManager *, const QString &) override { ended = -1; }
        void downloadFinished(KVDownloadTaskManager *) override { ended = 1; }
    } waiter;
    const QString path = Setting::sharedSetting().getFileHashPathName(item);
    KVDownloadTaskManager manager;
    manager.setDelegate(&waiter);
    manager.download(item->dirID(), item->diskID(), path, item->itemName(), item->size());
    for (int i = 0; i < 1000 && waiter.ended == 0; ++i)
        QTest::qWait(10);
    if (waiter.ended != 1)
        return false;
    KVLocalDiskManager &store = KVLocalDiskManager::sharedKVLocalDiskManager();
    if (!store.isCached(item))
        store.addFileToDB(path, item, false);
    return store.isCached(item);
}

// A shell stand-in in a window: a tab bar with the layout's real tabs (the files tab's folder list
// at its root, over the root items), shown by itself or inside a container.
struct MainTabsWindow
{
    std::unique_ptr<Window> window;
    TabBarController *tabs = nullptr;

    // The window shows what root makes of the tab bar (the tab bar itself when null).
    void build(bool tablet, const QList<KVFileListItemDescPtr> &rootItems,
               const std::function<ViewController *(TabBarController *)> &root = {})
    {
        window = std::make_unique<Window>();
        tabs = new TabBarController;
        KVInstallMainTabs(tabs, tablet, rootItems, rootFolder());
        window->setRootViewController(root ? root(tabs) : tabs);
        window->makeKeyAndVisible();
        UITest::settle();
    }
    NavigationController *files() const
    {
        return qobject_cast<NavigationController *>(tabs->viewControllers().value(0));
    }
};

// Where a screenshot goes: <build>/screens/<name>, ".png" added when the name has no suffix.
inline QString screenshotPath(const QString &name)
{
    QDir().mkpath(QStringLiteral(KORVEL_BUILD_DIR "/screens"));
    const QString file = QFileInfo(name).suffix().isEmpty() ? name + QStringLiteral(".png") : name;
    return QStringLiteral(KORVEL_BUILD_DIR "/screens/") + file;
}

// What the routing asked of the phone viewers, one line per call.
class RecordingViewers : public KVFileViewers
{
public:
    QStringList calls;
    KVFileDetail lastDetail;
    QList<KVFileListItemDescPtr> lastPictures;

    void presentPictures(NavigationController *, const QList<KVFileListItemDescPtr> &items,
                         int index) override
    {
        lastPictures = items;
        calls << QStringLiteral("pictures %1 %2")
                     .arg(items.value(index) ? items[index]->itemName() : "?")
                     .arg(index);
    }
    void presentMusic(NavigationController *, const KVFileListItemDescPtr &item, const QString &path) override
    {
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
        calls << QStringLiteral("detail %1 %2").arg(detail.item->itemName()).arg(int(detail.styleMode));
    }
    void playMovie(ViewController *, const QUrl &url) override { calls << "movie " + url.toString(); }
};

// A split view whose detail pane records what it is asked to show.
class RecordingSplitView : public SplitViewController, public KVDetailPane
{
public:
    QStringList calls;
    NavigationController *detail = new NavigationController(new ViewController);

    void showPicPreviewControllerWithItems(const QList<KVFileListItemDescPtr> &items, int index) override
    {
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
        calls << "doc " + item->itemName();
    }
    void refreshDetailViewController(const KVFileListItemDescPtr &item) override
    {
        calls << "refresh " + item->itemName();
    }
    NavigationController *detailNavigationController() const override { return detail; }
};

} // namespace KVScreenTest

class KVScreenTestEnvironment
{
public:
    KVScreenTestEnvironment()
    {
        KVScreenBridge::install(&m_screens);
        KVUIScreenBridge::setLoginScreenFactory([] { return korvelAppDelegate::makeLoginScreen(); });
        KVRegisterScreens();
        uploadQueue().setPassInterval(50);
    }

    static KVUploadTasksInDBManager &uploadQueue()
    {
        return KVUploadTasksInDBManager::sharedKVUploadTasksInDBManager();
    }

    // The server for the whole test executable: the demo accounts, or the test's own fixture.
    bool startServer(QString *error, const QByteArray &fixture = {})
    {
        KVDevServerOptions options;
        options.demo = fixture.isEmpty();
        options.fixture = fixture;
        const bool started = server.start(options);
        *error = server.errorText();
        return started;
    }

    // The fixture tests' start: the server with the fixture (the browsing one unless the test has
    // its own), a fresh home on the idiom (the one the test chose unless given), and a session of
    // the fixture's "tester" logged in through the service (no screens).
    bool start(QString *error, const QByteArray &fixture = KVScreenTest::browseFixture)
    {
        return start(error, fixture, Device::idiom());
    }
    bool start(QString *error, const QByteArray &fixture, Device::Idiom idiom)
    {
        if (!startServer(error, fixture))
            return false;
        reset(idiom);
        return logInSession(QStringLiteral("tester"), QStringLiteral("tester12"), error);
    }

    // A first start on a device of that idiom: a new home, nothing stored, the network up.
    void reset(Device::Idiom idiom)
    {
        home = std::make_unique<QTemporaryDir>();
        KVPaths::setHome(home->path());
        keychain = std::make_shared<KVMemoryKeychain>();
        KVKeychain::setCurrent(keychain);
        network = std::make_shared<KVFakeReachability>(KVNetworkStatus::ReachableViaWiFi);
        KVReachability::setCurrent(network);
        Device::setIdiom(idiom);
        kvSetDeviceIdiom(idiom == Device::Tablet ? KVDeviceIdiom::Tablet : KVDeviceIdiom::Phone);
        KVSetClientEditionForTesting(QString());

        KVAccountInfo &session = KVAccountInfo::sharedKVAccountInfo();
        session.setSessionID(QLatin1String(""));
        session.setAuthCode(QLatin1String(""));
        session.setKVUserInfo(std::make_shared<KVKorvelUserInfo>());
        session.setCurFileListItemDesc(nullptr);
        session.setCurUploadItemDesc(nullptr);
        KorvelWebServiceHelper::setProxyURL(QString());

        uploadQueue().setStatus(KVUploadQueueStatusStopped);
        server.control(QStringLiteral("clear"));
        clearLog();
        setServerAddress(server.hostPort());
    }

    // Another edition than the built one, with the server address stored under its name, as a first
    // start of that edition would have it (addresses are kept per edition).
    void setEdition(const QString &edition)
    {
        KVSetClientEditionForTesting(edition);
        setServerAddress(server.hostPort());
    }

    void setServerAddress(const QString &address)
    {
        KVUserDefaults::setValue(QStringLiteral("NetworkAddress_%1").arg(KVClientEdition()), address);
    }

    // A session logged in through the service alone, as the login chain leaves it (user, disk,
    // root folder id); no screen is involved.
    bool logInSession(const QString &name, const QString &password, QString *error)
    {
        KorvelWebServiceHelper::setCommCtrlURL(server.loginURL());
        KorvelAccountHelper::sharedKorvelAccountHelper().setCurServerAPI(server.apiBase());
        KorvelWebService service;
        KVRecordingServiceDelegate delegate;
        service.setDelegate(&delegate);
        service.Service_ASync_LoginWZ(name, password, "login");
        const QString sid =
            KorvelReply::textAt(KVScreenTest::waitForCall(delegate, "Login").result, u"result_info/code");
        service.Service_Async_Connect(sid, "connect");
        const KorvelServiceReply connect = KVScreenTest::waitForCall(delegate, "Connect").result;
        const QString authCode = KorvelReply::textAt(connect, u"user_info/connect_code");
        if (authCode.isEmpty()) {
            *error = QStringLiteral("no login");
            return false;
        }
        service.Service_Async_GetDiskInfoAPI(authCode, true, "disk");
        const QString diskID = KorvelReply::textAt(KVScreenTest::waitForCall(delegate, "GetDiskInfo").result, u"disk/id");
        KVAccountInfo &session = KVAccountInfo::sharedKVAccountInfo();
        session.setAuthCode(authCode);
        auto user = std::make_shared<KVKorvelUserInfo>();
        user->setUserName(name);
        user->setUserID(KorvelReply::textAt(connect, u"user_info/user_id"));
        user->setDiskID(diskID);
        user->setMyStorageDirID("0");
        session.setKVUserInfo(user);
        KorvelDBHelper::createDBIfNotExist();
        return true;
    }

    // The entries of a folder of the session's disk, as the login chain hands the root's to the shell.
    QList<KVFileListItemDescPtr> listing(const QString &dirID)
    {
        KorvelWebService service;
        KVRecordingServiceDelegate delegate;
        service.setDelegate(&delegate);
        const KVAccountInfo &session = KVAccountInfo::sharedKVAccountInfo();
        service.Service_Async_GetFileListAPI(session.authCode(), session.KVUserInfo()->diskID(), dirID, true,
                                             "list");
        return KorvelWebServiceHelper::parseGetFileListResult(KVScreenTest::waitForCall(delegate, "GetFileList").result);
    }

    // The application's window with its first screen, as at start-up.
    void launch()
    {
        window = std::make_unique<Window>();
        korvelAppDelegate(window.get()).didFinishLaunching();
        UITest::settle();
    }

    void close()
    {
        window.reset();
        UITest::settle();
    }

    KVLoginViewController_WZ *loginScreen() const
    {
        return qobject_cast<KVLoginViewController_WZ *>(window->rootViewController());
    }

    void typeLogin(const QString &name, const QString &password)
    {
        KVLoginViewController_WZ *screen = loginScreen();
        screen->accountNameTextField()->clear();
        screen->pwdTextField()->clear();
        UITest::type(screen->accountNameTextField(), name);
        UITest::type(screen->pwdTextField(), password);
        QVERIFY(UITest::tap(QStringLiteral("登录")));
    }

    // A fresh start on the idiom, logged in as the demo user through the login screen; true once
    // the real shell (tab bar or split view) is the window's root.
    bool launchShell(Device::Idiom idiom)
    {
        reset(idiom);
        launch();
        if (!loginScreen())
            return false;
        typeLogin(QStringLiteral("demo"), QStringLiteral("demo1234"));
        return QTest::qWaitFor([this] { return !loginScreen() && window->rootViewController(); }, 10000);
    }

    // The requests the server received since the reset (or the last clearLog).
    QStringList requestLines() const { return server.requestLines().mid(m_seenRequests); }
    void clearLog() { m_seenRequests = server.requestLines().size(); }

    // The API requests since the reset, by method (login and Connect by their addresses).
    QStringList requestNames() const
    {
        QStringList names;
        for (const QString &line : requestLines()) {
            if (line.contains(QLatin1String("/orxauth/rest/user/login")))
                names << QStringLiteral("login");
            else if (line.contains(QLatin1String("qorta_api_connect")))
                names << QStringLiteral("connect");
            else if (const int at = line.indexOf(QLatin1String("method=")); at >= 0)
                names << line.mid(at + 7).section(QLatin1Char('&'), 0, 0).section(QLatin1Char(' '), 0, 0);
        }
        return names;
    }

    // The requests of one API method since the reset (or the last clearLog).
    int requestsOf(const QString &method) const
    {
        return int(requestLines().filter("method=" + method).size());
    }

    static QString screenshotPath(const QString &name) { return KVScreenTest::screenshotPath(name); }

    KVDevServerProcess server;
    std::unique_ptr<QTemporaryDir> home;
    std::shared_ptr<KVMemoryKeychain> keychain;
    std::shared_ptr<KVFakeReachability> network;
    std::unique_ptr<Window> window;

private:
    KVUIScreenBridge m_screens;
    qsizetype m_seenRequests = 0;
};
