#pragma once
// The favourites tab ("收藏夹"): the files the logged-in user keeps on this device, read from the
// local store through a connection of the screen's own, opened in their viewers without any
// network access, deleted one by one in edit mode or all at once. The one tab left enabled
// offline. Main thread only.
#include "Browse/KVShowsItem.h"
#include "Model/KVFileListItemDesc.h"
#include "Platform/UI/TableViewController.h"

#include <QHash>
#include <QList>
#include <QPixmap>

class Button;

class KVLocalDiskViewController : public TableViewController, public KVReloadable
{
    Q_OBJECT
public:
    explicit KVLocalDiskViewController(QObject *parent = nullptr);

    const QList<KVFileListItemDescPtr> &localFiles() const { return m_localFiles; }

    // Re-reads the current user's favourites from the store; a missing or unreadable store leaves
    // the list empty.
    void loadFiles();
    // loadFiles and a table reload, after a favourite was added or removed elsewhere.
    void reloadLocalDisk() override;
    // Deletes the favourite at that index; false, with the item kept, when it could not be.
    bool removeFile(int index);

    // The navigation buttons.
    void onClickEditItem();
    void changeIsEditMode();
    void onClickCleanItems();

    Button *editButton() const { return m_editButton; }
    Button *cleanButton() const { return m_cleanButton; }

    int numberOfRowsInSection(TableView *tableView, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) override;
    bool canEditRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) override;
    void commitEditingStyle(TableView *tableView, int editingStyle, const IndexPath &indexPath) override;
    void didSelectRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) override;
    int editingStyleForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) override;

    bool shouldAutorotateToInterfaceOrientation(int orientation) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void prepareUI();
    void setEditButtonTitle(const QString &title);
    // The picture of a favourite drawn into the row's 34-point square; null when it cannot be read.
    QPixmap pictureIcon(const KVFileListItemDescPtr &item);
    void openFavourite(int row);

    QList<KVFileListItemDescPtr> m_localFiles;
    // Row pictures by link path, read once per loading rather than on every scroll.
    QHash<QString, QPixmap> m_pictures;
    Button *m_editButton = nullptr;
    Button *m_cleanButton = nullptr;
};
