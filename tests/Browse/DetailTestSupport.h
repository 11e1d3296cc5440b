#pragma once
// What the phone detail-screen tests share: the screen-test environment with a fixture of
// documents, a picture, a video, folders with and without the create right and files without
// rights, and the phone shell's tab bar (KVScreenTest::MainTabsWindow: the real tabs, the files
// tab's folder list at its root).
// Detail screens are opened as a person opens them: a row's detail button, or a tapped document.
#include "common/KVScreenTestEnvironment.h"

#include "Browse/KVDownloadScreen.h"
#include "Browse/KVFileDownloadProgressViewController.h"
#include "Kit/UI/Loading.h"
#include "UIFrameworks/WZ/KVFileListViewController_WZ.h"
#include "UIFrameworks/WZ/KVFilePreviewViewController_WZ.h"

namespace DetailTest {

inline const QByteArray fixture = R"({"accounts": [
 {"name": "tester", "password": "tester12", "user_name": "测试", "disk_id": "d-test",
  "selvane": "zrb1", "tv": "tv1",
  "items": [
   {"path": "/文档", "dir": true},
   {"path": "/文档/标记.txt", "generate": "gb18030", "text": "第一行 <b>粗体</b> & 完\n", "modified": "2013-05-01 10:00:00"},
   {"path": "/文档/报告.pdf", "generate": "pdf", "text": "Korvel detail document", "modified": "2013-05-02 11:00:00"},
   {"path": "/只读目录", "dir": true, "rights": "111000"},
   {"path": "/旧目录", "dir": true},
   {"path": "/照片.jpg", "generate": "picture", "modified": "2013-05-03 12:00:00"},
   {"path": "/演示.avi", "generate": "video", "frames": 12, "modified": "2013-05-05 14:00:00"},
   {"path": "/readme", "text": "no extension", "modified": "2013-05-08 17:00:00"},
   {"path": "/删我.txt", "generate": "gb18030", "text": "删", "modified": "2013-05-07 16:00:00"},
   {"path": "/只读.txt", "text": "r", "rights": "000000", "modified": "2013-05-09 18:00:00"},
   {"path": "/乱码.txt", "size": 4000, "seed": 7, "modified": "2013-05-10 19:00:00"},
   {"path": "/表格.xlsx", "text": "not really a spreadsheet", "modified": "2013-05-11 20:00:00"},
   {"path": "/korvel.db", "text": "a server file named like ours", "modified": "2013-05-12 21:00:00"}
  ]}]})";

// The environment's start with this fixture: a fresh phone home and "tester" logged in. Files are
// fetched into the cache with KVScreenTest::cache.
inline bool start(KVScreenTestEnvironment &env, QString *error)
{
    return env.start(error, fixture, Device::Phone);
}

// The phone shell's tab bar with the real tabs in a window.
struct PhoneShell : KVScreenTest::MainTabsWindow
{
    void build(const QList<KVFileListItemDescPtr> &rootItems) { MainTabsWindow::build(false, rootItems); }
    ViewController *top() const { return files()->topViewController(); }
    KVFileListViewController_WZ *list() const { return qobject_cast<KVFileListViewController_WZ *>(top()); }
    KVFilePreviewViewController_WZ *detail() const { return qobject_cast<KVFilePreviewViewController_WZ *>(top()); }

    // The row's detail button of the list on top: the details-only screen.
    KVFilePreviewViewController_WZ *openDetails(const QString &name)
    {
        KVFileListViewController_WZ *shown = list();
        if (!shown)
            return nullptr;
        const int row = int(shown->items().indexOf(KVScreenTest::named(shown->items(), name)));
        if (row < 0)
            return nullptr;
        shown->tableView()->scrollToRowAtIndexPath({0, row}, TableView::ScrollMiddle, false);
        shown->accessoryButtonTappedForRowWithIndexPath(shown->tableView(), {0, row});
        UITest::settle(50);
        return detail();
    }

    // A tapped document row: fetched unless cached, then its screen in the document mode.
    KVFilePreviewViewController_WZ *openDocument(const QString &name)
    {
        KVFileListViewController_WZ *shown = list();
        if (!shown)
            return nullptr;
        const int row = int(shown->items().indexOf(KVScreenTest::named(shown->items(), name)));
        if (row < 0)
            return nullptr;
        shown->tableView()->tapRow({0, row});
        QTest::qWaitFor([this] { return detail() != nullptr; }, 10000);
        return detail();
    }
};

// Until the toasts on screen have gone.
inline bool waitForNoToasts(int ms = 5000)
{
    return QTest::qWaitFor([] { return UITest::visibleToasts().isEmpty(); }, ms);
}

inline bool waitForToast(const QString &text, int ms = 5000)
{
    return QTest::qWaitFor([&] { return UITest::visibleToasts().contains(text); }, ms);
}

// Until the busy overlay is gone (a document load, a request).
inline bool waitUntilIdle(KVFilePreviewViewController_WZ *screen, int ms = 5000)
{
    return QTest::qWaitFor([&] { return screen->loading()->hud()->isHidden(); }, ms);
}

} // namespace DetailTest
