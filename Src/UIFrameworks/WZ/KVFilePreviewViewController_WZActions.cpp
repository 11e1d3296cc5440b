// The detail screen's actions: favourite and the photo album, open in another application,
// rename and delete (the piece shared with the tablet pop-over), new folder, open folder, upload
// here, refresh, and the push to the TV account with its binding check.
#include "UIFrameworks/WZ/KVFilePreviewViewController_WZ.h"

#include "Analytics/KVAnalyticsEvent.h"
#include "Browse/KVFileDownloadProgressViewController.h"
#include "Browse/KVFileOpener.h"
#include "Browse/KVItemRenameDelete.h"
#include "Browse/KVMainTab.h"
#include "Browse/KVOpenInCopies.h"
#include "Browse/KVPreviewFileTypes.h"
#include "Kit/Function.h"
#include "Kit/KVCachedFileBuilder.h"
#include "Kit/Setting.h"
#include "Kit/UI/Loading.h"
#include "Kit/UI/jLibAdditions.h"
#include "Kit/UI/jUIAlertViewWithAI.h"
#include "Model/KVAccountInfo.h"
#include "Platform/Core/KVMainThread.h"
#include "Platform/Media/PhotoLibrary.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TabBarController.h"
#include "Platform/UI/TextField.h"
#include "Protocol/KorvelWebServiceHelper.h"
#include "Shell/KVBindViewControllers.h"
#include "Platform/Core/KVClientEdition.h"
#include "Shell/KVMainTabs.h"
#include "Storage/KVLocalDiskManager.h"
#include "Storage/jLocalDiskManager.h"
#include "UIFrameworks/WZ/KVFileListViewController_WZ.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

namespace {

// The tags travel with a request and come back with its reply. The refresh handler compares its
// tag before acting; the create and open-folder handlers leave theirs unread.
const QLatin1String kTagCreateDir("createDir");
const QLatin1String kTagOpenDir("getFileListAPI");
const QLatin1String kTagGetFile("getFileAPI");

QString authCode()
{
    return KVAccountInfo::sharedKVAccountInfo().authCode();
}

// Judges by the extension of the name alone, so a renamed file is classed by its new ending
// whatever it contains.
bool isVideoName(const QString &name)
{
    return KVPreviewFileTypes::isKind(KVPreviewFileTypes::video, KVPreviewFileTypes::extension(name));
}

// The more-actions sheet's buttons.
constexpr int kMoreDelete = 0;
// These values are positions in the button list built by onDirMoreBtnClick, so the two must change
// together. The new-folder button is last because one edition adds it; the first two keep their
// positions without it.
constexpr int kMoreRename = 1;
constexpr int kMoreNewDir = 2;
// The save sheet's buttons.
constexpr int kSaveAlbum = 0;
// Position in the button list that runFavourite passes to the save sheet;
// didDismissWithButtonIndex compares against it.
constexpr int kSaveFavourites = 1;

} // namespace

// ---- Favourite and the photo album ----

void KVFilePreviewViewController_WZ::onSaveOrUnSaveBtnClick()
{
    runFavourite(false);
}

// Toggles the favourite state. A file without a local copy is downloaded first, and the download's
// end calls back in here with afterDownload set, so the second pass starts again from the checks
// but cannot start another download.
void KVFilePreviewViewController_WZ::runFavourite(bool afterDownload)
{
    if (!m_desc)
        return;
    // The md5 is required before anything else; an item without one gets the alert, and a folder
    // that does have one is turned away quietly just below.
    if (Function::sharedFunction().isEmptyOrNil(m_desc->md5())) {
        Function::sharedFunction().AlertView(QStringLiteral("该文件不能收藏"));
        return;
    }
    if (m_desc->type() == KVFileListItemTypeFolder)
        return;
    KVLocalDiskManager &store = KVLocalDiskManager::sharedKVLocalDiskManager();
    if (!store.isCached(m_desc)) {
        if (afterDownload) {
            // The download ended but the store still has no copy for this user: say so once
            // rather than fetching again and again.
            toast(QStringLiteral("  收藏失败  "));
            return;
        }
        // The favourite is not marked yet: onDownloadFinishedAndSaveCache registers the copy and
        // then resumes this method.
        KVFileOpener::fetchOnPhone(
            this, m_desc, QStringLiteral("文件"), this,
            [this](KVFileDownloadProgressViewController *done) { onDownloadFinishedAndSaveCache(done); },
            [this](const QString &message) { onDownloadFailed(message); });
        return;
    }
    // Already a favourite, so this tap takes the mark away. Picture and toast change only when the
    // store accepts the update; otherwise the button keeps telling the stored state.
    if (store.isShow(m_desc)) {
        if (store.updateShowStatus(m_desc, false)) {
            setSaveButtonPictures(false);
            toast(QStringLiteral("  取消收藏  "));
        }
        return;
    }
    // Pictures and videos can also go to the photo album, so they get a choice of target; other
    // files are marked at once.
    if (!m_desc->isImage() && !isVideoName(m_desc->itemName())) {
        markFavourite();
        return;
    }
    // A sheet left from an earlier tap is deleted first. The member is a QPointer, so it is null
    // when there was none or it has already gone, and deleting null does nothing.
    delete m_saveActionSheet;
    m_saveActionSheet = new ActionSheet(QStringLiteral("将该文件保存到："), this, QStringLiteral("取消"), QString(),
                                        {QStringLiteral("系统相册"), QStringLiteral("收藏夹")}, this);
    m_saveActionSheet->showInView(view());
}

