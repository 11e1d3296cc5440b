/*
 * Shows one folder of a disk as a table, with pull-to-refresh at both ends, swipe-to-delete and a
 * search whose results sit in a second table. A tap, swipe or pull leads to an asynchronous
 * request, and an onServiceReturn method later changes the rows or pushes a screen for the
 * subfolder. Both tables use this object as data source and delegate, so the row methods choose
 * between m_items and m_searchItems by the table they are given. m_curSelectedDesc and
 * m_selectedIndex carry the chosen row from the gesture to the reply, and must be set before the
 * request goes out.
 */
#include "UIFrameworks/WZ/KVFolderListController_WZ.h"

#include "Analytics/KVAnalyticsEvent.h"
#include "Kit/Function.h"
#include "Kit/Setting.h"
#include "Kit/UI/KVImage.h"
#include "Kit/UI/Loading.h"
#include "Kit/UI/jLibAdditions.h"
#include "Model/KVAccountInfo.h"
#include "Platform/Core/KVConfig.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/View.h"
#include "Protocol/KorvelReplyOutcome.h"
#include "Protocol/KorvelWebServiceHelper.h"
#include "UIFrameworks/WZ/KVHelper_WZ.h"

namespace {

// These tags go out with a file-list request and come back with its reply, where
// onServiceReturn_GetFileList compares them to tell opening a subfolder from reloading this one.
const QString kTagOpen = QStringLiteral("GetFileList_Normal");
const QString kTagRefresh = QStringLiteral("refresh");

// Asked of the shared account for every request and not kept here, so a request carries the code
// the account holds at that moment.
QString authCode()
{
    return KVAccountInfo::sharedKVAccountInfo().authCode();
}

} // namespace

// The rows come in already fetched, so the first display needs no request. desc is the folder
// being shown and must not be null: viewDidLoad and refreshFileList read it directly.
KVFolderListController_WZ::KVFolderListController_WZ(const QList<KVFileListItemDescPtr> &items,
                                                     const KVFileListItemDescPtr &desc, QObject *parent)
    : ViewController(parent)
    , m_items(items)
    , m_desc(desc)
{
    Setting::sharedSetting().AnalyEvent(KVAnalyticsEventKey::open_dir);
}

KVFolderListController_WZ::~KVFolderListController_WZ() = default;

void KVFolderListController_WZ::viewDidLoad()
{
    QWidget *root = view();
    // The root folder has no level above it, so it gets no back button.
    if (!m_desc->isRoot()) {
        jLibAdditions::setLeftNavBtnItemBackgroundImage(
            this, KVImage::named("wz_nav_leftbtn"), 0, QStringLiteral("返回"), [this] {
                Setting::sharedSetting().AnalyEvent(KVAnalyticsEventKey::upper_level);
                if (NavigationController *nav = navigationController())
                    nav->popViewController(true);
            });
    }

    m_tableView = new TableView(TableView::Plain, root);
    View::setFrame(m_tableView, tableFrame());
    View::setAutoresizingMask(m_tableView, View::FlexibleWidth | View::FlexibleHeight);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);

    // The header is as tall as the table and ends where the first row starts: for a table 400 high
    // it spans -400 to 0, out of sight until the rows are pulled down. The footer gets an empty
    // frame and stays hidden until viewWillAppear places it.
    const int height = m_tableView->height();
    m_refreshHeader = new PullRefreshView(PullRefreshView::Header, m_tableView);
    m_tableView->setSubviewFrame(m_refreshHeader, {0, -height, root->width(), height});
    m_refreshFooter = new PullRefreshView(PullRefreshView::Footer, m_tableView);
    m_tableView->setSubviewFrame(m_refreshFooter, {});
    m_refreshFooter->hide();
    for (PullRefreshView *end : {m_refreshHeader, m_refreshFooter}) {
        end->setDelegate(this);
        end->refreshLastUpdatedDate();
    }

    jLibAdditions::setRightNavBtnItemBackgroundImage(this, KVImage::named("wz_search_btn"), 0, QString(),
                                                     [this] { activeSearchBar(); });

    // Hidden outside a search; the begin and end callbacks of the search display controller show
    // and hide it.
    m_searchBar = new SearchBar(root);
    View::setFrame(m_searchBar, {0, 0, 320, SearchBar::barHeight});
    m_searchBar->hide();
    m_searchBar->setBackgroundImage(KVImage::named("wz_leftnav_bg.png"));
    m_searchBar->setTintColor(QColor::fromRgbF(0.27f, 0.596f, 0.804f, 1.0f));
    m_searchBar->setDelegate(this);
    m_searchDisplayCtrl = new SearchDisplayController(m_searchBar, this);
    m_searchDisplayCtrl->setDelegate(this);
    m_searchDisplayCtrl->setSearchResultsDataSource(this);
    m_searchDisplayCtrl->setSearchResultsDelegate(this);

    jLibAdditions::setNavTitle(this, KVConfig::shared().displayName(), Qt::white);
}

