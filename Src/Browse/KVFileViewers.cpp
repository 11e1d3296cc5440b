#include "Browse/KVFileViewers.h"

#include "Platform/Core/KVLog.h"
#include "Platform/Media/MoviePlayer.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"

namespace {

std::shared_ptr<KVFileViewers> &installed()
{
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
    installed() = viewers ? std::move(viewers) : std::make_shared<KVFileViewers>();
}

void KVFileViewers::presentPictures(NavigationController *, const QList<KVFileListItemDescPtr> &items,
                                    int index)
{
    kvLog(QStringLiteral("no picture previewer: %1 items from %2").arg(items.size()).arg(index));
}

void KVFileViewers::presentMusic(NavigationController *, const KVFileListItemDescPtr &item, const QString &)
{
    kvLog(QStringLiteral("no music player for %1").arg(item->itemName()));
}

void KVFileViewers::presentVideo(NavigationController *, const KVFileListItemDescPtr &item, const QString &)
{
    kvLog(QStringLiteral("no video player for %1").arg(item->itemName()));
}

void KVFileViewers::pushDetail(NavigationController *, const KVFileDetail &detail)
{
    kvLog(QStringLiteral("no detail screen for %1").arg(detail.item->itemName()));
}

void KVFileViewers::playMovie(ViewController *from, const QUrl &url)
{
    Window *window = from ? from->window() : nullptr;
    ViewController *root = window ? window->rootViewController() : nullptr;
    if (root)
        root->presentViewController(MoviePlayer::withStream(url), true);
}
