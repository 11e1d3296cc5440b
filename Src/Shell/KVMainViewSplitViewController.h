#pragma once
// The tablet shell: the main tabs in the master pane, the welcome screen, previews and players in
// the detail pane. Landscape only. Its own delegate: while the master pane is hidden it keeps the
// pop-over and the bar button that reach it.
#include "Browse/KVDetailPane.h"
#include "Browse/KVScreenMakers.h"
#include "Model/KVFileListItemDesc.h"
#include "Platform/UI/SplitViewController.h"

#include <QPointer>

class KVDocPreviewViewController;

class KVMainViewSplitViewController : public SplitViewController,
                                      public SplitViewControllerDelegate,
                                      public KVDetailPane
{
    Q_OBJECT
public:
    explicit KVMainViewSplitViewController(QObject *parent = nullptr);

    void setViewControllers(const QList<ViewController *> &controllers) override;
    ViewController *masterViewCtrl() const { return m_masterViewCtrl; }
    ViewController *detailViewCtrl() const { return m_detailViewCtrl; }
    NavigationController *detailNavigationController() const override;

    // What the detail pane shows; each replaces what it showed before.
    void showPicPreviewController(const KVFileListItemDescPtr &item);
    void showPicPreviewControllerWithItems(const QList<KVFileListItemDescPtr> &items, int index) override;
    void showDocPreviewController(const KVFileListItemDescPtr &item) override;
    void showMusicPlayerController(const KVFileListItemDescPtr &item, const QString &pathName) override;
    void showVideoPlayerController(const KVFileListItemDescPtr &item, const QString &pathName) override;
    // After a deletion: a detail pane that shows the deleted item (that object, or the same file by
    // its id) goes back to the welcome screen.
    void refreshDetailViewController(const KVFileListItemDescPtr &deleted) override;
    // The welcome screen alone in the detail stack, and the master pane shown again.
    void showWelcomeDetail() override;
    // After a file was kept: the favourites list reloads when it is the top of its tab's stack.
    void refreshLocalDiskViewController() override;
    // The screen in a new stack wearing the shell's bar, which replaces the detail pane.
    void showInNewDetailStack(ViewController *screen) override;

    Popover *masterPopoverController() const { return m_masterPopoverController; }
    Popover *popoverCtrl() const { return m_popoverCtrl; }
    BarButtonItem *detailBarButtonItem() const { return m_detailBarButtonItem; }

    bool shouldAutorotateToInterfaceOrientation(int orientation) override;

    void willHideViewController(SplitViewController *, ViewController *master, BarButtonItem *barButton,
                                Popover *popover) override;
    void willShowViewController(SplitViewController *, ViewController *master,
                                BarButtonItem *invalidatedBarButton) override;

private:
    // The document previewer on top of the detail stack; null for any other screen.
    KVDocPreviewViewController *shownDocument() const;
    KVViewerArgs argsFor(const KVFileListItemDescPtr &item, const QString &path = {}) const;

    QPointer<ViewController> m_masterViewCtrl;
    QPointer<ViewController> m_detailViewCtrl;
    QPointer<Popover> m_masterPopoverController;
    QPointer<Popover> m_popoverCtrl;
    QPointer<BarButtonItem> m_detailBarButtonItem;
};
