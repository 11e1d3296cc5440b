#pragma once
// The common base of the previewers (pictures, documents, music, video): the item shown, the top
// toolbar with its buttons, a busy overlay and the screen's own requests, and what every previewer
// offers: keeping the item as a favourite, opening it in another application, refreshing its record
// from the server, pushing it to the bound TV account, and on a tablet the rename and delete
// pop-over and the full-screen switch. Never shown by itself.
//
// The layout a previewer is made with names its toolbar: "KVFileOpenViewController" is the tablet
// one (every previewer in the detail pane); "KVMusicPlayerViewController" and
// "KVPicPreviewViewController" are the phone ones (a back button, no full-screen or more-actions
// button); a null layout has no toolbar at all, and every toolbar step then does nothing.
// Subclasses add their viewer in viewDidLoad (after the base's) and may override the actions
// marked virtual.
#include "Browse/KVShowsItem.h"
#include "Kit/UI/CustomViewController.h"
#include "Kit/UI/KVScreenRequests.h"
#include "Model/KVFileListItemDesc.h"
#include "Platform/Media/DocumentInteraction.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/Popover.h"
#include "Platform/UI/ViewController.h"
#include "Protocol/KorvelWebService.h"

#include <QPointer>
#include <memory>

class Button;
class KVPopFileMoreViewController;
class Label;
class Loading;
class Toolbar;

class KVFileOpenViewController : public ViewController,
                                 public KorvelWebServiceDelegate,
                                 public DocumentInteractionDelegate,
                                 public PopoverDelegate,
                                 public CustomViewController,
                                 public KVShowsItem
{
    Q_OBJECT
    Q_INTERFACES(CustomViewController)
public:
    // The layouts by name.
    static const QString tabletLayout; // "KVFileOpenViewController"
    static const QString phoneMusicLayout;
    static const QString phonePicturesLayout;

    explicit KVFileOpenViewController(const QString &nibName, QObject *parent = nullptr);
    ~KVFileOpenViewController() override;

    QString nibName() const { return m_nibName; }

    KVFileListItemDescPtr desc() const { return m_desc; }
    void setDesc(const KVFileListItemDescPtr &desc) { m_desc = desc; }
    KVFileListItemDescPtr shownItem() const override { return m_desc; }

    // Shows the text as the toolbar title and makes it the item's name.
    void setToolbarTitle(const QString &text, const QColor &color) override;
    // Redraws the favourite button from the local store.
    void refreshUI_ToolbarSaveItem();
    // Toggles the item's favourite state.
    void saveToLocalDisk();
    // The bound TV account check after a push: an alert that only informs.
    void checkIfBind();

    // Toolbar actions.
    virtual void onClickFullScreenItem();
    virtual void onClickSaveItem();
    virtual void onClickMultiPicsItem() {}
    void onClickOpenItem();
    void onClickRefresh();
    void onBtnSynTVClick();
    void onClickMoreActionItem(QWidget *sender);
    // The phone layouts' back button: dismisses the modal previewer.
    virtual void backBarBtnItemClick();

    bool isFullScreen() const { return m_isFullScreen; }
    void setIsFullScreen(bool fullScreen) { m_isFullScreen = fullScreen; }

    // Layout outlets; null where the layout has none.
    Toolbar *topToolbar() const { return m_topToolbar; }
    BarButtonItem *topToolbarFullScreenItem() const { return m_fullScreenItem; }
    BarButtonItem *topToolbarTitleItem() const { return m_titleItem; }
    BarButtonItem *topToolbarSynTV() const { return m_synTVItem; }
    BarButtonItem *topToolbarMutilPicsItem() const { return m_multiPicsItem; }
    BarButtonItem *topToolbarSaveItem() const { return m_saveItem; }
    BarButtonItem *topToolbarOpenItem() const { return m_openItem; }
    BarButtonItem *topToolbarMoreActionItem() const { return m_moreActionItem; }
    BarButtonItem *topToolbarBackItem() const { return m_backItem; }
    // The tablet split view puts it back as the document previewer's left item.
    BarButtonItem *barBtnItemZoomInOrOut() const { return m_zoomItem; }

    Loading *loading() { return m_requests.loading(); }
    AlertView *synTVAlertView() const { return m_synTVAlertView; }
    Popover *moreActionsPopover() const { return m_popover; }
    DocumentInteraction *docInteractionCtrl() const { return m_docInteraction; }
    KorvelWebService &webService() { return m_requests.service(); }
    KVScreenRequests &requests() { return m_requests; }

    // Replies.
    bool handlesServiceFailures() const override { return true; }
    void onServiceReturnFailed(const QVariant &tag) override;
    void onServiceReturn_GetFile(int status, const KorvelServiceReply &result, const QVariant &tag) override;
    void onServiceReturn_SynTV(int status, const KorvelServiceReply &result, const QVariant &tag) override;

    // The widths the title item takes with the master pane shown and hidden differ by this much.
    static constexpr int fullScreenTitleStep = 320;

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;

    // The toolbar's items from left to right; subclasses may reorder them.
    virtual QList<BarButtonItem *> toolbarItems() const;
    // A 35-point toolbar button with the image, as the item's custom view.
    Button *makeToolbarButton(BarButtonItem *item, const QString &image, std::function<void()> action);
    // The toolbar's look for the master pane hidden (a title wider by fullScreenTitleStep and the
    // button that brings the pane back) or shown; switchFullScreenLook turns it to the other one.
    bool hasFullScreenLook() const;
    void switchFullScreenLook();
    // Hides or shows an item's custom view and places the toolbar's items again.
    void setItemHidden(BarButtonItem *item, bool hidden);
    // Puts the toolbar and the busy overlay back in front of the subviews a subclass added.
    void raiseToolbarAndOverlay();
    // Asks the tablet shell to reload the favourites list (the phone one reloads when it shows).
    void refreshFavouritesList();
    // The first step of every favourite tap: an item already kept is un-kept (button, toast,
    // favourites list). True when the item was a favourite, whether or not the store let it go:
    // the tap is then done.
    bool unkeepIfFavourite();
    // Where the previewer's toasts go.
    void toast(const QString &text);
    bool isTabletLayout() const { return m_nibName == tabletLayout; }

private:
    void prepareUI_Toolbar();
    bool isFavourite() const;

    QString m_nibName;
    KVScreenRequests m_requests{this, this};
    KVFileListItemDescPtr m_desc;
    bool m_isFullScreen = false;
    QPointer<AlertView> m_synTVAlertView;
    QPointer<Popover> m_popover;
    QPointer<DocumentInteraction> m_docInteraction;

    Toolbar *m_topToolbar = nullptr;
    QPointer<BarButtonItem> m_fullScreenItem;
    QPointer<BarButtonItem> m_titleItem;
    QPointer<BarButtonItem> m_synTVItem;
    QPointer<BarButtonItem> m_multiPicsItem;
    QPointer<BarButtonItem> m_saveItem;
    QPointer<BarButtonItem> m_openItem;
    QPointer<BarButtonItem> m_moreActionItem;
    QPointer<BarButtonItem> m_backItem;
    QPointer<BarButtonItem> m_zoomItem;
};
