/*
 * Shows one picture of a list at a time, zoomable and swipeable, and fetches it when the device
 * does not hold it. loadPicPreview sends a kept file straight to decoding; otherwise it downloads
 * the original, or asks for the address of a rendition and reads that. Each successful route ends
 * in prepareShow, and showWhenReady displays the picture once decode, delay and slide are over.
 * Late answers are recognised by three marks: m_fetchingFor names the item being fetched,
 * m_pending.ticket the decode and m_slide the slide. A change of picture has to reset the first
 * two through stopFetch.
 */
#include "Browse/KVPicPreviewViewController.h"

#include "Analytics/KVAnalyticsEvent.h"
#include "Browse/KVPicThumbViewController.h"
#include "Browse/KVPreviewFileTypes.h"
#include "Kit/CustomString.h"
#include "Kit/KVCurInterfaceOrientation.h"
#include "Kit/Setting.h"
#include "Kit/UI/KVImage.h"
#include "Kit/UI/Loading.h"
#include "Model/KVAccountInfo.h"
#include "Platform/Core/KVLog.h"
#include "Platform/Core/KVPaths.h"
#include "Platform/Media/PhotoLibrary.h"
#include "Platform/Media/PictureDecoder.h"
#include "Platform/Media/ZoomImageView.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Toolbar.h"
#include "Platform/UI/View.h"
#include "Platform/UI/ViewTransition.h"
#include "Platform/UI/Window.h"
#include "Protocol/KorvelReplyOutcome.h"
#include "Storage/KVConfSection.h"
#include "Storage/KVLocalDiskManager.h"
#include "Storage/KorvelDBHelper.h"
#include "Storage/jLocalDiskManager.h"
#include "UIFrameworks/WZ/KVFolderListController_WZ.h"

#include <QDir>
#include <QSaveFile>
#include <QTimer>
#include <utility>

const QString KVPicPreviewViewController::renditionType = QStringLiteral("8");
const QString KVPicPreviewViewController::temporaryPreviewName = QStringLiteral("temp_preview.jpg");

namespace {

const QLatin1String kTagGetFileThumb("GetFileThumb");
const QString kPreviewFailed = QStringLiteral("图片预览失败!");
constexpr int kTabletLayoutWidth = 703;
constexpr int kShowAfterDownloadMs = 100;
constexpr int kFullscreenFadeMs = 300;
constexpr int kPictureFadeMs = 350;
constexpr int kSlideMs = 500;

// A free function because the base class constructor needs the name before this object exists.
QString layoutName()
{
    if (Device::isTablet())
        return KVFileOpenViewController::tabletLayout;
    return KVFileOpenViewController::phonePicturesLayout;
}

// The reply tag of a rendition-address request: the kind and the picture it is for.
QVariant thumbTag(const QString &storageID)
{
    // The reply handlers read the parts by position, 0 for the kind and 1 for the picture's ID, so
    // the order here has to match theirs.
    return QVariantList{QString(kTagGetFileThumb), storageID};
}

} // namespace

KVPicPreviewViewController::KVPicPreviewViewController(const QList<KVFileListItemDescPtr> &infos, int activeIndex,
                                                       QObject *parent)
    : KVFileOpenViewController(layoutName(), parent)
    , m_urlQueue(std::make_unique<KVURLFileDownloadQueueManager>())
    , m_downloadMgr(std::make_unique<KVDownloadTaskManager>())
{
    // Both fetchers report to this object through plain callbacks, which is why the destructor has
    // to detach them again.
    m_urlQueue->setDelegate(this);
    m_downloadMgr->setDelegate(this);
    const KVFileListItemDescPtr start = infos.value(activeIndex);
    for (const KVFileListItemDescPtr &item : infos) {
        // The item the caller starts at stays even when it is not flagged as a picture, so the
        // previewer never opens on another one.
        if (!item || (!item->isImage() && item != start))
            continue;
        // The size before the append is the index the item is about to get. For a picture, a text
        // file and a second picture, started at index 2, the text file is left out and the second
        // picture gets index 1. If the same item is listed twice, the later place counts.
        if (item == start)
            m_activeIndex = m_infos.size();
        m_infos << item;
    }
    // Null when the list ended up empty; the methods that use the shown item check for that.
    setDesc(m_infos.value(m_activeIndex));
}