// The last step of both ways to a favourite: directly for ordinary files, and through the save
// sheet for pictures and videos. A refused store update leaves button and toast untouched.
void KVFilePreviewViewController_WZ::markFavourite()
{
    if (KVLocalDiskManager::sharedKVLocalDiskManager().updateShowStatus(m_desc, true)) {
        setSaveButtonPictures(true);
        toast(QStringLiteral("  收藏成功  "));
    }
}

void KVFilePreviewViewController_WZ::onDownloadFinishedAndSaveCache(KVFileDownloadProgressViewController *screen)
{
    NavigationController *nav = stack();
    // Pops only while the download screen is on top; otherwise the pop would take away whatever
    // other screen stands there.
    if (nav && screen && nav->topViewController() == screen)
        nav->popViewController(true);
    if (!m_desc)
        return;
    // The copy must be in the store's records before runFavourite asks isCached again, or the
    // second pass would end with the failure toast.
    KVLocalDiskManager::sharedKVLocalDiskManager().addFileToDB(Setting::sharedSetting().getFileHashPathName(m_desc),
                                                               m_desc, false);
    runFavourite(true);
}

// Writes the cached copy to the system album. The waiting alert goes up before the save starts,
// and each way on from there ends in didFinishSavingToPhotoAlbum, which takes it down again.
void KVFilePreviewViewController_WZ::saveToPhotoAlbum()
{
    const QString path = KVLocalDiskManager::sharedKVLocalDiskManager().getDataLink(m_desc);
    // A path recorded in the store is not enough, since the file itself may have gone from the
    // disk; both are checked before the waiting alert appears.
    if (path.isEmpty() || !jLocalDiskManager::sharedjLocalDiskManager().isExistAtPath(path)) {
        toast(QStringLiteral("暂时不能保存，请重新加载"));
        return;
    }
    delete m_alertViewForSaving;
    m_alertViewForSaving = new jUIAlertViewWithAI(QStringLiteral("正在保存文件"), true, this);
    m_alertViewForSaving->show();
    const auto done = [this](const QString &error) { didFinishSavingToPhotoAlbum(error); };
    if (m_desc->isImage()) {
        const QImage image(path);
        // QImage is null when the file cannot be decoded. The failure goes through the same ending
        // as a real save, one turn later, so the waiting alert is dismissed and the failure toast
        // shown.
        if (image.isNull()) {
            // Not a picture after all: nothing is written.
            afterDelay(0, this, [done] { done(QStringLiteral("unreadable picture")); });
            return;
        }
        PhotoLibrary::saveImage(image, this, done);
    } else {
        PhotoLibrary::saveVideo(path, this, done);
    }
}

// An empty error means success. The error text only selects the toast and is not shown to the
// user.
void KVFilePreviewViewController_WZ::didFinishSavingToPhotoAlbum(const QString &error)
{
    if (m_alertViewForSaving)
        m_alertViewForSaving->dismissWithClickedButtonIndex(0, true);
    toast(error.isEmpty() ? QStringLiteral("  成功保存到系统相册  ") : QStringLiteral("  未能成功保到系统相册  "));
}

// ---- Open in another application ----

