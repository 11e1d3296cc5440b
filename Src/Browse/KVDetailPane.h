#pragma once
// What the tablet screens ask of the split view's detail pane. The tablet shell's split view
// implements it; the screens find it as the root of their window (KVFileOpener::detailPane).
#include "Model/KVFileListItemDesc.h"

#include <QList>
#include <QString>

class NavigationController;
class ViewController;

class KVDetailPane
{
public:
    virtual ~KVDetailPane() = default;

    virtual void showPicPreviewControllerWithItems(const QList<KVFileListItemDescPtr> &items, int index) = 0;
    virtual void showMusicPlayerController(const KVFileListItemDescPtr &item, const QString &pathName) = 0;
    virtual void showVideoPlayerController(const KVFileListItemDescPtr &item, const QString &pathName) = 0;
    virtual void showDocPreviewController(const KVFileListItemDescPtr &item) = 0;
    // After a deletion: a pane that shows the deleted item shows the welcome screen again.
    virtual void refreshDetailViewController(const KVFileListItemDescPtr &deleted) = 0;
    // The welcome screen as the only screen of the detail stack, with nothing behind it to go back
    // to: what a pane shows once its item is gone or could not be shown. By default nothing.
    virtual void showWelcomeDetail() {}
    // After a file was kept: the favourites list, when it is on top of its tab, re-reads the store.
    virtual void refreshLocalDiskViewController() {}
    // The detail pane's navigation stack, whose screens a download replaces.
    virtual NavigationController *detailNavigationController() const = 0;
    // The screen in a navigation stack of its own, which replaces the detail pane's stack. By
    // default it becomes the only screen of the present stack.
    virtual void showInNewDetailStack(ViewController *screen);
};
