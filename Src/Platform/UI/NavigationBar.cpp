/*
 * Presents one NavigationItem at a time as a row of left widgets, a title and right widgets.
 * showItem records the item and its back action, and rebuild then exchanges the widgets and ends
 * in relayout, which only positions them. A change signalled by the item runs rebuild again, while
 * a resize or a watched widget being shown or hidden needs only relayout.
 */
#include "Platform/UI/NavigationBar.h"

#include "Platform/UI/BarItems.h"
#include "Platform/UI/BarLayout.h"

#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/View.h"
#include <QEvent>

#include <QPainter>

NavigationBar::NavigationBar(QWidget *parent)
    : QWidget(parent)
    , m_titleLabel(new Label(this))
{
    resize(320, barHeight);
    m_titleLabel->setFont(View::boldSystemFont(20));
    m_titleLabel->setTextColor(Qt::white);
    m_titleLabel->setShadowColor(QColor(0, 0, 0, 128));
    m_titleLabel->setAlignment(Qt::AlignCenter);
}

void NavigationBar::setBackgroundImage(const QPixmap &image)
{
    m_background = image;
    update();
}

void NavigationBar::showItem(NavigationItem *item, const QString &backTitle, std::function<void()> onBack)
{
    // The same item may be shown again with another back title. Connecting only on a change of
    // item keeps rebuild from running several times for one signal.
    if (m_item != item) {
        if (m_item)
            disconnect(m_item, nullptr, this, nullptr);
        if (item)
            connect(item, &NavigationItem::changed, this, &NavigationBar::rebuild);
    }
    m_item = item;
    m_backTitle = backTitle;
    m_onBack = std::move(onBack);
    rebuild();
}

void NavigationBar::rebuild()
{
    // The lists hold QPointers, since an item can be destroyed between two rebuilds. The old items
    // are cleared before the new ones get their widgets, as the same item may be in both sets.
    BarLayout::clear(NavigationItem::alive(m_shownLeft));
    BarLayout::clear(NavigationItem::alive(m_shownRight));
    m_shownLeft.clear();
    m_shownRight.clear();
    if (m_backButton) {
        m_backButton->hide();
        // Deletion is deferred because rebuild can run inside this button's own click: onBack may
        // pop the stack, which shows another item.
        m_backButton->deleteLater();
    }
    // A title view that is no longer wanted is detached, not deleted, so it can be shown again
    // later. One that stays is left visible.
    if (m_shownTitleView && (!m_item || m_item->titleView() != m_shownTitleView)) {
        m_shownTitleView->hide();
        m_shownTitleView->setParent(nullptr);
    }
    m_shownTitleView = nullptr;
    if (m_item) {
        const QList<BarButtonItem *> left = m_item->leftBarButtonItems();
        const QList<BarButtonItem *> right = m_item->rightBarButtonItems();
        for (BarButtonItem *item : left + right)
            BarLayout::widgetFor(item, this);
        m_shownLeft = {left.cbegin(), left.cend()};
        m_shownRight = {right.cbegin(), right.cend()};
        // A null back title means there is nothing to go back to; an empty one would still make a
        // button. The item's own left items take precedence.
        if (left.isEmpty() && !m_backTitle.isNull() && !m_item->hidesBackButton()) {
            auto *back = new Button(Button::Custom, this);
            back->setObjectName(QStringLiteral("KVBackButton"));
            back->setFont(View::boldSystemFont(12));
            back->setTitle(m_backTitle);
            // At least 50 wide: a hint of 30 gives 50, a hint of 60 gives 68.
            back->resize(qMax(50, back->sizeHint().width() + 8), 30);
            View::setBackgroundColor(back, QColor(0, 0, 0, 70));
            connect(back, &QAbstractButton::clicked, this, [this] {
                if (m_onBack)
                    m_onBack();
            });
            back->show();
            m_backButton = back;
        }
        if (QWidget *titleView = m_item->titleView()) {
            titleView->setParent(this);
            titleView->show();
            m_shownTitleView = titleView;
        }
        m_titleLabel->setText(m_item->title());
    } else {
        m_titleLabel->clear();
    }
    m_titleLabel->setVisible(!m_shownTitleView);
    relayout();
}

// Places the left side, then the right side from the edge inwards, and gives the title what
// remains. In a bar 320 wide with a back button of 50 and no right items, left becomes 60 and
// right 315. The smaller distance from the middle, 100, is used on both sides, so the title spans
// 60 to 260.
void NavigationBar::relayout()
{
    const int margin = 5;
    int left = margin;
    if (m_backButton) {
        m_backButton->move(left, (barHeight - m_backButton->height()) / 2);
        left += m_backButton->width() + margin;
    } else if (const QList<BarButtonItem *> shownLeft = NavigationItem::alive(m_shownLeft);
               !shownLeft.isEmpty()) {
        left =
            BarLayout::placeRow(shownLeft, QRect(margin, 0, width() / 2, barHeight), margin).right() + margin;
    }
    int right = width() - margin;
    for (BarButtonItem *item : NavigationItem::alive(m_shownRight)) { // the first item is outermost
        QWidget *widget = item->view();
        // Hidden widgets take no room, so the next one moves outwards into their place.
        if (!widget || widget->isHidden())
            continue;
        right -= widget->width();
        widget->move(right, (barHeight - widget->height()) / 2);
        right -= margin;
    }
    // The title stays centred on the bar while the items leave room for it.
    const int half = qMax(0, qMin(width() / 2 - left, right - width() / 2));
    const QRect titleArea(width() / 2 - half, 0, half * 2, barHeight);
    if (m_shownTitleView)
        placeTitleView(titleArea);
    m_titleLabel->setGeometry(titleArea);
}

void NavigationBar::placeTitleView(const QRect &area)
{
    // The title view shrinks to fit a narrow bar and grows back in a wider one: it keeps the size its
    // screen gave it, which is its present size unless that is still the one a bar gave it.
    static const char wantedKey[] = "kvTitleViewWantedSize";
    static const char placedKey[] = "kvTitleViewPlacedSize";
    QWidget *view = m_shownTitleView;
    // A view wanting 200x30 in an area 150 wide is placed at 150x30. Later its size still equals
    // the placed one, so the stored 200 is used again. Had its screen resized it to 100x30, the
    // sizes would differ and 100 would become the wanted width.
    const QVariant placed = view->property(placedKey);
    const QSize wanted = placed.isValid() && placed.toSize() == view->size()
                             ? view->property(wantedKey).toSize()
                             : view->size();
    const QSize size = wanted.boundedTo(area.size());
    view->setProperty(wantedKey, wanted);
    view->setProperty(placedKey, size);
    view->resize(size);
    View::setCenter(view, QPointF(area.center()) + QPointF(0.5, 0.5));
}

bool NavigationBar::eventFilter(QObject *watched, QEvent *event)
{
    // These events follow an explicit show or hide of the watched widget, which changes the room
    // left for the title. The event itself still goes on to its receiver.
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
        relayout();
    return QWidget::eventFilter(watched, event);
}

void NavigationBar::paintEvent(QPaintEvent *)
{
    BarLayout::paintBackground(this, m_background);
}

void NavigationBar::resizeEvent(QResizeEvent *)
{
    relayout();
}