QString KVFilePreviewViewController_WZ::cachedCopyForOpenIn() const
{
    // A folder has no single file to hand over, so it yields null like a missing copy, and the
    // caller shows its not-found alert.
    if (!m_desc || m_desc->type() != KVFileListItemTypeFile)
        return {};
    QString path = KVLocalDiskManager::sharedKVLocalDiskManager().getDataLink(m_desc);
    // With no link recorded in the store, the path derived from the item itself is tried; the
    // checks below apply to either one.
    if (path.isEmpty())
        path = Setting::sharedSetting().getFileHashPathName(m_desc);
    const QFileInfo file(path);
    if (path.isEmpty() || !file.isFile())
        return {};
    // Only a file that really lies in the cache folder, links resolved.
    const QString folder = QFileInfo(KVCachedDataFolder()).canonicalFilePath();
    // canonicalFilePath resolves symbolic links and ".." parts, so the comparison below is between
    // real locations and not between spellings of a path.
    const QString real = file.canonicalFilePath();
    // The slash matters: with folder "/data/cache", the file "/data/cache2/a.pdf" would pass a
    // bare prefix test but fails here. An empty folder is refused first, because the prefix would
    // then be just "/", which fits any absolute path.
    if (folder.isEmpty() || !real.startsWith(folder + QLatin1Char('/')))
        return {};
    return real;
}

void KVFilePreviewViewController_WZ::onOpenInBtnClick()
{
    // The menu is offered a separate copy made from the cached file, not the cached file itself,
    // so removing the copy later leaves the cache intact.
    const QString source = cachedCopyForOpenIn();
    if (source.isEmpty()) {
        Function::sharedFunction().AlertView(QStringLiteral("找不到文件，或已经删除"));
        return;
    }
    // A menu still up, and the copy it offered, give way to the new one.
    if (m_docInteractionCtrl) {
        // The delegate is cleared before the dismissal, so the old menu's end is not reported here
        // and cannot schedule a removal that would hit the copy made below.
        m_docInteractionCtrl->setDelegate(nullptr);
        m_docInteractionCtrl->dismissMenu(false);
        m_docInteractionCtrl->deleteLater();
    }
    // A copy already handed to an application stays on disk, since that application may still be
    // reading it; this screen merely forgets its path when the next line of work overwrites it.
    if (!m_openInHandedOver)
        dropOpenInCopy();
    m_openInCopy = KVOpenInCopies::make(source);
    // The flag describes the current copy, so it starts afresh with each one; left set, it would
    // keep a copy that nobody took.
    m_openInHandedOver = false;
    if (m_openInCopy.isEmpty()) {
        Function::sharedFunction().AlertView(QStringLiteral("找不到文件，或已经删除"));
        return;
    }
    m_docInteractionCtrl = new DocumentInteraction(m_openInCopy, this);
    m_docInteractionCtrl->setDelegate(this);
    // When no menu comes up, nobody can take the copy, so it is removed at once.
    if (!m_docInteractionCtrl->presentOpenInMenuFromRect(QRect(), view(), true))
        dropOpenInCopy();
}

void KVFilePreviewViewController_WZ::didDismissOpenInMenu(DocumentInteraction *controller)
{
    // A report from an earlier menu must not touch the copy that belongs to the current one.
    if (controller != m_docInteractionCtrl)
        return;
    // The menu says it went before the chosen application is started with the file: look on
    // the next turn whether one was.
    afterDelay(0, this, [this] {
        // By this turn didEndSendingToApplication has set the flag if an application was chosen;
        // if not, the menu was simply closed and the copy has no further use.
        if (!m_openInHandedOver)
            dropOpenInCopy();
    });
}

void KVFilePreviewViewController_WZ::didEndSendingToApplication(DocumentInteraction *controller, const QString &)
{
    if (controller != m_docInteractionCtrl)
        return;
    // The application has the copy now; the next start of this one deletes it.
    m_openInHandedOver = true;
}

// May be called repeatedly: clearing the path turns a second call into a no-op, so the dismissal
// and the next open-in tap can both ask for it.
void KVFilePreviewViewController_WZ::dropOpenInCopy()
{
    if (!m_openInCopy.isEmpty())
        KVOpenInCopies::remove(m_openInCopy);
    m_openInCopy.clear();
}

// ---- Rename and delete ----

