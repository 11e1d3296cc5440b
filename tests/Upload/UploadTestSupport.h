#pragma once
// What the upload screen tests share: the real shell of either layout logged in as the demo user
// against the development server, with the upload tab shown and a photo album made by the test in
// its temporary home.
#include "common/KVScreenTestEnvironment.h"

#include "Kit/UI/TnProgressHUD.h"

#include "Model/KVAccountInfo.h"
#include "Platform/Media/PhotoLibrary.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TabBarController.h"
#include "Shell/KVMainTabs.h"
#include "Shell/KVMainViewSplitViewController.h"
#include "Storage/KVTasksDBHelper.h"
#include "Transfer/KVUploadTasksInDBManager.h"
#include "UIFrameworks/WZ/KVUploadManagerViewController_WZ.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

namespace UploadTest {

// A picture of its own colours, so every file differs.
inline bool writePicture(const QString &path, int seed, QSize size = {640, 480})
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor::fromHsv((seed * 47) % 360, 160, 220));
    QPainter painter(&picture);
    painter.fillRect(QRect(QPoint(seed * 13 % 200, 40), QSize(120, 90)), QColor::fromHsv((seed * 91) % 360, 200, 120));
    painter.end();
    return QDir().mkpath(QFileInfo(path).absolutePath()) && picture.save(path, "JPEG", 90);
}

inline QByteArray md5Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(&file);
    return hash.result().toHex();
}

inline KVUploadTasksInDBManager &uploadQueue()
{
    return KVUploadTasksInDBManager::sharedKVUploadTasksInDBManager();
}

// The name the rows of the logged-in user carry.
inline QString userName()
{
    const KVKorvelUserInfoPtr user = KVAccountInfo::sharedKVAccountInfo().KVUserInfo();
    return user ? user->userName() : QString();
}

inline QList<KVTaskDBItemPtr> demoRows()
{
    return KVTasksDBHelper::sharedKVTasksDBHelper().getTasks(userName());
}

// Toasts and fading overlays take touches: a tap waits until none stands over the screen.
inline bool waitForNoToast()
{
    UITest::settle(TnProgressHUD::fadeMs + 50);
    for (int i = 0; i < 600 && !UITest::visibleToasts().isEmpty(); ++i)
        QTest::qWait(10);
    return UITest::visibleToasts().isEmpty();
}

class Environment : public KVScreenTestEnvironment
{
public:
    QString album() const { return home->path() + QStringLiteral("/album"); }

    // A new home with an album folder, the shell of that idiom logged in as demo, the upload
    // tab shown. The queue stays stopped until the test fires it.
    void openUploadTab(Device::Idiom idiom)
    {
        QVERIFY(launchShell(idiom));
        QDir().mkpath(album());
        PhotoLibrary::setFolders({album(), album()});
        QTRY_VERIFY_WITH_TIMEOUT(tabBar(), 10000);
        UITest::settle(50);
        // The shell fired the queue; the tests decide when it runs.
        uploadQueue().cancleAllTasks();
        uploadQueue().setStatus(KVUploadQueueStatusStopped);
        tabBar()->setSelectedIndex(KVMainTabPosition(KVMainTab::Upload));
        UITest::settle();
        QVERIFY(tab());
        QVERIFY(tab()->isVisible());
    }

    // Between cases: the queue stopped, the window gone.
    void endCase()
    {
        uploadQueue().cancleAllTasks();
        uploadQueue().setStatus(KVUploadQueueStatusStopped);
        close();
    }

    TabBarController *tabBar() const
    {
        if (!window)
            return nullptr;
        ViewController *root = window->rootViewController();
        if (auto *split = qobject_cast<KVMainViewSplitViewController *>(root))
            return qobject_cast<TabBarController *>(split->masterViewCtrl());
        return qobject_cast<TabBarController *>(root);
    }

    NavigationController *uploadNavigation() const
    {
        TabBarController *tabs = tabBar();
        return tabs ? qobject_cast<NavigationController *>(
                          tabs->viewControllers().value(KVMainTabPosition(KVMainTab::Upload)))
                    : nullptr;
    }

    KVUploadManagerViewController_WZ *tab() const
    {
        NavigationController *nav = uploadNavigation();
        return nav ? qobject_cast<KVUploadManagerViewController_WZ *>(nav->viewControllers().value(0)) : nullptr;
    }

    ViewController *top() const
    {
        NavigationController *nav = uploadNavigation();
        return nav ? nav->topViewController() : nullptr;
    }

    // Taps a row of a table by its index path.
    static void tapRow(TableView *table, const IndexPath &path)
    {
        table->scrollToRowAtIndexPath(path, TableView::ScrollMiddle, false);
        waitForNoToast();
        UITest::tap(table, table->rectForRowAtIndexPath(path).center() - table->contentOffset());
        UITest::settle();
    }

    QString shot(const QString &name) const
    {
        const QString suffix = Device::isTablet() ? QStringLiteral("_tablet") : QStringLiteral("_phone");
        const QString path = screenshotPath(name + suffix);
        UITest::screenshot(window.get(), path);
        return path;
    }
};

} // namespace UploadTest
