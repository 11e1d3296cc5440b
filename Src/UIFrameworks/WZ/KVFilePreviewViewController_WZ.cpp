// The detail screen itself: its layout, the two modes, the document preview, the flip, opening a
// file or streaming a video from the details-only mode, and the way back. The actions are in
// KVFilePreviewViewController_WZActions.cpp.
#include "UIFrameworks/WZ/KVFilePreviewViewController_WZ.h"

#include "Analytics/KVAnalyticsEvent.h"
#include "Browse/KVDocPreviewViewController.h"
#include "Browse/KVFileDownloadProgressViewController.h"
#include "Browse/KVFileOpener.h"
#include "Browse/KVItemRenameDelete.h"
#include "Browse/KVOpenInCopies.h"
#include "Browse/KVPreviewFileTypes.h"
#include "Kit/Function.h"
#include "Kit/KVCurInterfaceOrientation.h"
#include "Kit/Setting.h"
#include "Kit/UI/AsyncImageView.h"
#include "Kit/UI/KVFileIcons.h"
#include "Kit/UI/KVImage.h"
#include "Kit/UI/Loading.h"
#include "Kit/UI/jLibAdditions.h"
#include "Kit/UI/jUIAlertViewWithAI.h"
#include "Model/KVAccountInfo.h"
#include "Platform/Core/KVMainThread.h"
#include "Platform/Media/DocumentView.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/View.h"
#include "Platform/UI/ViewTransition.h"
#include "Platform/Core/KVClientEdition.h"
#include "Storage/KVLocalDiskManager.h"
#include "UIFrameworks/WZ/KVFileListViewController_WZ.h"

#include <QFile>

namespace {


// The grid of action buttons: four to a row below the picture and the name.
constexpr int kPathLabelHeight = 30;
// With a 76 step a 60 wide button leaves 16 between neighbours, and the 80 row step leaves 20
// between rows. Four buttons end at 16 + 3 * 76 + 60 = 304, so a fifth column would need more
// width than a 320 wide view has.
constexpr int kButtonSize = 60;
constexpr int kButtonLeft = 16;
constexpr int kButtonStep = 76;
constexpr int kButtonTop = 120;
constexpr int kRowStep = 80;
constexpr int kNavButtonSize = 30;
// Shared by the content flip and the flip button's own turn, so that the two last equally long.
constexpr int kFlipMs = 700;

// Counts slots from 0, left to right and then down. Slot 6, for instance, is column 2 of row 1: x
// = 16 + 2 * 76 = 168, y = 120 + 80 = 200, in m_detailView's coordinates.
QRect slotFrame(int slot)
{
    return {kButtonLeft + (slot % 4) * kButtonStep, kButtonTop + (slot / 4) * kRowStep, kButtonSize, kButtonSize};
}

bool isBrenmo()
{
    return KVClientEditionIs(QLatin1String("Brenmo"));
}

} // namespace

// The item may be null, so the methods that use m_desc test it first, and the shown name is then
// empty. Style modes below 2 start on the preview side. No widget is made here; that waits for
// viewDidLoad.
KVFilePreviewViewController_WZ::KVFilePreviewViewController_WZ(const KVFileDetail &detail, QObject *parent)
    : ViewController(parent)
    , m_desc(detail.item)
    , m_pathFileName(detail.path)
    , m_isDir(detail.isDir)
    , m_mode(detail.styleMode)
    , m_isInPreView(detail.styleMode < 2)
    , m_texts(detail)
    , m_shownName(detail.item ? detail.item->itemName() : QString())
{
    // A child of this screen, so QObject deletes it and the destructor leaves it out. It works
    // with the screen's own request holder and with the same item.
    m_renameDelete = new KVItemRenameDelete(m_requests, this);
    m_renameDelete->setItem(m_desc);
    // One shot per load: loadDocument starts the timer, and starting a running timer again begins
    // the full interval anew.
    m_timeoutChecker.setSingleShot(true);
    m_timeoutChecker.setInterval(loadTimeoutMs);
    connect(&m_timeoutChecker, &QTimer::timeout, this, &KVFilePreviewViewController_WZ::timeoutLoadDoc);
}

