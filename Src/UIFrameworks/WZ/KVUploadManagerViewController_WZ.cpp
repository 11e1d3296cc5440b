/*
 * Runs a table of three sections: the target folder, the upload sources and the upload list. The
 * target row and the rights check read the target from KVAccountInfo each time, so a folder chosen
 * elsewhere needs no message back to this screen. Choosing a folder first fetches the root
 * listing, and its reply pushes the picker. Camera and album results meet in
 * finishedAddUploadTasks, which removes the overlays, reports the count, returns to this screen
 * and fires the queue.
 */
#include "UIFrameworks/WZ/KVUploadManagerViewController_WZ.h"

#include "Analytics/KVAnalyticsEvent.h"
#include "Kit/CustomImage.h"
#include "Kit/Function.h"
#include "Kit/KVCurInterfaceOrientation.h"
#include "Kit/Setting.h"
#include "Kit/UI/KVImage.h"
#include "Kit/UI/Loading.h"
#include "Kit/UI/Msg.h"
#include "Kit/UI/jLibAdditions.h"
#include "Model/KVAccountInfo.h"
#include "Platform/Core/KVLog.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/View.h"
#include "Platform/UI/Window.h"
#include "Protocol/KorvelWebServiceHelper.h"
#include "Storage/KVConfSection.h"
#include "Storage/KorvelDBHelper.h"
#include "Transfer/KVUploadTasksInDBManager.h"
#include "UIFrameworks/WZ/KVHelper_WZ.h"
#include "UIFrameworks/WZ/KVPickupUploadDirTableViewController_WZ.h"
#include "Upload/KVAlbumUploadBatch.h"
#include "Upload/KVRecorderViewController.h"
#include "Upload/KVUploadFileName.h"
#include "Upload/KVUploadTasksInDBViewController.h"
#include "Upload/VynAlbumPickerController.h"

namespace {

// Travels with the listing request and comes back with its reply, where it decides whether a
// picker is opened.
const QString kTagOpen = QStringLiteral("GetFileList_Normal");
// The way back to the icon view of a reused cell, which has no accessor for it.
constexpr int kIconTag = 1001;

// The titles are not ASCII and must be decoded with fromUtf8; the icon names are plain ASCII, so
// QLatin1String is enough for them.
struct Row
{
    const char *title;
    const char *icon;
};
// Eight blanks leave room for the icon.
const Row kRows[3][3] = {
    {{"        上传位置", "wz_upload_dir"}},
    {{"        本地上传", "wz_upload_local"},
     {"        拍摄上传", "wz_upload_camra"},
     {"        录音上传", "wz_upload_record"}},
    {{"        上传列表", "wz_upload_list"}},
};

KVUploadTasksInDBManager &uploadQueue()
{
    return KVUploadTasksInDBManager::sharedKVUploadTasksInDBManager();
}

// For a batch of 12 the text starts as "正在准备上传... 0/12" and the first number grows as assets are
// added.
QString preparingText(int added, int total)
{
    return QStringLiteral("正在准备上传... %1/%2").arg(added).arg(total);
}

} // namespace

// The event is counted once for each screen created, not each time it is shown.
KVUploadManagerViewController_WZ::KVUploadManagerViewController_WZ(QObject *parent)
    : TableViewController(TableView::Plain, parent)
{
    Setting::sharedSetting().AnalyEvent(KVAnalyticsEventKey::tras_panel);
}

// The batch's callbacks capture this, so it must be cancelled here: dropping the pointer would not
// stop a batch that someone still holds through albumBatch().
KVUploadManagerViewController_WZ::~KVUploadManagerViewController_WZ()
{
    // A batch still running finishes its asset and stops; it calls nothing of this screen.
    if (m_batch)
        m_batch->cancel();
}

