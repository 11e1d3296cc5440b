#pragma once
// The tablet folder list, in the file tab of the split view's master pane: the shared folder list
// without a path label, opening pictures, documents and music in the detail pane (through the
// tablet download screen when not cached) and streaming videos in every edition.
#include "UIFrameworks/WZ/KVFolderListController_WZ.h"

class KVDetailPane;
class KVDownloadViewController;

class KVFileListTableViewController_WZ : public KVFolderListController_WZ
{
    Q_OBJECT
public:
    KVFileListTableViewController_WZ(const QList<KVFileListItemDescPtr> &items,
                                     const KVFileListItemDescPtr &desc, QObject *parent = nullptr);

    // Opens a tapped file; the tablet favourites list sends its non-picture files here too.
    void onClickFileCellItem(const KVFileListItemDescPtr &item);
    void onDownloadFinished(KVDownloadViewController *screen);
    void onDownloadFailed(KVDownloadViewController *screen);

    bool shouldAutorotateToInterfaceOrientation(int orientation) override;

protected:
    void openFile(const KVFileListItemDescPtr &item) override { onClickFileCellItem(item); }
    KVFolderListController_WZ *makeSubfolderScreen(const QList<KVFileListItemDescPtr> &items,
                                                   const KVFileListItemDescPtr &desc) override;
    void scheduleRefresh() override { refreshFileList(); }
    void searchFailed(const QString &) override {}
    void willRemoveDeletedItem(const KVFileListItemDescPtr &item) override;

private:
    // The split view as the root of this screen's window; null when there is none.
    KVDetailPane *detailPane() const;
};