KVFilePreviewViewController_WZ::~KVFilePreviewViewController_WZ()
{
    // A menu still up goes with the screen, and so does the copy it offered (nothing took it).
    delete m_docInteractionCtrl;
    // Runs after the menu is gone, so that no menu still offers a copy that is being removed. A
    // copy already handed over is left to whoever took it.
    if (!m_openInHandedOver)
        dropOpenInCopy();
    delete m_createDirAlertView;
    delete m_synTVAlertView;
    delete m_saveActionSheet;
    delete m_moreActionSheet;
    delete m_alertViewForSaving;
}

// The rename and delete state lives in m_renameDelete, and this getter and the next two read
// through to it. The saving alert further down is held by the screen itself.
QString KVFilePreviewViewController_WZ::fileNewName() const
{
    return m_renameDelete->fileNewName();
}

AlertView *KVFilePreviewViewController_WZ::renameAlertView() const
{
    return m_renameDelete->renameAlertView();
}

AlertView *KVFilePreviewViewController_WZ::deleteAlertView() const
{
    return m_renameDelete->deleteAlertView();
}

AlertView *KVFilePreviewViewController_WZ::alertViewForSaving() const
{
    return m_alertViewForSaving;
}

void KVFilePreviewViewController_WZ::viewDidLoad()
{
    prepareUI();
}

// Builds both picture names from one stem, so "x" needs x_normal.png and x_click.png. The button
// becomes a child of m_detailView, which must exist by then. A null action leaves it unconnected.
Button *KVFilePreviewViewController_WZ::makeActionButton(const QString &image, int slot,
                                                         void (KVFilePreviewViewController_WZ::*action)())
{
    auto *button = new Button(m_detailView);
    button->setBackgroundImage(KVImage::named(image + QStringLiteral("_normal.png")), Button::Normal);
    button->setBackgroundImage(KVImage::named(image + QStringLiteral("_click.png")), Button::Highlighted);
    View::setFrame(button, slotFrame(slot));
    if (action)
        connect(button, &Button::clicked, this, action);
    return button;
}

