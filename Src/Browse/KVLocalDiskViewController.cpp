/*
 * Lists the files the current user has kept and lets them be opened, deleted one at a time or
 * cleared together. The list in memory is rebuilt from the store whenever the screen appears, and
 * row counts, cells, opening and deletion all index it, so list and table must change together.
 * Loading and deletion each use a store connection of their own and close it before they return.
 * Row pictures are cached beside the list and dropped when it is reloaded. An empty list is drawn
 * as one placeholder row, which the edit, delete and select handlers have to exclude.
 */
#include "Browse/KVLocalDiskViewController.h"

#include "Browse/KVDetailPane.h"
#include "Browse/KVFileOpener.h"
#include "Browse/KVPreviewFileTypes.h"
#include "Kit/CustomImage.h"
#include "Kit/UI/KVFileIcons.h"
#include "Kit/UI/KVImage.h"
#include "Kit/UI/jLibAdditions.h"
#include "Kit/UI/jiOSUIHelper.h"
#include "Model/KVAccountInfo.h"
#include "Platform/Core/KVLog.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/View.h"
#include "Storage/KVLocalDiskManager.h"
#include "Storage/jLocalDisk.h"
#include "Storage/jLocalDiskManager.h"
#include "UIFrameworks/WZ/KVHelper_WZ.h"

#include <QFileInfo>
#include <QImageReader>

namespace {

const QString placeholderIdentifier = QStringLiteral("localfile_cell_default");
const QString fileIdentifier = QStringLiteral("localfile_cell");
constexpr int pictureSide = 34; // points
constexpr int rowAnimationFade = 0;

// Without a logged-in user the name is null, and the store is still queried, with that null name.
QString currentUserName()
{
    const KVKorvelUserInfoPtr user = KVAccountInfo::sharedKVAccountInfo().KVUserInfo();
    return user ? user->userName() : QString();
}

bool isPicture(const QString &name)
{
    return KVPreviewFileTypes::isKind(KVPreviewFileTypes::image, KVPreviewFileTypes::extension(name));
}

// Null stands both for a store that does not exist and for one that would not open, so loadFiles
// needs a single check. The caller owns the connection and closes it.
std::unique_ptr<jLocalDisk> openStore()
{
    const jLocalDiskManager &files = jLocalDiskManager::sharedjLocalDiskManager();
    if (!files.isExist(KVLocalDiskDBName))
        return nullptr;
    return files.open(KVLocalDiskDBName);
}

void dressSelection(TableViewCell *cell)
{
    auto *background = new QWidget;
    View::setBackgroundColor(background, KVHelper_WZ::selectionBlue);
    cell->setSelectedBackgroundView(background);
}

} // namespace

KVLocalDiskViewController::KVLocalDiskViewController(QObject *parent)
    : TableViewController(TableView::Plain, parent)
{}

void KVLocalDiskViewController::viewDidLoad()
{
    setTitle(QStringLiteral("收藏夹"));
    prepareUI();
}

void KVLocalDiskViewController::prepareUI()
{
    const QPixmap background = KVImage::named(QStringLiteral("wz_nav_rightbtn.png"));
    setEditButtonTitle(QStringLiteral("选择"));
    m_cleanButton = jLibAdditions::setRightNavBtnItemBackgroundImage(this, background, 0, QStringLiteral("清空"),
                                                                     [this] { onClickCleanItems(); });
}

// Installs the left button anew through the helper and keeps what it returns, so a pointer taken
// from editButton() may be outdated after a mode change.
void KVLocalDiskViewController::setEditButtonTitle(const QString &title)
{
    m_editButton = jLibAdditions::setLeftNavBtnItemBackgroundImage(
        this, KVImage::named(QStringLiteral("wz_nav_rightbtn.png")), 0, title, [this] { onClickEditItem(); });
}

void KVLocalDiskViewController::viewWillAppear(bool animated)
{
    TableViewController::viewWillAppear(animated);
    // The list has to be filled before the table reloads, because the row callbacks read
    // m_localFiles.
    loadFiles();
    tableView()->reloadData();
}

