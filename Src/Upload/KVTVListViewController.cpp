#include "Upload/KVTVListViewController.h"

#include "Analytics/KVAnalyticsEvent.h"
#include "Kit/Function.h"
#include "Kit/Setting.h"
#include "Kit/UI/KVImage.h"
#include "Kit/UI/Msg.h"
#include "Kit/UI/Quip.h"
#include "Kit/UI/jLibAdditions.h"
#include "Model/KVAccountInfo.h"
#include "Platform/Core/KVMainThread.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/View.h"
#include "Protocol/KorvelWebServiceHelper.h"
#include "Shell/KVBindViewControllers.h"
#include "UIFrameworks/WZ/KVHelper_WZ.h"

namespace {

KVKorvelUserInfoPtr profile()
{
    // May be null, so callers test the result before they use it.
    return KVAccountInfo::sharedKVAccountInfo().KVUserInfo();
}
} // namespace

// ---- What the two lists share

KVTVSpaceListViewController::KVTVSpaceListViewController(QObject *parent)
    : ViewController(parent)
{}

KVTVSpaceListViewController::~KVTVSpaceListViewController() = default;

void KVTVSpaceListViewController::viewDidLoad()
{
    QWidget *root = view();
    m_tableView = new TableView(TableView::Plain, root);
    View::setFrame(m_tableView, View::bounds(root));
    View::setAutoresizingMask(m_tableView, View::FlexibleWidth | View::FlexibleHeight);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);

    // Just above the table's content.
    const int height = m_tableView->height();
    m_refreshTableHeaderView = new PullRefreshView(PullRefreshView::Header, m_tableView);
    // The header is as tall as the table and sits at a negative offset: for a table 600 high it
    // covers -600 to 0, so it comes into sight only when the content is pulled down.
    m_tableView->setSubviewFrame(m_refreshTableHeaderView, {0, -height, root->width(), height});
    m_refreshTableHeaderView->setDelegate(this);
    m_refreshTableHeaderView->refreshLastUpdatedDate();

    m_requests.loading();
}

void KVTVSpaceListViewController::viewDidLayoutSubviews()
{
    // Layout can be asked for before viewDidLoad() has created the table.
    if (m_tableView)
        View::setFrame(m_tableView, View::bounds(view()));
}

QString KVTVSpaceListViewController::authCode() const
{
    return KVAccountInfo::sharedKVAccountInfo().authCode();
}

void KVTVSpaceListViewController::sendWithOverlay(const std::function<int()> &sender)
{
    // The overlay goes up before the request. A negative result means that nothing was sent and no
    // reply will come to take it down, so it is hidden at once; otherwise the reply handlers hide
    // it.
    m_requests.showBusy();
    if (sender() < 0)
        m_requests.hideBusy();
}

void KVTVSpaceListViewController::doneLoadingOnNextTurn()
{
    // Queued rather than called directly, so the caller's own work, such as handling a reply or a
    // dismissed alert, is over before the header closes and the table reloads.
    afterDelay(0, this, [this] { doneLoadingTableViewData(); });
}

void KVTVSpaceListViewController::doneLoadingTableViewData()
{
    // Every pull has to end here, whether it brought new rows, failed or sent nothing; otherwise
    // the header stays in its loading state.
    m_reloading = false;
    m_refreshTableHeaderView->dataSourceDidFinishLoading(m_tableView);
    m_tableView->reloadData();
}

void KVTVSpaceListViewController::onServiceReturnFailed(const QVariant &)
{
    m_requests.hideBusy();
    Msg::show(KorvelNoNetworkMessage(), view());
    doneLoadingOnNextTurn();
}

void KVTVSpaceListViewController::didSelectRowAtIndexPath(TableView *table, const IndexPath &path)
{
    // Tapping a row opens nothing in the base class; the highlight is simply taken away again.
    table->deselectRowAtIndexPath(path, true);
}

void KVTVSpaceListViewController::scrollViewDidScroll(ScrollView *scrollView)
{
    // The header has no scroll events of its own. It follows the pull only because the table's
    // delegate passes on both the scrolling and the end of the drag.
    m_refreshTableHeaderView->scrollViewDidScroll(scrollView);
}

void KVTVSpaceListViewController::scrollViewDidEndDragging(ScrollView *scrollView, bool)
{
    m_refreshTableHeaderView->scrollViewDidEndDragging(scrollView);
}

void KVTVSpaceListViewController::pullRefreshDidTrigger(PullRefreshView *, int)
{
    reloadTableViewDataSource();
    // The loading state is set first and the request follows on a later turn. refreshFileList()
    // may end the pull immediately if nothing can be sent, and that must come after the state was
    // set.
    afterDelay(0, this, [this] { refreshFileList(); });
}