// Builds from the outside in, because each widget needs its parent: label and content view first,
// then the detail and document sides, then the buttons. Only after that can the mode, the
// favourite state and the item's type be applied, since those steps touch the buttons.
void KVFilePreviewViewController_WZ::prepareUI()
{
    QWidget *root = view();
    const QRect bounds = View::bounds(root);

    m_fullPathLabel = new Label(root);
    View::setFrame(m_fullPathLabel, {0, 0, bounds.width(), kPathLabelHeight});
    View::setAutoresizingMask(m_fullPathLabel, View::FlexibleWidth);
    m_fullPathLabel->setFont(View::boldSystemFont(14));
    // Tests for null, not for empty: a missing text leaves the label as it was made, while an
    // empty one is still set.
    if (!m_texts.fullPathLabel.isNull())
        m_fullPathLabel->setText(m_texts.fullPathLabel);

    // Takes what the path label leaves: a root 460 high gives a content view 430 high, starting at
    // 30. It holds just the two sides, so the flip turns them and leaves the label still.
    m_contentView = new QWidget(root);
    View::setFrame(m_contentView, {0, kPathLabelHeight, bounds.width(), bounds.height() - kPathLabelHeight});
    View::setAutoresizingMask(m_contentView, View::FlexibleWidth | View::FlexibleHeight);
    // Both sides get this same rectangle, so whichever is in front covers the other completely.
    const QRect inside = View::bounds(m_contentView);

    m_detailView = new QWidget(m_contentView);
    View::setFrame(m_detailView, inside);
    View::setAutoresizingMask(m_detailView, View::FlexibleWidth | View::FlexibleHeight);
    View::setBackgroundColor(m_detailView, QColor(0xf4, 0xf6, 0xf8));

    m_smallImageView = new ImageView(m_detailView);
    View::setFrame(m_smallImageView, {20, 16, 80, 80});
    m_smallImageView->setUserInteractionEnabled(true);
    // A tap on the picture does the same as the flip button in the navigation bar: it flips in
    // document mode and opens the item in details-only mode.
    connect(m_smallImageView, &ImageView::tapped, this,
            &KVFilePreviewViewController_WZ::onDetailOrPreViewBarBtnItemClick);

    m_labelDetail1 = new Label(m_detailView);
    // The 124 is the left edge of 112 plus a right margin of 12: in a 320 wide view the label is
    // 196 wide and ends at 308.
    View::setFrame(m_labelDetail1, {112, 24, bounds.width() - 124, 40});
    View::setAutoresizingMask(m_labelDetail1, View::FlexibleWidth);
    m_labelDetail1->setFont(View::boldSystemFont(15));
    m_labelDetail1->setNumberOfLines(2);
    m_labelDetail1->setText(m_texts.labelDetail1);
    m_labelDetail2 = new Label(m_detailView);
    View::setFrame(m_labelDetail2, {112, 66, bounds.width() - 124, 20});
    View::setAutoresizingMask(m_labelDetail2, View::FlexibleWidth);
    m_labelDetail2->setFont(View::systemFont(12));
    m_labelDetail2->setTextColor(QColor(0x66, 0x6e, 0x78));
    m_labelDetail2->setText(m_texts.labelDetail2);

    m_docView = new DocumentView(m_contentView);
    View::setFrame(m_docView, inside);
    // A blank page while nothing is shown: the detail side it covers must not show through, since
    // taps go to this side (the detail is reached by the flip).
    View::setBackgroundColor(m_docView, Qt::white);
    View::setAutoresizingMask(m_docView, View::FlexibleWidth | View::FlexibleHeight);
    connect(m_docView, &DocumentView::loadFinished, this, &KVFilePreviewViewController_WZ::webViewDidFinishLoad);
    connect(m_docView, &DocumentView::loadFailed, this, &KVFilePreviewViewController_WZ::webViewDidFailLoad);

    // The buttons' places: a file's and a folder's share the first two; new folder has one of its
    // own, which the push-to-TV button takes in the Brenmo edition.
    using Self = KVFilePreviewViewController_WZ;
    // Slots 2, 3 and 4 are each given to two buttons, one for files and one for folders. That
    // works only because showOrHideBtns shows one of each pair, so a change to a slot here has to
    // be checked against its two lists.
    m_btnSaveOrUnSave = makeActionButton(QStringLiteral("wz_iphone_detail_btn_unsave"), 0, &Self::onSaveOrUnSaveBtnClick);
    // Made by hand, like the comment button below, because it has a single disabled picture and no
    // action, where makeActionButton expects a normal and a pressed one.
    m_btnShareOrUnShare = new Button(m_detailView);
    m_btnShareOrUnShare->setBackgroundImage(KVImage::named(QStringLiteral("wz_iphone_detail_btn_share_disable.png")));
    View::setFrame(m_btnShareOrUnShare, slotFrame(1));
    m_btnShareOrUnShare->setEnabled(false);
    m_btnCommit = new Button(m_detailView);
    m_btnCommit->setBackgroundImage(KVImage::named(QStringLiteral("wz_iphone_detail_btn_commit_disable")));
    View::setFrame(m_btnCommit, slotFrame(2));
    m_btnCommit->setEnabled(false);
    m_btnUpload = makeActionButton(QStringLiteral("wz_iphone_detail_btn_upload"), 2, &Self::onUploadBtnClick);
    m_btnOpenIn = makeActionButton(QStringLiteral("wz_iphone_detail_btn_openin"), 3, &Self::onOpenInBtnClick);
    m_btnOpenDir = makeActionButton(QStringLiteral("wz_iphone_detail_btn_opendir"), 3, &Self::onOpenDirBtnClick);
    m_btnRename = makeActionButton(QStringLiteral("wz_iphone_detail_btn_rename"), 4, &Self::onRenameBtnClick);
    m_btnDirMore = makeActionButton(QStringLiteral("wz_iphone_detail_btn_more"), 4, &Self::onDirMoreBtnClick);
    m_btnDelete = makeActionButton(QStringLiteral("wz_iphone_detail_btn_delete"), 5, &Self::onDeleteBtnClick);
    m_btnNewDir = makeActionButton(QStringLiteral("wz_iphone_detail_btn_newdir"), 6, &Self::onNewDirBtnClick);
    // The buttons carry pictures and no text, so these names are what a screen reader has to go
    // by. The push-to-TV button gets its name where it is made, as it exists in one edition only.
    const QList<std::pair<Button *, QString>> names = {
        {m_btnSaveOrUnSave, QStringLiteral("收藏")}, {m_btnShareOrUnShare, QStringLiteral("分享")},
        {m_btnCommit, QStringLiteral("评论")},       {m_btnUpload, QStringLiteral("上传")},
        {m_btnOpenIn, QStringLiteral("打开方式")},   {m_btnOpenDir, QStringLiteral("打开目录")},
        {m_btnRename, QStringLiteral("重命名")},     {m_btnDirMore, QStringLiteral("更多")},
        {m_btnDelete, QStringLiteral("删除")},       {m_btnNewDir, QStringLiteral("新建目录")},
    };
    for (const auto &[button, name] : names)
        button->setAccessibleName(name);

    jLibAdditions::setLeftNavBtnItemBackgroundImage(this, KVImage::named(QStringLiteral("wz_nav_leftbtn")), 0,
                                                    QStringLiteral("返回"), [this] { onReturnBarBtnItemClick(); });

    // Document mode starts with the page in front and a load under way. Any other mode hides the
    // document view, loads nothing and fills in the detail side.
    if (m_mode == KVFilePreviewStyleModeDocument) {
        if (m_desc)
            Setting::sharedSetting().AnalyEvent(KVAnalyticsEventKey::preview,
                                                KVPreviewFileTypes::extension(m_pathFileName));
        m_smallImageView->setImage(KVFileIcons::getImageDownloadIconBGFromFileName(m_pathFileName));
        View::bringToFront(m_docView);
        // The overlay goes up and the flag is cleared before the load starts, because the load's
        // end takes the overlay down and sets the flag.
        m_requests.showBusy();
        m_isLoadFinished = false;
        loadDocument();
    } else {
        m_docView->hide();
        View::bringToFront(m_detailView);
        prepareDetailView();
    }
    // Needs m_btnSaveOrUnSave, so it cannot move above the making of the buttons.
    refreshSaveButton();
    createNavRightItems();
    showOrHideBtns();

    // Has to follow showOrHideBtns, which shows the new folder button for a folder and would undo
    // the hiding below. The TV button takes that button's slot 6 frame, raised by 3: from (168,
    // 200) to (168, 197).
    if (isBrenmo()) {
        m_btnSynTV = new Button(m_detailView);
        m_btnSynTV->setBackgroundImage(KVImage::named(QStringLiteral("wz_iphone_detail_btn_syn_normal.png")),
                                       Button::Normal);
        m_btnSynTV->setBackgroundImage(KVImage::named(QStringLiteral("wz_iphone_detail_btn_syn_click.png")),
                                       Button::Highlighted);
        // Kept at the top like the other buttons of the grid: a margin that follows the bottom
        // would move it over them when the view is shorter than the one it was made in.
        View::setFrame(m_btnSynTV, View::frame(m_btnNewDir).translated(0, -3));
        m_btnSynTV->setAccessibleName(QStringLiteral("推送到电视"));
        connect(m_btnSynTV, &Button::clicked, this, &KVFilePreviewViewController_WZ::onBtnSynTVClick);
        m_btnSynTV->show();
        // New folder moves into a folder's more-actions sheet.
        m_btnNewDir->hide();
    }
    // Done last, so that nothing laid out since showBusy covers the overlay. There may be no
    // overlay at all, hence the two checks.
    if (Loading *busy = m_requests.loading(); busy && busy->hud())
        View::bringToFront(busy->hud());
}

