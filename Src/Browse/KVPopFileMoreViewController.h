#pragma once
// The tablet previewers' more-actions pop-over: rename and delete the file shown in the detail
// pane. Each button dismisses the pop-over first; the screen lives on in its pop-over to answer the
// dialog and the reply, whose toasts go to the previewer. After a rename the previewer's title and
// the master pane's folder list show the new name; after a delete the detail pane lets the item
// go and the folder list drops the row of that very item (none when it no longer shows it).
#include "Browse/KVItemRenameDelete.h"
#include "Kit/UI/KVScreenRequests.h"
#include "Model/KVFileListItemDesc.h"
#include "Platform/UI/ViewController.h"

#include <QPointer>

class Button;
class KVFileOpenViewController;
class KVFolderListController_WZ;
class Popover;

class KVPopFileMoreViewController : public ViewController
{
    Q_OBJECT
public:
    explicit KVPopFileMoreViewController(QObject *parent = nullptr);
    ~KVPopFileMoreViewController() override;

    // The previewer that opened the pop-over: its item is the file, its view takes the toasts.
    KVFileOpenViewController *parentViewer() const { return m_parent; }
    void setParentViewer(KVFileOpenViewController *viewer) { m_parent = viewer; }
    Popover *popoverController() const { return m_popoverController; }
    void setPopoverController(Popover *popover) { m_popoverController = popover; }

    KVFileListItemDescPtr desc() const { return m_desc; }
    // The folder list of the master pane's file tab, found when the pop-over shows.
    KVFolderListController_WZ *leftFileListView() const { return m_leftFileListView; }
    KVItemRenameDelete &actions() { return m_actions; }
    // The busy overlay over the pop-over while a request is out.
    Loading *loading() { return m_requests.loading(); }

    void onRenameBtnClick();
    void onDeleteBtnClick();

    bool shouldAutorotateToInterfaceOrientation(int orientation) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void findLeftFileListView();
    void renamed(const QString &newName);
    void deleted();

    QPointer<KVFileOpenViewController> m_parent;
    QPointer<Popover> m_popoverController;
    KVFileListItemDescPtr m_desc;
    QPointer<KVFolderListController_WZ> m_leftFileListView;
    KVItemRenameDelete m_actions{m_requests};
    // The actions' requests, over the pop-over; their replies go to the actions.
    KVScreenRequests m_requests{this, &m_actions};
};
