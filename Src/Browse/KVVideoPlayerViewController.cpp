/*
 * Plays the item's local file in a separate player screen and saves it to the album or the
 * favourites. A tablet starts from the play button and a phone from its first appearance; both go
 * through playMovie, which looks the file up anew and ties the end of playback to
 * playVideoFinished. Saving runs from the action sheet through clickedButtonAtIndex. Once the
 * album's progress box is up, its outcomes end in didFinishSaving, which closes the box.
 */
#include "Browse/KVVideoPlayerViewController.h"

#include "Analytics/KVAnalyticsEvent.h"
#include "Browse/DirectionMPMoviePlayerViewController.h"
#include "Browse/KVPreviewFileTypes.h"
#include "Kit/Function.h"
#include "Kit/Setting.h"
#include "Kit/UI/KVImage.h"
#include "Kit/UI/jUIAlertViewWithAI.h"
#include "Platform/Media/PhotoLibrary.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Toolbar.h"
#include "Platform/UI/View.h"
#include "Platform/UI/Window.h"
#include "Storage/KVLocalDiskManager.h"
#include "Storage/jLocalDiskManager.h"

KVVideoPlayerViewController::KVVideoPlayerViewController(const QString &nibName, const KVFileListItemDescPtr &info,
                                                         QObject *parent)
    : KVFileOpenViewController(nibName, parent)
{
    setDesc(info);
}

KVVideoPlayerViewController::~KVVideoPlayerViewController()
{
    // The player can outlive this screen; its finish signal must not arrive while this object is
    // being torn down.
    if (m_playerViewController)
        m_playerViewController->disconnect(this);
    // Both are QPointers, null once their object has gone, so deleting them here cannot free
    // anything twice. The sheet has this screen as its delegate and must not stay behind.
    delete m_saveActionSheet;
    delete m_alertViewForSaving;
}

void KVVideoPlayerViewController::viewDidLoad()
{
    KVFileOpenViewController::viewDidLoad();
    QWidget *root = view();
    View::setBackgroundColor(root, Qt::black);
    // The rest is the tablet's layout; on a phone m_imgvBg and m_btnPlay stay null.
    if (!Device::isTablet())
        return;
    m_imgvBg = new ImageView(KVImage::named(QStringLiteral("video_bg.png")), root);
    View::setFrame(m_imgvBg, QRect(0, 44, 703, 704));
    View::setAutoresizingMask(m_imgvBg, View::FlexibleWidth);
    m_btnPlay = new Button(root);
    // Centred across the 703-wide picture: (703 - 225) / 2 = 239.
    View::setFrame(m_btnPlay, QRect(239, 488, 225, 58));
    m_btnPlay->setAccessibleName(QStringLiteral("播放"));
    connect(m_btnPlay, &Button::clicked, this, &KVVideoPlayerViewController::playMovie);
    View::addSubview(root, m_imgvBg);
    View::addSubview(root, m_btnPlay);
    View::sendToBack(m_imgvBg);
    setToolbarTitle(desc() ? desc()->itemName() : QString(), Qt::white);
    // No full-screen button: the item loses its view and leaves the toolbar.
    if (BarButtonItem *fullScreen = topToolbarFullScreenItem(); fullScreen && topToolbar()) {
        fullScreen->setCustomView(nullptr);
        QList<BarButtonItem *> items = topToolbar()->items();
        items.removeAll(fullScreen);
        topToolbar()->setItems(items);
    }
    raiseToolbarAndOverlay();
}

void KVVideoPlayerViewController::viewDidAppear(bool)
{
    // A phone plays at once, once the screen is on the window to present from.
    if (!Device::isTablet() && !m_playedOnce) {
        // The screen can appear again when the player that covered it goes; without the flag
        // playback would start over. It is set before the call, so a file that was not found is
        // not tried again either.
        m_playedOnce = true;
        playMovie();
    }
}

