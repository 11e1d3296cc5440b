/*
 * Takes a list and an index and brings that item up in a viewer that suits its kind. Pictures go
 * to their previewer with the whole list, while documents, music and video first need a local
 * file, which a download screen fetches when it is not cached. The tablet path works in the split
 * view's detail pane, the phone path on a navigation stack. Downloads report back to the finished
 * and failed handlers through weak pointers, since the opening screen may be gone by then. No
 * state is kept here: what lasts is written to the account info and the local disk store.
 */
#include "Browse/KVFileOpener.h"

#include "Browse/KVDetailPane.h"
#include "Browse/KVDownloadViewController.h"
#include "Browse/KVFileDownloadProgressViewController.h"
#include "Browse/KVFileViewers.h"
#include "Browse/KVPreviewFileTypes.h"
#include "Kit/Function.h"
#include "Kit/KVCachedFileBuilder.h"
#include "Kit/KVSizeText.h"
#include "Kit/Setting.h"
#include "Kit/UI/KVScreenRequests.h"
#include "Kit/UI/jLibAdditions.h"
#include "Model/KVAccountInfo.h"
#include "Platform/Core/KVLog.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Window.h"
#include "Storage/KVLocalDiskManager.h"
#include "Storage/jLocalDiskManager.h"

#include <QDir>
#include <QPointer>
#include <memory>