// ---- The TV recordings

KVTVListViewController::KVTVListViewController(QObject *parent)
    : KVTVSpaceListViewController(parent)
{
    Setting::sharedSetting().AnalyEvent(KVAnalyticsEventKey::tv_files);
}

KVTVListViewController::~KVTVListViewController()
{
    // Deleted in the destructor's body, while this object, which the alert has as its delegate, is
    // still whole.
    delete m_synTVAlertView;
}

void KVTVListViewController::viewDidLoad()
{
    KVTVSpaceListViewController::viewDidLoad();
    jLibAdditions::setRightNavBtnItemBackgroundImage(this, KVImage::named(QStringLiteral("btn_tvtask.png")), 0,
                                                     QString(), [this] { onBtnTVTaskClick(); });
    const Function &function = Function::sharedFunction();
    // With a connection and a login, both bindings are taken as present from the start.
    // checkIfBind() asks only about an empty value, so no alert appears until something, such as
    // an error reply, clears one of them.
    if (function.checkInternet() && !function.isEmptyOrNil(authCode())) {
        if (KVKorvelUserInfoPtr user = profile()) {
            user->setBindZRB(QStringLiteral("YES"));
            user->setBindTV(QStringLiteral("YES"));
        }
    }
}

void KVTVListViewController::viewWillAppear(bool)
{
    Setting::sharedSetting().checkIsLogin();
}

void KVTVListViewController::viewDidAppear(bool)
{
    // Coming back to the list closes a pull that was left open. An empty list is requested again
    // at each appearance; a filled one is kept, and only a binding check put off while covered is
    // made up for.
    doneLoadingOnNextTurn();
    if (m_items.isEmpty())
        getTVList(); // its reply runs the binding check
    else if (m_bindCheckPending)
        checkIfBind();
}

int KVTVListViewController::sendListRequest()
{
    // Gives -1, the same as a request that could not be sent. Callers that must tell the two apart
    // test m_listRequestOut themselves first.
    if (m_listRequestOut)
        return -1;
    const int request =
        webService().Service_Async_GetTVListAPI(authCode(), QStringLiteral("1000"), QStringLiteral("1"));
    // Set only if the request really went out, as only then will a reply or a failure clear it. A
    // flag set without a request would block every later refresh.
    m_listRequestOut = request >= 0;
    return request;
}

void KVTVListViewController::getTVList()
{
    // Without this test the -1 from sendListRequest() would make sendWithOverlay() hide the
    // overlay that belongs to the request still out.
    if (m_listRequestOut)
        return;
    sendWithOverlay([this] { return sendListRequest(); });
}

void KVTVListViewController::refreshFileList()
{
    if (m_listRequestOut)
        return; // the reply of the request out ends the pull
    // No overlay is shown here, as the refresh header already tells the user that the list is
    // loading.
    if (sendListRequest() < 0)
        doneLoadingTableViewData(); // nothing was sent: the pull ends at once
}

void KVTVListViewController::onServiceReturnFailed(const QVariant &tag)
{
    // Cleared before the common handling, so that the list can be requested again after a failure.
    m_listRequestOut = false;
    KVTVSpaceListViewController::onServiceReturnFailed(tag);
}

void KVTVListViewController::onBtnTVTaskClick()
{
    if (NavigationController *navigation = navigationController())
        navigation->pushViewController(new KVUploadTVInDBViewController, true);
}

void KVTVListViewController::onServiceReturn_GetTVList(int status, const KorvelServiceReply &result,
                                                       const QVariant &)
{
    m_listRequestOut = false;
    const KorvelReplyOutcome outcome = KorvelReplyOutcome::of(status, result);
    if (requests().replyIsOk(outcome, KVReplyTexts::errorRefusals(), view())) {
        m_items = KorvelWebServiceHelper::parseGetTVListResult(result);
        tableView()->reloadData();
    } else if (outcome.isError()) {
        KVScreenRequests::clearBindingFor(outcome); // "700" and "701": the check below asks
    }
    checkIfBind();
    doneLoadingOnNextTurn();
}

void KVTVListViewController::checkIfBind()
{
    // Covered (a binding screen opened from an earlier alert, the push history): no alert over
    // that screen; the check runs when the list is on view again.
    m_bindCheckPending = appearance() != Appearance::Appeared;
    if (m_bindCheckPending)
        return;
    // At most one question per check, with the account before the TV space: if both are empty,
    // only the account alert appears. A missing profile counts as an account that is not bound.
    const KVKorvelUserInfoPtr user = profile();
    const Function &function = Function::sharedFunction();
    if (!user || function.isEmptyOrNil(user->bindZRB()))
        showBindAlert(QStringLiteral("您还未绑定Selvane账号"), zrbAlertTag);
    else if (function.isEmptyOrNil(user->bindTV()))
        showBindAlert(QStringLiteral("您还未绑定电视空间"), tvAlertTag);
}