KVPicPreviewViewController::~KVPicPreviewViewController()
{
    // Nothing reaches the screen once it goes: the fetches, the sheet and the saving box first.
    webService().Service_Async_GetFileThumb_ResetQueue();
    // The delegate is cleared before the stop, so nothing that stopping may report can reach an
    // object that is being destroyed. The same order holds for the download manager below.
    m_urlQueue->setDelegate(nullptr);
    m_urlQueue->stop();
    m_downloadMgr->setDelegate(nullptr);
    m_downloadMgr->stop();
    delete m_saveActionSheet;
    delete m_alertViewForSaving;
    enableApp();
}

// Gives the previewer a navigation controller, without which onClickMultiPicsItem has nothing to
// push the grid onto.
NavigationController *KVPicPreviewViewController::inOwnStack(KVPicPreviewViewController *previewer)
{
    return new KVPicPreviewStack(previewer);
}

KVPicPreviewStack::KVPicPreviewStack(KVPicPreviewViewController *previewer)
    : NavigationController(previewer)
{
    setNavigationBarHidden(true);
}

// Searches from the top of the stack down. The first controller that implements KVShowsItem
// decides, even when its answer is null; those below it are not asked.
KVFileListItemDescPtr KVPicPreviewStack::shownItem() const
{
    const QList<ViewController *> stack = viewControllers();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if (auto *shows = dynamic_cast<KVShowsItem *>(*it))
            return shows->shownItem();
    }
    return nullptr;
}

void KVPicPreviewViewController::viewDidLoad()
{
    KVFileOpenViewController::viewDidLoad();
    QWidget *root = view();
    if (NavigationController *nav = navigationController())
        nav->setNavigationBarHidden(true);
    View::setAutoresizingMask(root, View::FlexibleWidth | View::FlexibleHeight);
    View::setBackgroundColor(root, Qt::black);

    // The zoomable picture fills the view, under the toolbar.
    m_scrollView = new ZoomImageView;
    View::addSubview(root, m_scrollView);
    View::setFrame(m_scrollView, View::bounds(root));
    View::setAutoresizingMask(m_scrollView, View::FlexibleWidth | View::FlexibleHeight);
    View::setBackgroundColor(m_scrollView, Qt::black);
    View::setTag(m_scrollView, 100);
    m_scrollView->setAccessibleName(QStringLiteral("图片"));
    m_scrollView->setMaximumZoomScale(maximumZoom);
    View::sendToBack(m_scrollView);

    // An overlay for the failure picture only; real pictures go to m_scrollView. It lets mouse
    // events through, so swipes and taps still reach the zoom view while a failure is showing.
    m_imagePreview = new ImageView;
    View::addSubview(m_scrollView, m_imagePreview);
    View::setFrame(m_imagePreview, View::bounds(m_scrollView));
    View::setAutoresizingMask(m_imagePreview, View::FlexibleWidth | View::FlexibleHeight);
    View::setBackgroundColor(m_imagePreview, Qt::transparent);
    m_imagePreview->setContentMode(ImageView::Center);
    m_imagePreview->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_imagePreview->setHidden(true);

    // With a single picture there is nowhere to swipe to, and the notes about the first and last
    // picture would be pointless.
    m_scrollView->setSwipesEnabled(m_infos.size() >= 2);
    connect(m_scrollView, &ZoomImageView::swipedLeft, this, &KVPicPreviewViewController::swipeLeft);
    connect(m_scrollView, &ZoomImageView::swipedRight, this, &KVPicPreviewViewController::swipeRight);
    connect(m_scrollView, &ZoomImageView::singleTapped, this, [this] { handleTaps(); });

    setItemHidden(topToolbarMutilPicsItem(), false);
    if (desc() && desc()->isLocal()) {
        setItemHidden(topToolbarMutilPicsItem(), true);
        setItemHidden(topToolbarMoreActionItem(), true);
    }
    // The grid is laid out for the detail pane beside the master: no grid button in full screen.
    if (isTabletLayout() && hasFullScreenLook())
        setItemHidden(topToolbarMutilPicsItem(), true);
    // Has to follow the hiding of buttons above, because fitPhoneTitle counts only the buttons
    // that are still visible.
    if (!isTabletLayout())
        fitPhoneTitle();
    raiseToolbarAndOverlay();
    // Only puts up the loading state. The picture itself is requested in viewDidAppear.
    updateUI_Loading(m_activeIndex);
}

