#pragma once
// Searching over a list: while active, the search bar stands at the top of the screen (the navigation
// bar steps aside), the list is dimmed, and once there is text the results table covers the list
// below the bar. A results table that is not shown has a frame height of 0. A list of the screen that
// the bar, now at the top, would cover keeps its first rows below the bar: its content moves down by
// the covered height while the search is active.
#include "Platform/UI/Label.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/SearchBar.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/ViewController.h"

#include <QObject>
#include <QPointer>

class SearchDisplayController;

class SearchDisplayDelegate
{
public:
    virtual ~SearchDisplayDelegate() = default;
    virtual void searchDisplayControllerWillBeginSearch(SearchDisplayController *) {}
    virtual void searchDisplayControllerDidBeginSearch(SearchDisplayController *) {}
    virtual void searchDisplayControllerWillEndSearch(SearchDisplayController *) {}
    virtual void searchDisplayControllerDidEndSearch(SearchDisplayController *) {}
    virtual void didLoadSearchResultsTableView(SearchDisplayController *, TableView *) {}
    virtual void willShowSearchResultsTableView(SearchDisplayController *, TableView *) {}
    virtual void didHideSearchResultsTableView(SearchDisplayController *, TableView *) {}
    virtual bool shouldReloadTableForSearchString(SearchDisplayController *, const QString &) { return true; }
};

class SearchDisplayController : public QObject
{
    Q_OBJECT
public:
    // Belongs to the screen whose view holds the bar.
    SearchDisplayController(SearchBar *bar, ViewController *contents);

    SearchBar *searchBar() const { return m_bar; }
    ViewController *searchContentsController() const { return m_contents; }
    SearchDisplayDelegate *delegate() const { return m_delegate; }
    void setDelegate(SearchDisplayDelegate *delegate) { m_delegate = delegate; }
    void setSearchResultsDataSource(TableViewDataSource *source);
    void setSearchResultsDelegate(TableViewDelegate *delegate);

    // Made on first use, inside the screen's view.
    TableView *searchResultsTableView();
    // Shown over an empty results table once there is text ("无结果" unless changed).
    Label *noResultsLabel();

    bool isActive() const { return m_active; }
    void setActive(bool active, bool animated = false);

private:
    void textChanged(const QString &text);
    void showResults(bool shown);
    void placeViews();
    QWidget *host() const;
    void moveListsBelowBar();
    void restoreLists();

    QPointer<SearchBar> m_bar;
    QPointer<ViewController> m_contents;
    SearchDisplayDelegate *m_delegate = nullptr;
    TableViewDataSource *m_resultsSource = nullptr;
    TableViewDelegate *m_resultsDelegate = nullptr;
    QPointer<TableView> m_results;
    QPointer<Label> m_noResults;
    QPointer<QWidget> m_dimmer;
    struct MovedList
    {
        QPointer<ScrollView> list;
        int by = 0;
    };
    QList<MovedList> m_moved;
    bool m_active = false;
    bool m_resultsShown = false;
    bool m_hidNavigationBar = false;
};
