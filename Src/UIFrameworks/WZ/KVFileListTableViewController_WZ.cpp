#include "UIFrameworks/WZ/KVFileListTableViewController_WZ.h"

#include "Browse/KVDetailPane.h"
#include "Browse/KVDownloadViewController.h"
#include "Browse/KVPreviewFileTypes.h"
#include "Kit/KVCurInterfaceOrientation.h"
#include "Kit/Setting.h"
#include "Kit/UI/Loading.h"
#include "Kit/UI/Msg.h"
#include "Model/KVAccountInfo.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Window.h"
#include "Storage/KVLocalDiskManager.h"

KVFileListTableViewController_WZ::KVFileListTableViewController_WZ(const QList<KVFileListItemDescPtr> &items,
                                                                   const KVFileListItemDescPtr &desc,
                                                                   QObject *parent)
    : KVFolderListController_WZ(items, desc, parent)
{}

KVDetailPane *KVFileListTableViewController_WZ::detailPane() const
{
    Window *window = this->window();
    return window ? dynamic_cast<KVDetailPane *>(window->rootViewController()) : nullptr;
}

void KVFileListTableViewController_WZ::onClickFileCellItem(const KVFileListItemDescPtr &item)
{
    if (!item || item->type() != KVFileListItemTypeFile)
        return;
    KVAccountInfo::sharedKVAccountInfo().setCurFileInOperation(item);
    if (item->isImage()) {
        if (KVDetailPane *pane = detailPane())
            pane->showPicPreviewControllerWithItems(shownItems(), m_selectedIndex);
        return;
    }
    if (KVPreviewFileTypes::extension(item->itemName()).isNull())
        return;
    const QString kind = KVPreviewFileTypes::kindOfName(
        item->itemName(), {KVPreviewFileTypes::doc, KVPreviewFileTypes::music, KVPreviewFileTypes::video});
    if (kind == KVPreviewFileTypes::video) {
        m_curSelectedDesc = item;
        requestStream(1);
        loadView()->show();
        loadView()->updateLabelText(QStringLiteral("视频加载中，请稍候..."));
        return;
    }
    if (kind.isNull()) {
        Msg::show(QStringLiteral("该文件不能预览"), view());
        return;
    }
    KVDetailPane *pane = detailPane();
    auto screen = std::make_unique<KVDownloadViewController>();
    screen->setTarge(item);
    screen->setSavePath(Setting::sharedSetting().getFileHashPathName(item));
    screen->setType(kind);
    screen->setDelegate(
        this, [this](KVDownloadViewController *s) { onDownloadFinished(s); },
        [this](KVDownloadViewController *s) { onDownloadFailed(s); });
    KVDownloadViewController *download = screen.get();
    if (pane && !KVLocalDiskManager::sharedKVLocalDiskManager().isCached(item))
        pane->detailNavigationController()->setViewControllers({screen.release()}, true);
    download->begin();
    // A cached file finished at once, and its screen was never placed.
}

void KVFileListTableViewController_WZ::onDownloadFinished(KVDownloadViewController *screen)
{
    const KVFileListItemDescPtr item = screen->targe();
    KVLocalDiskManager &store = KVLocalDiskManager::sharedKVLocalDiskManager();
    if (!store.isCached(item))
        store.addFileToDB(screen->savePath(), item, false);
    KVDetailPane *pane = detailPane();
    if (!pane)
        return;
    if (screen->type() == KVPreviewFileTypes::music)
        pane->showMusicPlayerController(item, screen->savePath());
    else if (screen->type() == KVPreviewFileTypes::video)
        pane->showVideoPlayerController(item, screen->savePath());
    else if (screen->type() == KVPreviewFileTypes::doc)
        pane->showDocPreviewController(item);
}

void KVFileListTableViewController_WZ::onDownloadFailed(KVDownloadViewController *)
{
    // The download screen showed its own toast.
    if (NavigationController *nav = navigationController())
        nav->popToViewController(this, false);
}

void KVFileListTableViewController_WZ::willRemoveDeletedItem(const KVFileListItemDescPtr &item)
{
    if (KVDetailPane *pane = detailPane())
        pane->refreshDetailViewController(item);
}

KVFolderListController_WZ *
KVFileListTableViewController_WZ::makeSubfolderScreen(const QList<KVFileListItemDescPtr> &items,
                                                      const KVFileListItemDescPtr &desc)
{
    return new KVFileListTableViewController_WZ(items, desc);
}

bool KVFileListTableViewController_WZ::shouldAutorotateToInterfaceOrientation(int orientation)
{
    const bool accepted = Device::isLandscape(orientation);
    if (accepted)
        KVCurInterfaceOrientation::sharedKVCurInterfaceOrientation().setCur(orientation);
    return accepted;
}
