/*
 * Drives one download from screen load to report. viewDidLoad builds the widgets and then picks a
 * path from the cache, the network state and the Wi-Fi-only setting: finish at once, fetch, ask
 * the user, or fail. While a fetch runs, the callbacks downloadBegin, downloading,
 * downloadFinished and failed move the bar or end the run. Both endings go through a delayed call
 * to the handlers given to setDelegate; since loading the view can already schedule one, the
 * handlers must be in place before that delay ends.
 */
#include "Browse/KVFileDownloadProgressViewController.h"

#include "Kit/Function.h"
#include "Kit/KVCurInterfaceOrientation.h"
#include "Kit/UI/KVFileIcons.h"
#include "Kit/UI/KVImage.h"
#include "Kit/UI/jLibAdditions.h"
#include "Platform/Core/KVMainThread.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/ProgressView.h"
#include "Platform/UI/View.h"
#include "Storage/KVConfSection.h"
#include "Storage/KVLocalDiskManager.h"
#include "Storage/KorvelDBHelper.h"

KVFileDownloadProgressViewController::KVFileDownloadProgressViewController(const KVFileListItemDescPtr &item,
                                                                           bool isUseCachedFile,
                                                                           QObject *parent)
    : KVDownloadScreen(parent)
    , m_target(item)
    , m_isUseCachedFile(isUseCachedFile)
{}

KVFileDownloadProgressViewController::~KVFileDownloadProgressViewController() = default;

// The handlers are read when a report fires, not when it is scheduled, so a second call also
// changes where a pending report goes.
void KVFileDownloadProgressViewController::setDelegate(QObject *delegate, Finished downloadFinished,
                                                       Failed downloadFailed)
{
    setOpener(delegate);
    m_downloadFinished = std::move(downloadFinished);
    m_downloadFailed = std::move(downloadFailed);
}

void KVFileDownloadProgressViewController::viewDidLoad()
{
    // The frames are laid out for a width of 320: 20 + 280 + 20 for the labels and the bar, 110 +
    // 100 + 110 for the picture.
    QWidget *root = view();
    m_fullPathLabel = new Label(QStringLiteral("下载中..."), root);
    View::setFrame(m_fullPathLabel, {20, 20, 280, 21});
    m_imageView = new ImageView(KVFileIcons::getImageDownloadIconBGFromFileName(m_target->itemName()), root);
    View::setFrame(m_imageView, {110, 70, 100, 100});
    m_fileNameLabel = new Label(m_target->itemName(), root);
    m_fileNameLabel->setAlignment(Qt::AlignCenter);
    View::setFrame(m_fileNameLabel, {20, 185, 280, 24});
    m_progressView = new ProgressView(ProgressView::Default, root);
    View::setFrame(m_progressView, {20, 225, 280, 9});
    m_progressView->setProgress(0);
    jLibAdditions::setLeftNavBtnItemBackgroundImage(this, KVImage::named("wz_nav_leftbtn.png"), 0,
                                                    QStringLiteral("返回"),
                                                    [this] { onBackBarBtnItemClick(); });

    // Made on every load, but it gets its message and its delegate only in the cellular branch
    // below.
    m_netAlertView = new AlertView(QStringLiteral("提示"), QString(), nullptr, QStringLiteral("取消"),
                                   {QStringLiteral("确定")}, this);

    const Function &function = Function::sharedFunction();
    // The order of the tests matters: a cached file finishes without a network, and the Wi-Fi test
    // is reached only once a connection is known to exist.
    if (KVLocalDiskManager::sharedKVLocalDiskManager().isCached(m_target)) {
        // No task ran, hence the null manager; downloadFinished does not use its argument.
        downloadFinished(nullptr);
    } else if (!function.checkInternet()) {
        fail(KorvelNoNetworkMessage());
    } else if (function.isWifi()) {
        download(m_target);
    } else if (KorvelDBHelper::getSectionValue(KVConfSection::UploadWifiOnly) == QLatin1String("false")) {
        // Reached only when the setting reads exactly "false"; another value, or none, leads to
        // the refusal below.
        m_netAlertView->setMessage(QStringLiteral("您现在的网络不是WIFI环境，继续使用可能会消耗较大流量！"));
        m_netAlertView->setDelegate(this);
        m_netAlertView->show();
    } else {
        fail(QStringLiteral("您在客户端设置中选择了仅在WIFI状态下上传下载文件！"));
    }
}

bool KVFileDownloadProgressViewController::download(const KVFileListItemDescPtr &item)
{
    // A null item is skipped and the result is still true, so the return value does not tell
    // whether a fetch began.
    if (item)
        fetch(item, m_isUseCachedFile);
    return true;
}

void KVFileDownloadProgressViewController::stop()
{
    stopFetching();
}

void KVFileDownloadProgressViewController::onBackBarBtnItemClick()
{
    // Stopped before the pop, so that no fetch goes on behind a screen that is leaving. Without a
    // navigation controller only the stop takes place.
    stop();
    if (NavigationController *nav = navigationController())
        nav->popViewController(true);
}

void KVFileDownloadProgressViewController::downloadBegin(KVDownloadTaskManager *)
{
    m_progressView->setProgress(0);
}

void KVFileDownloadProgressViewController::downloading(float progress)
{
    m_progressView->setProgress(progress);
}

void KVFileDownloadProgressViewController::downloadFinished(KVDownloadTaskManager *)
{
    // A cached file arrives here without any progress calls, so the bar is filled by hand.
    m_progressView->setProgress(1.0f);
    // The opener and the handler are tested when the delay ends, because either may have changed
    // during those 500 ms.
    afterDelay(callbackDelayMs, this, [this] {
        if (openerLives() && m_downloadFinished)
            m_downloadFinished(this);
    });
}

void KVFileDownloadProgressViewController::failed(KVDownloadTaskManager *, const QString &message)
{
    fail(message);
}

void KVFileDownloadProgressViewController::fail(const QString &message)
{
    // The message is captured by value: the caller's string may be gone when the delay ends.
    afterDelay(callbackDelayMs, this, [this, message] {
        if (openerLives() && m_downloadFailed)
            m_downloadFailed(message);
    });
}

void KVFileDownloadProgressViewController::clickedButtonAtIndex(AlertView *, int buttonIndex)
{
    // Index 0 is the cancel button, and declining is reported to the opener as a failure. The
    // other button starts the same fetch as the Wi-Fi branch.
    if (buttonIndex == 0)
        fail(QStringLiteral("取消下载"));
    else
        download(m_target);
}

bool KVFileDownloadProgressViewController::shouldAutorotateToInterfaceOrientation(int orientation)
{
    // Portrait alone is accepted, and only an accepted orientation is recorded in the shared
    // object; a refused one leaves the record as it was.
    const bool accepted = orientation == Device::Portrait;
    if (accepted)
        KVCurInterfaceOrientation::sharedKVCurInterfaceOrientation().setCur(orientation);
    return accepted;
}
