#pragma once
// The phone screen of one remote file or folder of the files tab: a detail view (type picture or
// thumbnail, name, date and size, a grid of action buttons) and, for a downloaded document, its
// preview over the detail view. Two modes: the document preview (the navigation button flips
// between preview and detail, a refresh button is offered) and details only (the navigation
// button opens the file or the folder). The actions: favourite (and the photo album for pictures
// and videos), open in another application, rename, delete, new folder, open folder, upload here,
// refresh and push to the TV account with its binding check.
//
// Every request goes through the screen's own services (KVScreenRequests, and the rename and
// delete piece it shares with the tablet pop-over); replies, download reports, the stream retries
// and the preview's time-out die with the screen. Main thread only.
#include "Browse/KVScreenMakers.h"
#include "Browse/KVVideoStreamRequest.h"
#include "Browse/KVShowsItem.h"
#include "Kit/UI/KVScreenRequests.h"
#include "Model/KVFileListItemDesc.h"
#include "Platform/Media/DocumentInteraction.h"
#include "Platform/UI/ActionSheet.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/ViewController.h"
#include "Protocol/KorvelWebService.h"

#include <QPointer>
#include <QTimer>

class AsyncImageView;
class Button;
class DocumentView;
class ImageView;
class KVFileDownloadProgressViewController;
class KVItemRenameDelete;
class Label;
class Loading;
class jUIAlertViewWithAI;