void KVPicPreviewViewController::fitPhoneTitle()
{
    // The phone's bar holds the back button and four buttons: the title takes what is left.
    Toolbar *bar = topToolbar();
    BarButtonItem *title = topToolbarTitleItem();
    if (!bar || !title)
        return;
    // This previewer's back button is 52 by 28 points.
    if (BarButtonItem *back = topToolbarBackItem(); back && back->customView())
        back->customView()->resize(52, 28);
    constexpr int margin = 5, spacing = 5, least = 40;
    int fixed = 0;
    for (BarButtonItem *item : bar->items()) {
        // Items without a view of their own, and hidden ones, take no share of the width.
        if (item != title && item->customView() && !item->customView()->isHidden())
            fixed += item->customView()->width() + spacing;
    }
    // On a bar 320 points wide with a back button of 52 and four buttons of 40, fixed is 57 + 4 *
    // 45 = 237, so the title gets 320 - 10 - 237 - 5 = 68. When less than 40 would be left, it
    // still gets 40.
    title->setWidth(qMax(least, bar->width() - 2 * margin - fixed - spacing));
    if (QWidget *label = title->customView())
        label->resize(title->width(), label->height());
    bar->relayout();
}

void KVPicPreviewViewController::viewWillAppear(bool)
{
    if (NavigationController *nav = navigationController())
        nav->setNavigationBarHidden(true);
}

void KVPicPreviewViewController::viewDidAppear(bool)
{
    // Also on the way back from the grid: the picture is shown (from the store) again.
    loadPicPreview(m_activeIndex);
}

void KVPicPreviewViewController::viewDidDisappear(bool)
{
    loading()->hide();
    enableApp(); // a fade cut short by leaving
}

void KVPicPreviewViewController::viewDidLayoutSubviews()
{
    if (m_refitPending && m_scrollView) {
        // Cleared before the fitting, so a layout pass set off by it does not fit a second time.
        m_refitPending = false;
        fitPicture();
    }
}

// Starts afresh for the item at this index: any earlier fetch is abandoned, then a kept file is
// shown or a new fetch begins. An index outside the list returns before stopFetch and changes
// nothing.
void KVPicPreviewViewController::loadPicPreview(int index)
{
    const KVFileListItemDescPtr item = m_infos.value(index);
    if (!item)
        return;
    stopFetch();
    setDesc(item);
    Setting::sharedSetting().AnalyEvent(KVAnalyticsEventKey::preview, CustomString::ext(item->itemName()));
    refreshUI_ToolbarSaveItem();
    setToolbarTitle(item->itemName(), Qt::white);

    const QString kept = KVLocalDiskManager::sharedKVLocalDiskManager().getDataLink(item);
    // The link alone is not enough. When the file it names is no longer there, the picture is
    // fetched again.
    if (!kept.isNull() && jLocalDiskManager::sharedjLocalDiskManager().isExistAtPath(kept)) {
        updateUI_PicPreView(kept);
        return;
    }
    updateUI_Loading(index);
    // Set before the request goes out, so that even an immediate answer passes isCurrent.
    m_fetchingFor = item->dirID();
    if (KorvelDBHelper::getSectionValue(KVConfSection::ImageBrowseLevel) == QLatin1String("raw")) {
        // The original is written to the item's hash path, and downloadFinished asks Setting for
        // the same path to find it again.
        m_downloadMgr->download(item->dirID(), item->diskID(), Setting::sharedSetting().getFileHashPathName(item),
                                item->itemName(), item->size());
    } else {
        // This route takes two steps: the reply brings an address, which
        // onServiceReturn_GetFileThumb hands to the URL queue, and the bytes then arrive in
        // onRead.
        webService().Service_Async_GetFileThumbAPI(KVAccountInfo::sharedKVAccountInfo().authCode(), item->diskID(),
                                                   item->dirID(), renditionType, true, thumbTag(item->dirID()));
    }
}

// Does not cancel a decode on the worker or a request for a rendition address. Their answers are
// dropped later, the decode because its ticket no longer matches the emptied m_pending, the
// address because isCurrent compares IDs.
void KVPicPreviewViewController::stopFetch()
{
    m_fetchingFor.clear();
    m_pending = {};
    m_urlQueue->stop();
    m_downloadMgr->stop();
}