// Picks the picture in a fixed order: the folder icon, then the item's thumbnail, then an icon by
// file name. Called in details-only mode; document mode sets its icon in prepareUI.
void KVFilePreviewViewController_WZ::prepareDetailView()
{
    if (m_isDir) {
        m_smallImageView->setImage(KVFileIcons::getImageIconFromFileName(QStringLiteral("icon_dir.png"), true));
    } else if (m_desc && !m_desc->thumbURL().isEmpty()) {
        // A view of its own laid exactly over m_smallImageView, with a clear background so that it
        // paints nothing of its own around the picture.
        m_thumbnailView = new AsyncImageView(m_detailView);
        View::setFrame(m_thumbnailView, View::frame(m_smallImageView));
        View::setBackgroundColor(m_thumbnailView, Qt::transparent);
        m_thumbnailView->show();
        m_thumbnailView->loadImageFromURL(m_desc->thumbURL());
    } else {
        // The path's name wins, and the item's name is used only when the path is empty: with path
        // "" and an item "a.pdf" the icon is looked up for "a.pdf".
        m_smallImageView->setImage(KVFileIcons::getImageDownloadIconBGFromFileName(
            m_pathFileName.isEmpty() && m_desc ? m_desc->itemName() : m_pathFileName));
    }
}

// Text files are read and decoded here and given to the view as a page; every other type is loaded
// by the view from its path. Whichever way is taken, the result arrives in webViewDidFinishLoad or
// webViewDidFailLoad.
void KVFilePreviewViewController_WZ::loadDocument()
{
    if (KVPreviewFileTypes::extension(m_pathFileName) == QLatin1String("txt")) {
        QFile file(m_pathFileName);
        // Stays without a value when the file cannot be opened, so the check below handles that
        // case together with bytes that cannot be decoded.
        std::optional<QString> text;
        if (file.open(QIODevice::ReadOnly))
            text = DocumentView::decodeTextPage(file.readAll());
        if (!text) {
            // Bytes that are neither GB18030 nor UTF-8 text, or no file at all, fail like a page
            // the view cannot show (on a later turn, as every load ends).
            afterDelay(0, this, [this] { webViewDidFailLoad(); });
        } else {
            m_docView->loadHTMLString(KVDocPreviewViewController::textPage(*text));
        }
    } else {
        m_docView->loadFile(m_pathFileName);
    }
    // Started for the failing text case as well. That does no harm, since the failure sets
    // m_isLoadFinished and timeoutLoadDoc then does nothing.
    m_timeoutChecker.start();
}

