// The one file where each screen plugs in: a new viewer, tab screen or detail screen adds its
// maker here (one line or one small lambda) and nowhere else. Keep each area's lines together in
// its own block.
#include "Shell/KVScreenRegistry.h"

#include "Browse/KVLocalDiskViewController.h"
#include "Browse/KVScreenMakers.h"

// Previewers and players.
#include "Browse/DirectionMPMoviePlayerViewController.h"
#include "Browse/KVDocPreviewViewController.h"
#include "Browse/KVMusicPlayerViewController.h"
#include "Browse/KVVideoPlayerViewController.h"
#include "Model/KVAccountInfo.h"

// Detail screen.
#include "UIFrameworks/WZ/KVFilePreviewViewController_WZ.h"

#include "Shell/KVSetupViewController.h"
#include "UIFrameworks/WZ/KVUploadManagerViewController_WZ.h"
#include "Upload/KVTVListViewController.h"

// The picture previewer.
#include "Browse/KVPicPreviewViewController.h"
#include "Platform/UI/NavigationController.h"

void KVRegisterScreens()
{
    using namespace KVScreenMakers;

    // Previewers and players: documents in the tablet's detail pane, music and video from the
    // local file in both layouts, and a server's stream in the movie player with our rotation rules.
    // The tablet players are titled with the file the session is acting on.
    static const auto previewerTitle = [] {
        const KVFileListItemDescPtr item = KVAccountInfo::sharedKVAccountInfo().curFileInOperation();
        return item ? item->itemName() : QString();
    };
    setViewerMaker(KVViewerKind::Document, [](const KVViewerArgs &args) -> ViewController * {
        return new KVDocPreviewViewController(KVFileOpenViewController::tabletLayout, args.item);
    });
    setViewerMaker(KVViewerKind::Music, [](const KVViewerArgs &args) -> ViewController * {
        auto *player = new KVMusicPlayerViewController(args.tablet ? KVFileOpenViewController::tabletLayout
                                                                   : KVFileOpenViewController::phoneMusicLayout);
        player->setDesc(args.item);
        player->setPathName(args.path);
        if (args.tablet) {
            player->setName(args.item ? args.item->itemName() : QString());
            player->setIsShowSaveBtn(false);
            player->setTitle(previewerTitle());
        }
        return player;
    });
    setViewerMaker(KVViewerKind::Video, [](const KVViewerArgs &args) -> ViewController * {
        auto *player = new KVVideoPlayerViewController(
            args.tablet ? KVFileOpenViewController::tabletLayout : QString(), args.item);
        player->setPathName(args.path);
        if (args.tablet)
            player->setTitle(previewerTitle());
        return player;
    });
    setViewerMaker(KVViewerKind::Stream, [](const KVViewerArgs &args) -> ViewController * {
        return DirectionMPMoviePlayerViewController::withStream(args.streamURL);
    });

    // The picture previewer: the tablet's detail pane shows it as it is; a phone presents it in a
    // stack of its own, so the thumbnail grid is pushed there.
    setViewerMaker(KVViewerKind::Pictures, [](const KVViewerArgs &args) -> ViewController * {
        auto *previewer = new KVPicPreviewViewController(args.items, args.index);
        if (args.tablet)
            return previewer;
        return KVPicPreviewViewController::inOwnStack(previewer);
    });
    // The thumbnail grid's previewer: pushed on the stack the grid stands in (on a phone the
    // previewer's own), so never in a stack of its own.
    setViewerMaker(KVViewerKind::PicturePreviewer, [](const KVViewerArgs &args) -> ViewController * {
        return new KVPicPreviewViewController(args.items, args.index);
    });

    // Detail screen and file actions: the phone's screen of one file or folder, in both modes.
    setViewerMaker(KVViewerKind::Detail, [](const KVViewerArgs &args) -> ViewController * {
        return new KVFilePreviewViewController_WZ(args.detail);
    });

    // Favourites: the list of the files kept on this device, in both layouts.
    setTabMaker(KVMainTab::Favourites, [] { return new KVLocalDiskViewController; });

    // Upload: the upload tab, which opens the album picker, recorder, upload list and folder picker.
    setTabMaker(KVMainTab::Upload, [] { return new KVUploadManagerViewController_WZ; });

    // Settings, account and TV-space screens: the TV-space tab (Brenmo) and the settings tab.
    setTabMaker(KVMainTab::TVSpace, [] { return new KVTVListViewController; });
    setTabMaker(KVMainTab::Settings, [] { return new KVSetupViewController; });
}