// True only while the given item is both the one on screen and the one being fetched. The
// callbacks clear m_fetchingFor once a fetch has ended, and a cleared QString is null, so a
// further report for the same picture fails this test as well.
bool KVPicPreviewViewController::isCurrent(const QString &storageID) const
{
    const KVFileListItemDescPtr shown = m_infos.value(m_activeIndex);
    return !storageID.isNull() && shown && shown->dirID() == storageID && m_fetchingFor == storageID;
}

void KVPicPreviewViewController::updateUI_Loading(int)
{
    loading()->show();
    if (m_imagePreview)
        m_imagePreview->setHidden(true);
    // Saving and full screen stay disabled until present() has a picture to act on; a failure
    // keeps them disabled.
    setPictureButtonsEnabled(false);
}

void KVPicPreviewViewController::setPictureButtonsEnabled(bool enabled)
{
    for (BarButtonItem *item : {topToolbarSaveItem(), topToolbarFullScreenItem()}) {
        if (item && item->customView())
            item->customView()->setEnabled(enabled);
    }
}

void KVPicPreviewViewController::updateUI_PicPreView(const QString &path)
{
    prepareShow(path, true);
}

// With due true the picture appears as soon as it is decoded. With false it also waits until
// markShowDue is called with the same ticket. Each call replaces m_pending as a whole, so only the
// latest decode can still reach the screen.
void KVPicPreviewViewController::prepareShow(const QString &path, bool due)
{
    const KVFileListItemDescPtr item = m_infos.value(m_activeIndex);
    if (!m_scrollView || !item)
        return;
    // A full-size picture takes tens of milliseconds to decode: a worker does it, and what it
    // brings for a picture the user has left by then is dropped.
    const quint64 ticket = ++m_lastTicket;
    m_pending = {ticket, item->dirID(), due, false, {}, {}};
    PictureDecoder::decodeFile(path, this, [this, ticket](const PictureDecoder::Result &result) {
        // If ticket 5 is still decoding when ticket 6 is issued, the result for 5 arrives here,
        // does not match and is discarded.
        if (m_pending.ticket != ticket)
            return;
        m_pending.decoded = true;
        m_pending.result = result;
        // Runs when the decode succeeds and not when the picture appears, so a good file is kept
        // even if the user moves on during the slide. The handler is taken out before it is called
        // and so cannot run twice.
        if (result.ok() && m_pending.onDecoded)
            std::exchange(m_pending.onDecoded, nullptr)();
        showWhenReady();
    });
}

void KVPicPreviewViewController::markShowDue(quint64 ticket)
{
    if (m_pending.ticket != ticket)
        return;
    m_pending.due = true;
    showWhenReady();
}

// Called when the decode ends, when the delay ends and when the slide ends; whichever comes last
// shows the picture. A kept picture that decodes in 80 ms after a swipe therefore waits for the
// 500 ms slide to finish.
void KVPicPreviewViewController::showWhenReady()
{
    const KVFileListItemDescPtr shown = m_infos.value(m_activeIndex);
    // The slide to this picture is drawn to its end first; the picture then fades in.
    if (!m_pending.ticket || !m_pending.due || !m_pending.decoded || m_sliding || !shown ||
        shown->dirID() != m_pending.storageID)
        return;
    PictureDecoder::Result result = std::move(m_pending.result);
    // Emptied before anything is shown, so a further call finds ticket 0 and returns.
    m_pending = {};
    if (!result.ok()) {
        // A file that is no picture: the failure, not a black screen; nothing more is kept.
        kvLog(QStringLiteral("not a picture: %1").arg(result.error));
        loading()->hide();
        loadFailedPic();
        toast(kPreviewFailed);
        return;
    }
    // The worker delivers a QImage; the conversion to QPixmap is done here because pixmaps belong
    // to the GUI thread.
    present(QPixmap::fromImage(std::move(result.image)));
}

void KVPicPreviewViewController::present(const QPixmap &picture)
{
    // All changes are made inside the block, so the fade runs from the old state to the finished
    // new one. The overlay is emptied first, or a failure picture would cover the new one, and the
    // fitting comes after setImage because it measures the image in the view.
    ViewTransition::run(m_scrollView, ViewTransition::Fade, ViewTransition::FromRight, kPictureFadeMs, [&] {
        m_imagePreview->setImage(QPixmap());
        m_imagePreview->setHidden(false);
        setPictureButtonsEnabled(true);
        m_scrollView->setImage(picture);
        fitPicture();
    });
    setIsFullScreen(false);
    loading()->hide();
}

