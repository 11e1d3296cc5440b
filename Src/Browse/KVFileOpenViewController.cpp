/*
 * Builds the toolbar the previewers share and runs its actions on the single item held in m_desc.
 * loadView makes empty toolbar items for the layout named by m_nibName, then viewDidLoad gives
 * them buttons, a title and the favourite state; setDesc only stores the item, so it has to come
 * before the view loads for these to show it. Favourite taps change KVLocalDiskManager and redraw
 * the button from what it then holds. Refresh and TV push go out through m_requests and come back
 * in the onServiceReturn methods. The pop-over, the open-in menu and the binding alert are guarded
 * pointers, deleted and made anew on each use.
 */
#include "Browse/KVFileOpenViewController.h"

#include "Analytics/KVAnalyticsEvent.h"
#include "Browse/KVDetailPane.h"
#include "Browse/KVFileOpener.h"
#include "Browse/KVPopFileMoreViewController.h"
#include "Kit/Function.h"
#include "Kit/Setting.h"
#include "Kit/UI/KVImage.h"
#include "Kit/UI/Loading.h"
#include "Kit/UI/Msg.h"
#include "Kit/UI/jLibAdditions.h"
#include "Model/KVAccountInfo.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Toolbar.h"
#include "Platform/UI/View.h"
#include "Platform/UI/Window.h"
#include "Protocol/KorvelReplyOutcome.h"
#include "Protocol/KorvelWebServiceHelper.h"
#include "Platform/Core/KVClientEdition.h"
#include "Shell/KVFullscreenSwitcher.h"
#include "Storage/KVLocalDiskManager.h"
#include "Storage/jLocalDiskManager.h"
#include "UIFrameworks/WZ/KVFolderListController_WZ.h"

#include <QUrl>

const QString KVFileOpenViewController::tabletLayout = QStringLiteral("KVFileOpenViewController");
const QString KVFileOpenViewController::phoneMusicLayout = QStringLiteral("KVMusicPlayerViewController");
const QString KVFileOpenViewController::phonePicturesLayout = QStringLiteral("KVPicPreviewViewController");

namespace {
// Sent along with the refresh request and compared in onServiceReturn_GetFile to recognise its
// reply.
const QLatin1String kTagGetFile("getFileAPI");
// The title item's width in each layout, the master pane shown.
constexpr int kTabletTitleWidth = 300;
constexpr int kPhoneTitleWidth = 110;
constexpr int kToolbarButtonSide = 35;
constexpr int kSaveButtonSide = 20;
// The detail pane of the tablet shell.
constexpr int kTabletLayoutWidth = 703;
// A title item wider than this has the full-screen look (the master pane hidden).
constexpr int kFullScreenTitleWidth = 324;
} // namespace

KVFileOpenViewController::KVFileOpenViewController(const QString &nibName, QObject *parent)
    : ViewController(parent)
    , m_nibName(nibName)
{}

KVFileOpenViewController::~KVFileOpenViewController()
{
    // Nothing of this screen is called once it goes: the pop-over (and its dialogs), the open-in
    // menu and the requests go first.
    delete m_popover;
    // These pointers are null when nothing was opened or when the object has already gone, and
    // deleting null does nothing.
    delete m_docInteraction;
    delete m_synTVAlertView;
}