// The table fills the whole view. The cast is there so that this const method can call view().
QRect KVFolderListController_WZ::tableFrame() const
{
    return View::bounds(const_cast<KVFolderListController_WZ *>(this)->view());
}

void KVFolderListController_WZ::viewWillAppear(bool animated)
{
    // Back from a screen pushed over the search: the search has the bar hidden again.
    if (m_barShownOverSearch) {
        // Cleared before the test, so the flag serves one return only, even when the search is no
        // longer active and the bar is left showing.
        m_barShownOverSearch = false;
        NavigationController *nav = navigationController();
        if (nav && m_searchDisplayCtrl->isActive())
            nav->setNavigationBarHidden(true, animated);
    }
    KVAccountInfo &session = KVAccountInfo::sharedKVAccountInfo();
    // Opening a subfolder makes it the session's current folder and upload target. Setting both
    // again on each appearance points them back at this folder after a return.
    session.setCurFileListItemDesc(m_desc);
    session.setCurUploadItemDesc(m_desc);
    Setting::sharedSetting().checkIsLogin();
    placeFooter();
    m_refreshFooter->show();
}

void KVFolderListController_WZ::viewWillDisappear(bool animated)
{
    // The search hides the stack's navigation bar; a screen pushed from its results (a download, a
    // subfolder, a viewer) needs the bar for its title and its way back.
    NavigationController *nav = navigationController();
    // Being in the stack but not on top means another screen now covers this one, as opposed to
    // this one leaving the stack. The flag is set only when the bar was really hidden, so
    // viewWillAppear undoes just what was done here.
    if (nav && m_searchDisplayCtrl && m_searchDisplayCtrl->isActive() && nav->isNavigationBarHidden() &&
        nav->viewControllers().contains(this) && nav->topViewController() != this) {
        nav->setNavigationBarHidden(false, animated);
        m_barShownOverSearch = true;
    }
}

void KVFolderListController_WZ::viewDidLayoutSubviews()
{
    // The table and the header are created before the footer, so once the footer exists all three
    // can be used.
    if (!m_refreshFooter)
        return;
    // Placed for the old size, the footer would stand inside a grown table (above the tab bar, in
    // the master pane) and the header would end short of a taller one.
    const int height = m_tableView->height();
    m_tableView->setSubviewFrame(m_refreshHeader, {0, -height, m_tableView->width(), height});
    placeFooter();
}

// The footer starts below the last row or below the visible area, whichever is lower. With a table
// 480 high, rows totalling 300 put it at 480, and rows totalling 900 put it at 900. It depends on
// the content height, so it has to be placed again after a reload.
void KVFolderListController_WZ::placeFooter()
{
    const int top = std::max(m_tableView->contentSize().height(), m_tableView->height());
    m_tableView->setSubviewFrame(m_refreshFooter, {0, top, m_tableView->width(), view()->height()});
}

