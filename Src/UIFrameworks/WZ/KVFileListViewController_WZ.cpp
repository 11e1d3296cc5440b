/*
 * Shows a folder under a path label and opens a tapped file through a download with preview, or as
 * a stream for videos in one edition. The download's end and the detail button work on the
 * selection in m_curSelectedDesc, while the file in use is also published through KVAccountInfo.
 * The label is made before the base class's loading runs, and its text is handed on to the
 * download and detail steps.
 */
#include "UIFrameworks/WZ/KVFileListViewController_WZ.h"

#include "Browse/KVFileOpener.h"
#include "Browse/KVPreviewFileTypes.h"
#include "Kit/KVCurInterfaceOrientation.h"
#include "Kit/Setting.h"
#include "Model/KVAccountInfo.h"
#include "Platform/Core/KVMainThread.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/View.h"
#include "Platform/Core/KVClientEdition.h"
#include "UIFrameworks/WZ/KVHelper_WZ.h"

KVFileListViewController_WZ::KVFileListViewController_WZ(const QList<KVFileListItemDescPtr> &items,
                                                         const KVFileListItemDescPtr &desc, QObject *parent)
    : KVFolderListController_WZ(items, desc, parent)
{}

void KVFileListViewController_WZ::viewDidLoad()
{
    m_fullPathLabel = new Label(view());
    View::setFrame(m_fullPathLabel, {0, 0, view()->width(), pathLabelHeight});
    View::setAutoresizingMask(m_fullPathLabel, View::FlexibleWidth);
    QFont bold = m_fullPathLabel->font();
    bold.setBold(true);
    bold.setPixelSize(14);
    m_fullPathLabel->setFont(bold);
    // A null path leaves the label without text. Otherwise two spaces indent the path, and they
    // stay part of the text that is passed on later.
    if (!desc()->fullPath().isNull())
        m_fullPathLabel->setText(
            QStringLiteral("  %1").arg(Setting::sharedSetting().fullPath2UserInfo(desc()->fullPath())));
    KVFolderListController_WZ::viewDidLoad();
}

// Only the top edge moves, the bottom stays. If the label were 30 high, a base frame of height 480
// at y 0 would become one of height 450 at y 30.
QRect KVFileListViewController_WZ::tableFrame() const
{
    return KVFolderListController_WZ::tableFrame().adjusted(0, pathLabelHeight, 0, 0);
}

// The selection is not set here, yet onDownloadFinished looks the file up by m_curSelectedDesc, so
// that must already name this item when the method is called.
void KVFileListViewController_WZ::openFile(const KVFileListItemDescPtr &item)
{
    KVAccountInfo::sharedKVAccountInfo().setCurFileListItemDesc(item);
    if (KVClientEditionIs(QLatin1String("Brenmo")) &&
        KVPreviewFileTypes::isKind(KVPreviewFileTypes::video,
                                   KVPreviewFileTypes::extension(item->itemName()))) {
        streamSelectedVideo();
        return;
    }
    KVHelper_WZ::sharedKVHelper_WZ().downloadAndPreViewFile(
        item, this, [this](KVFileDownloadProgressViewController *screen) { onDownloadFinished(screen); },
        [this](const QString &message) { onDownloadFailed(message); }, m_fullPathLabel->text(),
        navigationController(), true);
}

void KVFileListViewController_WZ::onDownloadFinished(KVFileDownloadProgressViewController *screen)
{
    // The list and the index are worked out when the download ends, not when it starts, so they
    // match the items and the selection of that moment.
    const auto [items, index] = listFor(m_curSelectedDesc);
    KVFileOpener::phoneDownloadFinished(this, screen, items, index);
}

void KVFileListViewController_WZ::onDownloadFailed(const QString &message)
{
    KVFileOpener::phoneDownloadFailed(this, message);
}

void KVFileListViewController_WZ::accessoryButtonTappedForRowWithIndexPath(TableView *table,
                                                                           const IndexPath &path)
{
    // The table passed in decides which list the row belongs to. A row outside that list gives a
    // null item and the tap is ignored.
    const KVFileListItemDescPtr item = itemsOf(table).value(path.row);
    if (!item)
        return;
    m_curSelectedDesc = item;
    // Kept for setSelectedItemDescFileName, which finds the item to rename by this row.
    m_selectedIndex = path.row;
    KVHelper_WZ::sharedKVHelper_WZ().accessoryButtonTappedNormalProcess(table, item, navigationController(),
                                                                        m_fullPathLabel->text());
    // The path is joined from this screen's folder and the name: folder "/a/b" and item "c.txt"
    // give "/a/b/c.txt".
    item->setFullPath(QStringLiteral("%1/%2").arg(desc()->fullPath(), item->itemName()));
    KVAccountInfo::sharedKVAccountInfo().setCurFileListItemDesc(item);
}

// Works on the row remembered in m_selectedIndex and does nothing when the shown list no longer
// reaches that far. Only that row is redrawn, in whichever table is showing, because the index
// counts within the shown list.
void KVFileListViewController_WZ::setSelectedItemDescFileName(const QString &newName)
{
    const KVFileListItemDescPtr item = shownItems().value(m_selectedIndex);
    if (!item)
        return;
    m_curSelectedDesc = item;
    item->setItemName(newName);
    TableView *table =
        isShowingSearchResults() ? searchDisplayController()->searchResultsTableView() : tableView();
    table->reloadRowsAtIndexPaths({{0, m_selectedIndex}});
}

KVFolderListController_WZ *
KVFileListViewController_WZ::makeSubfolderScreen(const QList<KVFileListItemDescPtr> &items,
                                                 const KVFileListItemDescPtr &desc)
{
    return new KVFileListViewController_WZ(items, desc);
}

// The refresh is put off with a delay of 0 instead of being called directly, so that the caller
// can finish its own work first.
void KVFileListViewController_WZ::scheduleRefresh()
{
    afterDelay(0, this, [this] { refreshFileList(); });
}

void KVFileListViewController_WZ::searchFailed(const QString &message)
{
    KVScreenRequests::toast(message, view());
}

// Only the one upright orientation is accepted, and only then is the shared current orientation
// updated.
bool KVFileListViewController_WZ::shouldAutorotateToInterfaceOrientation(int orientation)
{
    const bool accepted = orientation == Device::Portrait;
    if (accepted)
        KVCurInterfaceOrientation::sharedKVCurInterfaceOrientation().setCur(orientation);
    return accepted;
}