// Chooses the zoom at which the whole picture is visible and makes it the lower limit too. A 4000
// by 3000 picture in a 1000 by 600 view gets the smaller of 0.25 and 0.2, so 0.2. A 200 by 100
// picture fits already and stays at 1 instead of being enlarged.
void KVPicPreviewViewController::fitPicture()
{
    const QPixmap picture = m_scrollView->image();
    if (picture.isNull())
        return;
    const QSizeF size = picture.deviceIndependentSize();
    const QSize bounds = m_scrollView->size();
    m_scrollView->setMaximumZoomScale(maximumZoom);
    if (size.width() >= bounds.width() || size.height() >= bounds.height()) {
        const qreal fit = qMin(bounds.width() / size.width(), bounds.height() / size.height());
        m_scrollView->setMinimumZoomScale(fit);
        m_scrollView->setZoomScale(fit);
    } else {
        m_scrollView->setMinimumZoomScale(1);
        m_scrollView->setZoomScale(1);
    }
    m_scrollView->setContentOffset(QPointF(0, 0));
}

// Puts the failure picture over the zoom view. In the tablet layout the toolbar goes as well,
// which is why swipeLeft and swipeRight begin by showing it again.
void KVPicPreviewViewController::loadFailedPic()
{
    if (!m_imagePreview)
        return;
    m_imagePreview->setImage(KVImage::named(Device::isTablet() ? QStringLiteral("downloadFailed.jpg")
                                                               : QStringLiteral("downloadFailed_iphone.png")));
    m_imagePreview->setHidden(false);
    View::bringToFront(m_imagePreview);
    if (isTabletLayout() && topToolbar())
        topToolbar()->setHidden(true);
    setPictureButtonsEnabled(false);
}

void KVPicPreviewViewController::swipeLeft()
{
    if (topToolbar())
        topToolbar()->setHidden(false);
    // Looks for the nearest later entry of the file type and skips others; the list does not wrap
    // round at the end.
    for (int i = m_activeIndex + 1; i < m_infos.size(); ++i) {
        if (m_infos[i]->type() == KVFileListItemTypeFile) {
            moveTo(i, true);
            return;
        }
    }
    toast(QStringLiteral("  已经是最后一张图片  "));
}

void KVPicPreviewViewController::swipeRight()
{
    if (topToolbar())
        topToolbar()->setHidden(false);
    if (m_activeIndex == 0) {
        toast(QStringLiteral("  已经是第一张图片  "));
        return;
    }
    // The same search backwards, so the nearest earlier file is taken and not the first in the
    // list.
    for (int i = m_activeIndex - 1; i >= 0; --i) {
        if (m_infos[i]->type() == KVFileListItemTypeFile) {
            moveTo(i, false);
            return;
        }
    }
}

void KVPicPreviewViewController::moveTo(int index, bool fromRight)
{
    // The old fetch ends before the index changes, so nothing it brings can be taken for the next
    // picture.
    stopFetch();
    m_activeIndex = index;
    // The picture left slides out while the next one's place slides in; the failure view stays
    // for the next picture, only its picture goes.
    const int slide = ++m_slide;
    // Has to be set before loadPicPreview below, otherwise a kept picture that decodes quickly
    // would appear in the middle of the slide.
    m_sliding = true;
    ViewTransition::run(
        m_scrollView, ViewTransition::Push, fromRight ? ViewTransition::FromRight : ViewTransition::FromLeft,
        kSlideMs,
        [this] {
            m_imagePreview->setImage(QPixmap());
            m_scrollView->setImage(QPixmap());
        },
        [this, slide] {
            // After two quick swipes the end of slide 1 finds m_slide at 2 and leaves m_sliding
            // set; only the end of slide 2 releases the picture.
            if (slide != m_slide)
                return;
            m_sliding = false;
            showWhenReady();
        },
        this);
    // loadPicPreview shows the loading state only when it has to fetch, so a kept picture gets it
    // from here while it decodes.
    updateUI_Loading(index);
    loadPicPreview(index);
}