// Acts on the navigation controller's view when there is one, so the bar and its buttons are
// blocked along with the rows. Whoever passes false relies on a reply handler to pass true again.
void KVFolderListController_WZ::setTouchesEnabled(bool enabled)
{
    NavigationController *nav = navigationController();
    (nav ? nav->view() : view())->setEnabled(enabled);
}

// A results table of zero height counts as not shown, so the folder's own list is used then.
bool KVFolderListController_WZ::isShowingSearchResults() const
{
    TableView *results = m_searchDisplayCtrl ? m_searchDisplayCtrl->searchResultsTableView() : nullptr;
    return results && results->height() != 0;
}

QList<KVFileListItemDescPtr> KVFolderListController_WZ::shownItems() const
{
    return isShowingSearchResults() ? m_searchItems : m_items;
}

// Any table other than the main one is taken to be the results table.
QList<KVFileListItemDescPtr> KVFolderListController_WZ::itemsOf(const TableView *table) const
{
    return table == m_tableView ? m_items : m_searchItems;
}

// Gives the list on screen and the item's place in it when the item is the selected row; otherwise
// a list of that item alone, at index 0. The null test matters because value() returns null for an
// index such as -1, which a null item would match.
QPair<QList<KVFileListItemDescPtr>, int> KVFolderListController_WZ::listFor(const KVFileListItemDescPtr &item) const
{
    const QList<KVFileListItemDescPtr> shown = shownItems();
    if (item && shown.value(m_selectedIndex) == item)
        return {shown, m_selectedIndex};
    return {{item}, 0};
}

int KVFolderListController_WZ::numberOfRowsInSection(TableView *table, int)
{
    // An empty folder still reports one row, which holds the placeholder. Empty search results
    // report none, and the no-results label speaks for them.
    if (table == m_tableView)
        return m_items.isEmpty() ? 1 : int(m_items.size());
    return int(m_searchItems.size());
}

TableViewCell *KVFolderListController_WZ::cellForRowAtIndexPath(TableView *table, const IndexPath &path)
{
    return KVHelper_WZ::showFileListItemCell(itemsOf(table), table, path);
}

bool KVFolderListController_WZ::canEditRowAtIndexPath(TableView *table, const IndexPath &path)
{
    // The "无内容" row stands for no item: nothing to delete behind it.
    return bool(itemsOf(table).value(path.row));
}

void KVFolderListController_WZ::commitEditingStyle(TableView *table, int editingStyle, const IndexPath &path)
{
    const KVFileListItemDescPtr item = itemsOf(table).value(path.row);
    if (editingStyle != TableView::EditingDelete || !item)
        return;
    // The row the user confirmed, whatever was tapped or swiped before.
    m_curSelectedDesc = item;
    m_selectedIndex = path.row;
    Function &function = Function::sharedFunction();
    // Rights are checked before anything is sent. The row itself stays until the server has
    // confirmed the deletion.
    if (!function.hasRights(item->rights(), KVRightsTypeDelete)) {
        function.AlertView(QStringLiteral("没有权限"));
        return;
    }
    m_requests.showBusy();
    // Folders and files go through different calls, but both are named by diskID and dirID, so
    // dirID identifies a file too. deleteDescItem relies on the same id.
    if (item->isFolder())
        m_requests.service().Service_Async_DeleteDirAPI(authCode(), item->diskID(), item->dirID(), true, "deleteDir");
    else
        m_requests.service().Service_Async_DeleteFileAPI(authCode(), item->diskID(), item->dirID(), true,
                                                 "deleteFile");
}