void KVLocalDiskViewController::loadFiles()
{
    m_localFiles.clear();
    // Goes with the list because pictureIcon also remembers failures: a picture that could not be
    // read gets another try after each load.
    m_pictures.clear();
    std::unique_ptr<jLocalDisk> disk = openStore();
    if (!disk)
        return;
    if (disk->findFileBeginInShowStatus(currentUserName())) {
        while (KVFileListItemDescPtr item = disk->findNextFile()) {
            // The picture previewer depends on these three marks. A local item gets no grid or
            // more-actions button there, swiping stops only at items of the file type, and items
            // not flagged as images are left out unless the user started at them.
            item->setIsLocal(true);
            item->setType(KVFileListItemTypeFile);
            if (isPicture(item->itemName()))
                item->setIsImage(true);
            m_localFiles.append(item);
        }
        disk->findFileEnd();
    }
    disk->close();
}

void KVLocalDiskViewController::reloadLocalDisk()
{
    loadFiles();
    // Before the view is loaded only the list is refreshed; viewWillAppear reads it again and
    // fills the table.
    if (isViewLoaded())
        tableView()->reloadData();
}

// Changes the store, the list and the picture cache but not the table, so each caller has to
// update the rows itself. An index outside the list yields a null item and ends in false.
bool KVLocalDiskViewController::removeFile(int index)
{
    const KVFileListItemDescPtr item = m_localFiles.value(index);
    if (!item)
        return false;
    bool removed = false;
    // Stays true when there is no store at all. Only a store that exists but does not open clears
    // it, and then the detail pane is left as it was.
    bool opened = true;
    if (jLocalDiskManager::sharedjLocalDiskManager().isExist(KVLocalDiskDBName)) {
        std::unique_ptr<jLocalDisk> disk = jLocalDiskManager::sharedjLocalDiskManager().open(KVLocalDiskDBName);
        opened = disk != nullptr;
        if (disk) {
            removed = KVLocalDiskManager::removeKeptFile(*disk, currentUserName(), item);
            disk->close();
        }
    }
    // The list follows the store, so a failed removal keeps both the row and its cached picture.
    if (removed) {
        m_localFiles.removeAt(index);
        m_pictures.remove(item->fullPath());
    }
    // A preview of the item in the detail pane goes.
    if (opened && jiOSUIHelper::isiPadDevice()) {
        if (KVDetailPane *pane = KVFileOpener::detailPane(this))
            pane->refreshDetailViewController(item);
    }
    return removed;
}

// Refuses to start editing on an empty list. The check sits here and not in changeIsEditMode,
// which must still be able to leave edit mode once the last item has gone.
void KVLocalDiskViewController::onClickEditItem()
{
    if (!m_localFiles.isEmpty())
        changeIsEditMode();
}

void KVLocalDiskViewController::changeIsEditMode()
{
    // A toggle based on the table's own state, so callers that only want to leave edit mode check
    // isEditing first.
    const bool editing = !tableView()->isEditing();
    tableView()->setEditing(editing, true);
    setEditButtonTitle(editing ? QStringLiteral("完成") : QStringLiteral("选择"));
}

void KVLocalDiskViewController::onClickCleanItems()
{
    // A favourite that cannot be deleted stays; the others still go.
    const qsizetype count = m_localFiles.size();
    // The index moves on only past an item that stayed, since a removal shifts the next item into
    // its place. With three files of which the second cannot be deleted: index 0 goes, index 0
    // (the second) fails and the index becomes 1, then index 1 (the third) goes, leaving one.
    int index = 0;
    for (qsizetype i = 0; i < count; ++i) {
        if (!removeFile(index))
            ++index;
    }
    loadFiles();
    // An empty list has no rows to edit, and its edit button would no longer answer.
    if (m_localFiles.isEmpty() && tableView()->isEditing())
        changeIsEditMode();
    tableView()->reloadData();
}

int KVLocalDiskViewController::numberOfRowsInSection(TableView *, int)
{
    // The 1 is the placeholder row, so a row count of 1 can mean either one file or none.
    return m_localFiles.isEmpty() ? 1 : int(m_localFiles.size());
}

