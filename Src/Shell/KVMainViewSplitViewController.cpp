#include "Shell/KVMainViewSplitViewController.h"

#include "Kit/UI/KVImage.h"
#include "Kit/UI/jLibAdditions.h"
#include "Model/KVAccountInfo.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/NavigationController.h"
#include "Shell/KVPlaceholderViewController.h"
#include "UIFrameworks/WZ/KVWelcomeDetailViewController_WZ.h"

namespace {
QString nameOf(const KVFileListItemDescPtr &item)
{
    return item ? item->itemName() : QString();
}

QString nameOfFileInOperation()
{
    return nameOf(KVAccountInfo::sharedKVAccountInfo().curFileInOperation());
}
} // namespace

KVMainViewSplitViewController::KVMainViewSplitViewController(QObject *parent)
    : SplitViewController(parent)
{
    setDelegate(this);
}

void KVMainViewSplitViewController::setViewControllers(const QList<ViewController *> &controllers)
{
    m_masterViewCtrl = controllers.value(0);
    m_detailViewCtrl = controllers.value(1);
    SplitViewController::setViewControllers(controllers);
}

NavigationController *KVMainViewSplitViewController::detailNavigationController() const
{
    return qobject_cast<NavigationController *>(m_detailViewCtrl);
}

void KVMainViewSplitViewController::showInDetailStack(ViewController *screen, bool animated)
{
    if (auto *stack = qobject_cast<NavigationController *>(m_detailViewCtrl))
        stack->setViewControllers({screen}, animated);
    else
        ViewController::release(screen);
}

// Until the previewers and players are built, a detail screen titled with the file stands in.
void KVMainViewSplitViewController::showPicPreviewController(const KVFileListItemDescPtr &item)
{
    showPicPreviewControllerWithItems({item}, 0);
}

void KVMainViewSplitViewController::showPicPreviewControllerWithItems(
    const QList<KVFileListItemDescPtr> &items, int index)
{
    const KVFileListItemDescPtr item = items.value(index);
    showInDetailStack(new KVPlaceholderViewController(nameOf(item), item), true);
}

void KVMainViewSplitViewController::showDocPreviewController(const KVFileListItemDescPtr &item)
{
    auto *stack = new NavigationController(new KVPlaceholderViewController(nameOf(item), item));
    // The new stack wears the shell's bar, as the stack it replaces did.
    jLibAdditions::setNavigationBarBackgroundImage(stack, KVImage::named(QStringLiteral("wz_leftnav_bg")));
    setViewControllers({m_masterViewCtrl, stack});
}

void KVMainViewSplitViewController::showMusicPlayerController(const KVFileListItemDescPtr &item,
                                                              const QString &)
{
    showInDetailStack(new KVPlaceholderViewController(nameOfFileInOperation(), item), true);
}

void KVMainViewSplitViewController::showVideoPlayerController(const KVFileListItemDescPtr &item,
                                                              const QString &)
{
    showInDetailStack(new KVPlaceholderViewController(nameOfFileInOperation(), item), true);
}

void KVMainViewSplitViewController::refreshDetailViewController(const KVFileListItemDescPtr &deleted)
{
    auto *stack = qobject_cast<NavigationController *>(m_detailViewCtrl);
    auto *shown = stack ? qobject_cast<KVPlaceholderViewController *>(stack->topViewController()) : nullptr;
    if (!shown || !shown->item() || !deleted)
        return;
    const KVFileListItemDescPtr item = shown->item();
    if (item == deleted || (item->itemName() == deleted->itemName() && item->md5() == deleted->md5()))
        stack->pushViewController(new KVWelcomeDetailViewController_WZ, false);
}

bool KVMainViewSplitViewController::shouldAutorotateToInterfaceOrientation(int orientation)
{
    return Device::isLandscape(orientation);
}

void KVMainViewSplitViewController::willHideViewController(SplitViewController *, ViewController *,
                                                           BarButtonItem *barButton, Popover *popover)
{
    m_popoverCtrl = popover;
    m_detailBarButtonItem = barButton;
    barButton->setTitle(QStringLiteral("我的网盘"));
    m_masterPopoverController = popover;
}

void KVMainViewSplitViewController::willShowViewController(SplitViewController *, ViewController *,
                                                           BarButtonItem *)
{
    m_masterPopoverController = nullptr;
}