void KVFilePreviewViewController_WZ::webViewDidFinishLoad()
{
    // This flag is what silences the timeout, as the timer itself is not stopped here.
    m_isLoadFinished = true;
    m_requests.hideBusy();
}

void KVFilePreviewViewController_WZ::webViewDidFailLoad()
{
    // A failure counts as finished too; otherwise the timeout message would follow the failure
    // message.
    m_isLoadFinished = true;
    m_requests.hideBusy();
    toast(QStringLiteral("  文档预览失败!  "));
}

void KVFilePreviewViewController_WZ::timeoutLoadDoc()
{
    // The timer runs out even after a load that ended in time, and this check keeps it from
    // announcing a timeout then.
    if (m_isLoadFinished)
        return;
    // Only the overlay goes: the load goes on, and a late end still shows the page or says that it
    // failed.
    m_requests.hideBusy();
    toast(QStringLiteral("  文档预览超时!  "));
}

// The picture's stem names the present state, not what a tap would do: a favourite shows
// wz_iphone_detail_btn_save_normal.png, anything else wz_iphone_detail_btn_unsave_normal.png. Both
// pictures are replaced together, so that the pressed look matches.
void KVFilePreviewViewController_WZ::setSaveButtonPictures(bool favourite)
{
    const QString stem = favourite ? QStringLiteral("wz_iphone_detail_btn_save") : QStringLiteral("wz_iphone_detail_btn_unsave");
    m_btnSaveOrUnSave->setBackgroundImage(KVImage::named(stem + QStringLiteral("_normal.png")), Button::Normal);
    m_btnSaveOrUnSave->setBackgroundImage(KVImage::named(stem + QStringLiteral("_click.png")), Button::Highlighted);
    m_btnSaveOrUnSave->setSelected(favourite);
    m_btnSaveOrUnSave->update();
}

void KVFilePreviewViewController_WZ::refreshSaveButton()
{
    // Without an item the button reads as not a favourite, and the disk manager is not asked.
    setSaveButtonPictures(m_desc && KVLocalDiskManager::sharedKVLocalDiskManager().isShow(m_desc));
}

