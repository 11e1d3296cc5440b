#pragma once
// The upload tab: the target folder of new uploads, the three sources (album, camera, recorder)
// and the upload list. Whatever the user picks is copied into the cache folder under a
// KVUploadFileName, queued as a waiting row of the upload queue engine, and the engine is fired.
// The album batch runs on a worker of its own (KVAlbumUploadBatch); everything that touches the
// screen runs on the main thread.
#include "Model/KVFileListItemDesc.h"
#include "Platform/Media/CameraCapture.h"
#include "Platform/Media/PhotoLibrary.h"
#include "Platform/UI/TableViewController.h"
#include "Kit/UI/KVScreenRequests.h"
#include "Protocol/KorvelWebService.h"
#include "Upload/VynAlbumPickerController.h"

#include <QPointer>
#include <memory>

class KVAlbumUploadBatch;
class Loading;

class KVUploadManagerViewController_WZ : public TableViewController,
                                         public CameraCaptureDelegate,
                                         public KorvelWebServiceDelegate
{
    Q_OBJECT
public:
    explicit KVUploadManagerViewController_WZ(QObject *parent = nullptr);
    ~KVUploadManagerViewController_WZ() override;

    KVFileListItemDescPtr curDesc() const { return m_curDesc; }
    // The busy overlay: over the tab, or over the whole navigation view while an album batch runs.
    Loading *busyOverlay();
    QString uploadError() const { return m_uploadError; }
    int commpress() const { return m_commpress; }
    VynAlbumPickerController *albumController() const { return m_albumController; }
    // The album batch in hand, while it runs.
    std::shared_ptr<KVAlbumUploadBatch> albumBatch() const { return m_batch; }

    // The album picker's answer: the chosen assets in the album's order (maybe none).
    void selectedAssets(const QList<PhotoAsset> &assets);
    // The album picker's cancel and back buttons.
    void cancelImagePicker();
    void onBackBarItemClick();

    // The camera's results, also called by tests with a picture or a movie of their own.
    void uploadImage(const QByteArray &jpeg);
    void uploadMovie(const QString &path);
    // The end of every add: the toast, back to the tab, and the engine fired.
    void finishedAddUploadTasks(int count, QWidget *inView);

    // Table.
    int numberOfSectionsInTableView(TableView *) override { return 3; }
    int numberOfRowsInSection(TableView *, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &path) override;
    void didSelectRowAtIndexPath(TableView *table, const IndexPath &path) override;

    // Camera.
    void didFinishPickingImage(CameraCapture *camera, const QImage &image) override;
    void didFinishPickingMovie(CameraCapture *camera, const QString &path) override;
    void didCancel(CameraCapture *camera) override;

    // Replies.
    bool handlesServiceFailures() const override { return true; }
    void onServiceReturnFailed(const QVariant &tag) override;
    void onServiceReturn_GetFileList(int status, const KorvelServiceReply &result, const QVariant &tag) override;

    bool shouldAutorotateToInterfaceOrientation(int orientation) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

private:
    void chooseTargetFolder();
    void openAlbum();
    void openCamera(TableView *table, const IndexPath &path);
    void openRecorder();
    void openUploadList();
    void appendError(const QString &line);
    QString rowTitle(const IndexPath &path) const;

    KVFileListItemDescPtr m_curDesc;
    QPointer<VynAlbumPickerController> m_albumController;
    std::unique_ptr<Loading> m_batchLoadView;
    QString m_uploadError;
    int m_commpress = 0;
    std::shared_ptr<KVAlbumUploadBatch> m_batch;
    KVScreenRequests m_requests{this, this};
};
