#pragma once
// The one way a screen opens a file, in both layouts: the kind by the extension table
// (KVPreviewFileTypes), the local-store check, the layout's download screen (phone
// KVFileDownloadProgressViewController pushed on the screen's stack, tablet KVDownloadViewController
// in the split view's detail pane), then the viewer, made by its maker (KVScreenMakers) and shown
// with the layout's verb. The folder lists, the favourites and the detail screen use it; the named
// operations of KVHelper_WZ, KVFileViewers and the split view are one-line calls into it.
// Main thread only.
#include "Browse/KVScreenMakers.h"
#include "Model/KVFileListItemDesc.h"

#include <QList>
#include <QString>
#include <functional>

class KVDetailPane;
class KVDownloadViewController;
class KVFileDownloadProgressViewController;
class NavigationController;
class QObject;
class ViewController;

class KVFileOpener
{
public:
    KVFileOpener() = delete;

    // A tapped remote file of the list (the item at index; the list matters for pictures). Phone:
    // pictures go straight to their previewer; other kinds are fetched behind the phone download
    // screen unless cached; a failure pops back to `from` and toasts there. Tablet: the server's
    // picture flag first, then the kinds; fetched in the detail pane unless cached. An extension in
    // no kind toasts "该文件不能预览". Streaming a video is the list's own business, before this.
    static void openRemote(ViewController *from, const QList<KVFileListItemDescPtr> &items, int index,
                           bool useCachedFile = true);
    // The phone routing of a remote file with the caller's reports (KVHelper_WZ's
    // downloadAndPreViewFile): a picture reports at once, a kind-less name toasts in the stack's
    // visible screen, a cached file reports at once, else the download screen is pushed. The
    // reports reach the caller only while target lives.
    using PhoneFinished = std::function<void(KVFileDownloadProgressViewController *)>;
    using PhoneFailed = std::function<void(const QString &message)>;
    static void routeOnPhone(const KVFileListItemDescPtr &item, QObject *target, const PhoneFinished &finished,
                             const PhoneFailed &failed, NavigationController *navCtrl, bool useCachedFile);
    // The phone download screen alone, for a file the caller needs in the cache without a viewer
    // (the detail screen's favourite): titled title, pushed on from's stack (from may be the stack).
    // The reports reach the caller only while target lives.
    static void fetchOnPhone(ViewController *from, const KVFileListItemDescPtr &item, const QString &title,
                             QObject *target, const PhoneFinished &finished, const PhoneFailed &failed);
    // The reports openRemote gives the download screens, for the lists' named report operations.
    // Phone: the download screen goes when it is the visible one, then the viewer of its kind.
    static void phoneDownloadFinished(ViewController *from, KVFileDownloadProgressViewController *screen,
                                      const QList<KVFileListItemDescPtr> &items, int index);
    // Phone: back to from, which toasts the message.
    static void phoneDownloadFailed(ViewController *from, const QString &message);
    // Tablet: the file recorded as cached, then its player or previewer in the detail pane.
    static void tabletDownloadFinished(ViewController *from, KVDownloadViewController *screen);
    // Tablet: back to from (the download screen showed its own toast).
    static void tabletDownloadFailed(ViewController *from);

    // A favourite (already local). Phone: by music, video, image, doc; nothing for other
    // extensions. Tablet, in the detail pane: pictures by their flag, then doc, music, video with
    // the copy's path; "该文件不能预览" for other extensions, "找不到文件，或已经删除" when the copy is gone.
    static void openLocal(ViewController *from, const QList<KVFileListItemDescPtr> &items, int index);
    // A fetched or local file of a kind (a KVPreviewFileTypes string) in its viewer: the phone's
    // finishedDownload... operations. Phone only; `from` is the navigation stack or a screen on it.
    static void openFetched(ViewController *from, const QString &kind, const QList<KVFileListItemDescPtr> &items,
                            int index, bool isShowDetailOnly = false);

    // The viewer of a kind, made by its maker and shown with the layout's verb: tablet
    // (args.tablet) in the detail pane (a document in a stack of its own); phone, pictures and
    // players presented, the detail screen pushed (a document replacing a detail screen on top),
    // the stream presented from the window's root. On a phone a kind without a maker only logs.
    static void showViewer(ViewController *from, KVViewerKind kind, const KVViewerArgs &args);

    // The show verbs. Phone: pushed on from's stack (from may be the stack), presented by from.
    static void push(ViewController *from, ViewController *screen);
    static void present(ViewController *from, ViewController *screen);
    // Tablet: the only screen of the split view's detail stack (animated).
    static void showInDetailPane(ViewController *from, ViewController *screen);
    // The split view: from itself, else the root of from's window (else of the key window); null
    // when that is none.
    static KVDetailPane *detailPane(const ViewController *from);

    // The local file of a favourite: its name (held in fullPath) inside the cache folder; null when
    // the name would leave the folder.
    static QString favouriteFilePath(const KVFileListItemDescPtr &item);
    // The local file of a fetched or favourite item; a fetched one is recorded as cached.
    static QString openedFilePath(const KVFileListItemDescPtr &item);
    // A server-given name inside the cache folder; null when it would leave it.
    static QString insideCachedDataFolder(const QString &name);
};
