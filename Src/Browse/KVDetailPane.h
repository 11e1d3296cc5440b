#pragma once
// What the tablet folder list asks of the split view's detail pane. The tablet shell's split view
// implements it; the list finds it as the root of its window.
#include "Model/KVFileListItemDesc.h"

#include <QList>
#include <QString>

class NavigationController;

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
    // The detail pane's navigation stack, whose screens a download replaces.
    virtual NavigationController *detailNavigationController() const = 0;
};
