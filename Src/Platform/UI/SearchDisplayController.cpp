/*
 * Runs a search from start to end, driven by the bar's signals: editing switches it on, text shows
 * or hides the results table, and cancel or a tap on the dimmer switches it off. setActive is the
 * centre; it hides the navigation bar, adds the dimmer and shifts the lists, and undoes each of
 * these on the way out. The results table and its label are made on demand. The bar, the screen
 * and the views are held by QPointer, so they read as null once destroyed.
 */
#include "Platform/UI/SearchDisplayController.h"

#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Presentation.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/SearchBar.h"
#include "Platform/UI/TextField.h"
#include "Platform/UI/View.h"

SearchDisplayController::SearchDisplayController(SearchBar *bar, ViewController *contents)
    : QObject(contents)
    , m_bar(bar)
    , m_contents(contents)
{
    connect(bar, &SearchBar::editingBegan, this, [this] { setActive(true, true); });
    connect(bar, &SearchBar::textChanged, this, &SearchDisplayController::textChanged);
    connect(bar, &SearchBar::cancelPressed, this, [this] { setActive(false, true); });
}

void SearchDisplayController::setSearchResultsDataSource(TableViewDataSource *source)
{
    m_resultsSource = source;
    if (m_results)
        m_results->setDataSource(source);
}

void SearchDisplayController::setSearchResultsDelegate(TableViewDelegate *delegate)
{
    m_resultsDelegate = delegate;
    if (m_results)
        m_results->setDelegate(delegate);
}

// Where the dimmer and the results stand: over the screen's view, beside it when the view scrolls
// (inside, they would scroll with the list).
QWidget *SearchDisplayController::host() const
{
    QWidget *view = m_contents->view();
    return qobject_cast<ScrollView *>(view) && view->parentWidget() ? view->parentWidget() : view;
}

// The source and delegate given earlier are kept in members and handed over here, so they can be
// set before the table exists. The table starts hidden with height 0 and gets its real frame from
// placeViews.
TableView *SearchDisplayController::searchResultsTableView()
{
    if (!m_results && m_contents) {
        m_results = new TableView(TableView::Plain, host());
        m_results->setObjectName(QStringLiteral("KVSearchResults"));
        m_results->setDataSource(m_resultsSource);
        m_results->setDelegate(m_resultsDelegate);
        m_results->setGeometry(0, 0, m_contents->view()->width(), 0);
        m_results->hide();
        connect(m_results, &TableView::reloaded, this, [this] {
            const bool empty = m_results->numberOfSections() == 0 || m_results->numberOfRowsInSection(0) == 0;
            // With no text in the bar an empty table is no failed search, so the label stays
            // hidden.
            noResultsLabel()->setVisible(empty && !m_bar->text().isEmpty());
        });
        if (m_delegate)
            m_delegate->didLoadSearchResultsTableView(this, m_results);
    }
    return m_results;
}

Label *SearchDisplayController::noResultsLabel()
{
    if (!m_noResults) {
        // The label is a child of the table, so asking for it first makes the table; m_results is
        // then set when its width is read below.
        m_noResults = new Label(QStringLiteral("无结果"), searchResultsTableView());
        m_noResults->setFont(View::boldSystemFont(20));
        m_noResults->setTextColor(QColor(150, 150, 150));
        m_noResults->setAlignment(Qt::AlignCenter);
        m_noResults->setGeometry(0, 44, m_results->width(), 40);
        m_noResults->hide();
    }
    return m_noResults;
}

void SearchDisplayController::setActive(bool active, bool animated)
{
    // Also stops the loop in which taking the focus makes the bar send editingBegan, which calls
    // setActive(true) again.
    if (active == m_active || !m_contents || !m_bar)
        return;
    if (active) {
        if (m_delegate)
            m_delegate->searchDisplayControllerWillBeginSearch(this);
        m_active = true;
        NavigationController *nav = m_contents->navigationController();
        if (nav && !nav->isNavigationBarHidden()) {
            nav->setNavigationBarHidden(true, animated);
            // Remembered so that the end of the search brings back only a navigation bar that this
            // search hid.
            m_hidNavigationBar = true;
        }
        m_bar->setShowsCancelButton(true, animated);
        // Dims the list while the search is active; a tap on it ends the search.
        auto *dimmer = new Presentation::TapCatcher;
        dimmer->onTap = [this] { setActive(false, true); };
        View::setBackgroundColor(dimmer, QColor(0, 0, 0, 150));
        dimmer->setParent(host());
        m_dimmer = dimmer;
        placeViews();
        moveListsBelowBar();
        // A widget given a new parent is hidden until shown, so this must come after setParent.
        dimmer->show();
        m_bar->raise();
        m_bar->textField()->becomeFirstResponder();
        // Text that was in the bar before the search began sends no change signal, so the results
        // are brought up here.
        if (!m_bar->text().isEmpty())
            showResults(true);
        if (m_delegate)
            m_delegate->searchDisplayControllerDidBeginSearch(this);
    } else {
        if (m_delegate)
            m_delegate->searchDisplayControllerWillEndSearch(this);
        // Cleared before the text is emptied, so that textChanged returns at once and the results
        // are put away by showResults below.
        m_active = false;
        m_bar->textField()->resignFirstResponder();
        m_bar->setText(QString());
        showResults(false);
        if (m_dimmer)
            m_dimmer->deleteLater(); // it may be the view being tapped
        m_dimmer = nullptr;
        m_bar->setShowsCancelButton(false, animated);
        restoreLists();
        if (m_hidNavigationBar && m_contents->navigationController())
            m_contents->navigationController()->setNavigationBarHidden(false, animated);
        m_hidNavigationBar = false;
        if (m_delegate)
            m_delegate->searchDisplayControllerDidEndSearch(this);
    }
}

