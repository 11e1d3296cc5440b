/*
 * Builds the thumbnail tiles of the photo grid and the table rows that show them. A tile keeps its
 * selection solely in whether its overlay is hidden. A row holds guarded pointers and makes the
 * tiles its children during layout; before it takes other tiles or is destroyed, it detaches those
 * still its own, because Qt deletes a widget's children along with it.
 */
#include "Upload/VynAsset.h"

#include "Kit/UI/KVImage.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/View.h"
#include "Upload/VynAssetTablePicker.h"

#include <QPixmap>

VynAsset::VynAsset(const PhotoAsset &asset, QWidget *parent)
    : QWidget(parent)
    , m_asset(asset)
{
    const QRect frame(0, 0, side, side);
    // Drawn at twice the points, as every picture of the screens.
    QPixmap thumbnail = QPixmap::fromImage(asset.thumbnail(side * 2));
    thumbnail.setDevicePixelRatio(2);
    auto *picture = new ImageView(thumbnail, this);
    picture->setContentMode(ImageView::ScaleToFill);
    View::setFrame(picture, frame);
    if (asset.type() == PhotoAsset::Type::Video) {
        m_videoBadge = new ImageView(KVImage::named(QStringLiteral("VideoType.png")), this);
        View::setFrame(m_videoBadge, frame);
    }
    m_overlayView = new ImageView(KVImage::named(QStringLiteral("Overlay.png")), this);
    View::setFrame(m_overlayView, frame);
    m_overlayView->hide();
    View::setFrame(this, {});
}

VynAssetTablePicker *VynAsset::grid() const
{
    return m_grid;
}

void VynAsset::setGrid(VynAssetTablePicker *grid)
{
    m_grid = grid;
}

void VynAsset::toggleSelection()
{
    setSelected(!selected());
}

bool VynAsset::selected() const
{
    // isHidden() reads the overlay's own flag. isVisible() would also be false for a selected tile
    // whose row is gone.
    return !m_overlayView->isHidden();
}

void VynAsset::setSelected(bool selected)
{
    m_overlayView->setHidden(!selected);
}

VynAssetCell::VynAssetCell(const QList<VynAsset *> &assets, const QString &reuseIdentifier)
    : TableViewCell(TableViewCell::Default, reuseIdentifier)
{
    setSelectionStyle(SelectionNone);
    setAssets(assets);
}

VynAssetCell::~VynAssetCell()
{
    // The tiles belong to the grid: they outlive the row.
    letGo();
}

QList<VynAsset *> VynAssetCell::rowAssets() const
{
    QList<VynAsset *> tiles;
    for (const QPointer<VynAsset> &tile : m_rowAssets)
        if (tile)
            tiles << tile;
    return tiles;
}

void VynAssetCell::letGo()
{
    for (const QPointer<VynAsset> &tile : std::as_const(m_rowAssets)) {
        // A tile another row has borrowed since is left where it is.
        if (tile && tile->parentWidget() == contentView()) {
            tile->hide();
            tile->setParent(nullptr);
        }
    }
}

void VynAssetCell::setAssets(const QList<VynAsset *> &assets)
{
    letGo();
    m_rowAssets.clear();
    for (VynAsset *tile : assets)
        m_rowAssets << tile;
    layoutSubviews();
}

void VynAssetCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    int k = 0;
    for (const QPointer<VynAsset> &tile : std::as_const(m_rowAssets)) {
        if (!tile)
            continue;
        // Changing the parent is what makes the previous row's letGo() skip this tile. setParent()
        // also hides a widget, hence the show() below.
        if (tile->parentWidget() != contentView())
            tile->setParent(contentView());
        // k counts living tiles, so a deleted one leaves no gap: the left edges are 4, 83, 162 and
        // 241.
        View::setFrame(tile, tileFrame(k++));
        tile->show();
    }
}