class KVFilePreviewViewController_WZ : public ViewController,
                                       public KorvelWebServiceDelegate,
                                       public AlertViewDelegate,
                                       public ActionSheetDelegate,
                                       public DocumentInteractionDelegate,
                                       public KVShowsItem
{
    Q_OBJECT
public:
    static constexpr int loadTimeoutMs = 10000;
    static constexpr int zrbAlertTag = 100;
    static constexpr int tvAlertTag = 101;

    // The layout "KVFilePreviewViewController_WZ", with the item, its local file (null for a
    // folder), the mode and whether it is a folder; the label texts are filled from the detail.
    explicit KVFilePreviewViewController_WZ(const KVFileDetail &detail, QObject *parent = nullptr);
    ~KVFilePreviewViewController_WZ() override;

    KVFileListItemDescPtr desc() const { return m_desc; }
    KVFileListItemDescPtr shownItem() const override { return m_desc; }
    QString pathFileName() const { return m_pathFileName; }
    bool isDir() const { return m_isDir; }
    KVFilePreviewStyleMode mode() const { return m_mode; }
    bool isInPreView() const { return m_isInPreView; }
    bool isLoadFinished() const { return m_isLoadFinished; }
    QString fileNewName() const;

    // Outlets.
    Label *fullPathLabel() const { return m_fullPathLabel; }
    QWidget *contentView() const { return m_contentView; }
    QWidget *detailView() const { return m_detailView; }
    ImageView *smallImageView() const { return m_smallImageView; }
    AsyncImageView *thumbnailView() const { return m_thumbnailView; }
    Label *labelDetail1() const { return m_labelDetail1; }
    Label *labelDetail2() const { return m_labelDetail2; }
    DocumentView *docView() const { return m_docView; }
    Button *btnSaveOrUnSave() const { return m_btnSaveOrUnSave; }
    Button *btnShareOrUnShare() const { return m_btnShareOrUnShare; }
    Button *btnCommit() const { return m_btnCommit; }
    Button *btnOpenIn() const { return m_btnOpenIn; }
    Button *btnRename() const { return m_btnRename; }
    Button *btnDelete() const { return m_btnDelete; }
    Button *btnNewDir() const { return m_btnNewDir; }
    Button *btnUpload() const { return m_btnUpload; }
    Button *btnDirMore() const { return m_btnDirMore; }
    Button *btnOpenDir() const { return m_btnOpenDir; }
    Button *btnSynTV() const { return m_btnSynTV; }
    // The navigation bar's flip (or open) button and, in the document mode, the refresh button.
    Button *flipButton() const { return m_flipButton; }
    Button *refreshButton() const { return m_refreshButton; }

    // The dialogs of the actions (null when none is up).
    AlertView *renameAlertView() const;
    AlertView *deleteAlertView() const;
    AlertView *createDirAlertView() const { return m_createDirAlertView; }
    AlertView *synTVAlertView() const { return m_synTVAlertView; }
    ActionSheet *saveActionSheet() const { return m_saveActionSheet; }
    ActionSheet *moreActionSheet() const { return m_moreActionSheet; }
    AlertView *alertViewForSaving() const;
    DocumentInteraction *docInteractionCtrl() const { return m_docInteractionCtrl; }
    // The copy of the file the open-in menu offers (null when none is kept for it).
    QString openInCopy() const { return m_openInCopy; }
    // The busy overlay over the view (the platform's loadView is the view's maker).
    Loading *loading() { return m_requests.loading(); }
    KVScreenRequests &requests() { return m_requests; }

    // Tests shorten the pause between streaming attempts (5 s).
    void setStreamRetryDelayMs(int ms) { m_stream.setRetryDelayMs(ms); }

    // The navigation buttons.
    void onDetailOrPreViewBarBtnItemClick();
    void onReturnBarBtnItemClick();
    void onClickRefresh();
    // The action buttons.
    void onSaveOrUnSaveBtnClick();
    void onOpenInBtnClick();
    void onRenameBtnClick();
    void onDeleteBtnClick();
    void onNewDirBtnClick();
    void onOpenDirBtnClick();
    void onDirMoreBtnClick();
    void onUploadBtnClick();
    void onBtnSynTVClick();
    void checkIfBind();

    // Reports of the phone download screen for a file opened (or refreshed) from here, and for the
    // download a favourite needs.
    void onDownloadFinished(KVFileDownloadProgressViewController *screen);
    void onDownloadFailed(const QString &message);
    void onDownloadFinishedAndSaveCache(KVFileDownloadProgressViewController *screen);
    // The preview's guard: a load still running after 10 s loses its overlay and says so; it goes
    // on, and its end is handled as any end.
    void timeoutLoadDoc();

    // Replies.
    bool handlesServiceFailures() const override { return true; }
    void onServiceReturnFailed(const QVariant &tag) override;
    void onServiceReturn_CreateDir(int status, const KorvelServiceReply &result, const QVariant &tag) override;
    void onServiceReturn_GetFileList(int status, const KorvelServiceReply &result, const QVariant &tag) override;
    void onServiceReturn_GetFile(int status, const KorvelServiceReply &result, const QVariant &tag) override;
    void onServiceReturn_SynTV(int status, const KorvelServiceReply &result, const QVariant &tag) override;
    void onServiceReturn_GetVideoUrl(int status, const KorvelServiceReply &result, const QVariant &tag) override;
    void onServiceReturn_RenameFile(int status, const KorvelServiceReply &result, const QVariant &tag) override;
    void onServiceReturn_RenameDir(int status, const KorvelServiceReply &result, const QVariant &tag) override;
    void onServiceReturn_FSDeleteFile(int status, const KorvelServiceReply &result, const QVariant &tag) override;

    // Dialog answers.
    void willDismissWithButtonIndex(AlertView *alert, int index) override;
    void didDismissWithButtonIndex(ActionSheet *sheet, int index) override;
    void didDismissOpenInMenu(DocumentInteraction *controller) override;
    void didEndSendingToApplication(DocumentInteraction *controller, const QString &application) override;

    bool shouldAutorotateToInterfaceOrientation(int orientation) override;

protected:
    void viewDidLoad() override;

private:
    void prepareUI();
    void createNavRightItems();
    void showOrHideBtns();
    void prepareDetailView();
    void loadDocument();
    void webViewDidFinishLoad();
    void webViewDidFailLoad();
    void refreshSaveButton();
    void setSaveButtonPictures(bool favourite);
    Button *makeActionButton(const QString &image, int slot, void (KVFilePreviewViewController_WZ::*action)());

    // Favourite and album steps.
    void runFavourite(bool afterDownload);
    void markFavourite();
    void saveToPhotoAlbum();
    void didFinishSavingToPhotoAlbum(const QString &error);
    // The cached copy open-in may hand over; null when there is none inside the cache folder.
    QString cachedCopyForOpenIn() const;
    void dropOpenInCopy();

    void confirmCreateDir();
    void showBindAlert(const QString &message, int tag);
    // The reply's first steps: the overlay hidden, the failure toasts; true for "ok".
    bool replyIsOk(const KorvelReplyOutcome &outcome);
    void toast(const QString &text);
    NavigationController *stack() const;
    // The folder list just below this screen, if that is what it is.
    ViewController *screenBelow() const;

    KVFileListItemDescPtr m_desc;
    QString m_pathFileName;
    bool m_isDir;
    KVFilePreviewStyleMode m_mode;
    bool m_isInPreView;
    KVFileDetail m_texts;
    // The name the labels show, so a rename replaces it in the path label.
    QString m_shownName;

    KVScreenRequests m_requests{this, this};
    KVVideoStreamRequest m_stream{this, m_requests, [this] { return m_desc; }};
    KVItemRenameDelete *m_renameDelete = nullptr;
    QTimer m_timeoutChecker;
    bool m_isLoadFinished = false;
    bool m_openInHandedOver = false;
    QString m_openInCopy;

    QPointer<AlertView> m_createDirAlertView;
    QPointer<AlertView> m_synTVAlertView;
    QPointer<ActionSheet> m_saveActionSheet;
    QPointer<ActionSheet> m_moreActionSheet;
    QPointer<jUIAlertViewWithAI> m_alertViewForSaving;
    QPointer<DocumentInteraction> m_docInteractionCtrl;

    Label *m_fullPathLabel = nullptr;
    QWidget *m_contentView = nullptr;
    QWidget *m_detailView = nullptr;
    ImageView *m_smallImageView = nullptr;
    AsyncImageView *m_thumbnailView = nullptr;
    Label *m_labelDetail1 = nullptr;
    Label *m_labelDetail2 = nullptr;
    DocumentView *m_docView = nullptr;
    Button *m_btnSaveOrUnSave = nullptr;
    Button *m_btnShareOrUnShare = nullptr;
    Button *m_btnCommit = nullptr;
    Button *m_btnOpenIn = nullptr;
    Button *m_btnRename = nullptr;
    Button *m_btnDelete = nullptr;
    Button *m_btnNewDir = nullptr;
    Button *m_btnUpload = nullptr;
    Button *m_btnDirMore = nullptr;
    Button *m_btnOpenDir = nullptr;
    Button *m_btnSynTV = nullptr;
    Button *m_flipButton = nullptr;
    Button *m_refreshButton = nullptr;
};