namespace {

const QString kCannotPreview = QStringLiteral("该文件不能预览");

// The cast comes first because openFetched and push are also handed the stack itself as from. A
// null from gives null, so callers need only test the result.
NavigationController *stackOf(ViewController *from)
{
    if (auto *nav = qobject_cast<NavigationController *>(from))
        return nav;
    return from ? from->navigationController() : nullptr;
}

QString dateText(const QDateTime &date)
{
    // HH is the 24-hour clock and mm the minutes, against MM for the month: half past nine in the
    // evening reads 21:30:00.
    return date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Words for the log line in showViewer only; they are never shown to the user.
QString kindName(KVViewerKind kind)
{
    switch (kind) {
    case KVViewerKind::Pictures:
    case KVViewerKind::PicturePreviewer:
        return QStringLiteral("picture previewer");
    case KVViewerKind::Document:
        return QStringLiteral("document previewer");
    case KVViewerKind::Music:
        return QStringLiteral("music player");
    case KVViewerKind::Video:
        return QStringLiteral("video player");
    case KVViewerKind::Detail:
        return QStringLiteral("detail screen");
    case KVViewerKind::Stream:
        return QStringLiteral("movie player");
    }
    return QString();
}

void openRemoteOnTablet(ViewController *from, const QList<KVFileListItemDescPtr> &items, int index)
{
    // Not tested for null here, because openRemote has already turned away a bad index and an
    // empty entry.
    const KVFileListItemDescPtr item = items.value(index);
    KVAccountInfo::sharedKVAccountInfo().setCurFileInOperation(item);
    // The item's own flag decides before its name does, so a picture whose name has no known
    // extension still opens as one. The phone routing goes by the extension instead.
    if (item->isImage()) {
        if (KVDetailPane *pane = KVFileOpener::detailPane(from))
            pane->showPicPreviewControllerWithItems(items, index);
        return;
    }
    // A null extension ends quietly here, while an extension outside the three kinds gets the
    // toast below.
    if (KVPreviewFileTypes::extension(item->itemName()).isNull())
        return;
    const QString kind = KVPreviewFileTypes::kindOfName(
        item->itemName(), {KVPreviewFileTypes::doc, KVPreviewFileTypes::music, KVPreviewFileTypes::video});
    if (kind.isNull()) {
        KVScreenRequests::toast(kCannotPreview, from->view());
        return;
    }
    KVDetailPane *pane = KVFileOpener::detailPane(from);
    auto screen = std::make_unique<KVDownloadViewController>();
    screen->setTarge(item);
    screen->setSavePath(Setting::sharedSetting().getFileHashPathName(item));
    screen->setType(kind);
    // Becomes null if the screen is destroyed while the download runs. Both handlers accept null:
    // the finished one then looks for the detail pane through the key window, the failed one does
    // nothing.
    const QPointer<ViewController> opener(from);
    screen->setDelegate(
        from, [opener](KVDownloadViewController *done) { KVFileOpener::tabletDownloadFinished(opener, done); },
        [opener](KVDownloadViewController *) { KVFileOpener::tabletDownloadFailed(opener); });
    // Kept as a plain pointer because release() below empties the unique_ptr once the stack takes
    // the screen, and begin() is still to be called on it. A screen that was not placed stays with
    // the unique_ptr and is destroyed on return.
    KVDownloadViewController *download = screen.get();
    if (pane && pane->detailNavigationController() &&
        !KVLocalDiskManager::sharedKVLocalDiskManager().isCached(item))
        pane->detailNavigationController()->setViewControllers({screen.release()}, true);
    download->begin();
    // A cached file finished at once, and its screen was never placed.
}

// A favourite in the detail pane, routed as the tablet folder list routes a file: pictures by
// their flag, then doc, music, video, and "该文件不能预览" for any other kind. A favourite is its
// local copy: nothing is fetched or streamed (the favourites are the only tab offline), so the
// viewer gets the copy's path, and a copy that is gone says so rather than opening an empty viewer.
void openLocalOnTablet(ViewController *from, const QList<KVFileListItemDescPtr> &items, int index)
{
    const KVFileListItemDescPtr item = items.value(index);
    KVDetailPane *pane = KVFileOpener::detailPane(from);
    // from may be null on this path, as openLocal tests only the item; detailPane then falls back
    // to the key window.
    if (!pane)
        return;
    if (item->isImage()) {
        pane->showPicPreviewControllerWithItems(items, index);
        return;
    }
    const QString kind = KVPreviewFileTypes::kindOfName(
        item->itemName(), {KVPreviewFileTypes::doc, KVPreviewFileTypes::music, KVPreviewFileTypes::video});
    if (kind.isNull()) {
        KVScreenRequests::toast(kCannotPreview, from ? from->view() : nullptr);
        return;
    }
    const QString path = KVFileOpener::favouriteFilePath(item);
    // A null path means the stored name points outside the cache folder. It gets the same alert as
    // a missing copy, and the null test spares the disk lookup.
    if (path.isNull() || !jLocalDiskManager::sharedjLocalDiskManager().isExistAtPath(path)) {
        Function::sharedFunction().AlertView(QStringLiteral("找不到文件，或已经删除"));
        return;
    }
    KVAccountInfo::sharedKVAccountInfo().setCurFileInOperation(item);
    // The kind is one of the three asked for above, so what is neither doc nor music must be
    // video.
    const KVViewerKind viewer = kind == KVPreviewFileTypes::doc     ? KVViewerKind::Document
                                : kind == KVPreviewFileTypes::music ? KVViewerKind::Music
                                                                    : KVViewerKind::Video;
    KVFileOpener::showViewer(from, viewer, {.item = item, .path = path, .tablet = true});
}

} // namespace

void KVFileOpener::openRemote(ViewController *from, const QList<KVFileListItemDescPtr> &items, int index,
                              bool useCachedFile)
{
    // value() gives a null item for an index outside the list, such as 3 in a list of three, so
    // the test below covers a bad index and an empty entry alike.
    const KVFileListItemDescPtr item = items.value(index);
    if (!from || !item || item->type() != KVFileListItemTypeFile)
        return;
    if (Device::isTablet()) {
        openRemoteOnTablet(from, items, index);
        return;
    }
    const QPointer<ViewController> opener(from);
    // The finished report captures the list by value, so index still names the tapped item if the
    // caller's list is reloaded during the download.
    routeOnPhone(
        item, from,
        [opener, items, index](KVFileDownloadProgressViewController *screen) {
            phoneDownloadFinished(opener, screen, items, index);
        },
        [opener](const QString &message) { phoneDownloadFailed(opener, message); }, stackOf(from), useCachedFile);
}

void KVFileOpener::routeOnPhone(const KVFileListItemDescPtr &item, QObject *target, const PhoneFinished &finished,
                                const PhoneFailed &failed, NavigationController *navCtrl, bool useCachedFile)
{
    if (!item || item->type() != KVFileListItemTypeFile)
        return;
    // Captures by reference, which holds because it is only called before routeOnPhone returns.
    // The reports are set before the screen is handed on, so none can come without a receiver.
    const auto makeScreen = [&](const QString &kind, bool useCache) {
        auto *screen = new KVFileDownloadProgressViewController(item, useCache);
        jLibAdditions::setNavTitle(screen, QStringLiteral("我的文件"), Qt::white);
        screen->setType(kind);
        screen->setDelegate(target, finished, failed);
        return screen;
    };
    const QString ext = KVPreviewFileTypes::extension(item->itemName());
    // Pictures must be caught here: the kinds asked for further down leave image out, so a picture
    // would end in the toast. The screen made for the report is destroyed when this block ends, so
    // finished has to read what it needs during the call and keep no pointer to it.
    if (KVPreviewFileTypes::isKind(KVPreviewFileTypes::image, ext)) {
        // The picture previewer fetches pictures itself: the screen only carries the kind back.
        std::unique_ptr<KVFileDownloadProgressViewController> screen(makeScreen(KVPreviewFileTypes::image, true));
        if (finished)
            finished(screen.get());
        return;
    }
    const QString kind = KVPreviewFileTypes::kindOfName(
        item->itemName(), {KVPreviewFileTypes::doc, KVPreviewFileTypes::music, KVPreviewFileTypes::video});
    if (kind.isNull()) {
        ViewController *visible = navCtrl ? navCtrl->visibleViewController() : nullptr;
        KVScreenRequests::toast(kCannotPreview, visible ? visible->view() : nullptr);
        return;
    }
    auto *screen = makeScreen(kind, useCachedFile);
    // Both this report and the later one from a pushed screen go to the same finished callback,
    // which therefore cannot assume that the screen is on a stack.
    if (KVLocalDiskManager::sharedKVLocalDiskManager().isCached(item)) {
        // Never shown: the report reads its kind and it goes.
        std::unique_ptr<KVFileDownloadProgressViewController> unshown(screen);
        if (finished)
            finished(screen);
    } else if (navCtrl) {
        navCtrl->pushViewController(screen, true);
    } else {
        // With no stack to take it the screen would leak. Neither report is called from here in
        // that case.
        delete screen;
    }
}

void KVFileOpener::fetchOnPhone(ViewController *from, const KVFileListItemDescPtr &item, const QString &title,
                                QObject *target, const PhoneFinished &finished, const PhoneFailed &failed)
{
    if (!item)
        return;
    // No kind is set and the store is not asked first, unlike routeOnPhone: the screen is pushed
    // whether or not the file is cached. If from has no stack, push releases it.
    auto *screen = new KVFileDownloadProgressViewController(item, true);
    jLibAdditions::setNavTitle(screen, title, Qt::white);
    screen->setDelegate(target, finished, failed);
    push(from, screen);
}

void KVFileOpener::phoneDownloadFinished(ViewController *from, KVFileDownloadProgressViewController *screen,
                                         const QList<KVFileListItemDescPtr> &items, int index)
{
    NavigationController *nav = stackOf(from);
    if (!nav || !screen)
        return;
    // Read before the pop, which may destroy the screen.
    const QString kind = screen->type();
    // A cached file reports with a screen that was never pushed. Popping without this test would
    // then take away the screen the user tapped in. The pop is not animated, so the viewer follows
    // directly.
    if (nav->visibleViewController() == screen)
        nav->popViewController(false);
    openFetched(nav, kind, items, index);
}

void KVFileOpener::phoneDownloadFailed(ViewController *from, const QString &message)
{
    if (!from)
        return;
    // Pops to from rather than by one step, so whatever stands above it goes as well, and the
    // toast then lands in a view that is in sight.
    if (NavigationController *nav = stackOf(from))
        nav->popToViewController(from, false);
    KVScreenRequests::toast(message, from->view());
}

void KVFileOpener::tabletDownloadFinished(ViewController *from, KVDownloadViewController *screen)
{
    const KVFileListItemDescPtr item = screen ? screen->targe() : nullptr;
    if (!item)
        return;
    KVLocalDiskManager &store = KVLocalDiskManager::sharedKVLocalDiskManager();
    // The report also comes for files that were cached beforehand, and those are not recorded
    // again. Recording comes before the pane is looked up, so a finished download counts as cached
    // even when there is nowhere left to show it.
    if (!store.isCached(item))
        store.addFileToDB(screen->savePath(), item, false);
    KVDetailPane *pane = detailPane(from);
    if (!pane)
        return;
    // The type is the kind that openRemoteOnTablet set on the screen. The players are given the
    // saved path, the document previewer only the item.
    if (screen->type() == KVPreviewFileTypes::music)
        pane->showMusicPlayerController(item, screen->savePath());
    else if (screen->type() == KVPreviewFileTypes::video)
        pane->showVideoPlayerController(item, screen->savePath());
    else if (screen->type() == KVPreviewFileTypes::doc)
        pane->showDocPreviewController(item);
}

void KVFileOpener::tabletDownloadFailed(ViewController *from)
{
    if (NavigationController *nav = from ? from->navigationController() : nullptr)
        nav->popToViewController(from, false);
}

void KVFileOpener::openLocal(ViewController *from, const QList<KVFileListItemDescPtr> &items, int index)
{
    const KVFileListItemDescPtr item = items.value(index);
    if (!item)
        return;
    if (Device::isTablet()) {
        openLocalOnTablet(from, items, index);
        return;
    }
    // Image is among the kinds here because the phone goes by the extension alone; the tablet
    // branch above has its own picture flag.
    const QString kind = KVPreviewFileTypes::kindOfName(item->itemName(),
                                                        {KVPreviewFileTypes::music, KVPreviewFileTypes::video,
                                                         KVPreviewFileTypes::image, KVPreviewFileTypes::doc});
    if (!kind.isNull())
        openFetched(from, kind, items, index);
}

void KVFileOpener::openFetched(ViewController *from, const QString &kind, const QList<KVFileListItemDescPtr> &items,
                               int index, bool isShowDetailOnly)
{
    NavigationController *nav = stackOf(from);
    if (!nav)
        return;
    KVFileViewers &viewers = KVFileViewers::current();
    // Handled before the item and its path are looked up: the previewer takes the whole list, so
    // no path is needed and nothing is recorded as cached for a picture.
    if (kind == KVPreviewFileTypes::image) {
        viewers.presentPictures(nav, items, index);
        return;
    }
    const KVFileListItemDescPtr item = items.value(index);
    if (!item)
        return;
    // More than a lookup: for an item that is not local this also records the file in the store,
    // so it belongs after the fetch.
    const QString path = openedFilePath(item);
    if (path.isNull())
        return;
    if (kind == KVPreviewFileTypes::music) {
        viewers.presentMusic(nav, item, path);
    } else if (kind == KVPreviewFileTypes::video) {
        viewers.presentVideo(nav, item, path);
    } else if (kind == KVPreviewFileTypes::doc) {
        KVFileDetail detail;
        detail.item = item;
        detail.path = path;
        // The mode also steers showViewer: a detail screen in document mode replaces one already
        // on top, a details-only one is stacked above it.
        detail.styleMode = isShowDetailOnly ? KVFilePreviewStyleModeDetailsOnly : KVFilePreviewStyleModeDocument;
        detail.fullPathLabel = QStringLiteral("%1->%2").arg(QStringLiteral("文件"), item->itemName());
        detail.labelDetail1 = item->itemName();
        // Without a valid date the second line stays empty, and the size is left out with it.
        if (item->modifedDate().isValid())
            detail.labelDetail2 = QStringLiteral("%1 %2").arg(dateText(item->modifedDate()),
                                                              KVSizeText::bytesToString(item->size()));
        viewers.pushDetail(nav, detail);
    }
}

void KVFileOpener::showViewer(ViewController *from, KVViewerKind kind, const KVViewerArgs &args)
{
    // Comes before the tablet and maker tests, so a stream is presented the same way in both
    // layouts. The screen is made only once a root is found, so there is none to release
    // otherwise.
    if (kind == KVViewerKind::Stream) {
        Window *window = from ? from->window() : nullptr;
        if (ViewController *root = window ? window->rootViewController() : nullptr)
            present(root, KVScreenMakers::makeViewer(kind, args));
        return;
    }
    if (args.tablet) {
        // Made before the pane is known, so the branch without a pane has to release it.
        ViewController *screen = KVScreenMakers::makeViewer(kind, args);
        KVDetailPane *pane = detailPane(from);
        if (!pane)
            ViewController::release(screen);
        else if (kind == KVViewerKind::Document)
            pane->showInNewDetailStack(screen);
        else
            showInDetailPane(from, screen);
        return;
    }
    // Asked before makeViewer so that a missing maker leaves a log line such as "no music player
    // for song.mp3" and changes nothing on screen.
    if (!KVScreenMakers::hasViewerMaker(kind)) {
        // A detail request may carry its item inside args.detail instead of args.item, so both
        // places are tried for the log.
        const KVFileListItemDescPtr item = args.item ? args.item : args.detail.item;
        kvLog(QStringLiteral("no %1 for %2").arg(kindName(kind), item ? item->itemName() : QString()));
        return;
    }
    ViewController *screen = KVScreenMakers::makeViewer(kind, args);
    if (kind == KVViewerKind::Detail || kind == KVViewerKind::Document) {
        // The old detail screen is popped without animation before the animated push. With the
        // stack as from, list and detail become list alone, then list and document, so going back
        // from the document leads to the list.
        NavigationController *nav = stackOf(from);
        // A document replaces a detail screen already on top.
        if (nav && kind == KVViewerKind::Detail && args.detail.styleMode == KVFilePreviewStyleModeDocument &&
            KVScreenMakers::viewerKindOf(nav->topViewController()) == int(KVViewerKind::Detail))
            nav->popViewController(false);
        push(from, screen);
    } else {
        present(from, screen);
    }
}

// The caller gives the screen up either way: it goes on a stack or is released, and must not be
// deleted afterwards. present and showInDetailPane keep the same rule.
void KVFileOpener::push(ViewController *from, ViewController *screen)
{
    if (NavigationController *nav = stackOf(from))
        nav->pushViewController(screen, true);
    else
        ViewController::release(screen);
}

void KVFileOpener::present(ViewController *from, ViewController *screen)
{
    if (from)
        from->presentViewController(screen, true);
    else
        ViewController::release(screen);
}

void KVFileOpener::showInDetailPane(ViewController *from, ViewController *screen)
{
    KVDetailPane *pane = detailPane(from);
    // A missing pane and a pane without a stack both end as null, so one test covers the two.
    NavigationController *stack = pane ? pane->detailNavigationController() : nullptr;
    if (stack)
        stack->setViewControllers({screen}, true);
    else
        ViewController::release(screen);
}

KVDetailPane *KVFileOpener::detailPane(const ViewController *from)
{
    // The const_cast serves only to return the pane as non-const; nothing is changed through it
    // here.
    if (auto *pane = dynamic_cast<KVDetailPane *>(const_cast<ViewController *>(from)))
        return pane;
    // The key window stands in only when from is null or in no window. If from has a window whose
    // root is no detail pane, the answer is null and no other window is tried.
    Window *window = from ? from->window() : nullptr;
    if (!window)
        window = Window::keyWindow();
    return window ? dynamic_cast<KVDetailPane *>(window->rootViewController()) : nullptr;
}

QString KVFileOpener::insideCachedDataFolder(const QString &name)
{
    if (name.isEmpty())
        return {};
    // Cleaned like the full path below, so that a trailing slash or a ".." in the folder itself
    // cannot upset the comparison.
    const QString folder = QDir::cleanPath(KVCachedDataFolder());
    const QString path = QDir::cleanPath(folder + QLatin1Char('/') + name);
    // With the folder /data/cache, "a/../b.txt" becomes /data/cache/b.txt and passes, while "../x"
    // becomes /data/x and gives null. The slash in the prefix matters: "../cache2/x" becomes
    // /data/cache2/x, which begins with /data/cache but not with /data/cache/. Only text is
    // compared, so a path returned here need not exist.
    return path.startsWith(folder + QLatin1Char('/')) ? path : QString();
}

QString KVFileOpener::favouriteFilePath(const KVFileListItemDescPtr &item)
{
    // item must not be null; the callers test it first.
    return insideCachedDataFolder(item->fullPath());
}

QString KVFileOpener::openedFilePath(const KVFileListItemDescPtr &item)
{
    // Favourites return early because their file sits under its own name, not under the hashed
    // path, and needs no record.
    if (item->isLocal())
        return favouriteFilePath(item);
    const QString path = Setting::sharedSetting().getFileHashPathName(item);
    if (!path.isNull())
        KVLocalDiskManager::sharedKVLocalDiskManager().addFileToDB(path, item, false);
    return path;
}