// On a phone a tap always toggles full screen. On a tablet it does so only when the view is wider
// than 703; at exactly 703 the tap is ignored.
void KVPicPreviewViewController::handleTaps()
{
    if (!Device::isTablet() || view()->width() > kTabletLayoutWidth)
        didTapPhotoView();
}

void KVPicPreviewViewController::didTapPhotoView()
{
    if (isFullScreen())
        exitFullscreen();
    else
        enterFullscreen();
}

void KVPicPreviewViewController::disableApp()
{
    // One begin at most, always ended: by the fade's end, or when the screen goes.
    if (m_ignoringWindow)
        return;
    if (Window *window = this->window()) {
        window->beginIgnoringInteractionEvents();
        // The window itself is remembered, since window() may name another or none by the time
        // input is given back.
        m_ignoringWindow = window;
    }
}

void KVPicPreviewViewController::enableApp()
{
    // The member is emptied as it is read, so calling this again, from the fade's end,
    // viewDidDisappear or the destructor, does not end the same block twice.
    if (QPointer<Window> window = std::exchange(m_ignoringWindow, nullptr))
        window->endIgnoringInteractionEvents();
}

void KVPicPreviewViewController::enterFullscreen()
{
    fadeFullscreen(true);
}

void KVPicPreviewViewController::exitFullscreen()
{
    fadeFullscreen(false);
}

// Input is held off while the toolbar fades, and given back when the fade ends.
void KVPicPreviewViewController::fadeFullscreen(bool on)
{
    // The flag changes at once and not when the fade ends, so isFullScreen already reports the
    // state being faded to.
    setIsFullScreen(on);
    disableApp();
    if (Window *window = this->window())
        window->setStatusBarHidden(on);
    Toolbar *bar = topToolbar();
    // Without a toolbar there is nothing to fade, but the animation is still started because its
    // end is what calls enableApp.
    View::animate(
        kFullscreenFadeMs, [bar, on] { if (bar) View::setAlpha(bar, on ? 0 : 1); }, [this] { enableApp(); }, this);
}

void KVPicPreviewViewController::onClickFullScreenItem()
{
    KVFileOpenViewController::onClickFullScreenItem();
    // Evaluated after the base class has handled the click, so it goes by the look that is now in
    // force. A local item never gets the grid button back.
    setItemHidden(topToolbarMutilPicsItem(), hasFullScreenLook() || (desc() && desc()->isLocal()));
    if (!m_scrollView)
        return;
    // The pane's new width comes with the next layout; the picture is fitted now and again then.
    fitPicture();
    // Read and cleared by viewDidLayoutSubviews.
    m_refitPending = true;
}

void KVPicPreviewViewController::onClickMultiPicsItem()
{
    NavigationController *nav = navigationController();
    if (!nav)
        return;
    auto *grid = new KVPicThumbViewController;
    const KVFileListItemDescPtr folder = currentFolder();
    // The grid receives the filtered m_infos and not the list the caller passed in, so it holds
    // the same entries as the previewer. Its title is empty when no folder is found.
    grid->setInfos(m_infos, folder ? folder->itemName() : QString());
    nav->pushViewController(grid, true);
}

KVFileListItemDescPtr KVPicPreviewViewController::currentFolder() const
{
    const KVFileListItemDescPtr current = KVAccountInfo::sharedKVAccountInfo().curFileListItemDesc();
    if (current && current->isFolder())
        return current;
    // A phone folder list makes the tapped file the session's current item (its download reports
    // read it back): the folder is then that of the list the previewer's stack was presented over.
    NavigationController *own = navigationController();
    auto *below = qobject_cast<NavigationController *>(own ? own->presentingViewController() : nullptr);
    const QList<ViewController *> stack = below ? below->viewControllers() : QList<ViewController *>();
    // Searched from the top, so of several stacked folder lists the last one opened answers.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if (auto *list = qobject_cast<KVFolderListController_WZ *>(*it))
            return list->desc();
    }
    return nullptr;
}

