#include "Shell/KVMainViewSplitViewController.h"

#include "Browse/KVDocPreviewViewController.h"
#include "Browse/KVFileOpener.h"
#include "Browse/KVShowsItem.h"
#include "Kit/UI/KVImage.h"
#include "Kit/UI/jLibAdditions.h"
#include "Model/KVAccountInfo.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TabBarController.h"
#include "UIFrameworks/WZ/KVWelcomeDetailViewController_WZ.h"

KVMainViewSplitViewController::KVMainViewSplitViewController(QObject *parent)
    : SplitViewController(parent)
{
    // The controller is its own delegate, so the hide and show calls at the end of this class
    // arrive on the same object.
    setDelegate(this);
}

void KVMainViewSplitViewController::setViewControllers(const QList<ViewController *> &controllers)
{
    // value() gives null for a missing entry, so a short list leaves a pane null instead of
    // failing. Both pointers are set before the base class acts, so a delegate call made from
    // inside it would already see the new detail stack.
    m_masterViewCtrl = controllers.value(0);
    m_detailViewCtrl = controllers.value(1);
    SplitViewController::setViewControllers(controllers);
}

NavigationController *KVMainViewSplitViewController::detailNavigationController() const
{
    return qobject_cast<NavigationController *>(m_detailViewCtrl);
}

KVViewerArgs KVMainViewSplitViewController::argsFor(const KVFileListItemDescPtr &item, const QString &path) const
{
    // The list holds nothing but the item itself, so a viewer opened this way gets no neighbours.
    // The path stays empty for documents.
    KVViewerArgs args;
    args.items = {item};
    args.item = item;
    args.path = path;
    args.tablet = true;
    return args;
}

// Each replaces what the detail pane shows with a screen its maker made.
void KVMainViewSplitViewController::showPicPreviewController(const KVFileListItemDescPtr &item)
{
    showPicPreviewControllerWithItems({item}, 0);
}

void KVMainViewSplitViewController::showPicPreviewControllerWithItems(
    const QList<KVFileListItemDescPtr> &items, int index)
{
    // value() again guards the index: with three items and index 3 the item is null, while the
    // index is still passed on as 3.
    KVFileOpener::showViewer(this, KVViewerKind::Pictures,
                             {.items = items, .index = index, .item = items.value(index), .tablet = true});
}

void KVMainViewSplitViewController::showDocPreviewController(const KVFileListItemDescPtr &item)
{
    KVFileOpener::showViewer(this, KVViewerKind::Document, argsFor(item));
}

void KVMainViewSplitViewController::showMusicPlayerController(const KVFileListItemDescPtr &item,
                                                              const QString &pathName)
{
    KVFileOpener::showViewer(this, KVViewerKind::Music, argsFor(item, pathName));
}

void KVMainViewSplitViewController::showVideoPlayerController(const KVFileListItemDescPtr &item,
                                                              const QString &pathName)
{
    KVFileOpener::showViewer(this, KVViewerKind::Video, argsFor(item, pathName));
}

void KVMainViewSplitViewController::showInNewDetailStack(ViewController *screen)
{
    auto *stack = new NavigationController(screen);
    // The new stack wears the shell's bar, as the stack it replaces did.
    jLibAdditions::setNavigationBarBackgroundImage(stack, KVImage::named(QStringLiteral("wz_leftnav_bg")));
    // Both panes are handed over together, since a list without the master would set
    // m_masterViewCtrl to null.
    setViewControllers({m_masterViewCtrl, stack});
}

namespace {

// An item id without the session's suffix, as the cache key takes it.
QString bareItemID(const QString &id, const QString &authCode)
{
    QString bare = id;
    // Without a session there is no suffix: an empty code would strip every underscore.
    if (!authCode.isEmpty())
        bare.remove(u'_' + authCode);
    return bare;
}

// The deleted item is the one shown: the very object, or the same file by its id (a refresh
// replaces the shown object with a new one from the reply). Equal names and MD5s are no identity:
// an identical copy in another folder is another file. A favourite keeps its server file's id,
// so only two remote items, or two local ones, can be the same by id.
bool isShownItem(const KVFileListItemDescPtr &shown, const KVFileListItemDescPtr &deleted)
{
    if (shown == deleted)
        return true;
    if (shown->isLocal() != deleted->isLocal())
        return false;
    const QString authCode = KVAccountInfo::sharedKVAccountInfo().authCode();
    const QString id = bareItemID(shown->dirID(), authCode);
    return !id.isEmpty() && id == bareItemID(deleted->dirID(), authCode);
}

} // namespace

