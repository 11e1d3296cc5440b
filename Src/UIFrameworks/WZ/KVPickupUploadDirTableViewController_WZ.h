/*
 * Acts as data source and delegate of its own table, as receiver of the service replies and as
 * delegate of the alert. The table's length comes straight from the item list held here, and
 * requests run through one KVScreenRequests member bound to this screen, which also supplies the
 * busy overlay. The two ways out lead to two screens that are held weakly, since the picker does
 * not own them.
 */
#pragma once
// The upload folder picker: the sub-folders of one remote folder; a tap lists a sub-folder and
// pushes a picker for it, so the stack holds one picker per level. "选择此目录" makes the shown
// folder the upload target and returns to the screen that asked; "取消" returns without change;
// "新建目录" creates a folder in the shown one.
#include "Model/KVFileListItemDesc.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/ViewController.h"
#include "Kit/UI/KVScreenRequests.h"
#include "Protocol/KorvelWebService.h"

#include <QPointer>
#include <memory>

class Button;
class Loading;
class Toolbar;

class KVPickupUploadDirTableViewController_WZ : public ViewController,
                                               public TableViewDataSource,
                                               public TableViewDelegate,
                                               public KorvelWebServiceDelegate,
                                               public AlertViewDelegate
{
    Q_OBJECT
public:
    // The listing and the folder it belongs to are both passed in, so the first rows need no
    // request of this screen. The upload tab passes itself for both screens, so leaving with or
    // without a choice ends on the same one.
    KVPickupUploadDirTableViewController_WZ(ViewController *cancledToViewCtrl, ViewController *selectedToViewCtrl,
                                           const QList<KVFileListItemDescPtr> &items,
                                           const KVFileListItemDescPtr &desc, QObject *parent = nullptr);
    ~KVPickupUploadDirTableViewController_WZ() override;

    QString nibName() const { return QStringLiteral("KVPickupUploadDirTableViewController_WZ_iPhone"); }
    QList<KVFileListItemDescPtr> items() const { return m_items; }
    KVFileListItemDescPtr desc() const { return m_desc; }
    ViewController *cancledToViewCtrl() const { return m_cancledToViewCtrl; }
    ViewController *selectedbackToViewCtrl() const { return m_selectedbackToViewCtrl; }
    TableView *tableView() const { return m_tableView; }
    Toolbar *toolbarBottom() const { return m_toolbarBottom; }
    Button *createDirBarBtnItem() const { return m_createDirBtn; }
    Button *selectDirBarBtnItem() const { return m_selectDirBtn; }
    Loading *busyOverlay() { return m_requests.loading(); }

    void btnBackClick();
    void btnCancledClick();
    void selectedDirBarBtnItemClick();
    void createDirBarBtnItemClick();
    void showToast(QWidget *inView, const QString &msg);

    // Read from the list at the time of the call: after the list changes, the table has to be
    // reloaded before it asks for rows again.
    int numberOfRowsInSection(TableView *, int) override { return int(m_items.size()); }
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &path) override;
    void didSelectRowAtIndexPath(TableView *table, const IndexPath &path) override;

    void clickedButtonAtIndex(AlertView *alert, int buttonIndex) override;

    bool handlesServiceFailures() const override { return true; }
    void onServiceReturnFailed(const QVariant &tag) override;
    void onServiceReturn_GetFileList(int status, const KorvelServiceReply &result, const QVariant &tag) override;
    void onServiceReturn_CreateDir(int status, const KorvelServiceReply &result, const QVariant &tag) override;

    bool shouldAutorotateToInterfaceOrientation(int) override { return true; }

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

private:
    void updateUI(bool show);
    static QList<KVFileListItemDescPtr> foldersOf(const QList<KVFileListItemDescPtr> &items);

    // The entries are shared pointers, so the copy returned by items() is a new list of the same
    // descriptors, and a change to one shows in both.
    QList<KVFileListItemDescPtr> m_items;
    KVFileListItemDescPtr m_desc;
    KVFileListItemDescPtr m_curDesc;
    // QPointer turns null when the screen is destroyed, so both pointers need a check before use.
    QPointer<ViewController> m_cancledToViewCtrl;
    QPointer<ViewController> m_selectedbackToViewCtrl;
    TableView *m_tableView = nullptr;
    Toolbar *m_toolbarBottom = nullptr;
    Button *m_createDirBtn = nullptr;
    Button *m_selectDirBtn = nullptr;
    // Declared last and so destroyed first of the members, while the lists and pointers above
    // still exist.
    KVScreenRequests m_requests{this, this};
};