void KVPicPreviewViewController::onClickSaveItem()
{
    // When unkeepIfFavourite answers true the click has been dealt with, and no sheet is offered.
    if (!desc() || unkeepIfFavourite())
        return;
    delete m_saveActionSheet;
    // The order of the two titles fixes the indices clickedButtonAtIndex tests: 0 is the album and
    // 1 the favourites. A change here needs the same change there.
    m_saveActionSheet = new ActionSheet(QStringLiteral("将该图片保存到："), this, QStringLiteral("取消"), QString(),
                                        {QStringLiteral("系统相册"), QStringLiteral("收藏夹")}, this);
    m_saveActionSheet->showInView(view());
}

void KVPicPreviewViewController::clickedButtonAtIndex(ActionSheet *sheet, int index)
{
    // Answers only to the sheet opened last, as m_saveActionSheet is replaced at each click.
    if (!sheet || sheet != m_saveActionSheet)
        return;
    if (index == 0)
        saveToAlbum();
    else if (index == 1)
        KVFileOpenViewController::onClickSaveItem();
}

void KVPicPreviewViewController::saveToAlbum()
{
    const QString path = desc() ? KVLocalDiskManager::sharedKVLocalDiskManager().getDataLink(desc()) : QString();
    // The album copy is made from the kept file and not from the picture on screen, so a shown
    // picture without a file in the store cannot be saved yet.
    if (path.isNull() || !jLocalDiskManager::sharedjLocalDiskManager().isExistAtPath(path)) {
        toast(QStringLiteral("暂时不能保存，请重新加载"));
        return;
    }
    delete m_alertViewForSaving;
    m_alertViewForSaving = new jUIAlertViewWithAI(QStringLiteral("正在保存图片"), true, this);
    m_alertViewForSaving->show();
    // Decoded and written on a worker; the box closes in every case, also for a file that is no
    // picture.
    PhotoLibrary::saveImageFile(path, this, [this](const QString &error) { didFinishSaving(error); });
}

// An empty error means success.
void KVPicPreviewViewController::didFinishSaving(const QString &error)
{
    if (m_alertViewForSaving)
        m_alertViewForSaving->dismissWithClickedButtonIndex(0, true);
    toast(error.isEmpty() ? QStringLiteral("  成功保存该图片到系统相册  ")
                          : QStringLiteral("  未能成功保存该图片到系统相册  "));
}

void KVPicPreviewViewController::onServiceReturn_GetFileThumb(int status, const KorvelServiceReply &result,
                                                              const QVariant &tag)
{
    const QVariantList parts = tag.toList();
    // Returns without touching the loading sign, which by now belongs to another picture.
    if (parts.value(0).toString() != kTagGetFileThumb || !isCurrent(parts.value(1).toString()))
        return; // for a picture swiped away
    const KorvelReplyOutcome outcome = KorvelReplyOutcome::of(status, result);
    // By hand, not KVScreenRequests::replyIsOk: an "ok" without an address fails like a refusal,
    // every failure ends on the failure picture, and a refusal shows a fixed text.
    if (outcome.isHttpFailure()) {
        loading()->hide();
        toast(KorvelNoNetworkMessage());
        loadFailedPic();
        return;
    }
    const QString url = KorvelReply::textAt(result, u"thumb/url");
    if (!outcome.isOk() || url.isEmpty()) {
        loading()->hide();
        kvLog(QStringLiteral("rendition address: %1").arg(outcome.message()));
        toast(QStringLiteral("  预览图片发生错误  "));
        loadFailedPic();
        return;
    }
    m_urlQueue->stop();
    // The queue holds this one address. m_fetchingFor stays set, because the picture is still on
    // its way and onRead checks it.
    m_urlQueue->setUrls({url});
    m_urlQueue->start();
}

void KVPicPreviewViewController::onServiceReturnFailed(const QVariant &tag)
{
    const QVariantList parts = tag.toList();
    if (parts.value(0).toString() == kTagGetFileThumb && !isCurrent(parts.value(1).toString()))
        return;
    loading()->hide();
    toast(QStringLiteral("  无法连接到网络,请检查相关网络配置  "));
    loadFailedPic();
}