// A screen without an item, or with a local one, gets no buttons on the right, which is why the
// flip tests m_flipButton before turning it.
void KVFilePreviewViewController_WZ::createNavRightItems()
{
    if (!m_desc || m_desc->isLocal())
        return;
    const auto navButton = [this](const QString &image, void (KVFilePreviewViewController_WZ::*action)()) {
        auto *button = new Button;
        button->setImage(KVImage::named(image));
        button->resize(kNavButtonSize, kNavButtonSize);
        connect(button, &Button::clicked, this, action);
        return button;
    };
    // The picture shows the side a tap leads to, not the one in view. Document mode opens on the
    // page and so starts with the detail picture; the flip keeps to the same rule.
    m_flipButton = navButton(m_mode == KVFilePreviewStyleModeDocument ? QStringLiteral("wz_iphone_nav_detail")
                                                                      : QStringLiteral("wz_iphone_nav_preview"),
                             &KVFilePreviewViewController_WZ::onDetailOrPreViewBarBtnItemClick);
    m_flipButton->setAccessibleName(m_mode == KVFilePreviewStyleModeDocument ? QStringLiteral("详情")
                                                                             : QStringLiteral("预览"));
    QList<BarButtonItem *> items{new BarButtonItem(m_flipButton, navigationItem())};
    // Only document mode has a page to load again.
    if (m_mode == KVFilePreviewStyleModeDocument) {
        m_refreshButton = navButton(QStringLiteral("ref.png"), &KVFilePreviewViewController_WZ::onClickRefresh);
        m_refreshButton->setAccessibleName(QStringLiteral("刷新"));
        items << new BarButtonItem(m_refreshButton, navigationItem());
    }
    navigationItem()->setRightBarButtonItems(items, true);
}

void KVFilePreviewViewController_WZ::showOrHideBtns()
{
    // Decided by the item's type, not by m_isDir, and a missing item counts as a file. For a
    // folder, slot 5 stays empty, because delete belongs to files here and has no partner.
    const bool folder = m_desc && m_desc->type() == KVFileListItemTypeFolder;
    for (Button *shown : {m_btnSaveOrUnSave, m_btnShareOrUnShare})
        shown->show();
    for (Button *folderOnly : {m_btnNewDir, m_btnUpload, m_btnDirMore, m_btnOpenDir})
        folderOnly->setVisible(folder);
    for (Button *fileOnly : {m_btnCommit, m_btnOpenIn, m_btnRename, m_btnDelete})
        fileOnly->setVisible(!folder);
}

// Serves the flip button and the tapped picture. In document mode it turns between page and
// detail; in details-only mode it opens the item: a folder as a list, a video as a stream in the
// Brenmo edition, anything else through the phone routing.
void KVFilePreviewViewController_WZ::onDetailOrPreViewBarBtnItemClick()
{
    if (!m_desc)
        return;
    if (m_mode == KVFilePreviewStyleModeDocument) {
        if (m_desc->type() == KVFileListItemTypeFolder)
            return;
        // Toggled before the transitions, because their callbacks read the member to choose the
        // side to show. Going from preview to detail, it becomes false, the turn comes from the
        // right, m_detailView is raised and the button gets the preview picture.
        m_isInPreView = !m_isInPreView;
        // The flip: the two sides change places in the content view, turning from the left
        // towards the preview and from the right towards the detail; the flip button turns with
        // them to its new picture.
        const ViewTransition::Subtype side = m_isInPreView ? ViewTransition::FromLeft : ViewTransition::FromRight;
        ViewTransition::run(m_contentView, ViewTransition::Flip, side, kFlipMs, [this] {
            if (m_isInPreView) {
                m_docView->setVisible(true);
                View::bringToFront(m_docView);
            } else {
                // The document view is covered, not hidden or unloaded, so flipping back needs no
                // new load.
                View::bringToFront(m_detailView);
            }
        });
        if (m_flipButton) {
            ViewTransition::run(m_flipButton, ViewTransition::Flip, side, kFlipMs, [this] {
                m_flipButton->setImage(KVImage::named(m_isInPreView ? QStringLiteral("wz_iphone_nav_detail")
                                                                    : QStringLiteral("wz_iphone_nav_preview")));
            });
        }
        return;
    }
    if (m_desc->type() == KVFileListItemTypeFolder) {
        onOpenDirBtnClick();
        return;
    }
    // Judged by the extension of the item's name, not of m_pathFileName. In other editions a video
    // goes on to the routing below like any other file.
    if (isBrenmo() &&
        KVPreviewFileTypes::isKind(KVPreviewFileTypes::video, KVPreviewFileTypes::extension(m_desc->itemName()))) {
        // Control returns at once; the answer with the video's address comes back through
        // onServiceReturn_GetVideoUrl.
        m_stream.start();
        return;
    }
    KVFileOpener::routeOnPhone(
        m_desc, this, [this](KVFileDownloadProgressViewController *screen) { onDownloadFinished(screen); },
        [this](const QString &message) { onDownloadFailed(message); }, stack(), true);
}

