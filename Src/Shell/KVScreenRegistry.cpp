// The one file where each screen plugs in: a new viewer, tab screen or detail screen adds its
// maker here (one line or one small lambda) and nowhere else. Keep each area's lines together in
// its own block.
#include "Shell/KVScreenRegistry.h"

#include "Browse/KVScreenMakers.h"
#include "Platform/Media/MoviePlayer.h"
#include "Shell/KVSetupViewController.h"
#include "UIFrameworks/WZ/KVUploadManagerViewController_WZ.h"
#include "Upload/KVTVListViewController.h"

void KVRegisterScreens()
{
    using namespace KVScreenMakers;

    // Platform: a server's stream plays in the platform's movie player.
    setViewerMaker(KVViewerKind::Stream,
                   [](const KVViewerArgs &args) { return MoviePlayer::withStream(args.streamURL); });

    // Previewers and players.

    // Detail screen and file actions.

    // Favourites.

    // Upload: the upload tab, which opens the album picker, recorder, upload list and folder picker.
    setTabMaker(KVMainTab::Upload, [] { return new KVUploadManagerViewController_WZ; });

    // Settings, account and TV-space screens: the TV-space tab (Brenmo) and the settings tab.
    setTabMaker(KVMainTab::TVSpace, [] { return new KVTVListViewController; });
    setTabMaker(KVMainTab::Settings, [] { return new KVSetupViewController; });
}
