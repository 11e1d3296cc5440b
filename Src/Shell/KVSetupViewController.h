#pragma once
// The settings tab: the account (name and used space), the bindings (Brenmo), the settings
// (upload compression, picture browsing, storage, Wi-Fi only), the version, the support address
// and log-out. Online with a session it asks for the disk and (Brenmo) the user information when
// it loads and on every pull-down.
#include "Platform/UI/AlertView.h"
#include "Platform/UI/PullRefreshView.h"
#include "Platform/UI/Switch.h"
#include "Platform/UI/TableViewController.h"
#include "Kit/UI/KVScreenRequests.h"

#include <QPointer>

class KVSetupViewController : public TableViewController,
                              public KorvelWebServiceDelegate,
                              public PullRefreshDelegate,
                              public AlertViewDelegate
{
    Q_OBJECT
public:
    explicit KVSetupViewController(QObject *parent = nullptr);
    ~KVSetupViewController() override;

    // The bindings the binding screens write back; empty or null means not bound.
    QString mobile() const { return m_mobile; }
    void setMobile(const QString &mobile) { m_mobile = mobile; }
    QString email() const { return m_email; }
    void setEmail(const QString &email) { m_email = email; }
    QString ZRB() const { return m_ZRB; }
    void setZRB(const QString &zrb) { m_ZRB = zrb; }
    QString TV() const { return m_TV; }
    void setTV(const QString &tv) { m_TV = tv; }

    // "%.2f GB / %.2f GB" of the used and total byte counts the server gave as text.
    static QString usedSpaceText(const QString &used, const QString &total);
    QString usedSpaceText() const { return usedSpaceText(m_diskUsedSize, m_diskMaxsize); }
    bool isReloading() const { return m_reloading; }
    Switch *wifiSwitch() const { return m_wifiSwitch; }

    void switchValueChanged(bool on);
    // Asks for the disk and user information again (a pull-down).
    void refreshFileList();
    void reloadTableViewDataSource();
    void doneLoadingTableViewData();
    // Log-out: the user's uploads stop, the user's files, listings and stored account go, the
    // session ends, and a new login screen takes the window.
    void switchUser();

    // KorvelWebServiceDelegate
    bool handlesServiceFailures() const override { return true; }
    void onServiceReturn_GetDiskInfo(int status, const KorvelServiceReply &result, const QVariant &tag) override;
    void onServiceReturn_GetUserInfo(int status, const KorvelServiceReply &result, const QVariant &tag) override;
    void onServiceReturnFailed(const QVariant &tag) override;

    // Table
    int numberOfSectionsInTableView(TableView *) override { return 6; }
    int numberOfRowsInSection(TableView *, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, const IndexPath &path) override;
    QString titleForHeaderInSection(TableView *, int section) override;
    int heightForHeaderInSection(TableView *, int section) override;
    int heightForFooterInSection(TableView *, int) override { return 0; }
    void didSelectRowAtIndexPath(TableView *tableView, const IndexPath &path) override;
    void scrollViewDidScroll(ScrollView *scrollView) override;
    void scrollViewDidEndDragging(ScrollView *scrollView, bool willDecelerate) override;

    // PullRefreshDelegate
    void pullRefreshDidTrigger(PullRefreshView *, int position) override;
    bool pullRefreshIsLoading(PullRefreshView *) override { return m_reloading; }

    // AlertViewDelegate
    void clickedButtonAtIndex(AlertView *alert, int buttonIndex) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    bool canSend() const;
    void sendRequests();
    // The failure toast, or the server's message, of a reply that is not "ok".
    void showFailure(const KorvelReplyOutcome &outcome, const char *request);
    void pushScreen(ViewController *screen);
    void doneLoadingOnNextTurn();

    QString m_diskMaxsize;
    QString m_diskUsedSize;
    QString m_userName;
    QString m_mobile;
    QString m_email;
    QString m_ZRB;
    QString m_TV;
    bool m_reloading = false;
    bool m_wifiOnly = true;
    PullRefreshView *m_refreshTableHeaderView = nullptr;
    QPointer<Switch> m_wifiSwitch;
    QPointer<AlertView> m_logoutAlert;
    KVScreenRequests m_requests{this, this};
};
