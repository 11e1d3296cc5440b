#include "Browse/KVPicThumbViewController.h"

#include "Browse/KVScreenMakers.h"
#include "Kit/CustomString.h"
#include "Kit/KVCachedFileBuilder.h"
#include "Kit/UI/KVImage.h"
#include "Kit/UI/jLibAdditions.h"
#include "Model/KVAccountInfo.h"
#include "Platform/Core/KVLog.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/View.h"
#include "Protocol/KorvelReplyOutcome.h"
#include "Storage/jLocalDiskManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

const QString KVPicThumbViewController::thumbType = QStringLiteral("5");

namespace {
// The file a thumbnail is fetched into before it is known to be one.
QString partialPath(const QString &path)
{
    // onServiceReturn_DownloadFile recognises and strips this same suffix, so the two must change
    // together.
    return path + QStringLiteral(".part");
}
} // namespace

KVPicThumbViewController::KVPicThumbViewController(QObject *parent)
    : ViewController(parent)
{}

KVPicThumbViewController::~KVPicThumbViewController()
{
    m_requests.service().Service_Async_GetFileThumb_ResetQueue();
    // The downloads under way end with the screen's requests: their partial files would stay in
    // the cache folder for good.
    for (const QString &partial : std::as_const(m_downloads))
        QFile::remove(partial);
}

// Call before the view loads: a later call changes the list handed to the previewer, but not the
// cells, their tags or the bar's title label.
void KVPicThumbViewController::setInfos(const QList<KVFileListItemDescPtr> &infos, const QString &title)
{
    m_infos = infos;
    m_title = title;
    setTitle(title);
}

QList<KVFileListItemDescPtr> KVPicThumbViewController::scanInfos() const
{
    QList<KVFileListItemDescPtr> files;
    for (const KVFileListItemDescPtr &item : m_infos) {
        // Null entries are dropped too, which lets getAllThumbs use the items without a check.
        if (item && item->type() == KVFileListItemTypeFile)
            files << item;
    }
    return files;
}

void KVPicThumbViewController::viewDidLoad()
{
    QWidget *root = view();
    View::setFrame(root, QRect(0, 0, 703, 748));
    View::setBackgroundColor(root, Qt::black);
    NavigationController *nav = navigationController();
    const int barHeight = nav ? nav->navigationBar()->height() : 0;
    // The grid takes what the bar leaves: with a bar 44 high it is 748 - 44 = 704 high. Without a
    // navigation controller it fills the root.
    m_thumbView = new jUIPictureThumbView(QRect(0, 0, root->width(), root->height() - barHeight), root);
    View::setAutoresizingMask(m_thumbView, View::FlexibleWidth | View::FlexibleHeight);
    m_thumbView->setDataSource(this);
    m_thumbView->setDelegate(this);
    m_thumbView->setAlwaysBounceHorizontal(false);
    m_thumbView->setAlwaysBounceVertical(true);
    // The filtered list comes first: its size gives the number of cells, and a cell's index is a
    // position in it.
    m_imageInfos = scanInfos();
    m_thumbView->createThumbs(m_imageInfos.size());
    View::addSubview(root, m_thumbView);

    if (nav) {
        nav->setNavigationBarHidden(false);
        jLibAdditions::setNavigationBarBackgroundImage(nav, KVImage::named(QStringLiteral("wz_leftnav_bg.png")));
    }
    jLibAdditions::setNavTitle(this, m_title, Qt::white);
    jLibAdditions::setRightNavBtnItemBackgroundImage(this, KVImage::named(QStringLiteral("wz_nav_rightbtn.png")), 0,
                                                     QStringLiteral("返回"), [this] { tempClick(); });
    navigationItem()->setHidesBackButton(true);
    getAllThumbs();
}

void KVPicThumbViewController::viewWillAppear(bool)
{
    // Needed on each return as well, since viewDidDisappear hides the bar when a previewer is
    // pushed on top.
    if (NavigationController *nav = navigationController())
        nav->setNavigationBarHidden(false);
}

void KVPicThumbViewController::viewDidDisappear(bool)
{
    // The previewer below has no bar.
    if (NavigationController *nav = navigationController())
        nav->setNavigationBarHidden(true);
}

void KVPicThumbViewController::tempClick()
{
    kvLog(QStringLiteral("thumbnail grid: back"));
    if (NavigationController *nav = navigationController())
        nav->popViewController(true);
}

void KVPicThumbViewController::getAllThumbs()
{
    KorvelWebService &service = m_requests.service();
    service.Service_Async_GetFileThumb_ResetQueue();
    service.Service_Async_GetFileThumb_BeginQueue();
    const QString auth = KVAccountInfo::sharedKVAccountInfo().authCode();
    for (int k = 0; k < m_imageInfos.size(); ++k) {
        const KVFileListItemDescPtr &item = m_imageInfos[k];
        // The tag is the position in m_imageInfos, so the third picture carries "2" and its reply
        // finds cell 2.
        service.Service_Async_GetFileThumb_AddQueue(auth, item->diskID(), item->dirID(), thumbType, QString::number(k));
    }
    service.Service_Async_GetFileThumb_EndQueue();
}