void KVFilePreviewViewController_WZ::onRenameBtnClick()
{
    Setting::sharedSetting().AnalyEvent(KVAnalyticsEventKey::rename_file);
    // Rename and delete share one m_renameDelete object but need different hooks, so each action
    // sets its own just before it starts.
    KVItemRenameDelete::Hooks hooks;
    hooks.toastView = [this] { return view(); };
    hooks.renamed = [this](const QString &newName, bool movedCopy) {
        m_labelDetail1->setText(newName);
        // The local path is derived from the item, so it is worked out again once the cached copy
        // has moved; otherwise m_pathFileName would name a file that is no longer there.
        if (movedCopy)
            m_pathFileName = Setting::sharedSetting().getFileHashPathName(m_desc);
        // The guard is needed because QString::replace with an empty search text matches at every
        // position and would scatter the new name through the path.
        if (!m_shownName.isEmpty())
            m_fullPathLabel->setText(m_fullPathLabel->text().replace(m_shownName, newName));
        // The next rename searches the label for this name. After "a.txt" becomes "b.txt", a
        // rename to "c.txt" must look for "b.txt", not for the name the screen opened with.
        m_shownName = newName;
    };
    m_renameDelete->setHooks(hooks);
    m_renameDelete->rename();
}

void KVFilePreviewViewController_WZ::onDeleteBtnClick()
{
    KVItemRenameDelete::Hooks hooks;
    // After a delete from a list the toast stands over the list, which is what shows then.
    auto toastView = std::make_shared<QPointer<QWidget>>();
    // Both hooks hold the same shared QPointer, so what the deleted hook stores is seen here.
    // Until then, or if the list's view has been destroyed, the toast falls back to this screen's
    // view.
    hooks.toastView = [this, toastView] { return *toastView ? toastView->data() : view(); };
    hooks.deleted = [this, toastView] {
        auto *list = qobject_cast<KVFileListViewController_WZ *>(screenBelow());
        if (!list)
            return;
        *toastView = list->view();
        // The list is looked up before the pop, because screenBelow() finds it by its place under
        // this screen. The list then removes its own selected entry.
        stack()->popViewController(true);
        list->deleteSelectedDescItem();
    };
    m_renameDelete->setHooks(hooks);
    m_renameDelete->remove();
}

// The rename and delete replies come to this screen's service; a transport failure of theirs takes
// the screen's own steps, which are the actions' default.
void KVFilePreviewViewController_WZ::onServiceReturn_RenameFile(int status, const KorvelServiceReply &result,
                                                                const QVariant &tag)
{
    m_renameDelete->onServiceReturn_RenameFile(status, result, tag);
}

void KVFilePreviewViewController_WZ::onServiceReturn_RenameDir(int status, const KorvelServiceReply &result,
                                                               const QVariant &tag)
{
    m_renameDelete->onServiceReturn_RenameDir(status, result, tag);
}

void KVFilePreviewViewController_WZ::onServiceReturn_FSDeleteFile(int status, const KorvelServiceReply &result,
                                                                  const QVariant &tag)
{
    m_renameDelete->onServiceReturn_FSDeleteFile(status, result, tag);
}

// ---- New folder, open folder, more actions, upload here ----

void KVFilePreviewViewController_WZ::onNewDirBtnClick()
{
    // Counts the tap itself, before the rights check; the creation is counted separately once the
    // server confirms it.
    Setting::sharedSetting().AnalyEvent(KVAnalyticsEventKey::add_dir);
    if (!m_desc)
        return;
    // The same right as uploading into the folder.
    if (!Function::sharedFunction().hasRights(m_desc->rights(), KVRightsTypeUpload)) {
        Function::sharedFunction().AlertView(QStringLiteral("没有权限"));
        return;
    }
    delete m_createDirAlertView;
    m_createDirAlertView = jLibAdditions::alertWithFieldText(QStringLiteral("新建目录"), QStringLiteral("请输入目录名:"),
                                                            this, QStringLiteral("取消"), {QStringLiteral("确定")});
    // Parenting the alert to the screen makes it die with the screen if it is still up then.
    m_createDirAlertView->setParent(this);
    m_createDirAlertView->show();
}

void KVFilePreviewViewController_WZ::confirmCreateDir()
{
    TextField *field = m_createDirAlertView ? m_createDirAlertView->textFieldAtIndex(0) : nullptr;
    const QString name = field ? field->text().trimmed() : QString();
    // Ends quietly, without a request, when the trimmed name is empty (for example only spaces) or
    // equals the name of the folder shown.
    if (name.isEmpty() || !m_desc || name == m_desc->itemName())
        return;
    // The overlay stays until the reply, where replyIsOk hides it before anything else happens.
    m_requests.showBusy();
    m_requests.service().Service_Async_CreateDirAPI(authCode(), m_desc->diskID(), m_desc->dirID(), name, true,
                                                    QString(kTagCreateDir));
}