void SearchDisplayController::textChanged(const QString &text)
{
    if (!m_active)
        return;
    showResults(!text.isEmpty());
    // A delegate that answers false leaves the table's rows as they are, for instance to reload it
    // later when its results arrive.
    if (m_resultsShown && (!m_delegate || m_delegate->shouldReloadTableForSearchString(this, text)))
        m_results->reloadData();
}

void SearchDisplayController::placeViews()
{
    if (!m_contents || !m_bar)
        return;
    QWidget *view = m_contents->view();
    QWidget *area = host();
    const QRect frame(view->mapTo(area, QPoint(0, 0)), view->size());
    // Everything is measured in the host's coordinates. With a 320x480 view at the host's origin
    // and a 44 point bar at its top, the area below is 320x436 at y = 44. QRect::bottom is one
    // less than top plus height, hence the + 1.
    const int top = m_bar->isVisible() ? m_bar->mapTo(area, QPoint(0, m_bar->height())).y() : frame.top();
    const QRect below(frame.left(), top, frame.width(), qMax(0, frame.bottom() + 1 - top));
    if (m_dimmer)
        m_dimmer->setGeometry(below);
    if (m_results && m_resultsShown)
        m_results->setGeometry(below);
}

void SearchDisplayController::moveListsBelowBar()
{
    QWidget *view = m_contents->view();
    if (!m_bar->isVisible() || qobject_cast<ScrollView *>(view))
        return;
    const QRect bar(m_bar->mapTo(view, QPoint(0, 0)), m_bar->size());
    for (QWidget *child : View::subviews(view)) {
        auto *list = qobject_cast<ScrollView *>(child);
        if (!list || list == m_results || !list->isVisible())
            continue;
        const QRect frame = list->geometry();
        // The height of the list under the bar, at most the whole list. A bar 44 high at y = 0
        // covers 44 points of a list at y = 0 and nothing of one at y = 44. The 44 is added to the
        // top inset and taken from the offset, so an offset of 0 becomes -44 and the first row
        // stands just below the bar.
        const int covered = qMin(bar.bottom() + 1 - frame.top(), frame.height());
        if (covered <= 0 || frame.top() < bar.top() - frame.height() || !frame.intersects(bar))
            continue;
        // The new inset alone may already move a short list (its offset is kept within bounds).
        const QPoint offset = list->contentOffset() - QPoint(0, covered);
        QMargins inset = list->contentInset();
        inset.setTop(inset.top() + covered);
        list->setContentInset(inset);
        list->setContentOffset(offset);
        m_moved.append({list, covered});
    }
}

void SearchDisplayController::restoreLists()
{
    for (const MovedList &moved : std::as_const(m_moved)) {
        if (!moved.list)
            continue;
        // Takes back only the shift, so scrolling done during the search is kept: -44 returns to
        // 0, and 56 becomes 100. The offset is read before the inset changes, since that may move
        // it.
        const QPoint offset = moved.list->contentOffset() + QPoint(0, moved.by);
        QMargins inset = moved.list->contentInset();
        // Held at 0 in case the inset was made smaller during the search.
        inset.setTop(qMax(0, inset.top() - moved.by));
        moved.list->setContentInset(inset);
        moved.list->setContentOffset(offset);
    }
    m_moved.clear();
}

void SearchDisplayController::showResults(bool shown)
{
    // Ending a search that never showed results stops here, without making a table just to hide
    // it.
    if (shown == m_resultsShown)
        return;
    TableView *results = searchResultsTableView();
    if (shown) {
        if (m_delegate)
            m_delegate->willShowSearchResultsTableView(this, results);
        // Set before placeViews, which gives the table a frame only while it counts as shown.
        m_resultsShown = true;
        placeViews();
        results->show();
        results->raise();
        // The results were just raised over their siblings, so the bar is raised again after them.
        m_bar->raise();
    } else {
        m_resultsShown = false;
        results->hide();
        results->setGeometry(0, 0, results->width(), 0);
        if (m_delegate)
            m_delegate->didHideSearchResultsTableView(this, results);
    }
}
