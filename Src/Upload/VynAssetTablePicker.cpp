/*
 * Shows one album as a grid of tiles and passes the picked assets on. Loading the view connects
 * taps and navigation buttons and defers preparePhotos(), which makes the tiles and reloads the
 * table; rows then borrow them by index. The tiles are created without a parent, so this
 * controller deletes them itself. Selection lives in the tiles, so it survives scrolling until
 * doneAction() collects it.
 */
#include "Upload/VynAssetTablePicker.h"

#include "Kit/UI/KVImage.h"
#include "Kit/UI/jLibAdditions.h"
#include "Platform/Core/KVLog.h"
#include "Platform/Core/KVMainThread.h"
#include "Platform/UI/NavigationController.h"
#include "Upload/VynAlbumPickerController.h"
#include "Upload/VynAsset.h"

VynAssetTablePicker::VynAssetTablePicker(const PhotoAlbum &album, QObject *parent)
    : TableViewController(TableView::Plain, parent)
    , m_assetGroup(album)
{
}

// A tile that is already destroyed reads as null here, and deleting null does nothing.
VynAssetTablePicker::~VynAssetTablePicker()
{
    // Tiles lent to rows and tiles off screen alike.
    for (const QPointer<VynAsset> &tile : std::as_const(m_vynAssets))
        delete tile.data();
}

VynAlbumPickerController *VynAssetTablePicker::albumList() const
{
    return m_albumList;
}

void VynAssetTablePicker::setAlbumList(VynAlbumPickerController *list)
{
    m_albumList = list;
}

void VynAssetTablePicker::viewDidLoad()
{
    TableView *table = tableView();
    table->setSeparatorStyle(TableView::SeparatorNone);
    table->setAllowsSelection(false);
    // A tile answers a tap on it; a drag still scrolls the grid.
    connect(table, &ScrollView::tapped, this, [this](QPoint at) { tappedAt(at); });
    jLibAdditions::setNavTitle(this, QStringLiteral("选择照片"), Qt::white);
    jLibAdditions::setLeftNavBtnItemBackgroundImage(this, KVImage::named(QStringLiteral("wz_nav_leftbtn.png")), 0,
                                                    QStringLiteral("返回"), [this] { onReturnBarBtnItemClick(); });
    jLibAdditions::setRightNavBtnItemBackgroundImage(this, KVImage::named(QStringLiteral("wz_nav_rightbtn.png")), 0,
                                                     QStringLiteral("完成"), [this] { doneAction(); });
    // After the screen has loaded, on a later turn.
    afterDelay(0, this, [this] { preparePhotos(); });
}

QList<VynAsset *> VynAssetTablePicker::vynAssets() const
{
    QList<VynAsset *> tiles;
    for (const QPointer<VynAsset> &tile : m_vynAssets)
        if (tile)
            tiles << tile;
    return tiles;
}

void VynAssetTablePicker::onReturnBarBtnItemClick()
{
    if (NavigationController *nav = navigationController())
        nav->popViewController(true);
}

// Expects to run once per grid: it appends to m_vynAssets without clearing it first.
void VynAssetTablePicker::preparePhotos()
{
    kvLog(QStringLiteral("enumerating photos"));
    for (const PhotoAsset &asset : m_assetGroup.assets()) {
        auto *tile = new VynAsset(asset);
        tile->setGrid(this);
        m_vynAssets << tile;
    }
    kvLog(QStringLiteral("done enumerating photos"));
    TableView *table = tableView();
    table->reloadData();
    const int rows = numberOfRowsInSection(table, 0);
    if (rows > 0)
        table->scrollToRowAtIndexPath({0, rows - 1}, TableView::ScrollTop, false);
}

int VynAssetTablePicker::numberOfRowsInSection(TableView *, int)
{
    // Rounds up: 9 assets give (9 + 3) / 4 = 3 rows, none give 0. The count comes from the album,
    // so rows asked for before preparePhotos() has run are simply empty.
    return (m_assetGroup.numberOfAssets() + 3) / 4;
}

QList<VynAsset *> VynAssetTablePicker::assetsForIndexPath(const IndexPath &path) const
{
    const QList<VynAsset *> tiles = vynAssets();
    // With 9 tiles, row 2 starts at index 8 and gets that one tile; a row past the end gets an
    // empty list.
    const int first = path.row * 4;
    QList<VynAsset *> row;
    for (int i = first; i < first + 4 && i < tiles.size(); ++i)
        row << tiles[i];
    return row;
}

TableViewCell *VynAssetTablePicker::cellForRowAtIndexPath(TableView *table, const IndexPath &path)
{
    if (auto *cell = qobject_cast<VynAssetCell *>(table->dequeueReusableCellWithIdentifier(QStringLiteral("Cell")))) {
        cell->setAssets(assetsForIndexPath(path));
        return cell;
    }
    return new VynAssetCell(assetsForIndexPath(path), QStringLiteral("Cell"));
}

void VynAssetTablePicker::tappedAt(QPoint inContent)
{
    TableView *table = tableView();
    // childAt() wants the table's own coordinates: with the content scrolled by 790, a tap at y
    // 800 is looked up at y 10.
    QWidget *hit = table->childAt(inContent - table->contentOffset());
    // The hit may be a picture inside a tile, so climb to the tile; reaching the table means the
    // tap fell between tiles.
    while (hit && hit != table) {
        if (auto *tile = qobject_cast<VynAsset *>(hit)) {
            tile->toggleSelection();
            return;
        }
        hit = hit->parentWidget();
    }
}

void VynAssetTablePicker::doneAction()
{
    QList<PhotoAsset> chosen;
    for (VynAsset *tile : vynAssets())
        if (tile->selected())
            chosen << tile->asset();
    if (m_albumList)
        m_albumList->selectedAssets(chosen);
}
