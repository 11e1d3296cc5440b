#pragma once
// Shows the pictures of a list one at a time, zoomable, with swipes to the neighbours, a tap for
// full screen, saving to the photo album or the favourites, and the thumbnail grid of the list.
// A picture that is not kept on the device is fetched: the full file through the block download
// engine when the user's "image_browse_level" is "raw", else the server's large rendition (type
// "8") through the URL download queue; either becomes the item's cached file. Each fetch belongs to
// the picture it was started for: a swipe stops it, and what arrives for another picture is
// dropped. Pictures are decoded on a worker (PictureDecoder), with the same rule for what it brings
// back; a picture fades in, and a swipe slides the next one in from its side. On a phone it is
// presented inside a navigation stack of its own (its bar hidden), so the grid is pushed there as
// in the tablet's detail pane. Main thread only.
#include "Browse/KVFileOpenViewController.h"
#include "Browse/KVShowsItem.h"
#include "Kit/UI/jUIAlertViewWithAI.h"
#include "Platform/Media/PictureDecoder.h"
#include "Platform/UI/ActionSheet.h"
#include "Transfer/KVDownloadTaskManager.h"
#include "Platform/UI/NavigationController.h"
#include "Transfer/KVURLFileDownloadQueueManager.h"

#include <QPointer>
#include <functional>
#include <memory>

class ImageView;
class Window;
class ZoomImageView;

class KVPicPreviewViewController : public KVFileOpenViewController,
                                   public ActionSheetDelegate,
                                   public KVURLFileDownloadQueueManagerDelegate,
                                   public KVDownloadTaskManagerDelegate
{
    Q_OBJECT
public:
    // The pictures of the list (its other items dropped), starting at the list's item at index.
    KVPicPreviewViewController(const QList<KVFileListItemDescPtr> &infos, int activeIndex, QObject *parent = nullptr);
    ~KVPicPreviewViewController() override;

    // The phone layout: the previewer as the only screen of a stack of its own, its bar hidden;
    // the stack tells which item it shows.
    static NavigationController *inOwnStack(KVPicPreviewViewController *previewer);

    QList<KVFileListItemDescPtr> infos() const { return m_infos; }
    int activeIndex() const { return m_activeIndex; }
    ZoomImageView *scrollView() const { return m_scrollView; }
    ImageView *imagePreview() const { return m_imagePreview; }
    ActionSheet *saveActionSheet() const { return m_saveActionSheet; }
    jUIAlertViewWithAI *alertViewForSaving() const { return m_alertViewForSaving; }
    KVURLFileDownloadQueueManager &urlFileDownloadQueueMgr() { return *m_urlQueue; }

    void loadPicPreview(int index);
    void updateUI_PicPreView(const QString &path);
    void updateUI_Loading(int index);
    void loadFailedPic();

    void swipeLeft();
    void swipeRight();
    void handleTaps();
    void didTapPhotoView();
    void enterFullscreen();
    void exitFullscreen();

    void onClickMultiPicsItem() override;
    void onClickSaveItem() override;
    void onClickFullScreenItem() override;
    void clickedButtonAtIndex(ActionSheet *sheet, int index) override;

    // Replies.
    void onServiceReturn_GetFileThumb(int status, const KorvelServiceReply &result, const QVariant &tag) override;
    void onServiceReturnFailed(const QVariant &tag) override;
    // The URL queue.
    void onRead(KVURLFileDownloadQueueManager *queue, const QByteArray &data, int index) override;
    void onFailed(KVURLFileDownloadQueueManager *queue, int index) override;
    void onFinished(KVURLFileDownloadQueueManager *queue) override;
    // The block download engine.
    void taskInfoBegin(KVDownloadTaskManager *manager) override;
    void downloadBegin(KVDownloadTaskManager *manager) override;
    void downloadFinished(KVDownloadTaskManager *manager) override;
    void failed(KVDownloadTaskManager *manager, const QString &message) override;

    bool shouldAutorotateToInterfaceOrientation(int orientation) override;
    int supportedInterfaceOrientations() override;

    // The rendition type asked for and the file it is written to before it is kept.
    static const QString renditionType;      // "8"
    static const QString temporaryPreviewName; // "temp_preview.jpg", in the documents folder
    static constexpr qreal maximumZoom = 4;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

private:
    void fadeFullscreen(bool on);
    // Stops the fetch under way; nothing it started is recorded or shown after this.
    void stopFetch();
    // True when the fetch started for the item is the one for the picture shown now.
    bool isCurrent(const QString &storageID) const;
    void moveTo(int index, bool fromRight);
    // Decodes the file for the picture shown now, on a worker; it is shown once decoded and due.
    void prepareShow(const QString &path, bool due);
    void markShowDue(quint64 ticket);
    void showWhenReady();
    // Puts the decoded picture on screen, fading in.
    void present(const QPixmap &picture);
    // Fits the picture to the view; a picture smaller than the view is shown at zoom 1.
    void fitPicture();
    void setPictureButtonsEnabled(bool enabled);
    void fitPhoneTitle();
    // The folder whose pictures these are, which titles the thumbnail grid; null when unknown.
    KVFileListItemDescPtr currentFolder() const;
    void saveToAlbum();
    void didFinishSaving(const QString &error);
    void enableApp();
    void disableApp();

    QList<KVFileListItemDescPtr> m_infos;
    int m_activeIndex = 0;
    ZoomImageView *m_scrollView = nullptr;
    ImageView *m_imagePreview = nullptr;
    QPointer<ActionSheet> m_saveActionSheet;
    QPointer<jUIAlertViewWithAI> m_alertViewForSaving;
    std::unique_ptr<KVURLFileDownloadQueueManager> m_urlQueue;
    std::unique_ptr<KVDownloadTaskManager> m_downloadMgr;
    // The storage id of the picture the fetch under way is for; null when none runs.
    QString m_fetchingFor;
    bool m_refitPending = false;
    // The picture being readied: the ticket of its decode (0: none), the storage id it is for,
    // whether it may be shown yet, the decode's result once it came, and what to do once the
    // worker found a picture (keeping a fetched rendition).
    struct Pending
    {
        quint64 ticket = 0;
        QString storageID;
        bool due = false;
        bool decoded = false;
        PictureDecoder::Result result;
        std::function<void()> onDecoded;
    };
    Pending m_pending;
    quint64 m_lastTicket = 0;
    int m_slide = 0;
    bool m_sliding = false;
    QPointer<Window> m_ignoringWindow; // input ignored for a full-screen fade
};

// The phone previewer's own stack: the item shown is that of the previewer on top (the grid's
// previewer, or the first one below the grid).
class KVPicPreviewStack : public NavigationController, public KVShowsItem
{
    Q_OBJECT
public:
    explicit KVPicPreviewStack(KVPicPreviewViewController *previewer);
    KVFileListItemDescPtr shownItem() const override;
};