void KVVideoPlayerViewController::playMovie()
{
    const QString path = desc() ? KVLocalDiskManager::sharedKVLocalDiskManager().getDataLink(desc()) : QString();
    // Counted before the file is checked, so an attempt that ends in the alert is recorded too.
    Setting::sharedSetting().AnalyEvent(KVAnalyticsEventKey::preview, KVPreviewFileTypes::extension(path));
    if (path.isNull() || !jLocalDiskManager::sharedjLocalDiskManager().isExistAtPath(path)) {
        Function::sharedFunction().AlertView(QStringLiteral("找不到文件，或已经删除"));
        return;
    }
    m_pathName = path;
    // A player from an earlier tap may still exist; its late finish signal would otherwise dismiss
    // the new one.
    if (m_playerViewController)
        m_playerViewController->disconnect(this);
    m_playerViewController = DirectionMPMoviePlayerViewController::withFile(path);
    connect(m_playerViewController, &MoviePlayer::playbackDidFinish, this,
            &KVVideoPlayerViewController::playVideoFinished);
    // A tablet presents it from the shell; a phone from this modal screen, which it covers.
    Window *window = this->window();
    // A tablet screen that is not on a window presents from itself, like a phone.
    ViewController *presenter = Device::isTablet() && window ? window->rootViewController() : this;
    presenter->presentViewController(m_playerViewController, true);
}

void KVVideoPlayerViewController::playVideoFinished(MoviePlayer::FinishReason)
{
    QPointer<DirectionMPMoviePlayerViewController> player = m_playerViewController;
    if (!player)
        return;
    // Cut before stop(), so that a finish signal sent by stopping cannot bring control back in
    // here.
    player->disconnect(this);
    player->stop();
    player->dismissViewController(true);
    // On a phone this closes the modal player too; a tablet's detail pane stays as it was.
    if (!Device::isTablet())
        dismissViewController(true);
}

void KVVideoPlayerViewController::onClickSaveItem()
{
    // A true answer from unkeepIfFavourite() ends the click here, with no sheet.
    if (!desc() || unkeepIfFavourite())
        return;
    delete m_saveActionSheet;
    m_saveActionSheet = new ActionSheet(QStringLiteral("将该视频保存到："), this, QStringLiteral("取消"), QString(),
                                        {QStringLiteral("系统相册"), QStringLiteral("收藏夹")}, this);
    if (BarButtonItem *save = topToolbarSaveItem(); save && save->view())
        m_saveActionSheet->showFromBarButtonItem(save, true);
    else
        m_saveActionSheet->showInView(view());
}

void KVVideoPlayerViewController::clickedButtonAtIndex(ActionSheet *sheet, int index)
{
    // Indices follow the titles given in onClickSaveItem: 0 is the album, 1 the favourites.
    // Others, such as the cancel button's, do nothing.
    if (sheet != m_saveActionSheet)
        return;
    if (index == 0)
        saveToAlbum();
    else if (index == 1)
        saveToLocalDisk();
}

void KVVideoPlayerViewController::saveToAlbum()
{
    const QString path = desc() ? KVLocalDiskManager::sharedKVLocalDiskManager().getDataLink(desc()) : QString();
    if (path.isNull() || !jLocalDiskManager::sharedjLocalDiskManager().isExistAtPath(path)) {
        toast(QStringLiteral("暂时不能保存，请重新加载"));
        return;
    }
    delete m_alertViewForSaving;
    m_alertViewForSaving = new jUIAlertViewWithAI(QStringLiteral("正在保存视频"), true, this);
    m_alertViewForSaving->show();
    const QString extension = KVPreviewFileTypes::extension(desc()->itemName());
    // Judged by the item's name, not the local path: "Clip.MOV" gives "mov" and goes on,
    // "song.mp3" gives "mp3" and ends as a failure.
    if (!KVPreviewFileTypes::isKind(KVPreviewFileTypes::video, extension)) {
        // The album takes only videos; the box still closes, with the failure.
        didFinishSaving(QStringLiteral("not a video"));
        return;
    }
    PhotoLibrary::saveVideo(path, this, [this](const QString &error) { didFinishSaving(error); });
}

// An empty error means success. Any other text only selects the failure toast and is not itself
// shown.
void KVVideoPlayerViewController::didFinishSaving(const QString &error)
{
    if (m_alertViewForSaving)
        m_alertViewForSaving->dismissWithClickedButtonIndex(0, true);
    toast(error.isEmpty() ? QStringLiteral("  成功保存该视频到系统相册  ")
                          : QStringLiteral("  未能成功保存该视频到系统相册  "));
}