void KVUploadManagerViewController_WZ::viewDidLoad()
{
    View::setBackgroundColor(view(), QColor(220, 234, 246));
    tableView()->setBackgroundColor(QColor(220, 234, 246));

    // Describes the root folder whose listing chooseTargetFolder requests; it is handed to the
    // first picker as the folder shown there.
    m_curDesc = std::make_shared<KVFileListItemDesc>();
    m_curDesc->setType(KVFileListItemTypeFolder);
    m_curDesc->setFullPath(QStringLiteral("/"));
    m_curDesc->setImage(KVImage::named(QStringLiteral("wz_myfile")).toImage());
    m_curDesc->setItemName(QLatin1String(""));
    m_curDesc->setIsRoot(true);
    // Without a logged-in user the ids keep the values the descriptor was created with; path, type
    // and root flag are set in either case.
    if (const KVKorvelUserInfoPtr user = KVAccountInfo::sharedKVAccountInfo().KVUserInfo()) {
        m_curDesc->setDirID(user->myStorageDirID());
        m_curDesc->setDiskID(user->diskID());
    }
}

void KVUploadManagerViewController_WZ::viewWillAppear(bool animated)
{
    TableViewController::viewWillAppear(animated);
    Setting::sharedSetting().checkIsLogin();
    // The target folder may have changed while another screen was shown.
    tableView()->reloadData();
}

void KVUploadManagerViewController_WZ::viewDidAppear(bool)
{
    // Read again at each appearance, so a quality level changed in the settings holds for the next
    // photo or album batch. Until the first appearance the level is 0.
    m_commpress = KVImageSaveLevel(KorvelDBHelper::getSectionValue(KVConfSection::ImageSaveLevel));
}

bool KVUploadManagerViewController_WZ::shouldAutorotateToInterfaceOrientation(int orientation)
{
    // A tablet accepts both landscape orientations, other devices upright portrait alone.
    const bool accepted = Device::isTablet() ? Device::isLandscape(orientation) : orientation == Device::Portrait;
    // A refused orientation is not recorded, so the shared value stays at the last one accepted
    // here.
    if (accepted)
        KVCurInterfaceOrientation::sharedKVCurInterfaceOrientation().setCur(orientation);
    return accepted;
}

// ---- Rows

int KVUploadManagerViewController_WZ::numberOfRowsInSection(TableView *, int section)
{
    // Must agree with the filled entries of kRows: a higher count in section 0 or 2 would reach
    // null titles, and a fourth row in section 1 would read past the array.
    return section == 1 ? 3 : 1;
}

TableViewCell *KVUploadManagerViewController_WZ::cellForRowAtIndexPath(TableView *table, const IndexPath &path)
{
    TableViewCell *cell = table->dequeueReusableCellWithIdentifier(QStringLiteral("Cell"));
    // What is the same for all rows is built once here. Text, image and content mode are set below
    // on each call, because a reused cell still carries those of its former row.
    if (!cell) {
        cell = new TableViewCell(TableViewCell::Subtitle, QStringLiteral("Cell"));
        cell->setAccessoryType(TableViewCell::DisclosureIndicator);
        auto *selected = new QWidget;
        View::setBackgroundColor(selected, KVHelper_WZ::selectionBlue);
        cell->setSelectedBackgroundView(selected);
        auto *icon = new ImageView(cell->contentView());
        View::setFrame(icon, {8, 11, 28, 22});
        View::setTag(icon, kIconTag);
    }
    const Row &row = kRows[path.section][path.row];
    cell->textLabel()->setText(QString::fromUtf8(row.title));
    // The cast is unchecked and relies on kIconTag being given to nothing but the ImageView
    // created above.
    auto *icon = static_cast<ImageView *>(View::withTag(cell->contentView(), kIconTag));
    icon->setImage(KVImage::named(QLatin1String(row.icon)));
    // The microphone is narrower than the frame: centred rather than stretched.
    icon->setContentMode(path.section == 1 && path.row == 2 ? ImageView::Center : ImageView::ScaleAspectFit);
    if (path.section == 0) {
        const KVFileListItemDescPtr target = KVAccountInfo::sharedKVAccountInfo().curUploadItemDesc();
        // With no target chosen yet, a null path goes into the conversion, so the row is still
        // drawn.
        const QString breadcrumb = Setting::sharedSetting().fullPath2UserInfo(target ? target->fullPath() : QString());
        cell->detailTextLabel()->setText(QStringLiteral("           %1").arg(breadcrumb));
        View::setBackgroundColor(cell->detailTextLabel(), Qt::transparent);
    } else {
        // Clears the breadcrumb that a cell last used in section 0 would otherwise show here.
        cell->detailTextLabel()->setText(QString());
    }
    return cell;
}

