#pragma once
// The grid of one album: four thumbnails a row, newest in view, a tap toggles a tile, "完成" hands
// the selected assets, in the album's order, to the album list.
#include "Platform/Media/PhotoLibrary.h"
#include "Platform/UI/TableViewController.h"

#include <QPointer>

class VynAlbumPickerController;
class VynAsset;

class VynAssetTablePicker : public TableViewController
{
    Q_OBJECT
public:
    explicit VynAssetTablePicker(const PhotoAlbum &album, QObject *parent = nullptr);
    ~VynAssetTablePicker() override;

    const PhotoAlbum &assetGroup() const { return m_assetGroup; }
    QList<VynAsset *> vynAssets() const;
    VynAlbumPickerController *albumList() const;
    void setAlbumList(VynAlbumPickerController *list);

    void preparePhotos();
    void doneAction();
    void onReturnBarBtnItemClick();
    // The tiles of a row: four, or fewer at the end.
    QList<VynAsset *> assetsForIndexPath(const IndexPath &path) const;

    int numberOfRowsInSection(TableView *, int) override;
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &path) override;
    int heightForRowAtIndexPath(TableView *, const IndexPath &) override { return 79; }

protected:
    void viewDidLoad() override;

private:
    void tappedAt(QPoint inContent);

    PhotoAlbum m_assetGroup;
    QList<QPointer<VynAsset>> m_vynAssets;
    QPointer<VynAlbumPickerController> m_albumList;
};