QWidget *KVFileOpenViewController::loadView()
{
    QWidget *view = ViewController::loadView();
    // The width is set before the toolbar is made, because the toolbar takes its own width from
    // the view: 703 in the tablet layout, the base view's width otherwise.
    if (isTabletLayout())
        view->resize(kTabletLayoutWidth, view->height());
    // Only a null name means no toolbar. A name other than the tablet one gets the phone items
    // below.
    if (m_nibName.isNull())
        return view;

    // The layout's toolbar and its items; the buttons are made by prepareUI_Toolbar.
    m_topToolbar = new Toolbar(view);
    m_topToolbar->resize(view->width(), Toolbar::barHeight);
    // The toolbar stretches with the view and keeps its height at the top edge.
    View::setAutoresizingMask(m_topToolbar, View::FlexibleWidth | View::FlexibleBottomMargin);
    // An item starts without a widget; the cast selects the constructor that takes one.
    // prepareUI_Toolbar and setToolbarTitle supply the custom views later.
    auto item = [this] { return new BarButtonItem(static_cast<QWidget *>(nullptr), this); };
    m_titleItem = item();
    m_titleItem->setWidth(isTabletLayout() ? kTabletTitleWidth : kPhoneTitleWidth);
    m_synTVItem = item();
    m_multiPicsItem = item();
    m_saveItem = item();
    m_openItem = item();
    // The items of the other layout stay null, and toolbarItems, makeToolbarButton and
    // setItemHidden rely on that null to leave them out.
    if (isTabletLayout()) {
        m_fullScreenItem = item();
        m_moreActionItem = item();
        // Not part of toolbarItems: it is handed out through barBtnItemZoomInOrOut and runs the
        // same action as the full-screen button.
        m_zoomItem = new BarButtonItem(KVImage::named(QStringLiteral("wz_rightnav_01_00.png")), this);
        connect(m_zoomItem, &BarButtonItem::triggered, this, [this] { onClickFullScreenItem(); });
    } else {
        m_backItem = item();
        auto *back = new Button;
        back->setBackgroundImage(KVImage::named(QStringLiteral("wz_nav_leftbtn.png")));
        back->setTitle(QStringLiteral("返回"));
        back->setTitleColor(Qt::white);
        back->setFont(View::systemFont(13));
        // The size is in points, not pixels: a picture 100 pixels wide with a device pixel ratio
        // of 2 gives a button 50 wide.
        back->setFixedSize(back->backgroundImage().deviceIndependentSize().toSize());
        connect(back, &Button::clicked, this, [this] { backBarBtnItemClick(); });
        m_backItem->setCustomView(back);
    }
    return view;
}

// Tablet order: title, space, full screen, pictures, TV, save, open, more. Phone order: back,
// title, space, pictures, TV, save, open. The title and the four common items are added without a
// null test, so this may be called only for a layout with a toolbar, as prepareUI_Toolbar makes
// sure.
QList<BarButtonItem *> KVFileOpenViewController::toolbarItems() const
{
    QList<BarButtonItem *> items;
    if (m_backItem)
        items << m_backItem;
    items << m_titleItem << BarButtonItem::flexibleSpace();
    if (m_fullScreenItem)
        items << m_fullScreenItem;
    items << m_multiPicsItem << m_synTVItem << m_saveItem << m_openItem;
    if (m_moreActionItem)
        items << m_moreActionItem;
    return items;
}

void KVFileOpenViewController::viewDidLoad()
{
    QWidget *root = view();
    View::setAutoresizingMask(root, View::FlexibleWidth | View::FlexibleHeight);
    m_requests.loading(); // made over the view now, as the layout's overlay
    if (NavigationController *nav = navigationController())
        nav->setNavigationBarHidden(true);
    if (m_topToolbar) {
        jLibAdditions::setBackgroundImage_jLib(m_topToolbar, KVImage::named(QStringLiteral("wz_leftnav_bg")));
        m_topToolbar->move(0, 0);
    }
    prepareUI_Toolbar();
    // setToolbarTitle also writes the name back to the item; here it is the item's own name, so
    // nothing changes. With no item the title is empty and nothing is renamed.
    setToolbarTitle(m_desc ? m_desc->itemName() : QString(), Qt::white);
    refreshUI_ToolbarSaveItem();
    // A previewer made while the master pane is hidden (one the split view is asked to show in
    // full screen) starts with the toolbar of that state; the pane stays hidden.
    if (isTabletLayout() && KVFullscreenSwitcher::sharedKVFullscreenSwitcher().isFullscreen())
        switchFullScreenLook();
}

