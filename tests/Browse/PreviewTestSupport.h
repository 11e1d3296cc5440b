#pragma once
// What the previewer tests share: the screen-test environment with a fixture of documents,
// songs and videos, and a tablet shell stand-in: a split view whose master pane is the tab bar with
// the tablet folder list (KVScreenTest::MainTabsWindow) and whose detail pane is a navigation
// stack. Files are fetched into the cache with KVScreenTest::cache.
#include "common/KVScreenTestEnvironment.h"

#include "Browse/KVDetailPane.h"
#include "Shell/KVMainViewSplitViewController.h"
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

// The environment's start with this fixture: a fresh home on the test's idiom and "tester"
// logged in.
inline bool start(KVScreenTestEnvironment &env, QString *error)
{
    return env.start(error, fixture);
}

// The tablet shell's layout: the tab bar with the tablet folder list in the master pane, the
// detail pane's stack, and the split view's detail operations.
struct TabletShell : KVScreenTest::MainTabsWindow
{
    KVMainViewSplitViewController *split = nullptr;

    void build(const QList<KVFileListItemDescPtr> &rootItems)
    {
        MainTabsWindow::build(true, rootItems, [this](TabBarController *master) {
            split = new KVMainViewSplitViewController;
            split->setViewControllers({master, new NavigationController(new ViewController)});
            return split;
        });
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