TableViewCell *KVLocalDiskViewController::cellForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath)
{
    if (m_localFiles.isEmpty()) {
        TableViewCell *cell = tableView->dequeueReusableCellWithIdentifier(placeholderIdentifier);
        if (!cell)
            cell = new TableViewCell(TableViewCell::Default, placeholderIdentifier);
        cell->textLabel()->setText(QStringLiteral("无收藏内容"));
        cell->textLabel()->setTextColor(Qt::gray);
        cell->textLabel()->setAlignment(Qt::AlignCenter);
        cell->setSelectionStyle(TableViewCell::SelectionNone);
        return cell;
    }

    TableViewCell *cell = tableView->dequeueReusableCellWithIdentifier(fileIdentifier);
    if (!cell) {
        cell = new TableViewCell(TableViewCell::Subtitle, fileIdentifier);
        // Done once for each new cell; a dequeued one still has its selection background.
        dressSelection(cell);
    }
    const KVFileListItemDescPtr item = m_localFiles.value(indexPath.row);
    if (!item)
        return cell;
    cell->textLabel()->setText(item->itemName());

    // The icon for the file name is the fallback, replaced only when a real picture could be
    // drawn.
    QPixmap icon = KVFileIcons::getImageIconFromFileName(item->itemName(), false);
    if (item->isImage() && KVLocalDiskManager::sharedKVLocalDiskManager().isCached(item)) {
        const QPixmap picture = pictureIcon(item);
        if (!picture.isNull())
            icon = picture;
    }
    cell->imageView()->setImage(icon);

    QString detail;
    const QString path = KVFileOpener::favouriteFilePath(item);
    if (const QFileInfo file(path); !path.isNull() && file.isFile()) {
        // 64-bit sizes: a file of several gigabytes reads right.
        detail = QStringLiteral("%1, %2")
                     .arg(item->creationDate().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                          QString::asprintf("%.2fMB", double(file.size()) / 1024.0 / 1024.0));
    }
    // Set even when empty, because a reused cell still carries the previous row's text. A file of
    // 1,572,864 bytes reads "1.50MB".
    cell->detailTextLabel()->setText(detail);
    return cell;
}

QPixmap KVLocalDiskViewController::pictureIcon(const KVFileListItemDescPtr &item)
{
    const auto known = m_pictures.constFind(item->fullPath());
    if (known != m_pictures.cend())
        return *known;
    QPixmap icon;
    const QString path = KVFileOpener::favouriteFilePath(item);
    if (!path.isNull()) {
        QImageReader reader(path);
        // Applies the orientation stored in the picture file, which would otherwise be ignored and
        // could show photos lying on their side.
        reader.setAutoTransform(true);
        const QImage picture = reader.read();
        if (!picture.isNull()) {
            // Drawn at twice the points, so the row stays sharp on a scaled window.
            constexpr qreal scale = 2;
            icon = QPixmap::fromImage(
                CustomImage::thumbnailWithoutScale(picture, QSize(pictureSide, pictureSide) * scale));
            // The 68 by 68 pixel square then takes up 34 by 34 points in the row.
            icon.setDevicePixelRatio(scale);
        }
    }
    // A null icon is stored too, so an unreadable file is tried once per load and not at every
    // redraw of its row.
    m_pictures.insert(item->fullPath(), icon);
    return icon;
}

bool KVLocalDiskViewController::canEditRowAtIndexPath(TableView *, const IndexPath &)
{
    return !m_localFiles.isEmpty();
}

int KVLocalDiskViewController::editingStyleForRowAtIndexPath(TableView *, const IndexPath &)
{
    return TableView::EditingDelete;
}

void KVLocalDiskViewController::commitEditingStyle(TableView *tableView, int editingStyle,
                                                   const IndexPath &indexPath)
{
    if (editingStyle != TableView::EditingDelete)
        return;
    kvLog(QStringLiteral("delete %1").arg(indexPath.row));
    // Taken before the removal. From two rows to one, the table must be told of a deleted row;
    // from one row to none, the placeholder keeps the count at 1, so no deletion is reported and
    // the reload swaps the content.
    const int rows = tableView->numberOfRowsInSection(0);
    tableView->beginUpdates();
    // With one row left, the placeholder replaces it through the reload below.
    if (removeFile(indexPath.row) && rows >= 2)
        tableView->deleteRowsAtIndexPaths({indexPath}, rowAnimationFade);
    tableView->endUpdates();
    if (m_localFiles.isEmpty()) {
        if (tableView->isEditing())
            changeIsEditMode();
        tableView->reloadData();
    }
}

void KVLocalDiskViewController::didSelectRowAtIndexPath(TableView *tableView, const IndexPath &indexPath)
{
    if (m_localFiles.isEmpty())
        return;
    tableView->deselectRowAtIndexPath(indexPath, true);
    openFavourite(indexPath.row);
}

void KVLocalDiskViewController::openFavourite(int row)
{
    KVFileOpener::openLocal(this, m_localFiles, row);
}

bool KVLocalDiskViewController::shouldAutorotateToInterfaceOrientation(int orientation)
{
    if (jiOSUIHelper::isiPadDevice())
        return Device::isLandscape(orientation);
    return orientation != Device::PortraitUpsideDown;
}
