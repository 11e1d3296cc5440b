#pragma once
// The album list of the multi-picker: every album of the photo library with its poster and its
// count; a tap opens the album's grid. The chosen assets go on to the upload tab.
#include "Platform/Media/PhotoLibrary.h"
#include "Platform/UI/TableViewController.h"

#include <QPixmap>
#include <QPointer>

class KVUploadManagerViewController_WZ;

class VynAlbumPickerController : public TableViewController
{
    Q_OBJECT
public:
    explicit VynAlbumPickerController(QObject *parent = nullptr);

    QList<PhotoAlbum> assetGroups() const { return m_assetGroups; }
    KVUploadManagerViewController_WZ *uploadTab() const;
    void setUploadTab(KVUploadManagerViewController_WZ *tab);

    void reloadTableView();
    void selectedAssets(const QList<PhotoAsset> &assets);

    int numberOfRowsInSection(TableView *, int) override { return int(m_assetGroups.size()); }
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &path) override;
    void didSelectRowAtIndexPath(TableView *table, const IndexPath &path) override;
    int heightForRowAtIndexPath(TableView *, const IndexPath &) override { return 57; }

protected:
    void viewDidLoad() override;

private:
    void enumerateAlbums();

    QList<PhotoAlbum> m_assetGroups;
    QList<QPixmap> m_posters;
    QPointer<KVUploadManagerViewController_WZ> m_uploadTab;
};