void KVFolderListController_WZ::didSelectRowAtIndexPath(TableView *table, const IndexPath &path)
{
    const KVFileListItemDescPtr item = itemsOf(table).value(path.row);
    if (m_items.isEmpty() || !item) {
        // -1 stands for no selection, and deleteSelectedDescItem then does nothing.
        m_selectedIndex = -1;
        table->deselectRowAtIndexPath(path, false);
        return;
    }
    m_curSelectedDesc = item;
    m_selectedIndex = path.row;
    item->setFullPath(QStringLiteral("%1/%2").arg(m_desc->fullPath(), item->itemName()));
    if (item->isFolder()) {
        KVAccountInfo::sharedKVAccountInfo().setCurFileListItemDesc(item);
        m_requests.showBusy();
        // The subfolder's rows are fetched first, and its screen is pushed only when the reply
        // with this tag succeeds; the list shown here is left as it is.
        m_requests.service().Service_Async_GetFileListAPI(authCode(), item->diskID(), item->dirID(), true, kTagOpen);
    } else {
        openFile(item);
    }
    table->deselectRowAtIndexPath(path, true);
}

// Removes the selected row from the list on screen and from its table. The member list is replaced
// before the table is told, because the table asks this object for its row count.
void KVFolderListController_WZ::deleteSelectedDescItem()
{
    const bool results = isShowingSearchResults();
    QList<KVFileListItemDescPtr> list = results ? m_searchItems : m_items;
    // Only the row of the very item that was selected, never another one.
    if (m_selectedIndex < 0 || m_selectedIndex >= list.size() || list[m_selectedIndex] != m_curSelectedDesc)
        return;
    const IndexPath row{0, m_selectedIndex};
    list.removeAt(m_selectedIndex);
    m_selectedIndex = -1;
    if (results) {
        m_searchItems = list;
        m_searchDisplayCtrl->searchResultsTableView()->deleteRowsAtIndexPaths({row});
        return;
    }
    m_items = list;
    // Going from two rows to one is a plain row deletion. Going from one to none is not: the
    // placeholder keeps numberOfRowsInSection at 1, so the count would not match a deleted row.
    if (m_items.isEmpty())
        m_tableView->reloadData(); // the row stays as the "无内容" placeholder
    else
        m_tableView->deleteRowsAtIndexPaths({row});
}

// Removes an item that need not be the selected one, by lending its row to deleteSelectedDescItem
// and then restoring the selection. With row 4 selected, deleting row 1 leaves 3 selected, and
// deleting row 6 leaves 4. If the deleted row was the selection, the index stays at -1.
void KVFolderListController_WZ::deleteDescItem(const KVFileListItemDescPtr &item)
{
    if (!item)
        return;
    // A copy of the list, so the reference taken from it below stays valid while the member list
    // is replaced.
    const QList<KVFileListItemDescPtr> list = shownItems();
    for (qsizetype row = 0; row < list.size(); ++row) {
        const KVFileListItemDescPtr &shown = list[row];
        // A reloaded list holds new objects for the same items, so an equal dirID also counts as a
        // match. Empty ids are left out, or two items without an id would pass for the same one.
        if (shown == item || (!item->dirID().isEmpty() && shown->dirID() == item->dirID())) {
            // The selection of another row survives, one place higher when it stood below.
            const KVFileListItemDescPtr selected = m_curSelectedDesc;
            const int selectedIndex = m_selectedIndex;
            m_selectedIndex = int(row);
            m_curSelectedDesc = shown;
            deleteSelectedDescItem();
            if (selected != shown) {
                m_curSelectedDesc = selected;
                m_selectedIndex = selectedIndex > row ? selectedIndex - 1 : selectedIndex;
            }
            return;
        }
    }
}

void KVFolderListController_WZ::activeSearchBar()
{
    m_searchDisplayCtrl->setActive(true, true);
    m_searchBar->setFocus();
}

// Pull-to-refresh at the top, pull-up at the bottom.

PullRefreshView *KVFolderListController_WZ::chosenRefreshView() const
{
    // Every position other than Footer falls to the header.
    return m_refreshPos == PullRefreshView::Footer ? m_refreshFooter : m_refreshHeader;
}

