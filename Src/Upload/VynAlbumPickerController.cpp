/*
 * Lists the albums of the photo library and opens the chosen one as a grid of its assets.
 * viewDidLoad only schedules the reading; enumerateAlbums then fills the album and poster lists in
 * step and reloads the table. Picked assets and the cancel button are passed on to the upload tab,
 * and without a tab both do nothing.
 */
#include "Upload/VynAlbumPickerController.h"

#include "Kit/UI/KVImage.h"
#include "Kit/UI/jLibAdditions.h"
#include "Platform/Core/KVConfig.h"
#include "Platform/Core/KVLog.h"
#include "Platform/Core/KVMainThread.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "UIFrameworks/WZ/KVUploadManagerViewController_WZ.h"
#include "Upload/VynAssetTablePicker.h"

VynAlbumPickerController::VynAlbumPickerController(QObject *parent)
    : TableViewController(TableView::Plain, parent)
{
}

KVUploadManagerViewController_WZ *VynAlbumPickerController::uploadTab() const
{
    return m_uploadTab;
}

void VynAlbumPickerController::setUploadTab(KVUploadManagerViewController_WZ *tab)
{
    m_uploadTab = tab;
}

void VynAlbumPickerController::viewDidLoad()
{
    navigationItem()->setTitle(QStringLiteral("Loading..."));
    jLibAdditions::setRightNavBtnItemBackgroundImage(this, KVImage::named(QStringLiteral("wz_nav_rightbtn.png")), 0,
                                                     QStringLiteral("取消"), [this] {
                                                         // The tab is tested at the tap, not when the button
                                                         // is made, so it may be set after the view has
                                                         // loaded.
                                                         if (m_uploadTab)
                                                             m_uploadTab->cancelImagePicker();
                                                     });
    jLibAdditions::setNavTitle(this, QStringLiteral("选择专辑"), Qt::white);
    // Scheduled rather than called directly, so that viewDidLoad can return before the albums are
    // read.
    afterDelay(0, this, [this] { enumerateAlbums(); });
}

void VynAlbumPickerController::enumerateAlbums()
{
    QString error;
    const QList<PhotoAlbum> albums = PhotoLibrary::albums(&error);
    // On an error the list stays empty and the user is told which setting to turn on. The alert
    // has no delegate because its answer changes nothing.
    if (!error.isEmpty()) {
        kvLog(QStringLiteral("A problem occured %1").arg(error));
        auto *alert = new AlertView(
            QStringLiteral("提示"),
            QStringLiteral("请返回桌面点击“设置-定位服务-%1”，打开定位服务").arg(KVConfig::shared().displayName()),
            nullptr, QStringLiteral("确定"));
        alert->show();
        return;
    }
    for (const PhotoAlbum &album : albums) {
        // Album and poster are appended together, so one row number serves both lists.
        m_assetGroups << album;
        // Drawn at twice the points; made once, not at every reload.
        QPixmap poster = QPixmap::fromImage(album.posterImage(2 * 57));
        // The 114-pixel image then takes up 57 points in the cell.
        poster.setDevicePixelRatio(2);
        m_posters << poster;
        // Reloading after each album keeps the table in line with the lists as they grow.
        reloadTableView();
    }
}

void VynAlbumPickerController::reloadTableView()
{
    TableView *table = tableView();
    table->reloadData();
    // An empty list would give row -1. With five albums the table scrolls to row 4, the newest
    // entry.
    if (!m_assetGroups.isEmpty())
        table->scrollToRowAtIndexPath({0, int(m_assetGroups.size()) - 1}, TableView::ScrollTop, false);
}

TableViewCell *VynAlbumPickerController::cellForRowAtIndexPath(TableView *table, const IndexPath &path)
{
    TableViewCell *cell = table->dequeueReusableCellWithIdentifier(QStringLiteral("Cell"));
    if (!cell)
        cell = new TableViewCell(TableViewCell::Default, QStringLiteral("Cell"));
    const PhotoAlbum &album = m_assetGroups.at(path.row);
    cell->textLabel()->setText(QStringLiteral("%1 (%2)").arg(album.name()).arg(album.numberOfAssets()));
    cell->imageView()->setImage(m_posters.value(path.row));
    cell->setAccessoryType(TableViewCell::DisclosureIndicator);
    return cell;
}

void VynAlbumPickerController::didSelectRowAtIndexPath(TableView *table, const IndexPath &path)
{
    table->deselectRowAtIndexPath(path, true);
    // The grid gets its own album and a pointer back to this screen. Without a navigation
    // controller nobody would take it over, so it is deleted at once.
    auto *grid = new VynAssetTablePicker(m_assetGroups.at(path.row));
    grid->setAlbumList(this);
    if (NavigationController *nav = navigationController())
        nav->pushViewController(grid, true);
    else
        delete grid;
}

void VynAlbumPickerController::selectedAssets(const QList<PhotoAsset> &assets)
{
    if (m_uploadTab)
        m_uploadTab->selectedAssets(assets);
}
