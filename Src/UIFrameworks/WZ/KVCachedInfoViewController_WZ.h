#pragma once
// The storage information: the size of the cache folder, of the user's download copies and of the
// user's favourites (summed on threads of their own), and the clear-cache action, which removes
// the user's download copies, the thumbnail grid's pictures and the user's folder listings, and
// keeps the favourites.
#include "Platform/UI/AlertView.h"
#include "Platform/UI/TableViewController.h"

#include <QPointer>
#include <optional>

class KVCachedInfoViewController_WZ : public TableViewController, public AlertViewDelegate
{
    Q_OBJECT
public:
    explicit KVCachedInfoViewController_WZ(QObject *parent = nullptr);
    ~KVCachedInfoViewController_WZ() override;

    // The sums' deliveries; until one has come its rows read "--".
    void showSumOfCachedFile(qint64 sum);
    void showSumOfSavedFile(qint64 sum);
    std::optional<qint64> sumOfCachedFilesSize() const { return m_sumOfCachedFilesSize; }
    std::optional<qint64> sumOfSavedFilesSize() const { return m_sumOfSavedFilesSize; }
    void onBackBtnItemClick();

    int numberOfSectionsInTableView(TableView *) override { return 3; }
    int numberOfRowsInSection(TableView *, int section) override { return section == 1 ? 2 : 1; }
    QString titleForHeaderInSection(TableView *, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, const IndexPath &path) override;
    void didSelectRowAtIndexPath(TableView *tableView, const IndexPath &path) override;
    bool shouldAutorotateToInterfaceOrientation(int orientation) override;
    int supportedInterfaceOrientations() override;

    void didDismissWithButtonIndex(AlertView *alert, int buttonIndex) override;

protected:
    void viewDidLoad() override;

private:
    void askForSums();
    void cleanCache();

    std::optional<qint64> m_sumOfCachedFilesSize;
    std::optional<qint64> m_sumOfSavedFilesSize;
    QPointer<AlertView> m_cleanAlert;
};
