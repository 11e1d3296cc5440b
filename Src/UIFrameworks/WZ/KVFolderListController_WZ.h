#pragma once
// What the phone and the tablet folder lists share: one remote folder as rows, a search over the
// whole disk, pull-to-refresh at the top and pull-up at the bottom, swipe-to-delete, opening a
// subfolder (a new list pushed on the same stack) and streaming a video. The two lists differ in
// how they open a tapped file and in a few reactions, which they give through the hooks below.
// Search and delete requests are synchronous: their replies arrive before the sender returns.
#include "Browse/KVVideoStreamRequest.h"
#include "Kit/UI/KVScreenRequests.h"
#include "Model/KVFileListItemDesc.h"
#include "Platform/UI/PullRefreshView.h"
#include "Platform/UI/SearchBar.h"
#include "Platform/UI/SearchDisplayController.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/ViewController.h"
#include "Protocol/KorvelWebServiceDelegate.h"

#include <QList>

class Loading;

class KVFolderListController_WZ : public ViewController,
                                  public TableViewDataSource,
                                  public TableViewDelegate,
                                  public PullRefreshDelegate,
                                  public SearchBarDelegate,
                                  public SearchDisplayDelegate,
                                  public KorvelWebServiceDelegate
{
    Q_OBJECT
public:
    KVFolderListController_WZ(const QList<KVFileListItemDescPtr> &items, const KVFileListItemDescPtr &desc,
                              QObject *parent = nullptr);
    ~KVFolderListController_WZ() override;

    QList<KVFileListItemDescPtr> items() const { return m_items; }
    KVFileListItemDescPtr desc() const { return m_desc; }
    QList<KVFileListItemDescPtr> searchItems() const { return m_searchItems; }
    KVFileListItemDescPtr curSelectedDesc() const { return m_curSelectedDesc; }
    int selectedIndex() const { return m_selectedIndex; }
    bool isReloading() const { return m_reloading; }
    TableView *tableView() const { return m_tableView; }
    SearchBar *searchBar() const { return m_searchBar; }
    SearchDisplayController *searchDisplayController() const { return m_searchDisplayCtrl; }
    PullRefreshView *refreshHeader() const { return m_refreshHeader; }
    PullRefreshView *refreshFooter() const { return m_refreshFooter; }
    // The busy overlay, over the screen's view.
    Loading *loadView() const { return m_requests.loading(); }

    // The wait between two streaming-address requests (tests shorten it).
    void setStreamRetryDelayMs(int ms) { m_stream.setRetryDelayMs(ms); }

    // Removes the selected item from the list being shown, and its row; nothing when the selection
    // no longer names that item.
    void deleteSelectedDescItem();
    // Removes the row of that item (the same object, or the same item id) from the list being
    // shown; nothing when the list shows no such row.
    void deleteDescItem(const KVFileListItemDescPtr &item);
    void activeSearchBar();
    void refreshFileList();

    // Data source and delegate of the folder table and of the search results table.
    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &path) override;
    bool canEditRowAtIndexPath(TableView *table, const IndexPath &path) override;
    void commitEditingStyle(TableView *table, int editingStyle, const IndexPath &path) override;
    void didSelectRowAtIndexPath(TableView *table, const IndexPath &path) override;
    void scrollViewDidScroll(ScrollView *scrollView) override;
    void scrollViewDidEndDragging(ScrollView *scrollView, bool willDecelerate) override;

    void pullRefreshDidTrigger(PullRefreshView *view, int position) override;
    bool pullRefreshIsLoading(PullRefreshView *) override { return m_reloading; }

    void searchBarSearchButtonClicked(SearchBar *bar) override;
    void searchDisplayControllerWillBeginSearch(SearchDisplayController *) override;
    void searchDisplayControllerDidEndSearch(SearchDisplayController *) override;
    void willShowSearchResultsTableView(SearchDisplayController *, TableView *) override;

    bool handlesServiceFailures() const override { return true; }
    void onServiceReturn_GetFileList(int status, const KorvelServiceReply &result,
                                     const QVariant &tag) override;
    void onServiceReturn_FileSearch(int status, const KorvelServiceReply &result,
                                    const QVariant &tag) override;
    void onServiceReturn_FSDeleteFile(int status, const KorvelServiceReply &result,
                                      const QVariant &tag) override;
    void onServiceReturn_GetVideoUrl(int status, const KorvelServiceReply &result,
                                     const QVariant &tag) override;
    void onServiceReturnFailed(const QVariant &tag) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // After any change of size (the window, the pane): the pull strips are placed again.
    void viewDidLayoutSubviews() override;
    void viewWillDisappear(bool animated) override;

    // Where the folder table stands in the view.
    virtual QRect tableFrame() const;
    // A tapped file of the folder or of the results.
    virtual void openFile(const KVFileListItemDescPtr &item) = 0;
    // The screen of an opened subfolder.
    virtual KVFolderListController_WZ *makeSubfolderScreen(const QList<KVFileListItemDescPtr> &items,
                                                           const KVFileListItemDescPtr &desc) = 0;
    // A refresh was asked for; it runs refreshFileList now or later.
    virtual void scheduleRefresh() = 0;
    // A search reply that failed, with the text the phone shows.
    virtual void searchFailed(const QString &message) = 0;
    // The server deleted the selected item; its row goes next.
    virtual void willRemoveDeletedItem(const KVFileListItemDescPtr &) {}

    // The list being shown: the results while the results table shows, else the folder's items.
    bool isShowingSearchResults() const;
    QList<KVFileListItemDescPtr> shownItems() const;
    QList<KVFileListItemDescPtr> itemsOf(const TableView *table) const;
    // The list shown and the index of the item in it, for the opener; the item alone when the
    // selection does not name it.
    QPair<QList<KVFileListItemDescPtr>, int> listFor(const KVFileListItemDescPtr &item) const;
    // Streams the selected item.
    void streamSelectedVideo() { m_stream.start(); }
    KVScreenRequests &requests() { return m_requests; }
    void setTouchesEnabled(bool enabled);

    KVFileListItemDescPtr m_curSelectedDesc;
    int m_selectedIndex = -1;

private:
    void doneLoadingTableViewData();
    void placeFooter();
    PullRefreshView *chosenRefreshView() const;

    QList<KVFileListItemDescPtr> m_items;
    KVFileListItemDescPtr m_desc;
    QList<KVFileListItemDescPtr> m_searchItems;
    int m_refreshPos = PullRefreshView::Header;
    bool m_reloading = false;
    // The navigation bar that the search had hidden was shown for a screen pushed over the list.
    bool m_barShownOverSearch = false;
    TableView *m_tableView = nullptr;
    PullRefreshView *m_refreshHeader = nullptr;
    PullRefreshView *m_refreshFooter = nullptr;
    SearchBar *m_searchBar = nullptr;
    SearchDisplayController *m_searchDisplayCtrl = nullptr;
    KVVideoStreamRequest m_stream{this, m_requests, [this] { return m_curSelectedDesc; }};
    // Last: its requests are cancelled before anything else of the screen goes.
    mutable KVScreenRequests m_requests{this, this};
};
