#pragma once
// The main tabs of both shells (the phone tab bar and the tablet's master pane): their order by
// edition, the screen at the root of each tab's navigation stack, titles, images and bars, and
// offline mode (every tab but the favourites disabled, the favourites selected).
#include "Model/KVFileListItemDesc.h"

#include <QList>

class TabBarController;
class ViewController;

// Positions in the Brenmo edition; the other editions have no TV-space tab, so the later tabs
// sit one place further left (see KVMainTabPosition).
enum class KVMainTab : int { Files = 0, TVSpace = 1, Upload = 2, Favourites = 3, Settings = 4 };

// Where a tab sits in this edition; -1 for a tab the edition does not have.
int KVMainTabPosition(KVMainTab tab);

// The screens at the roots of the tabs. Each tab has its own maker, so the issue that builds a
// tab's screen replaces only its maker.
namespace KVMainTabScreens {
ViewController *files(bool tablet, const QList<KVFileListItemDescPtr> &items,
                      const KVFileListItemDescPtr &desc);
ViewController *tvSpace();
ViewController *upload();
ViewController *favourites();
ViewController *settings();
} // namespace KVMainTabScreens

// Fills the tab bar with the edition's tabs, each a navigation stack dressed with the bar
// images. On a tablet the files tab gets the tablet folder list.
void KVInstallMainTabs(TabBarController *tabBar, bool tablet, const QList<KVFileListItemDescPtr> &items,
                       const KVFileListItemDescPtr &desc);

// Offline mode when there is no network: only the favourites tab stays enabled, and is selected.
// Does nothing online.
void KVApplyOfflineMode(TabBarController *tabBar);
