/*
 * Routes a tapped file on the tablet: a video is streamed through the base class, and any other
 * file goes to KVFileOpener with its list and position. The end of a download comes back through
 * two handlers, which pass it to the same opener. Subfolders open in this same class, so files at
 * deeper levels are routed alike.
 */
#include "UIFrameworks/WZ/KVFileListTableViewController_WZ.h"

#include "Browse/KVDetailPane.h"
#include "Browse/KVDownloadViewController.h"
#include "Browse/KVFileOpener.h"
#include "Browse/KVPreviewFileTypes.h"
#include "Kit/KVCurInterfaceOrientation.h"
#include "Model/KVAccountInfo.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/NavigationController.h"

KVFileListTableViewController_WZ::KVFileListTableViewController_WZ(const QList<KVFileListItemDescPtr> &items,
                                                                   const KVFileListItemDescPtr &desc,
                                                                   QObject *parent)
    : KVFolderListController_WZ(items, desc, parent)
{}

KVDetailPane *KVFileListTableViewController_WZ::detailPane() const
{
    return KVFileOpener::detailPane(this);
}

// A null item or a folder is ignored. Pictures are ruled out before the name is looked up, so only
// a non-picture whose name gives the video kind is streamed.
void KVFileListTableViewController_WZ::onClickFileCellItem(const KVFileListItemDescPtr &item)
{
    if (!item || item->type() != KVFileListItemTypeFile)
        return;
    // Videos stream in every edition: the opener is for what is fetched or shown at once.
    if (!item->isImage() &&
        KVPreviewFileTypes::kindOfName(item->itemName(), {KVPreviewFileTypes::doc, KVPreviewFileTypes::music,
                                                          KVPreviewFileTypes::video}) == KVPreviewFileTypes::video) {
        // streamSelectedVideo takes no argument, so the item is recorded as the current one before
        // the call.
        KVAccountInfo::sharedKVAccountInfo().setCurFileInOperation(item);
        m_curSelectedDesc = item;
        streamSelectedVideo();
        return;
    }
    const auto [items, index] = listFor(item);
    KVFileOpener::openRemote(this, items, index);
}

void KVFileListTableViewController_WZ::onDownloadFinished(KVDownloadViewController *screen)
{
    KVFileOpener::tabletDownloadFinished(this, screen);
}

void KVFileListTableViewController_WZ::onDownloadFailed(KVDownloadViewController *)
{
    KVFileOpener::tabletDownloadFailed(this);
}

// Lets the detail pane react to the deleted item; outside a split view there is no pane and
// nothing to do.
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

// Either landscape orientation is accepted. The shared current orientation is written only on
// acceptance, so a refused one never replaces it from here.
bool KVFileListTableViewController_WZ::shouldAutorotateToInterfaceOrientation(int orientation)
{
    const bool accepted = Device::isLandscape(orientation);
    if (accepted)
        KVCurInterfaceOrientation::sharedKVCurInterfaceOrientation().setCur(orientation);
    return accepted;
}