Button *KVFileOpenViewController::makeToolbarButton(BarButtonItem *item, const QString &image,
                                                    std::function<void()> action)
{
    // A null item is normal, since each layout lacks some of them; callers can pass every item
    // without asking for the layout.
    if (!item)
        return nullptr;
    auto *button = new Button;
    button->resize(kToolbarButtonSide, kToolbarButtonSide);
    button->setImage(KVImage::named(image));
    // With an empty action the button is left unconnected for the caller to connect.
    if (action)
        connect(button, &Button::clicked, this, std::move(action));
    item->setCustomView(button);
    return button;
}

void KVFileOpenViewController::setItemHidden(BarButtonItem *item, bool hidden)
{
    // An item without a custom view has nothing to hide, so a call made before its button exists
    // has no effect.
    if (!item || !item->customView())
        return;
    item->customView()->setHidden(hidden);
    if (m_topToolbar)
        m_topToolbar->relayout();
}

void KVFileOpenViewController::prepareUI_Toolbar()
{
    if (!m_topToolbar)
        return;
    makeToolbarButton(m_fullScreenItem, QStringLiteral("wz_rightnav_01_00.png"), [this] { onClickFullScreenItem(); });
    makeToolbarButton(m_synTVItem, QStringLiteral("wz_rightnav_06.png"), [this] { onBtnSynTVClick(); });
    makeToolbarButton(m_multiPicsItem, QStringLiteral("wz_rightnav_02.png"), [this] { onClickMultiPicsItem(); });
    makeToolbarButton(m_saveItem, QStringLiteral("wz_rightnav_03.png"), [this] { onClickSaveItem(); });
    // The open item carries the refresh action here; onClickOpenItem uses the same item as the
    // anchor of its menu.
    makeToolbarButton(m_openItem, QStringLiteral("ref_ipad.png"), [this] { onClickRefresh(); });
    Button *more = makeToolbarButton(m_moreActionItem, QStringLiteral("wz_rightnav_05.png"), {});
    // Connected separately because the action needs the button itself, as the anchor of the
    // pop-over, and it exists only after the call above.
    if (more)
        connect(more, &Button::clicked, this, [this, more] { onClickMoreActionItem(more); });
    m_topToolbar->setItems(toolbarItems());
    // Hiding works on the custom views, so these calls must follow the button creation above. The
    // TV button shows in one edition only, and the pictures button starts hidden in all of them.
    setItemHidden(m_synTVItem, !KVClientEditionIs(QLatin1String("Brenmo")));
    setItemHidden(m_multiPicsItem, true);
    // A local item has neither the more-actions pop-over nor the TV push; this comes after the
    // edition test so that it overrides it.
    if (m_desc && m_desc->isLocal()) {
        setItemHidden(m_moreActionItem, true);
        setItemHidden(m_synTVItem, true);
    }
    // Replaces the plain save button made above with the marked one that shows the favourite
    // state. Without an item the plain button stays.
    refreshUI_ToolbarSaveItem();
}