void KVMainViewSplitViewController::refreshDetailViewController(const KVFileListItemDescPtr &deleted)
{
    auto *stack = qobject_cast<NavigationController *>(m_detailViewCtrl);
    ViewController *top = stack ? stack->topViewController() : nullptr;
    auto *shown = dynamic_cast<KVShowsItem *>(top);
    const KVFileListItemDescPtr item = shown ? shown->shownItem() : nullptr;
    if (!item || !deleted || !isShownItem(item, deleted))
        return;
    showWelcomeDetail();
}

void KVMainViewSplitViewController::showWelcomeDetail()
{
    NavigationController *stack = detailNavigationController();
    if (!stack)
        return;
    // The welcome screen replaces the stack rather than going on top of it: a "返回" would lead
    // back to a screen whose item is gone.
    stack->setViewControllers({new KVWelcomeDetailViewController_WZ}, false);
    // The full-screen state belonged to the screen that is gone: without the master pane the
    // welcome screen would leave no way back to the lists.
    if (isMasterHidden())
        toggleMasterVisible();
}

void KVMainViewSplitViewController::refreshLocalDiskViewController()
{
    // The favourites stack stands second from the end of the master's tabs in every edition.
    auto *tabs = qobject_cast<TabBarController *>(m_masterViewCtrl);
    // With five tabs the index below is 3. Without a tab bar the list is empty and the index is
    // -2, for which value() gives null, so nothing is reloaded.
    const QList<ViewController *> stacks = tabs ? tabs->viewControllers() : QList<ViewController *>();
    auto *favourites = qobject_cast<NavigationController *>(stacks.value(stacks.size() - 2));
    if (auto *list = dynamic_cast<KVReloadable *>(favourites ? favourites->topViewController() : nullptr))
        list->reloadLocalDisk();
}

bool KVMainViewSplitViewController::shouldAutorotateToInterfaceOrientation(int orientation)
{
    return Device::isLandscape(orientation);
}

void KVMainViewSplitViewController::willHideViewController(SplitViewController *, ViewController *,
                                                           BarButtonItem *barButton, Popover *popover)
{
    // Both pop-over fields get the same object, but only m_masterPopoverController is cleared when
    // the master returns.
    m_popoverCtrl = popover;
    m_detailBarButtonItem = barButton;
    barButton->setTitle(QStringLiteral("我的网盘"));
    // A document previewer gets the bar button (which opens the master's pop-over) as its left
    // item, after its zoom button in landscape.
    if (KVDocPreviewViewController *doc = shownDocument()) {
        QList<BarButtonItem *> items{barButton};
        if (Device::isLandscape(interfaceOrientation()) && doc->barBtnItemZoomInOrOut())
            items.prepend(doc->barBtnItemZoomInOrOut());
        doc->navigationItem()->setLeftBarButtonItems(items);
    }
    m_masterPopoverController = popover;
}

void KVMainViewSplitViewController::willShowViewController(SplitViewController *, ViewController *,
                                                           BarButtonItem *)
{
    if (KVDocPreviewViewController *doc = shownDocument()) {
        // Built from an empty list, not from the present items: this is how the bar button, no
        // longer valid, leaves the bar.
        QList<BarButtonItem *> items;
        if (doc->barBtnItemZoomInOrOut())
            items << doc->barBtnItemZoomInOrOut();
        doc->navigationItem()->setLeftBarButtonItems(items);
    }
    m_masterPopoverController = nullptr;
}

KVDocPreviewViewController *KVMainViewSplitViewController::shownDocument() const
{
    // Looked up at each call, because the detail stack is replaced whenever a new screen is shown.
    auto *stack = qobject_cast<NavigationController *>(m_detailViewCtrl);
    return stack ? qobject_cast<KVDocPreviewViewController *>(stack->topViewController()) : nullptr;
}
