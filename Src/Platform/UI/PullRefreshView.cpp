/*
 * Turns scroll events into a refresh cycle. The screen passes on scrolls and the end of a drag;
 * pulled() measures how far past its end the content is, and setState() switches between Normal,
 * Pulling and Loading along with the texts and the spinner. A long enough pull calls the delegate
 * and widens the scroll view's inset, which holds the strip open until
 * dataSourceDidFinishLoading() is called. Apart from that, an event filter keeps the strip as wide
 * as its scroll view.
 */
#include "Platform/UI/PullRefreshView.h"

#include "Platform/UI/ActivityIndicatorView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/View.h"

#include <QEvent>
#include <QPainter>

namespace {
const QColor textColor(87, 108, 137);
} // namespace

PullRefreshView::PullRefreshView(Position position, QWidget *parent)
    : QWidget(parent)
    , m_position(position)
    , m_status(new Label(this))
    , m_updated(new Label(this))
    , m_spinner(new ActivityIndicatorView(ActivityIndicatorView::Gray, this))
{
    View::setBackgroundColor(this, QColor(226, 231, 237));
    for (Label *label : {m_status, m_updated}) {
        label->setTextColor(textColor);
        label->setShadowColor(QColor(255, 255, 255, 230));
        label->setShadowOffset(QPoint(0, 1));
        label->setAlignment(Qt::AlignCenter);
    }
    m_status->setFont(View::boldSystemFont(13));
    m_updated->setFont(View::systemFont(12));
    resize(320, loadingHeight);
    setState(Normal);
    // A parent passed to the constructor is set before this class's event() can hear of it, so the
    // watch starts here.
    watchScrollView();
}

bool PullRefreshView::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange)
        watchScrollView();
    return QWidget::event(event);
}

void PullRefreshView::watchScrollView()
{
    auto *scrollView = qobject_cast<ScrollView *>(parentWidget());
    if (scrollView == m_watched)
        return;
    if (m_watched)
        m_watched->removeEventFilter(this);
    m_watched = scrollView;
    if (scrollView) {
        scrollView->installEventFilter(this);
        fitScrollViewWidth();
    }
}

bool PullRefreshView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watched && event->type() == QEvent::Resize)
        fitScrollViewWidth();
    return QWidget::eventFilter(watched, event);
}

void PullRefreshView::fitScrollViewWidth()
{
    // The width test also ends the round of resize() and resizeEvent(), which calls back here.
    if (m_watched && width() != m_watched->width())
        resize(m_watched->width(), height());
}

void PullRefreshView::setShowsLastUpdated(bool shows)
{
    m_updated->setVisible(shows);
}

