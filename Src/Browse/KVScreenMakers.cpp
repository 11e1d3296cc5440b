/*
 * Turns a viewer kind or a main tab into a new screen through two process-wide tables of maker
 * functions, keyed by the enum's number. makeViewer and makeTab fall back to a placeholder both
 * when no maker is registered and when the maker returns null, so callers get a screen either way.
 * Viewers are then marked with their kind, which viewerKindOf reads back; tabs are not marked. The
 * tables have no lock.
 */
#include "Browse/KVScreenMakers.h"

#include "Model/KVAccountInfo.h"
#include "Platform/UI/ViewController.h"
#include "Shell/KVPlaceholderViewController.h"

#include <QHash>

namespace {

const char *const kindProperty = "kvViewerKind";

// Built on the first call, so a maker registered from another file's static initialiser already
// finds a live table.
QHash<int, KVScreenMakers::ViewerMaker> &viewerMakers()
{
    static QHash<int, KVScreenMakers::ViewerMaker> makers;
    return makers;
}

QHash<int, KVScreenMakers::TabMaker> &tabMakers()
{
    static QHash<int, KVScreenMakers::TabMaker> makers;
    return makers;
}

QString nameOf(const KVFileListItemDescPtr &item)
{
    return item ? item->itemName() : QString();
}

ViewController *placeholderViewer(KVViewerKind kind, const KVViewerArgs &args)
{
    KVFileListItemDescPtr item = args.item;
    // value() falls back to args.item when the index is outside the list: with three items, index
    // 5 gives args.item.
    if (kind == KVViewerKind::Pictures)
        item = args.items.value(args.index, item);
    else if (kind == KVViewerKind::Detail && !item)
        item = args.detail.item;
    // Titled as the viewer it stands in for: the tablet's players name the file in operation.
    QString title = nameOf(item);
    if (args.tablet && (kind == KVViewerKind::Music || kind == KVViewerKind::Video))
        title = nameOf(KVAccountInfo::sharedKVAccountInfo().curFileInOperation());
    return new KVPlaceholderViewController(title, item);
}

ViewController *placeholderTab(KVMainTab tab)
{
    using LoginCheck = KVPlaceholderViewController::LoginCheck;
    switch (tab) {
    case KVMainTab::Files:
        return new KVPlaceholderViewController(QStringLiteral("网盘"), LoginCheck::OnAppear);
    case KVMainTab::Upload:
        return new KVPlaceholderViewController(QStringLiteral("上传"), LoginCheck::OnAppear);
    case KVMainTab::Favourites:
        return new KVPlaceholderViewController(QStringLiteral("收藏夹"));
    default: // blank: a test that registers no TV-space or settings screen needs no login check
        break;
    }
    return new KVPlaceholderViewController(QString());
}

} // namespace

void KVScreenMakers::setViewerMaker(KVViewerKind kind, ViewerMaker maker)
{
    // Empty functions are not stored, so makeViewer can call whatever it finds; a second maker for
    // a kind replaces the first.
    if (maker)
        viewerMakers().insert(int(kind), std::move(maker));
    else
        viewerMakers().remove(int(kind));
}

bool KVScreenMakers::hasViewerMaker(KVViewerKind kind)
{
    return viewerMakers().contains(int(kind));
}

ViewController *KVScreenMakers::makeViewer(KVViewerKind kind, const KVViewerArgs &args)
{
    const auto it = viewerMakers().constFind(int(kind));
    ViewController *screen = it != viewerMakers().cend() ? (*it)(args) : nullptr;
    if (!screen)
        screen = placeholderViewer(kind, args);
    // Set after the fallback, so a placeholder carries the kind it stands in for.
    screen->setProperty(kindProperty, int(kind));
    return screen;
}

int KVScreenMakers::viewerKindOf(const ViewController *screen)
{
    // Pictures is numbered 0, which toInt also gives for an absent property, so validity decides
    // between a kind and -1.
    const QVariant kind = screen ? screen->property(kindProperty) : QVariant();
    return kind.isValid() ? kind.toInt() : -1;
}

void KVScreenMakers::setTabMaker(KVMainTab tab, TabMaker maker)
{
    if (maker)
        tabMakers().insert(int(tab), std::move(maker));
    else
        tabMakers().remove(int(tab));
}

ViewController *KVScreenMakers::makeTab(KVMainTab tab)
{
    const auto it = tabMakers().constFind(int(tab));
    ViewController *screen = it != tabMakers().cend() ? (*it)() : nullptr;
    return screen ? screen : placeholderTab(tab);
}

void KVScreenMakers::clearAll()
{
    viewerMakers().clear();
    tabMakers().clear();
}