void KVFilePreviewViewController_WZ::onServiceReturn_CreateDir(int status, const KorvelServiceReply &result,
                                                               const QVariant &)
{
    if (!replyIsOk(KorvelReplyOutcome::of(status, result)))
        return;
    Setting::sharedSetting().AnalyEvent(KVAnalyticsEventKey::add_dir_submit);
    toast(QStringLiteral("  创建目录成功  "));
}

void KVFilePreviewViewController_WZ::onOpenDirBtnClick()
{
    if (!m_desc)
        return;
    // Opening takes two steps: the list is requested here, and the list screen is pushed only when
    // an "ok" reply arrives, so a failure leaves the user on this screen.
    Setting::sharedSetting().AnalyEvent(KVAnalyticsEventKey::dir);
    m_requests.showBusy();
    m_requests.service().Service_Async_GetFileListAPI(authCode(), m_desc->diskID(), m_desc->dirID(), true,
                                                      QString(kTagOpenDir));
}

void KVFilePreviewViewController_WZ::onServiceReturn_GetFileList(int status, const KorvelServiceReply &result,
                                                                 const QVariant &)
{
    if (!replyIsOk(KorvelReplyOutcome::of(status, result)))
        return;
    if (NavigationController *nav = stack())
        nav->pushViewController(
            new KVFileListViewController_WZ(KorvelWebServiceHelper::parseGetFileListResult(result), m_desc), true);
}

void KVFilePreviewViewController_WZ::onDirMoreBtnClick()
{
    // The order must match kMoreDelete, kMoreRename and kMoreNewDir, since the answer comes back
    // as a position.
    QStringList buttons{QStringLiteral("删除目录"), QStringLiteral("重命名目录")};
    if (KVClientEditionIs(QLatin1String("Brenmo")))
        buttons << QStringLiteral("新建目录");
    delete m_moreActionSheet;
    m_moreActionSheet = new ActionSheet(QStringLiteral("更多操作"), this, QStringLiteral("取消"), QString(), buttons, this);
    TabBarController *tabs = tabBarController();
    // Inside a tab bar the sheet is shown in the tab controller's view, so it is not confined to
    // this screen's area.
    m_moreActionSheet->showInView(tabs ? tabs->view() : view());
}

void KVFilePreviewViewController_WZ::onUploadBtnClick()
{
    if (!m_desc)
        return;
    // The target folder is set before the tab changes, so it is already in place when the upload
    // tab appears. No request is sent here.
    KVAccountInfo::sharedKVAccountInfo().setCurUploadItemDesc(m_desc);
    if (TabBarController *tabs = tabBarController())
        tabs->setSelectedIndex(KVMainTabPosition(KVMainTab::Upload));
}

void KVFilePreviewViewController_WZ::didDismissWithButtonIndex(ActionSheet *sheet, int index)
{
    // Both sheets report here and number their buttons from 0, so the sheet must be told apart
    // before the index means anything. Any other index of the save sheet, such as cancel, does
    // nothing.
    if (sheet == m_saveActionSheet) {
        if (index == kSaveAlbum)
            saveToPhotoAlbum();
        else if (index == kSaveFavourites)
            markFavourite();
        return;
    }
    if (sheet != m_moreActionSheet || index == sheet->cancelButtonIndex())
        return;
    if (index == kMoreDelete)
        onDeleteBtnClick();
    else if (index == kMoreRename)
        onRenameBtnClick();
    else if (index == kMoreNewDir)
        onNewDirBtnClick();
}

// ---- Refresh ----

void KVFilePreviewViewController_WZ::onClickRefresh()
{
    // Asks for the item's current entry first; whether a new download is needed is decided in
    // onServiceReturn_GetFile by comparing md5 values.
    if (!m_desc)
        return;
    m_requests.showBusy();
    m_requests.service().Service_Async_GetFileAPI(authCode(), m_desc->diskID(), m_desc->dirID(), true,
                                                  QString(kTagGetFile));
}