void PullRefreshView::refreshLastUpdatedDate()
{
    // While the constructor runs there is no delegate, so the first text shows the current time.
    const QDateTime when =
        m_delegate ? m_delegate->pullRefreshLastUpdated(this) : QDateTime::currentDateTime();
    m_updated->setText(
        QStringLiteral("最后更新: %1").arg(when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
}

bool PullRefreshView::loading()
{
    return m_delegate && m_delegate->pullRefreshIsLoading(this);
}

int PullRefreshView::pulled(const ScrollView *scrollView) const
{
    const int y = scrollView->contentOffset().y();
    if (m_position == Header)
        return -y;
    // Content 1000 high in a view of 400 at offset 670 gives 670 + 400 - 1000 = 70. Content
    // shorter than the view counts as filling it, so the footer's pull still starts at offset 0.
    return y + scrollView->height() - qMax(scrollView->contentSize().height(), scrollView->height());
}

void PullRefreshView::scrollViewDidScroll(ScrollView *scrollView)
{
    if (m_state == Loading) {
        // While loading the strip stays open, as far as the content is pulled (at most its height).
        QMargins inset = scrollView->contentInset();
        // Pulled by 100 gives 60, by 25 gives 25, scrolled into the rows gives 0.
        const int open = qBound(0, pulled(scrollView), loadingHeight);
        if (m_position == Header)
            inset.setTop(open);
        else
            inset.setBottom(open);
        // setContentInset() can scroll and so lead back here; setting just a changed inset ends
        // that loop.
        if (inset != scrollView->contentInset())
            scrollView->setContentInset(inset);
        return;
    }
    if (!scrollView->isDragging())
        return;
    const int distance = pulled(scrollView);
    const bool busy = loading();
    // At exactly 65 neither branch applies and the state stays.
    if (m_state == Pulling && distance < triggerDistance && distance > 0 && !busy)
        setState(Normal);
    else if (m_state == Normal && distance > triggerDistance && !busy)
        setState(Pulling);
}

void PullRefreshView::scrollViewDidEndDragging(ScrollView *scrollView)
{
    // ScrollView halves the travel past an edge, so from rest at the top the finger has to go 130
    // to reach 65.
    if (pulled(scrollView) < triggerDistance || loading())
        return;
    if (m_delegate)
        m_delegate->pullRefreshDidTrigger(this, m_position);
    setState(Loading);
    QMargins inset = scrollView->contentInset();
    if (m_position == Header)
        inset.setTop(loadingHeight);
    else
        inset.setBottom(loadingHeight);
    // ScrollView reports the end of a drag while it still counts as dragging, so the inset moves
    // nothing yet; the spring back that follows stops at the opened strip.
    scrollView->setContentInset(inset);
}

void PullRefreshView::dataSourceDidFinishLoading(ScrollView *scrollView)
{
    QMargins inset = scrollView->contentInset();
    if (m_position == Header)
        inset.setTop(0);
    else
        inset.setBottom(0);
    // Normal before the inset, so the scroll that setContentInset() may cause is no longer handled
    // as loading.
    setState(Normal);
    scrollView->setContentInset(inset);
}

void PullRefreshView::setState(State state)
{
    m_state = state;
    const bool header = m_position == Header;
    switch (state) {
    case Normal:
        m_status->setText(header ? QStringLiteral("下拉可以刷新") : QStringLiteral("上拉可以刷新"));
        m_spinner->stopAnimating();
        refreshLastUpdatedDate();
        break;
    case Pulling:
        m_status->setText(QStringLiteral("松开即可刷新"));
        break;
    case Loading:
        m_status->setText(QStringLiteral("加载中..."));
        m_spinner->startAnimating();
        break;
    }
    update();
}

void PullRefreshView::resizeEvent(QResizeEvent *)
{
    if (m_watched && width() != m_watched->width()) {
        fitScrollViewWidth(); // a frame given for another width: the texts follow in the next event
        return;
    }
    // The texts stand in the part of the strip next to the rows: its bottom for the header, top for the
    // footer.
    const int band = m_position == Header ? height() - loadingHeight : 0;
    // A header 200 high has its texts in the lowest 60: band is 140 and the status line stands at
    // 152.
    m_status->setGeometry(0, band + 12, width(), 18);
    m_updated->setGeometry(0, band + 32, width(), 16);
    m_spinner->move(25, band + (loadingHeight - m_spinner->height()) / 2);
}

void PullRefreshView::paintEvent(QPaintEvent *)
{
    if (m_state == Loading)
        return;
    // An arrow pointing where the content will go once let go.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int band = m_position == Header ? height() - loadingHeight : 0;
    const QPointF c(35, band + loadingHeight / 2.0);
    // Header: down in Normal, up in Pulling. Footer: up in Normal, down in Pulling.
    const bool up = (m_position == Header) == (m_state == Pulling);
    const qreal dir = up ? -1 : 1;
    painter.setPen(QPen(textColor, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(c + QPointF(0, -12 * dir), c + QPointF(0, 12 * dir));
    painter.drawPolyline(
        QPolygonF{c + QPointF(-7, 5 * dir), c + QPointF(0, 12 * dir), c + QPointF(7, 5 * dir)});
}