void KVTVListViewController::showBindAlert(const QString &message, int tag)
{
    // One binding alert at a time: a newer one takes the older one's place.
    if (m_synTVAlertView && m_synTVAlertView->isVisible())
        m_synTVAlertView->dismissWithClickedButtonIndex(m_synTVAlertView->cancelButtonIndex(), false);
    delete m_synTVAlertView;
    m_synTVAlertView = new AlertView(QStringLiteral("提示"), message, this, QStringLiteral("取消"),
                                     {QStringLiteral("立即绑定")}, this);
    // The tag is how willDismissWithButtonIndex() later knows which binding screen to open.
    m_synTVAlertView->setTag(tag);
    m_synTVAlertView->show();
}

void KVTVListViewController::willDismissWithButtonIndex(AlertView *alert, int buttonIndex)
{
    // Only the current alert counts; an answer from any other one is ignored.
    if (alert != m_synTVAlertView)
        return;
    NavigationController *navigation = navigationController();
    // Index 1 is the bind button. Any other answer, or a screen outside a navigation stack, just
    // ends the pull and stays on the list.
    if (buttonIndex == 1 && navigation) {
        if (alert->tag() == zrbAlertTag)
            navigation->pushViewController(new KVBindZRBViewController, true);
        else if (alert->tag() == tvAlertTag)
            navigation->pushViewController(new KVBindTVViewController, true);
        return;
    }
    doneLoadingOnNextTurn();
}

int KVTVListViewController::numberOfRowsInSection(TableView *table, int)
{
    if (table != tableView())
        return 0;
    // An empty list still has one row, so cellForRowAtIndexPath() can be called with no items
    // behind row 0. With 5 items there are 5 rows.
    return m_items.isEmpty() ? 1 : int(m_items.size());
}

TableViewCell *KVTVListViewController::cellForRowAtIndexPath(TableView *table, const IndexPath &path)
{
    return KVHelper_WZ::showTVListItemCell(m_items, table, path);
}

// ---- The push history

KVUploadTVInDBViewController::KVUploadTVInDBViewController(QObject *parent)
    : KVTVSpaceListViewController(parent)
{
    Setting::sharedSetting().AnalyEvent(KVAnalyticsEventKey::upload_tv_tasks);
}

void KVUploadTVInDBViewController::viewDidLoad()
{
    KVTVSpaceListViewController::viewDidLoad();
    jLibAdditions::setNavTitle(this, QStringLiteral("导入电视空间历史"), Qt::white);
    jLibAdditions::setLeftNavBtnItemBackgroundImage(this, KVImage::named(QStringLiteral("wz_nav_leftbtn.png")), 0,
                                                    QStringLiteral("返回"), [this] { onBtnItemBackClick(); });
    // Requested once, on loading; later requests come only from a pull. This list keeps no flag
    // for a request that is out, unlike the recordings list.
    sendWithOverlay([this] { return webService().Service_Async_GetTVTaskAPI(authCode()); });
}

void KVUploadTVInDBViewController::onBtnItemBackClick()
{
    if (NavigationController *navigation = navigationController())
        navigation->popViewController(true);
}

void KVUploadTVInDBViewController::refreshFileList()
{
    // As nothing was sent, no reply will come to end the pull, so it is ended here.
    if (webService().Service_Async_GetTVTaskAPI(authCode()) < 0)
        doneLoadingTableViewData();
}

void KVUploadTVInDBViewController::onServiceReturn_GetTVTask(int status, const KorvelServiceReply &result,
                                                             const QVariant &)
{
    if (requests().replyIsOk(KorvelReplyOutcome::of(status, result), KVReplyTexts::errorRefusals(), view(),
                             QuipGravityTop)) {
        m_items = KorvelWebServiceHelper::parseGetTVTaskResult(result);
        tableView()->reloadData();
    }
    doneLoadingOnNextTurn();
}

int KVUploadTVInDBViewController::numberOfRowsInSection(TableView *table, int)
{
    if (table != tableView())
        return 0;
    // The same rule as in the recordings list: one row stands in for an empty history, and the
    // cell helper is then given an empty list.
    return m_items.isEmpty() ? 1 : int(m_items.size());
}

TableViewCell *KVUploadTVInDBViewController::cellForRowAtIndexPath(TableView *table, const IndexPath &path)
{
    return KVHelper_WZ::showTVTaskItemCell(m_items, table, path);
}
