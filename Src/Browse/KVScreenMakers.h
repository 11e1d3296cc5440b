#pragma once
// The makers of the screens the shells and the opener show: one per viewer kind and one per main
// tab, each registered by its screen in the one registration file (Shell/KVScreenRegistry.cpp),
// for both layouts. Without a maker a placeholder screen stands in. Main thread only.
#include "Browse/KVMainTab.h"
#include "Model/KVFileListItemDesc.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <functional>

class ViewController;

// How the phone detail screen shows an item.
enum KVFilePreviewStyleMode : int {
    KVFilePreviewStyleModeDocument = 1,
    KVFilePreviewStyleModeDetailsOnly = 4,
};

// What the phone detail screen is made with and the texts of its labels.
struct KVFileDetail
{
    KVFileListItemDescPtr item;
    QString path; // the local file; null for a folder
    KVFilePreviewStyleMode styleMode = KVFilePreviewStyleModeDocument;
    bool isDir = false;
    QString fullPathLabel; // null leaves the label as the screen made it
    QString labelDetail1;
    QString labelDetail2;
};

enum class KVViewerKind {
    Pictures, // the picture previewer over a list, from an index
    Document, // the document previewer (tablet detail pane)
    Music,    // the music player of a local file
    Video,    // the video player of a local file
    Detail,   // the phone detail screen (document or details-only mode)
    Stream,   // the movie player of a server's streaming address
    PicturePreviewer, // the bare picture previewer over a list, to push on a stack that exists
};

struct KVViewerArgs
{
    QList<KVFileListItemDescPtr> items{}; // Pictures: the whole list the tapped row belongs to
    int index = 0;                        // Pictures: where it starts
    KVFileListItemDescPtr item{};         // the item shown (Pictures: the one at index)
    QString path{};                       // the local file; null for none
    QUrl streamURL{};                     // Stream
    KVFileDetail detail{};                // Detail
    bool tablet = false;                  // made for the tablet's detail pane
};

namespace KVScreenMakers {

using ViewerMaker = std::function<ViewController *(const KVViewerArgs &)>;
using TabMaker = std::function<ViewController *()>;

// A null maker takes the kind's maker away again.
void setViewerMaker(KVViewerKind kind, ViewerMaker maker);
bool hasViewerMaker(KVViewerKind kind);
// A new screen of the kind; a placeholder titled with the item's name when no maker is registered.
// The screen carries its kind (viewerKindOf).
ViewController *makeViewer(KVViewerKind kind, const KVViewerArgs &args);
// The kind a screen was made as by makeViewer; -1 for any other screen.
int viewerKindOf(const ViewController *screen);

// The root screen of a tab (not the files tab: the folder lists are made with their listing).
void setTabMaker(KVMainTab tab, TabMaker maker);
// A new root screen of the tab; the tab's placeholder when no maker is registered.
ViewController *makeTab(KVMainTab tab);

// Takes every maker away (tests start from the registration file again).
void clearAll();

} // namespace KVScreenMakers