QString KVUploadManagerViewController_WZ::rowTitle(const IndexPath &path) const
{
    return QString::fromUtf8(kRows[path.section][path.row].title);
}

void KVUploadManagerViewController_WZ::didSelectRowAtIndexPath(TableView *table, const IndexPath &path)
{
    // Changing the folder and opening the list need no upload right, so both are handled before
    // the check. A user whose current target is refused can thus still pick another one.
    if (path.section == 0) {
        chooseTargetFolder();
        return;
    }
    if (path.section == 2) {
        openUploadList();
        return;
    }
    const KVFileListItemDescPtr target = KVAccountInfo::sharedKVAccountInfo().curUploadItemDesc();
    Function &function = Function::sharedFunction();
    // With no target the rights string is empty, and hasRights decides on that.
    if (!function.hasRights(target ? target->rights() : QString(), KVRightsTypeUpload)) {
        // No new screen covers the table in this case, so the row would stay highlighted.
        table->deselectRowAtIndexPath(path, true);
        function.AlertView(QStringLiteral("当前上传位置%1, 请重新选择上传位置,如“我的文件”").arg(QStringLiteral("没有权限")));
        return;
    }
    switch (path.row) {
    case 0:
        openAlbum();
        break;
    case 1:
        openCamera(table, path);
        break;
    case 2:
        openRecorder();
        break;
    }
}

void KVUploadManagerViewController_WZ::chooseTargetFolder()
{
    Setting::sharedSetting().AnalyEvent(KVAnalyticsEventKey::change_upload_path);
    // Shown before the request goes out, so that the hideBusy of the reply cannot come first.
    m_requests.showBusy();
    const KVKorvelUserInfoPtr user = KVAccountInfo::sharedKVAccountInfo().KVUserInfo();
    const int sent = m_requests.service().Service_Async_GetFileListAPI(KVAccountInfo::sharedKVAccountInfo().authCode(),
                                                               user ? user->diskID() : QString(),
                                                               user ? user->myStorageDirID() : QString(), true,
                                                               kTagOpen);
    if (sent != 0)
        m_requests.hideBusy(); // not logged in: nothing was sent, nothing will answer
}

void KVUploadManagerViewController_WZ::openAlbum()
{
    auto *picker = new VynAlbumPickerController;
    // Held weakly: the pointer clears itself once the picker is destroyed after being popped.
    m_albumController = picker;
    jLibAdditions::setLeftNavBtnItemBackgroundImage(picker, KVImage::named(QStringLiteral("wz_nav_leftbtn.png")), 0,
                                                    QStringLiteral("返回"), [this] { onBackBarItemClick(); });
    // The picker hands its chosen assets to this screen through selectedAssets, so the link is
    // made before it is shown.
    picker->setUploadTab(this);
    if (NavigationController *nav = navigationController())
        nav->pushViewController(picker, true);
}

void KVUploadManagerViewController_WZ::openCamera(TableView *table, const IndexPath &path)
{
    Setting::sharedSetting().AnalyEvent(KVAnalyticsEventKey::upload_file);
    QString error;
    // A null result means that no camera could be opened; the reason goes to the log, while the
    // user sees a short toast.
    CameraCapture *camera = CameraCapture::create(&error);
    if (!camera) {
        kvLog(QStringLiteral("image picker error:%1").arg(error));
        table->deselectRowAtIndexPath(path, true);
        KVScreenRequests::toast(QStringLiteral("该设备不存在"), view());
        return;
    }
    camera->setDelegate(this);
    // Presented from the window's root controller so that the camera covers the whole window and
    // not just this tab; without a window or root, this screen presents it.
    Window *shown = window();
    ViewController *root = shown ? shown->rootViewController() : nullptr;
    (root ? root : this)->presentViewController(camera, true);
}

