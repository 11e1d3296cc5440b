#pragma once
// The TV space: the TV recordings (the TV-space tab) and, behind its right bar button, the history
// of files pushed to the TV. Both are plain lists with a pull-to-refresh header, drawn by the
// file-list helper. The recordings list offers the binding screens when the server says the
// Selvane or the TV account is not bound.
#include "Platform/UI/AlertView.h"
#include "Platform/UI/PullRefreshView.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/ViewController.h"
#include "Protocol/KVTVListItemDesc.h"
#include "Protocol/KVTVTaskItemDesc.h"
#include "Kit/UI/KVScreenRequests.h"

#include <QPointer>

// What the two lists share: the table, its header, the overlay and the refresh state.
class KVTVSpaceListViewController : public ViewController,
                                    public KorvelWebServiceDelegate,
                                    public TableViewDataSource,
                                    public TableViewDelegate,
                                    public PullRefreshDelegate
{
    Q_OBJECT
public:
    ~KVTVSpaceListViewController() override;

    TableView *tableView() const { return m_tableView; }
    KVScreenRequests &requests() { return m_requests; }
    bool isReloading() const { return m_reloading; }

    virtual void refreshFileList() = 0;
    void reloadTableViewDataSource() { m_reloading = true; }
    void doneLoadingTableViewData();

    bool handlesServiceFailures() const override { return true; }
    void onServiceReturnFailed(const QVariant &tag) override;

    int numberOfSectionsInTableView(TableView *) override { return 1; }
    void didSelectRowAtIndexPath(TableView *table, const IndexPath &path) override;
    void scrollViewDidScroll(ScrollView *scrollView) override;
    void scrollViewDidEndDragging(ScrollView *scrollView, bool willDecelerate) override;

    void pullRefreshDidTrigger(PullRefreshView *, int position) override;
    bool pullRefreshIsLoading(PullRefreshView *) override { return m_reloading; }

protected:
    explicit KVTVSpaceListViewController(QObject *parent);
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    KorvelWebService &webService() { return m_requests.service(); }
    QString authCode() const;
    // Shows the overlay and sends; a refused request hides it again at once.
    void sendWithOverlay(const std::function<int()> &sender);
    void doneLoadingOnNextTurn();

private:
    TableView *m_tableView = nullptr;
    PullRefreshView *m_refreshTableHeaderView = nullptr;
    bool m_reloading = false;
    KVScreenRequests m_requests{this, this};
};

class KVTVListViewController : public KVTVSpaceListViewController, public AlertViewDelegate
{
    Q_OBJECT
public:
    static constexpr int zrbAlertTag = 100;
    static constexpr int tvAlertTag = 101;

    explicit KVTVListViewController(QObject *parent = nullptr);
    ~KVTVListViewController() override;

    QList<KVTVListItemDescPtr> items() const { return m_items; }
    void setItems(const QList<KVTVListItemDescPtr> &items) { m_items = items; }
    AlertView *synTVAlertView() const { return m_synTVAlertView; }

    void getTVList();
    void refreshFileList() override;
    void checkIfBind();
    void onBtnTVTaskClick();

    void onServiceReturn_GetTVList(int status, const KorvelServiceReply &result, const QVariant &tag) override;
    void onServiceReturnFailed(const QVariant &tag) override;

    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &path) override;

    void willDismissWithButtonIndex(AlertView *alert, int buttonIndex) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

private:
    // Sends the list request unless one is out; the request id, or -1 when nothing was sent.
    int sendListRequest();
    void showBindAlert(const QString &message, int tag);

    QList<KVTVListItemDescPtr> m_items;
    QPointer<AlertView> m_synTVAlertView;
    // A list request is out: an appearance or a pull meanwhile sends no other, its reply serves.
    bool m_listRequestOut = false;
    // A reply asked for a binding while a screen covered the list: the check runs on its return.
    bool m_bindCheckPending = false;
};

class KVUploadTVInDBViewController : public KVTVSpaceListViewController
{
    Q_OBJECT
public:
    explicit KVUploadTVInDBViewController(QObject *parent = nullptr);

    QList<KVTVTaskItemDescPtr> items() const { return m_items; }
    void setItems(const QList<KVTVTaskItemDescPtr> &items) { m_items = items; }

    void onBtnItemBackClick();
    void refreshFileList() override;

    void onServiceReturn_GetTVTask(int status, const KorvelServiceReply &result, const QVariant &tag) override;

    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &path) override;

protected:
    void viewDidLoad() override;

private:
    QList<KVTVTaskItemDescPtr> m_items;
};
