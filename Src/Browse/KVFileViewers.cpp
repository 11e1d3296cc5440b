/*
 * Forwards the opening of pictures, music, video, details and streams to KVFileOpener::showViewer
 * through one replaceable object, which current() hands out and setCurrent() swaps.
 */
#include "Browse/KVFileViewers.h"

#include "Browse/KVFileOpener.h"
#include "Platform/UI/NavigationController.h"

namespace {

std::shared_ptr<KVFileViewers> &installed()
{
    // Built on first use and never null, which current() relies on when it dereferences.
    static std::shared_ptr<KVFileViewers> viewers = std::make_shared<KVFileViewers>();
    return viewers;
}

} // namespace

KVFileViewers &KVFileViewers::current()
{
    return *installed();
}

void KVFileViewers::setCurrent(std::shared_ptr<KVFileViewers> viewers)
{
    // Null becomes a fresh default object. The previous one may be destroyed here, so don't keep a
    // reference from current() across this call.
    installed() = viewers ? std::move(viewers) : std::make_shared<KVFileViewers>();
}

void KVFileViewers::presentPictures(NavigationController *navCtrl, const QList<KVFileListItemDescPtr> &items,
                                    int index)
{
    // value() gives a null item for an index outside the list, where at() would assert.
    KVFileOpener::showViewer(navCtrl, KVViewerKind::Pictures, {.items = items, .index = index, .item = items.value(index)});
}

void KVFileViewers::presentMusic(NavigationController *navCtrl, const KVFileListItemDescPtr &item,
                                 const QString &path)
{
    KVFileOpener::showViewer(navCtrl, KVViewerKind::Music, {.item = item, .path = path});
}

void KVFileViewers::presentVideo(NavigationController *navCtrl, const KVFileListItemDescPtr &item,
                                 const QString &path)
{
    KVFileOpener::showViewer(navCtrl, KVViewerKind::Video, {.item = item, .path = path});
}

void KVFileViewers::pushDetail(NavigationController *navCtrl, const KVFileDetail &detail)
{
    KVFileOpener::showViewer(navCtrl, KVViewerKind::Detail,
                             {.item = detail.item, .path = detail.path, .detail = detail});
}

void KVFileViewers::playMovie(ViewController *from, const QUrl &url)
{
    KVFileOpener::showViewer(from, KVViewerKind::Stream, {.streamURL = url});
}