void KVPicPreviewViewController::onRead(KVURLFileDownloadQueueManager *, const QByteArray &data, int)
{
    const KVFileListItemDescPtr item = m_infos.value(m_activeIndex);
    if (data.isNull() || !item || !isCurrent(item->dirID()))
        return;
    // Written whole before it has the name; kept as the item's cached file once the worker has
    // found a picture in it (an answer that is no picture is neither kept nor shown).
    const QString temporary = QDir(KVPaths::ensure(KVPaths::documents())).filePath(temporaryPreviewName);
    QSaveFile file(temporary);
    // The bytes are here, so the fetch counts as over. A failure report that still follows finds a
    // null ID in onFailed and is ignored.
    m_fetchingFor.clear();
    // A short write counts as a failure too. Without commit, QSaveFile leaves an earlier file of
    // this name untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        loading()->hide();
        loadFailedPic();
        toast(kPreviewFailed);
        return;
    }
    updateUI_PicPreView(temporary);
    // Has to come after updateUI_PicPreView: prepareShow replaces the whole of m_pending and would
    // wipe a handler set earlier. The item is captured, so the file is stored under the right
    // entry whatever the index is by then.
    m_pending.onDecoded = [this, temporary, item] {
        KVLocalDiskManager::sharedKVLocalDiskManager().addDataFromFile(temporary, item, false);
        refreshUI_ToolbarSaveItem();
    };
}

void KVPicPreviewViewController::onFailed(KVURLFileDownloadQueueManager *, int)
{
    // Null when the fetch was stopped or has already delivered; there is no failure to show then.
    if (m_fetchingFor.isNull())
        return;
    m_fetchingFor.clear();
    loading()->hide();
    loadFailedPic();
    toast(kPreviewFailed);
}

void KVPicPreviewViewController::onFinished(KVURLFileDownloadQueueManager *queue)
{
    loading()->hide();
    queue->stop();
}

void KVPicPreviewViewController::taskInfoBegin(KVDownloadTaskManager *)
{
    loading()->updateDetailsLabelText(QStringLiteral("获取下载信息!"));
}

void KVPicPreviewViewController::downloadBegin(KVDownloadTaskManager *)
{
    loading()->updateDetailsLabelText(QStringLiteral("下载中"));
}

void KVPicPreviewViewController::downloadFinished(KVDownloadTaskManager *)
{
    const KVFileListItemDescPtr item = m_infos.value(m_activeIndex);
    if (!item || !isCurrent(item->dirID()))
        return;
    m_fetchingFor.clear();
    loading()->hide();
    KVLocalDiskManager &store = KVLocalDiskManager::sharedKVLocalDiskManager();
    const QString path = Setting::sharedSetting().getFileHashPathName(item);
    // The download already lies at its final path, so the store only needs an entry for it, and
    // only if it does not count the item as cached.
    if (!store.isCached(item))
        store.addFileToDB(path, item, false);
    // The file is whole: its decode starts now, and the picture is shown no sooner than it was
    // before the decode left the main thread.
    prepareShow(path, false);
    // Read straight after prepareShow, while m_pending is still this picture's. A decode of 30 ms
    // is shown at 100 ms, one of 250 ms at 250 ms. If the user swipes away within the delay, the
    // ticket no longer matches and markShowDue does nothing.
    const quint64 ticket = m_pending.ticket;
    QTimer::singleShot(kShowAfterDownloadMs, this, [this, ticket] { markShowDue(ticket); });
}

void KVPicPreviewViewController::failed(KVDownloadTaskManager *, const QString &)
{
    if (m_fetchingFor.isNull())
        return;
    m_fetchingFor.clear();
    loading()->hide();
    loadFailedPic();
    toast(kPreviewFailed);
    // A failed download of the original also leaves the previewer, but only when it is on top and
    // has a screen beneath it. As the root of its own stack it stays, showing the failure picture.
    if (NavigationController *nav = navigationController(); nav && nav->topViewController() == this &&
                                                            nav->viewControllers().size() > 1)
        nav->popViewController(true);
}

bool KVPicPreviewViewController::shouldAutorotateToInterfaceOrientation(int orientation)
{
    // Tablets accept the landscape orientations, phones upright portrait only. An accepted
    // orientation is also recorded in the shared KVCurInterfaceOrientation, so this query has a
    // side effect; a refused one leaves the record alone.
    const bool accepted = Device::isTablet() ? Device::isLandscape(orientation) : orientation == Device::Portrait;
    if (accepted)
        KVCurInterfaceOrientation::sharedKVCurInterfaceOrientation().setCur(orientation);
    return accepted;
}

int KVPicPreviewViewController::supportedInterfaceOrientations()
{
    return Device::isTablet() ? Device::MaskAll : Device::MaskPortrait;
}
