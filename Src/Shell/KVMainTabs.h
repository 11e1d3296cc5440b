#pragma once
// The main tabs of both shells (the phone tab bar and the tablet's master pane): their order by
// edition, the screen at the root of each tab's navigation stack, titles, images and bars, and
// offline mode (every tab but the favourites disabled, the favourites selected).
#include "Browse/KVMainTab.h"
#include "Model/KVFileListItemDesc.h"

#include <QList>

class TabBarController;
class ViewController;

// Where a tab sits in this edition; -1 for a tab the edition does not have.
int KVMainTabPosition(KVMainTab tab);

// The screens at the roots of the tabs: the folder lists for the files tab, the others from
// their makers (KVScreenMakers, registered in Shell/KVScreenRegistry.cpp).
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
