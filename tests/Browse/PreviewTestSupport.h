#pragma once
// What the previewer tests share: the screen-test environment with a fixture of documents,
// songs and videos, a real download of a file into its cache path (recorded in the local store, as
// the openers do), and a tablet shell stand-in: a split view whose master pane is the tab bar with
// the tablet folder list and whose detail pane is a navigation stack.
#include "common/KVScreenTestEnvironment.h"

#include "Browse/KVDetailPane.h"
#include "Kit/Setting.h"
#include "Platform/UI/TabBarController.h"
#include "Shell/KVMainTabs.h"
#include "Shell/KVMainViewSplitViewController.h"
#include "Storage/KVLocalDiskManager.h"
#include "Transfer/KVDownloadTaskManager.h"
#include "UIFrameworks/WZ/KVFileListTableViewController_WZ.h"

namespace PreviewTest {

inline const QByteArray fixture = R"({"accounts": [
 {"name": "tester", "password": "tester12", "user_name": "测试", "disk_id": "d-test",
  "selvane": "zrb1", "tv": "tv1",
  "items": [
   {"path": "/中文说明.txt", "generate": "gb18030", "text": "欢迎使用云盘。\n第二行 a<b && c>d\n"},
   {"path": "/README.TXT", "generate": "gb18030", "text": "大写扩展名\n"},
   {"path": "/说明.pdf", "generate": "pdf", "text": "Korvel test document"},
   {"path": "/乱码.txt", "size": 4000, "seed": 7},
   {"path": "/表格.xlsx", "text": "not really a spreadsheet"},
   {"path": "/和弦.wav", "generate": "audio", "seconds": 2},
   {"path": "/坏的.wav", "text": "this is not a sound"},
   {"path": "/演示.avi", "generate": "video", "frames": 12},
   {"path": "/readme", "text": "no extension"},
   {"path": "/数据.zip", "text": "not previewable"},
   {"path": "/只读.pdf", "generate": "pdf", "rights": "000000"},
   {"path": "/另一个.txt", "generate": "gb18030", "text": "另一个"}
  ]}]})";

// The environment's start with this fixture: a fresh tablet home and "tester" logged in.
inline bool start(KVScreenTestEnvironment &env, QString *error)
{
    if (!env.startServer(error, fixture))
        return false;
    env.reset(Device::idiom());
    return env.logInSession(QStringLiteral("tester"), QStringLiteral("tester12"), error);
}

// Downloads the item into its cache path and records it as cached (as the openers do). True when
// the file arrived.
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

// The tablet shell's layout: the tab bar with the tablet folder list in the master pane, the
// detail pane's stack, and the split view's detail operations.
struct TabletShell
{
    std::unique_ptr<Window> window;
    KVMainViewSplitViewController *split = nullptr;
    TabBarController *master = nullptr;

    void build(const QList<KVFileListItemDescPtr> &rootItems)
    {
        window = std::make_unique<Window>();
        split = new KVMainViewSplitViewController;
        master = new TabBarController;
        KVInstallMainTabs(master, true, rootItems, KVScreenTest::rootFolder());
        auto *detail = new NavigationController(new ViewController);
        split->setViewControllers({master, detail});
        window->setRootViewController(split);
        window->makeKeyAndVisible();
        UITest::settle();
    }
    NavigationController *files() const
    {
        return qobject_cast<NavigationController *>(master->viewControllers().value(0));
    }
    KVFileListTableViewController_WZ *list() const
    {
        return qobject_cast<KVFileListTableViewController_WZ *>(files()->visibleViewController());
    }
    NavigationController *detail() const { return split->detailNavigationController(); }
    // Shows the screen as the detail pane's only one.
    void show(ViewController *screen)
    {
        detail()->setViewControllers({screen}, false);
        UITest::settle();
    }
};

} // namespace PreviewTest