void KVUploadManagerViewController_WZ::openRecorder()
{
    auto *recorder = new KVRecorderViewController;
    NavigationController *nav = navigationController();
    // Pushed on a tablet with a navigation controller, presented modally otherwise. The cast is
    // needed because the two branches of the conditional have unrelated pointer types.
    if (Device::isTablet() && nav)
        nav->pushViewController(recorder, true);
    else
        (nav ? static_cast<ViewController *>(nav) : this)->presentViewController(recorder, true);
}

void KVUploadManagerViewController_WZ::openUploadList()
{
    if (NavigationController *nav = navigationController())
        nav->pushViewController(new KVUploadTasksInDBViewController, true);
}

void KVUploadManagerViewController_WZ::onBackBarItemClick()
{
    if (NavigationController *nav = navigationController())
        nav->popViewController(true);
}

// The album picker was pushed, not presented, so cancelling it is a pop like the back button.
void KVUploadManagerViewController_WZ::cancelImagePicker()
{
    onBackBarItemClick();
}

// ---- Replies

Loading *KVUploadManagerViewController_WZ::busyOverlay()
{
    return m_batchLoadView ? m_batchLoadView.get() : m_requests.loading();
}

void KVUploadManagerViewController_WZ::onServiceReturnFailed(const QVariant &)
{
    m_requests.hideBusy();
    KVScreenRequests::toast(QStringLiteral(" 操作错误 "), view());
}

void KVUploadManagerViewController_WZ::onServiceReturn_GetFileList(int status, const KorvelServiceReply &result,
                                                                   const QVariant &tag)
{
    m_requests.hideBusy();
    // Any reply but a good listing of the root only takes the overlay away.
    if (!KorvelReplyOutcome::of(status, result).isOk() || tag.toString() != kTagOpen)
        return;
    // The picker gets this screen for both ways out. It has no parent, and without a navigation
    // controller nothing would take it over, hence the delete below.
    auto *picker = new KVPickupUploadDirTableViewController_WZ(this, this, KorvelWebServiceHelper::parseGetFileListResult(result),
                                                               m_curDesc);
    if (NavigationController *nav = navigationController())
        nav->pushViewController(picker, true);
    else
        delete picker;
}

// ---- Camera

void KVUploadManagerViewController_WZ::didFinishPickingImage(CameraCapture *camera, const QImage &image)
{
    camera->dismissViewController(true);
    // The pixels are turned upright before encoding, so the picture does not depend on a viewer
    // that honours an orientation mark.
    const QByteArray data =
        CustomImage::JPEGRepresentation(CustomImage::fixOrientation(image, CustomImage::Up), KVJpegQuality(m_commpress));
    if (data.isEmpty())
        appendError(QStringLiteral("图片选取失败"));
    uploadImage(data);
}

void KVUploadManagerViewController_WZ::didFinishPickingMovie(CameraCapture *camera, const QString &path)
{
    camera->dismissViewController(true);
    // An empty path still goes on to uploadMovie, which skips the copy and finishes with count 0,
    // so this message reaches the user in the toast.
    if (path.isEmpty())
        appendError(QStringLiteral("视频选取失败"));
    uploadMovie(path);
}

void KVUploadManagerViewController_WZ::didCancel(CameraCapture *camera)
{
    camera->dismissViewController(true);
}

void KVUploadManagerViewController_WZ::appendError(const QString &line)
{
    // Both places are filled in one pass, so a percent sign followed by a digit in the earlier
    // text is not taken for a placeholder. The first line added to an empty text gives "\nline",
    // with the break in front.
    m_uploadError = QStringLiteral("%1\n%2").arg(m_uploadError, line);
}

void KVUploadManagerViewController_WZ::uploadImage(const QByteArray &jpeg)
{
    // One moment serves the file name, the queue row and the error text, so all three agree even
    // if the clock moves on meanwhile.
    const QDateTime when = QDateTime::currentDateTime();
    int count = 0;
    const KVUploadCopy copy = KVUploadCopies::writeData(when, 0, QStringLiteral("jpg"), jpeg);
    // A null path is the sign that no copy was written; nothing may be queued then, as the row
    // would point to no file.
    if (copy.path.isNull()) {
        appendError(QStringLiteral("未生成临时文件%1").arg(KVUploadFileName(when, 0, QStringLiteral("jpg"))));
    } else {
        // Read once, so the queued row and the failure message speak of the same folder.
        const KVUploadTarget target = KVCurrentUploadTarget();
        if (uploadQueue().addTask(KVMakeUploadRow(copy.fileName, copy.path, when, target))) {
            count = 1;
        } else {
            kvLog(QStringLiteral("add image task into db failed !"));
            appendError(QStringLiteral("临时文件%1生成任务ID:%2失败").arg(copy.path, target.dirID));
        }
    }
    NavigationController *nav = navigationController();
    finishedAddUploadTasks(count, nav ? nav->view() : view());
}