void KVFilePreviewViewController_WZ::onServiceReturn_GetFile(int status, const KorvelServiceReply &result,
                                                             const QVariant &tag)
{
    const QString failed = QStringLiteral(" 获取文件目录发生错误，请重试 ");
    if (!m_requests.replyIsOk(KorvelReplyOutcome::of(status, result), {KorvelNoNetworkMessage(), failed}, view()))
        return;
    if (tag.toString() != kTagGetFile || !m_desc)
        return;
    const QList<KVFileListItemDescPtr> entries = KorvelWebServiceHelper::parseGetFileListResult(result);
    if (entries.isEmpty()) {
        // An "ok" that names no file cannot be shown: as a failed refresh.
        toast(failed);
        return;
    }
    const KVFileListItemDescPtr &fresh = entries.first();
    // Equal md5 values mean the content has not changed, so the refresh ends here without a
    // download or a message.
    if (fresh->md5() == m_desc->md5())
        return;
    // The shown item is updated in place rather than replaced, and before routing, so the opener
    // works with the new md5, date and size.
    m_desc->setMd5(fresh->md5());
    m_desc->setModifedDate(fresh->modifedDate());
    m_desc->setSize(fresh->size());
    KVAccountInfo::sharedKVAccountInfo().setCurFileListItemDesc(m_desc);
    KVFileOpener::routeOnPhone(
        m_desc, this, [this](KVFileDownloadProgressViewController *screen) { onDownloadFinished(screen); },
        [this](const QString &message) { onDownloadFailed(message); }, stack(), false);
}

// ---- Push to the TV account ----

void KVFilePreviewViewController_WZ::onBtnSynTVClick()
{
    if (!m_desc)
        return;
    // The push shows no busy overlay. The flag sent with the id tells whether it is a folder.
    Setting::sharedSetting().AnalyEvent(KVAnalyticsEventKey::upload_tv_file);
    m_requests.service().Service_Async_SynTVAPI(authCode(), m_desc->dirID(),
                                                m_desc->type() == KVFileListItemTypeFolder);
}

void KVFilePreviewViewController_WZ::onServiceReturn_SynTV(int status, const KorvelServiceReply &result,
                                                           const QVariant &)
{
    const KorvelReplyOutcome outcome = KorvelReplyOutcome::of(status, result);
    if (replyIsOk(outcome))
        toast(QStringLiteral("  导入成功  "));
    else if (outcome.isError())
        KVScreenRequests::clearBindingFor(outcome); // "700" and "701": the check below asks
    // Runs after every outcome, success included, so a missing binding is asked about even when
    // the push went through. It follows clearBindingFor, so a binding cleared by this reply is
    // noticed at once.
    checkIfBind();
}

void KVFilePreviewViewController_WZ::checkIfBind()
{
    const KVKorvelUserInfoPtr user = KVAccountInfo::sharedKVAccountInfo().KVUserInfo();
    const Function &function = Function::sharedFunction();
    // The account binding is checked first and the TV binding only once that exists, so at most
    // one alert appears. A missing user counts as unbound.
    if (!user || function.isEmptyOrNil(user->bindZRB()))
        showBindAlert(QStringLiteral("您还未绑定Selvane账号"), zrbAlertTag);
    else if (function.isEmptyOrNil(user->bindTV()))
        showBindAlert(QStringLiteral("您还未绑定电视空间"), tvAlertTag);
}

void KVFilePreviewViewController_WZ::showBindAlert(const QString &message, int tag)
{
    // Both binding questions share this one member, so a new one replaces the old; the tag records
    // which was asked.
    delete m_synTVAlertView;
    m_synTVAlertView = new AlertView(QStringLiteral("提示"), message, this, QStringLiteral("取消"),
                                     {QStringLiteral("立即绑定")}, this);
    m_synTVAlertView->setTag(tag);
    m_synTVAlertView->show();
}

// ---- Alerts ----

void KVFilePreviewViewController_WZ::willDismissWithButtonIndex(AlertView *alert, int index)
{
    // Each alert handled here has a cancel button and one other, and index 1 is that other one;
    // cancelling needs no work.
    if (index != 1)
        return;
    // The dialog still exists while it is about to dismiss, so confirmCreateDir can read the typed
    // name from its text field.
    if (alert == m_createDirAlertView) {
        confirmCreateDir();
    } else if (alert == m_synTVAlertView) {
        NavigationController *nav = stack();
        if (!nav)
            return;
        // The tag set in showBindAlert chooses the binding screen, since the alert pointer is the
        // same for both questions.
        if (alert->tag() == zrbAlertTag)
            nav->pushViewController(new KVBindZRBViewController, true);
        else if (alert->tag() == tvAlertTag)
            nav->pushViewController(new KVBindTVViewController, true);
    }
}