void KVFolderListController_WZ::scrollViewDidScroll(ScrollView *scrollView)
{
    // Scrolling in the results table, or during a search, must not start a refresh of the folder
    // behind it.
    if (scrollView != m_tableView || m_searchDisplayCtrl->isActive())
        return;
    const int offset = m_tableView->contentOffset().y();
    const bool bottomPassed = offset + m_tableView->height() > m_tableView->contentSize().height();
    // The end being pulled hears the scroll, so a pull-down after a pull-up reaches the header.
    // Pulled down, that is the header even when the rows are shorter than the table, whose bottom
    // is then always passed.
    if (offset < 0)
        m_refreshPos = PullRefreshView::Header;
    else if (offset > 0 && bottomPassed)
        m_refreshPos = PullRefreshView::Footer;
    else
        return;
    chosenRefreshView()->scrollViewDidScroll(m_tableView);
}

void KVFolderListController_WZ::scrollViewDidEndDragging(ScrollView *scrollView, bool)
{
    if (scrollView != m_tableView || m_searchDisplayCtrl->isActive())
        return;
    // Offset 0 chooses neither end, even where short rows satisfy the bottom test: with 300 of
    // rows in a table 480 high, 0 + 480 is already greater than 300.
    const int offset = m_tableView->contentOffset().y();
    if (offset >= 1 && offset + m_tableView->height() > m_tableView->contentSize().height())
        m_refreshPos = PullRefreshView::Footer;
    else if (offset <= -1)
        m_refreshPos = PullRefreshView::Header;
    else
        return;
    chosenRefreshView()->scrollViewDidEndDragging(m_tableView);
}

// The position is stored so that doneLoadingTableViewData later resets the same end that was
// pulled. Touches stay off until a file-list reply or a failed request turns them on again.
void KVFolderListController_WZ::pullRefreshDidTrigger(PullRefreshView *, int position)
{
    m_refreshPos = position;
    setTouchesEnabled(false);
    m_reloading = true;
    scheduleRefresh();
}

// Asks for this folder by its own ids, whatever row is selected. The reply replaces the whole list
// rather than adding to it.
void KVFolderListController_WZ::refreshFileList()
{
    Setting::sharedSetting().AnalyEvent(KVAnalyticsEventKey::refresh_file_list);
    m_requests.service().Service_Async_GetFileListAPI(authCode(), m_desc->diskID(), m_desc->dirID(), true,
                                              kTagRefresh);
}

// Runs after each file-list reply, successful or not, and after a failed request, so the pulled
// end does not stay in its loading state. The footer moves last, since the reload may have changed
// the content height.
void KVFolderListController_WZ::doneLoadingTableViewData()
{
    m_reloading = false;
    chosenRefreshView()->dataSourceDidFinishLoading(m_tableView);
    placeFooter();
}

// Search over the whole disk.

void KVFolderListController_WZ::searchDisplayControllerWillBeginSearch(SearchDisplayController *)
{
    m_searchBar->show();
    // Drops the rows of the previous search, so a new one starts empty.
    m_searchItems.clear();
}

void KVFolderListController_WZ::searchDisplayControllerDidEndSearch(SearchDisplayController *)
{
    m_searchBar->hide();
}

void KVFolderListController_WZ::willShowSearchResultsTableView(SearchDisplayController *, TableView *)
{
    // Typing sends no request, so until the button is pressed the empty table prompts the user to
    // press it. A search that finds nothing replaces this text.
    m_searchDisplayCtrl->noResultsLabel()->setText(QStringLiteral("点击搜索按钮开始搜索"));
}

void KVFolderListController_WZ::searchBarSearchButtonClicked(SearchBar *bar)
{
    Setting::sharedSetting().AnalyEvent(KVAnalyticsEventKey::search_file);
    // Input made only of spaces becomes empty here and sends nothing.
    const QString words = bar->text().trimmed();
    if (words.isEmpty())
        return;
    const KVKorvelUserInfoPtr user = KVAccountInfo::sharedKVAccountInfo().KVUserInfo();
    if (!user)
        return;
    // The search starts from the user's storage folder, not from the folder on screen, so a result
    // may lie outside m_items.
    m_requests.service().Service_Async_FileSearchAPI(authCode(), user->diskID(), user->myStorageDirID(), words, true,
                                             "fileSearchAPI");
}