void KVUploadManagerViewController_WZ::uploadMovie(const QString &path)
{
    const QDateTime when = QDateTime::currentDateTime();
    int count = 0;
    // An empty source path gives a default copy with a null path, which skips the queue just as a
    // failed copy does.
    const KVUploadCopy copy =
        path.isEmpty() ? KVUploadCopy{} : KVUploadCopies::copyFile(when, 0, QStringLiteral("mov"), path);
    if (!copy.path.isNull()) {
        if (uploadQueue().addTask(KVMakeUploadRow(copy.fileName, copy.path, when, KVCurrentUploadTarget())))
            count = 1;
        else
            kvLog(QStringLiteral("add video task into db failed !"));
    }
    NavigationController *nav = navigationController();
    finishedAddUploadTasks(count, nav ? nav->view() : view());
}

// ---- The album batch

void KVUploadManagerViewController_WZ::selectedAssets(const QList<PhotoAsset> &assets)
{
    NavigationController *nav = navigationController();
    QWidget *covered = nav ? nav->view() : view();
    // Over the navigation view, so that the bar is covered too; made once and shown for each batch.
    if (!m_batchLoadView)
        m_batchLoadView = std::make_unique<Loading>(covered);
    // The overlay is reused, so the count of the last batch has to be replaced before it is shown.
    m_batchLoadView->updateLabelText(preparingText(0, int(assets.size())));
    m_batchLoadView->show();

    // The old batch must stop before the new one starts: its progress would write into the same
    // overlay, and its end would reset m_batch, which by then holds the new batch.
    if (m_batch)
        m_batch->cancel();
    KVAlbumUploadBatch::Parameters parameters;
    parameters.assets = assets;
    // Target and quality are fixed at the start, so choosing another folder meanwhile does not
    // split a running batch.
    parameters.target = KVCurrentUploadTarget();
    parameters.jpegQuality = KVJpegQuality(m_commpress);
    // The navigation view may be gone when the batch ends; the weak pointer then lets the toast
    // fall back to this screen's view.
    const QPointer<QWidget> reportIn(covered);
    m_batch = KVAlbumUploadBatch::start(
        std::move(parameters), this,
        [this](int added, int total) { m_batchLoadView->updateLabelText(preparingText(added, total)); },
        [this, reportIn](int added) {
            // Cleared before the finish, so albumBatch() no longer reports a running batch once
            // the toast appears.
            m_batch.reset();
            finishedAddUploadTasks(added, reportIn ? reportIn.data() : view());
        });
}

void KVUploadManagerViewController_WZ::finishedAddUploadTasks(int count, QWidget *inView)
{
    // Both overlays are taken down here, since camera and album end in this method and only the
    // album uses the second one.
    m_requests.hideBusy();
    if (m_batchLoadView)
        m_batchLoadView->hide();
    QString text;
    // One success outweighs the errors: with 3 added and 1 failed, the toast says "添加上传任务 +3" and
    // the error text is not shown.
    if (count >= 1)
        text = QStringLiteral("  添加上传任务 +%1  ").arg(count);
    else if (!m_uploadError.isEmpty())
        text = m_uploadError;
    else
        text = QStringLiteral("上传失败，请重新上传");
    // A toast in a hidden view would go unseen, so this screen's view takes its place.
    KVScreenRequests::toast(text, inView && inView->isVisible() ? inView : view());
    if (NavigationController *nav = navigationController())
        nav->popToViewController(this, true);
    // Fired even when nothing was added, after the screen has been put back in order.
    uploadQueue().fire();
}