void KVFileOpenViewController::setToolbarTitle(const QString &text, const QColor &color)
{
    if (m_titleItem) {
        const Qt::Alignment alignment =
            (Device::isTablet() ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter;
        // The first call makes the label; later calls only update it.
        if (!m_titleItem->customView()) {
            auto *label = new Label;
            View::setBackgroundColor(label, Qt::transparent);
            label->setFont(View::boldSystemFont(20));
            label->setShadowColor(QColor(0, 0, 0, 128));
            label->setTextColor(color);
            label->setText(text);
            label->setAlignment(alignment);
            // Only the height of the fitted size is kept. The width is that of the item, for
            // example 110 in the phone layouts, however long the name is.
            label->sizeToFit();
            label->resize(m_titleItem->width(), label->height());
            m_titleItem->setCustomView(label);
        } else if (auto *label = qobject_cast<Label *>(m_titleItem->customView());
                   label && label->metaObject() == &Label::staticMetaObject) {
            // Reached only for a plain Label: the exact meta-object test leaves a widget of a
            // derived class, put there by other code, as it is.
            label->setText(text);
            label->setTextColor(color);
            label->setAlignment(alignment);
        }
    }
    // Runs even without a title item, so a layout with no toolbar still renames the item. Text
    // passed here for display alone would rename it too.
    if (m_desc)
        m_desc->setItemName(text);
}

bool KVFileOpenViewController::isFavourite() const
{
    // The store's show flag is the favourite state. An item can be cached without being a
    // favourite.
    return m_desc && KVLocalDiskManager::sharedKVLocalDiskManager().isShow(m_desc);
}

void KVFileOpenViewController::refreshUI_ToolbarSaveItem()
{
    if (!m_desc || !m_saveItem)
        return;
    // The favourite button of the store's state. The one already made is redrawn rather than
    // replaced, since this runs inside its own tap.
    auto *button = qobject_cast<Button *>(m_saveItem->customView());
    // The property tells the button made here from the plain one of prepareUI_Toolbar, which is
    // also a Button. The first call therefore replaces the plain button, and later calls find the
    // mark and keep theirs.
    if (!button || button->property("kvSaveButton").isNull()) {
        button = new Button;
        button->setProperty("kvSaveButton", true);
        button->resize(kSaveButtonSide, kSaveButtonSide);
        connect(button, &Button::clicked, this, [this] { onClickSaveItem(); });
        m_saveItem->setCustomView(button);
    }
    const bool favourite = isFavourite();
    button->setImage(KVImage::named(favourite ? QStringLiteral("wz_rightnav_03.png")
                                              : QStringLiteral("wz_rightnav_03_unsaved.png")));
    button->setAccessibleName(favourite ? QStringLiteral("已收藏") : QStringLiteral("收藏"));
}

void KVFileOpenViewController::onClickSaveItem()
{
    saveToLocalDisk();
}

bool KVFileOpenViewController::unkeepIfFavourite()
{
    KVLocalDiskManager &store = KVLocalDiskManager::sharedKVLocalDiskManager();
    if (!m_desc || !store.isShow(m_desc))
        return false;
    // When the store refuses, the button and the list are left alone, but the tap still counts as
    // handled; with false, saveToLocalDisk would go on to keep the item again.
    if (!store.updateShowStatus(m_desc, false))
        return true;
    refreshUI_ToolbarSaveItem();
    toast(QStringLiteral("  已取消收藏  "));
    refreshFavouritesList();
    return true;
}

void KVFileOpenViewController::saveToLocalDisk()
{
    if (!m_desc)
        return;
    // This is what makes the tap a toggle: past this point the item is not a favourite.
    if (unkeepIfFavourite())
        return;
    KVLocalDiskManager &store = KVLocalDiskManager::sharedKVLocalDiskManager();
    bool stored = false;
    // An item the store already holds needs only its show flag set. Otherwise the file at the
    // item's hash path is added to the store, and the result of that decides which toast follows.
    if (store.isCached(m_desc)) {
        if (!store.updateShowStatus(m_desc, true))
            return;
        stored = true;
    } else {
        stored = store.addDataFromFile(Setting::sharedSetting().getFileHashPathName(m_desc), m_desc, true);
    }
    // Success only for a favourite the store really holds for this user now.
    if (stored && store.isShow(m_desc)) {
        refreshUI_ToolbarSaveItem();
        toast(QStringLiteral("  已保存到收藏夹  "));
    } else {
        toast(QStringLiteral("  收藏失败  "));
    }
    refreshFavouritesList();
}

void KVFileOpenViewController::raiseToolbarAndOverlay()
{
    // The toolbar goes first and the overlay second, so the busy overlay ends up above the
    // toolbar.
    if (m_topToolbar)
        View::bringToFront(m_topToolbar);
    if (Loading *busy = m_requests.loading(); busy && busy->hud())
        View::bringToFront(busy->hud());
}

void KVFileOpenViewController::refreshFavouritesList()
{
    // The tablet shell reloads its favourites list; the phone's reloads whenever it shows.
    if (KVDetailPane *pane = KVFileOpener::detailPane(this))
        pane->refreshLocalDiskViewController();
}

void KVFileOpenViewController::onClickOpenItem()
{
    const QString path = Setting::sharedSetting().getFileHashPathName(m_desc);
    // A null path and a path with no file behind it end the same way, with an alert and no menu.
    if (path.isNull() || !jLocalDiskManager::sharedjLocalDiskManager().isExistAtPath(path)) {
        Function::sharedFunction().AlertView(QStringLiteral("找不到文件，或已经删除"));
        return;
    }
    // A menu from an earlier tap goes before the new one is made, so at most one exists.
    delete m_docInteraction;
    m_docInteraction = new DocumentInteraction(path, this);
    m_docInteraction->setDelegate(this);
    // Without a toolbar there is no item to point at, and the menu is given an empty rectangle in
    // the view instead.
    if (m_openItem)
        m_docInteraction->presentOpenInMenuFromBarButtonItem(m_openItem, true);
    else
        m_docInteraction->presentOpenInMenuFromRect(QRect(), view(), true);
}

void KVFileOpenViewController::onClickRefresh()
{
    if (!m_desc)
        return;
    m_requests.showBusy();
    // The item is looked up by its disk and directory ids. The reply arrives in
    // onServiceReturn_GetFile, which puts the new record in m_desc.
    m_requests.service().Service_Async_GetFileAPI(KVAccountInfo::sharedKVAccountInfo().authCode(), m_desc->diskID(),
                                          m_desc->dirID(), true, QString(kTagGetFile));
}

void KVFileOpenViewController::onServiceReturn_GetFile(int status, const KorvelServiceReply &result,
                                                       const QVariant &tag)
{
    // A failed reply ends here, and the item shown keeps its old record.
    if (!m_requests.replyIsOk(KorvelReplyOutcome::of(status, result),
                              {KorvelNoNetworkMessage(), QStringLiteral(" 获取文件目录发生错误，请重试 ")},
                              view()))
        return;
    // A reply to a request sent with another tag must not replace the item.
    if (tag.toString() != kTagGetFile)
        return;
    const QList<KVFileListItemDescPtr> items = KorvelWebServiceHelper::parseGetFileListResult(result);
    // Only the first record counts, and an empty list keeps the current item rather than clearing
    // it.
    if (!items.isEmpty())
        m_desc = items.first();
}

void KVFileOpenViewController::onBtnSynTVClick()
{
    if (!m_desc)
        return;
    // Recorded before the request is sent, so it counts taps on an item and not successful pushes.
    Setting::sharedSetting().AnalyEvent(KVAnalyticsEventKey::upload_tv_file);
    // The last argument is true when the item is a folder.
    m_requests.service().Service_Async_SynTVAPI(KVAccountInfo::sharedKVAccountInfo().authCode(), m_desc->dirID(),
                                        m_desc->type() == KVFileListItemTypeFolder);
}

void KVFileOpenViewController::onServiceReturn_SynTV(int status, const KorvelServiceReply &result,
                                                     const QVariant &)
{
    const KorvelReplyOutcome outcome = KorvelReplyOutcome::of(status, result);
    // An HTTP failure says nothing about the account, so only the other failures are passed on to
    // clearBindingFor.
    if (m_requests.replyIsOk(outcome, {KorvelNoNetworkMessage()}, view()))
        toast(QStringLiteral("  导入成功  "));
    else if (!outcome.isHttpFailure())
        KVScreenRequests::clearBindingFor(outcome);
    // Runs after success and failure alike, and last, so that it sees the user's bindings as they
    // stand once the reply has been dealt with.
    checkIfBind();
}

void KVFileOpenViewController::checkIfBind()
{
    const KVKorvelUserInfoPtr user = KVAccountInfo::sharedKVAccountInfo().KVUserInfo();
    const Function &function = Function::sharedFunction();
    QString message;
    // One alert at most, with the ZRB binding tested first: a user with both bindings empty sees
    // only the first message, and the TV message appears once ZRB is set. A missing user is
    // treated like a missing ZRB binding.
    if (!user || function.isEmptyOrNil(user->bindZRB()))
        message = QStringLiteral("您还未绑定Selvane账号");
    else if (function.isEmptyOrNil(user->bindTV()))
        message = QStringLiteral("您还未绑定电视空间");
    else
        return;
    // The alert only informs; it goes with the screen.
    delete m_synTVAlertView;
    m_synTVAlertView = new AlertView(QStringLiteral("提示"), message, nullptr, QStringLiteral("确定"), {}, this);
    m_synTVAlertView->show();
}

void KVFileOpenViewController::onClickMoreActionItem(QWidget *sender)
{
    // A second tap replaces the pop-over instead of stacking another on top.
    delete m_popover;
    auto *content = new KVPopFileMoreViewController;
    content->setParentViewer(this);
    m_popover = new Popover(content, this);
    m_popover->setPopoverContentSize(QSize(200, 90));
    m_popover->setDelegate(this);
    // The content needs its pop-over, which can be made only once the content exists, so the link
    // back is set afterwards.
    content->setPopoverController(m_popover);
    // The pop-over wants the button's place in the coordinates of view(), not of the toolbar: a
    // 35-point button whose corner maps to (600, 5) gives the rectangle (600, 5, 35, 35). Without
    // a sender the rectangle stays empty.
    QRect rect;
    if (sender)
        rect = QRect(sender->mapTo(view(), QPoint(0, 0)), sender->size());
    m_popover->presentFromRect(rect, view(), Popover::ArrowUp, true);
}

void KVFileOpenViewController::onClickFullScreenItem()
{
    // The two steps belong together: the first switches the panes, the second only the toolbar.
    // Doing one alone would leave the button showing the wrong state.
    KVFullscreenSwitcher::sharedKVFullscreenSwitcher().switchFullscreen();
    switchFullScreenLook();
}

bool KVFileOpenViewController::hasFullScreenLook() const
{
    // The look is read from the title's width, with no flag of its own. On a tablet the normal 300
    // is below the limit of 324, and 300 + 320 = 620 is above it.
    return m_titleItem && m_titleItem->width() > kFullScreenTitleWidth;
}

void KVFileOpenViewController::switchFullScreenLook()
{
    if (!m_titleItem)
        return;
    const int width = m_titleItem->width();
    // Must be read before the width changes, since the answer comes from that width. A title of
    // 300 grows to 620 and the next call brings it back to 300, so two calls cancel out.
    const bool shrink = hasFullScreenLook();
    m_titleItem->setWidth(shrink ? width - fullScreenTitleStep : width + fullScreenTitleStep);
    // The label got a fixed width when it was made, so it has to be resized along with its item.
    if (QWidget *label = m_titleItem->customView())
        label->resize(m_titleItem->width(), label->height());
    // The phone layouts have no full-screen item, so there is no picture to change.
    if (auto *button = m_fullScreenItem ? qobject_cast<Button *>(m_fullScreenItem->customView()) : nullptr)
        button->setImage(KVImage::named(shrink ? QStringLiteral("wz_rightnav_01_00.png")
                                               : QStringLiteral("wz_rightnav_01_01.png")));
    if (m_topToolbar)
        m_topToolbar->relayout();
}

void KVFileOpenViewController::backBarBtnItemClick()
{
    dismissViewController(true);
}

void KVFileOpenViewController::onServiceReturnFailed(const QVariant &)
{
    // A failed request must not leave the navigation view refusing touches, so interaction is
    // turned on again before the overlay is hidden and the message shown.
    if (NavigationController *nav = navigationController())
        View::setUserInteractionEnabled(nav->view(), true);
    m_requests.hideBusy();
    toast(KorvelNoNetworkMessage());
}

void KVFileOpenViewController::toast(const QString &text)
{
    Msg::show(text, view());
}
