#pragma once
// The phone folder list: the shared folder list with a path label above the rows, the
// detail-disclosure buttons that open the details-only screen, and the phone routing of a tapped
// file (a video streams in the Brenmo edition).
#include "UIFrameworks/WZ/KVFolderListController_WZ.h"

class KVFileDownloadProgressViewController;
class Label;

class KVFileListViewController_WZ : public KVFolderListController_WZ
{
    Q_OBJECT
public:
    KVFileListViewController_WZ(const QList<KVFileListItemDescPtr> &items, const KVFileListItemDescPtr &desc,
                                QObject *parent = nullptr);

    Label *fullPathLabel() const { return m_fullPathLabel; }

    // After the detail screen renamed the selected item.
    void setSelectedItemDescFileName(const QString &newName);
    // The routing's download screen ended.
    void onDownloadFinished(KVFileDownloadProgressViewController *screen);
    void onDownloadFailed(const QString &message);

    void accessoryButtonTappedForRowWithIndexPath(TableView *table, const IndexPath &path) override;
    bool shouldAutorotateToInterfaceOrientation(int orientation) override;

protected:
    void viewDidLoad() override;
    QRect tableFrame() const override;
    void openFile(const KVFileListItemDescPtr &item) override;
    KVFolderListController_WZ *makeSubfolderScreen(const QList<KVFileListItemDescPtr> &items,
                                                   const KVFileListItemDescPtr &desc) override;
    void scheduleRefresh() override;
    void searchFailed(const QString &message) override;

private:
    static constexpr int pathLabelHeight = 30;
    Label *m_fullPathLabel = nullptr;
};