QString KVPicThumbViewController::thumbCachePath(const QString &url)
{
    // Only the URL's path counts, so a query does not alter the name: "/t/ab.jpg" gives "ab.jpg".
    // A path that is empty or ends in a slash gives no name, and the null result tells the caller
    // to stop.
    const QString last = QUrl(url).path().section(u'/', -1);
    if (last.isEmpty())
        return {};
    return QDir(KVCachedDataFolder()).filePath(CustomString::md5(last));
}

void KVPicThumbViewController::onServiceReturn_GetFileThumb(int status, const KorvelServiceReply &result,
                                                            const QVariant &tag)
{
    if (!KorvelReplyOutcome::of(status, result).isOk())
        return; // the cell spins on
    const QString url = KorvelReply::textAt(result, u"thumb/url");
    const QString path = thumbCachePath(url);
    bool known = false;
    // toInt gives 0 for a tag that is no number, which would pass for the first cell; the flag
    // tells the two apart.
    const int index = tag.toString().toInt(&known);
    if (path.isNull() || !known)
        return;
    if (jLocalDiskManager::sharedjLocalDiskManager().isExistAtPath(path)) {
        // Shown from the event loop, after this reply has been handled; with this object as
        // context, the call is dropped if the controller is destroyed first.
        QTimer::singleShot(0, this, [this, index, path] { showThumbView(index, path); });
        return;
    }
    KVMakeCachedDataFolder();
    // Fetched beside its name and renamed only after a 200, so no error body is ever taken for it.
    m_downloads.insert(tag.toString(), partialPath(path));
    // The partial path is recorded before the request starts, so that a failure can find it under
    // the same tag.
    m_requests.service().Service_Async_DownloadFile(url, partialPath(path), {}, tag);
}

void KVPicThumbViewController::onServiceReturn_DownloadFile(int status, const QString &path, const QVariant &tag)
{
    const QString suffix = QStringLiteral(".part");
    if (!path.endsWith(suffix))
        return;
    const QString finalPath = path.chopped(suffix.size());
    // From here the partial file is either renamed or removed, so the failure handler no longer
    // needs its entry.
    m_downloads.remove(tag.toString());
    if (status != 200) {
        QFile::remove(path);
        return;
    }
    // QFile::rename does not overwrite, so a file already under the final name would make it fail.
    QFile::remove(finalPath);
    if (!QFile::rename(path, finalPath)) {
        QFile::remove(path);
        return;
    }
    // The tag was checked to be a number before the download was started.
    const int index = tag.toString().toInt();
    QTimer::singleShot(0, this, [this, index, finalPath] { showThumbView(index, finalPath); });
}

void KVPicThumbViewController::onServiceReturnFailed(const QVariant &tag)
{
    // A download that got no answer leaves no partial file.
    const QString partial = m_downloads.take(tag.toString());
    // take returns a null string when the tag has no download recorded, as when the address
    // request itself failed; then there is nothing to delete.
    if (!partial.isNull())
        QFile::remove(partial);
    m_requests.toast(KorvelNoNetworkMessage(), view());
}

void KVPicThumbViewController::showThumbView(int index, const QString &path)
{
    jUIPictureThumbItemView *cell = m_thumbView ? m_thumbView->thumb(index) : nullptr;
    if (!cell)
        return;
    cell->stopAnimation();
    cell->thumbView()->setImage(QPixmap(path));
    cell->thumbView()->setContentMode(ImageView::ScaleAspectFit);
    m_thumbView->update();
}

QPixmap KVPicThumbViewController::willBeLoadedIndex(jUIPictureThumbView *, int index)
{
    // Cells are made for the file items; a folder among them would show the folder picture.
    const KVFileListItemDescPtr item = m_imageInfos.value(index);
    if (item && item->type() == KVFileListItemTypeFolder)
        return KVImage::named(QStringLiteral("diricon_normal.png"));
    return {};
}

void KVPicThumbViewController::thumbClick(jUIPictureThumbView *, int index)
{
    // Cells number the file items: the previewer opens at that item of the whole list.
    const KVFileListItemDescPtr item = m_imageInfos.value(index);
    NavigationController *nav = navigationController();
    if (!item || !nav)
        return;
    const int at = int(m_infos.indexOf(item));
    nav->pushViewController(KVScreenMakers::makeViewer(KVViewerKind::PicturePreviewer,
                                                       {.items = m_infos, .index = at, .item = item,
                                                        .tablet = Device::isTablet()}),
                            true);
}

bool KVPicThumbViewController::shouldAutorotateToInterfaceOrientation(int orientation)
{
    // The previewer's rule: the tablet's detail pane stands in landscape.
    return Device::isTablet() ? Device::isLandscape(orientation) : orientation == Device::Portrait;
}
