#pragma once
// One tile of the album grid (VynAsset: the asset's thumbnail, a video badge, the selection
// overlay) and one row of up to four tiles (VynAssetCell). The grid makes every tile once and
// keeps it, with its selection, while rows come and go: a row only borrows its tiles.
#include "Platform/Media/PhotoLibrary.h"
#include "Platform/UI/TableViewCell.h"

#include <QPointer>
#include <QWidget>

class ImageView;
class VynAssetTablePicker;

class VynAsset : public QWidget
{
    Q_OBJECT
public:
    static constexpr int side = 75;

    explicit VynAsset(const PhotoAsset &asset, QWidget *parent = nullptr);

    const PhotoAsset &asset() const { return m_asset; }
    VynAssetTablePicker *grid() const;
    void setGrid(VynAssetTablePicker *grid);

    void toggleSelection();
    bool selected() const;
    void setSelected(bool selected);

    ImageView *overlayView() const { return m_overlayView; }
    // The video badge; null on a photo.
    ImageView *videoBadge() const { return m_videoBadge; }

private:
    PhotoAsset m_asset;
    ImageView *m_overlayView = nullptr;
    ImageView *m_videoBadge = nullptr;
    QPointer<VynAssetTablePicker> m_grid;
};

class VynAssetCell : public TableViewCell
{
    Q_OBJECT
public:
    VynAssetCell(const QList<VynAsset *> &assets, const QString &reuseIdentifier);
    ~VynAssetCell() override;

    QList<VynAsset *> rowAssets() const;
    // Lets go of the tiles it shows, then takes these.
    void setAssets(const QList<VynAsset *> &assets);

    // Where tile k of a row stands.
    static QRect tileFrame(int k) { return {4 + 79 * k, 2, VynAsset::side, VynAsset::side}; }

protected:
    void layoutSubviews() override;

private:
    void letGo();
    QList<QPointer<VynAsset>> m_rowAssets;
};