// Replies.

void KVFolderListController_WZ::onServiceReturn_GetFileList(int status, const KorvelServiceReply &result,
                                                            const QVariant &tag)
{
    // Done before the outcome is looked at, so a refused or failed reply also gives the screen
    // back to the user.
    setTouchesEnabled(true);
    const KorvelReplyOutcome outcome = KorvelReplyOutcome::of(status, result);
    // Left empty unless the server reported missing rights to the folder.
    const QString refused =
        outcome.hasCode(KorvelServiceErrorCode::NoDirRights) ? QStringLiteral("对此目录没有权限") : QString();
    if (m_requests.replyIsOk(outcome, {KorvelNoNetworkMessage(), refused}, view())) {
        if (tag.toString() == kTagRefresh) {
            m_items = KorvelWebServiceHelper::parseGetFileListResult(result);
            m_tableView->reloadData();
        } else if (tag.toString() == kTagOpen && m_curSelectedDesc) {
            KVAccountInfo &session = KVAccountInfo::sharedKVAccountInfo();
            session.setCurFileListItemDesc(m_curSelectedDesc);
            session.setCurUploadItemDesc(m_curSelectedDesc);
            if (NavigationController *nav = navigationController()) {
                nav->pushViewController(
                    makeSubfolderScreen(KorvelWebServiceHelper::parseGetFileListResult(result), m_curSelectedDesc),
                    true);
            }
        }
    }
    doneLoadingTableViewData();
}

void KVFolderListController_WZ::onServiceReturn_FileSearch(int status, const KorvelServiceReply &result,
                                                           const QVariant &)
{
    // By hand: no overlay to hide, and each layout shows a failed search its own way (searchFailed).
    const KorvelReplyOutcome outcome = KorvelReplyOutcome::of(status, result);
    // A transport failure and a refusal by the server get different messages; in both cases
    // m_searchItems keeps its earlier content.
    if (outcome.isHttpFailure()) {
        searchFailed(KorvelNoNetworkMessage());
        return;
    }
    if (!outcome.isOk()) {
        searchFailed(QStringLiteral("文件查找失败，请重试"));
        return;
    }
    m_searchItems = KorvelWebServiceHelper::parseGetFileListResult(result);
    if (m_searchItems.isEmpty())
        m_searchDisplayCtrl->noResultsLabel()->setText(QStringLiteral("无此文件"));
    m_searchDisplayCtrl->setSearchResultsDataSource(this);
    m_searchDisplayCtrl->setSearchResultsDelegate(this);
    m_searchDisplayCtrl->searchResultsTableView()->reloadData();
}

void KVFolderListController_WZ::onServiceReturn_FSDeleteFile(int status, const KorvelServiceReply &result,
                                                             const QVariant &)
{
    if (!m_requests.replyIsOk(KorvelReplyOutcome::of(status, result), {KorvelNoNetworkMessage()}, view()))
        return;
    // Called while the item is still in the list; deleteSelectedDescItem then takes it out and
    // clears the index. A failed deletion returns earlier and leaves the rows alone.
    willRemoveDeletedItem(m_curSelectedDesc);
    deleteSelectedDescItem();
    KVScreenRequests::toast(QStringLiteral("  删除成功  "), view());
}

void KVFolderListController_WZ::onServiceReturn_GetVideoUrl(int status, const KorvelServiceReply &result,
                                                            const QVariant &tag)
{
    m_stream.onReply(status, result, tag);
}

// Does not look at which request failed, so it ends every kind of waiting: the touches turned off
// by a pull, the busy display of a tap or a deletion, and the loading state of the pulled end.
void KVFolderListController_WZ::onServiceReturnFailed(const QVariant &)
{
    setTouchesEnabled(true);
    m_requests.hideBusy();
    KVScreenRequests::toast(KorvelNoNetworkMessage(), view());
    doneLoadingTableViewData();
}