void KVFilePreviewViewController_WZ::onServiceReturn_GetVideoUrl(int status, const KorvelServiceReply &result,
                                                                 const QVariant &tag)
{
    // Here an answer that is neither an address nor an error is not asked again; the overlay goes
    // (it holds off input, and nothing more would come to take it away).
    if (KorvelReplyOutcome::of(status, result).isOtherStatus()) {
        m_requests.hideBusy();
        return;
    }
    // An address and an error are both left to m_stream, so the overlay is not touched here for
    // them.
    m_stream.onReply(status, result, tag);
}

void KVFilePreviewViewController_WZ::onDownloadFinished(KVFileDownloadProgressViewController *screen)
{
    // The session's file, or this screen's own when the session names none (a folder, nothing).
    KVFileListItemDescPtr current = KVAccountInfo::sharedKVAccountInfo().curFileListItemDesc();
    // The session's current item can be a folder or null by the time a download ends, and neither
    // can be opened as the downloaded file.
    if (!current || current->type() != KVFileListItemTypeFile)
        current = m_desc;
    KVFileOpener::phoneDownloadFinished(this, screen, {current}, 0);
}

void KVFilePreviewViewController_WZ::onDownloadFailed(const QString &message)
{
    KVFileOpener::phoneDownloadFailed(this, message);
}

// Hands the item's name to the phone list below, renamed or not, so that its row agrees with this
// screen. This comes before the pop, because screenBelow finds the list by this screen's place in
// the stack.
void KVFilePreviewViewController_WZ::onReturnBarBtnItemClick()
{
    NavigationController *nav = stack();
    if (!nav)
        return;
    // The cast gives null for another kind of screen and for no screen at all, and then the pop
    // simply goes ahead.
    if (auto *list = qobject_cast<KVFileListViewController_WZ *>(screenBelow()); list && m_desc)
        list->setSelectedItemDescFileName(m_desc->itemName());
    nav->popViewController(true);
}

// Null while the screen is in no navigation stack, so callers that use the result directly must
// check it.
NavigationController *KVFilePreviewViewController_WZ::stack() const
{
    return navigationController();
}

ViewController *KVFilePreviewViewController_WZ::screenBelow() const
{
    NavigationController *nav = stack();
    if (!nav)
        return nullptr;
    const QList<ViewController *> screens = nav->viewControllers();
    // The cast only lets a const method search a list of non-const pointers; nothing is changed
    // through it. In [list, this] the place is 1 and the list is returned; as the bottom screen
    // the place is 0, and when not found it is -1, both giving null.
    const qsizetype at = screens.indexOf(const_cast<KVFilePreviewViewController_WZ *>(this));
    return at > 0 ? screens.at(at - 1) : nullptr;
}

void KVFilePreviewViewController_WZ::toast(const QString &text)
{
    KVScreenRequests::toast(text, view());
}

// Takes the overlay down whatever the outcome and tells the user about a failure, so a caller only
// has to stop on false.
bool KVFilePreviewViewController_WZ::replyIsOk(const KorvelReplyOutcome &outcome)
{
    // By hand: an empty server message shows no toast here, where KVScreenRequests shows it.
    m_requests.hideBusy();
    // Checked before the server's own status, so that a failed connection gives the network
    // message and not a server text.
    if (outcome.isHttpFailure()) {
        toast(KorvelNoNetworkMessage());
        return false;
    }
    if (!outcome.isOk()) {
        // An error without a text still returns false, just silently.
        if (!outcome.message().isEmpty())
            toast(outcome.message());
        return false;
    }
    return true;
}

// The tag is ignored: whichever request failed, the overlay goes and the same alert appears.
void KVFilePreviewViewController_WZ::onServiceReturnFailed(const QVariant &)
{
    m_requests.hideBusy();
    Function::sharedFunction().AlertView(QStringLiteral("操作失败"));
}

// More than a query: an accepted orientation is also recorded as the current one for the rest of
// the program. Refused ones leave the recorded value as it was.
bool KVFilePreviewViewController_WZ::shouldAutorotateToInterfaceOrientation(int orientation)
{
    const bool accepted = orientation == Device::Portrait;
    if (accepted)
        KVCurInterfaceOrientation::sharedKVCurInterfaceOrientation().setCur(orientation);
    return accepted;
}
