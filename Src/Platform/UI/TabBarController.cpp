/*
 * Keeps a list of child screens with one selected, shows that screen's view above a bar along the
 * bottom edge, and paints the bar from the screens' tab items. The bar stores neither items nor
 * selection; it asks the controller when it paints or is tapped. A tap travels by signal to the
 * controller, which asks the delegate, moves the selection and then tells the delegate, while a
 * selection set from code skips the delegate. When the controller is on screen, a change of
 * selected screen is wrapped in begin and end appearance calls around the view swap.
 */
#include "Platform/UI/TabBarController.h"

#include "Platform/UI/View.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

TabBar::TabBar(TabBarController *owner)
    : m_owner(owner)
{
    resize(320, barHeight);
}

QList<TabBarItem *> TabBar::items() const
{
    QList<TabBarItem *> list;
    for (ViewController *vc : m_owner->viewControllers())
        list << vc->tabBarItem();
    return list;
}

int TabBar::selectedIndex() const
{
    return m_owner->selectedIndex();
}

void TabBar::setBackgroundImage(const QPixmap &image)
{
    m_background = image;
    update();
}

QRect TabBar::itemRect(int index) const
{
    const int count = items().size();
    if (index < 0 || index >= count)
        return {};
    // Both edges come from the index, so rounding leaves no gap between items and the last one
    // ends at the full width: 320 wide with 3 items gives edges 0, 106, 213 and 320.
    const int x0 = width() * index / count;
    const int x1 = width() * (index + 1) / count;
    return QRect(x0, 0, x1 - x0, barHeight);
}

void TabBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_background.isNull()) {
        painter.drawPixmap(rect(), m_background, m_background.rect());
    } else {
        QLinearGradient gradient(0, 0, 0, barHeight);
        gradient.setColorAt(0, QColor(58, 58, 58));
        gradient.setColorAt(1, QColor(12, 12, 12));
        painter.fillRect(rect(), gradient);
    }
    const QList<TabBarItem *> list = items();
    for (int i = 0; i < list.size(); ++i) {
        TabBarItem *item = list.at(i);
        const QRect area = itemRect(i);
        const bool selected = i == selectedIndex();
        if (selected)
            painter.fillRect(area.adjusted(2, 2, -2, -2), QColor(255, 255, 255, 40));
        painter.setOpacity(item->isEnabled() ? 1.0 : 0.35);
        const QPixmap image = item->image();
        if (!image.isNull()) {
            const QSizeF size = image.deviceIndependentSize().scaled(30, 30, Qt::KeepAspectRatio);
            // QRect::center() rounds down: an item 80 wide at 0 gives 39, so the added 1 puts the
            // image's middle at 40. An image scaled to 30x15 is also centred in the 30 high space,
            // at y 11.5.
            const QRectF target(area.center().x() + 1 - size.width() / 2, 4 + (30 - size.height()) / 2,
                                size.width(), size.height());
            painter.drawPixmap(target, image, image.rect());
        }
        painter.setPen(selected ? QColor(255, 255, 255) : QColor(170, 170, 170));
        painter.setFont(View::boldSystemFont(10));
        painter.drawText(QRect(area.x(), 34, area.width(), 14), Qt::AlignCenter, item->title());
        if (!item->badgeValue().isEmpty()) {
            const QRect badge(area.center().x() + 6, 2, 18, 18);
            painter.setBrush(QColor(220, 30, 30));
            painter.setPen(Qt::white);
            painter.drawEllipse(badge);
            painter.drawText(badge, Qt::AlignCenter, item->badgeValue());
        }
        // The next item's highlight is filled before its own opacity is set, so a disabled item's
        // 0.35 must not carry over.
        painter.setOpacity(1.0);
    }
}

void TabBar::mousePressEvent(QMouseEvent *event)
{
    // QWidget ignores a press by default; accepting it makes sure the matching release comes to
    // the bar.
    event->accept();
}

void TabBar::mouseReleaseEvent(QMouseEvent *event)
{
    const QList<TabBarItem *> list = items();
    for (int i = 0; i < list.size(); ++i) {
        // Only the place of the release counts. A disabled item still ends the search, without a
        // signal.
        if (itemRect(i).contains(event->position().toPoint())) {
            if (list.at(i)->isEnabled())
                emit itemTapped(i);
            return;
        }
    }
}

TabBarController::TabBarController(QObject *parent)
    : ViewController(parent)
    , m_tabBar(new TabBar(this))
{
    connect(m_tabBar, &TabBar::itemTapped, this, &TabBarController::tapped);
    m_tabBar->installEventFilter(this);
}

bool TabBarController::eventFilter(QObject *watched, QEvent *event)
{
    // A screen that hides or shows the tab bar gives its room to the selected screen or takes it back.
    // (qobject_cast, not a comparison with m_tabBar: the bar may be half destroyed already.)
    if ((event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) &&
        qobject_cast<TabBar *>(watched))
        viewDidLayoutSubviews();
    return ViewController::eventFilter(watched, event);
}

TabBarController::~TabBarController()
{
    // Before loadView the bar has no parent, so it must be deleted here. If the view has destroyed
    // it already, the QPointer is null and the delete does nothing.
    delete m_tabBar; // the view's once loaded, and maybe gone with it
}

QWidget *TabBarController::loadView()
{
    QWidget *view = ViewController::loadView();
    m_container = new QWidget(view);
    m_tabBar->setParent(view);
    // setParent() hides a widget, so the bar must be shown again.
    m_tabBar->show();
    // The selected screen's view comes in viewDidLayoutSubviews, once this view is ours: loading it
    // may run screen code that asks for this view.
    return view;
}

void TabBarController::viewDidLayoutSubviews()
{
    // The event filter can lead here before loadView has run, while m_container is still null.
    if (!isViewLoaded())
        return;
    const QRect area = m_container->parentWidget()->rect();
    // isHidden() tells of the bar's own state, while isVisible() would also be false under a
    // parent not yet shown. In a view 480 high the container gets 431 with the bar and 480 without
    // it.
    const int shownBarHeight = m_tabBar->isHidden() ? 0 : TabBar::barHeight;
    m_tabBar->setGeometry(0, area.height() - TabBar::barHeight, area.width(), TabBar::barHeight);
    m_container->setGeometry(0, 0, area.width(), area.height() - shownBarHeight);
    showSelectedView();
}

QList<ViewController *> TabBarController::viewControllers() const
{
    QList<ViewController *> list;
    for (const auto &vc : m_controllers) {
        if (vc)
            list << vc;
    }
    return list;
}

void TabBarController::setViewControllers(const QList<ViewController *> &controllers, bool)
{
    // Taken before m_controllers is cleared, because the appearance calls and the releases below
    // still need the old screens.
    const QList<ViewController *> old = viewControllers();
    ViewController *oldSelected = selectedViewController();
    const bool shown = appearance() == Appearance::Appeared || appearance() == Appearance::Appearing;
    m_controllers.clear();
    for (ViewController *vc : controllers) {
        // viewControllers() reads the list being built, so a screen given twice is taken only at
        // its first place.
        if (!vc || viewControllers().contains(vc))
            continue;
        adoptChild(vc);
        m_controllers.append(vc);
    }
    const int count = m_controllers.size();
    // The position is kept where it fits: -1 becomes 0 when the first screens arrive, 4 becomes 2
    // with three screens, and an empty list gives -1.
    m_selected = count == 0 ? -1 : qBound(0, m_selected, count - 1);
    ViewController *newSelected = selectedViewController();
    if (shown && oldSelected != newSelected) {
        if (oldSelected)
            oldSelected->beginAppearance(false, false);
        if (newSelected)
            newSelected->beginAppearance(true, false);
    }
    showSelectedView();
    if (shown && oldSelected != newSelected) {
        if (oldSelected)
            oldSelected->endAppearance();
        if (newSelected)
            newSelected->endAppearance();
    }
    watchItems();
    // Dropped screens are released last, after the view swap and the old screen's endAppearance.
    for (ViewController *vc : old) {
        if (!viewControllers().contains(vc))
            release(vc);
    }
}

void TabBarController::watchItems()
{
    for (ViewController *vc : viewControllers())
        connect(vc->tabBarItem(), &TabBarItem::changed, m_tabBar, qOverload<>(&QWidget::update),
                Qt::UniqueConnection);
    m_tabBar->update();
}

ViewController *TabBarController::selectedViewController() const
{
    return m_selected >= 0 ? m_controllers.value(m_selected) : nullptr;
}

void TabBarController::setSelectedViewController(ViewController *controller)
{
    // A screen not in the list gives index -1, which setSelectedIndex ignores.
    setSelectedIndex(viewControllers().indexOf(controller));
}

void TabBarController::setSelectedIndex(int index)
{
    const QList<ViewController *> list = viewControllers();
    if (index < 0 || index >= list.size() || index == m_selected)
        return;
    ViewController *old = selectedViewController();
    ViewController *next = list.at(index);
    const bool shown = appearance() == Appearance::Appeared || appearance() == Appearance::Appearing;
    if (shown) {
        if (old)
            old->beginAppearance(false, false);
        next->beginAppearance(true, false);
    }
    // The index moves between the begin calls and the view swap, so showSelectedView already finds
    // the new screen, while code run by beginAppearance still sees the old selection.
    m_selected = index;
    showSelectedView();
    if (shown) {
        if (old)
            old->endAppearance();
        next->endAppearance();
    }
    m_tabBar->update();
}

void TabBarController::tapped(int index)
{
    ViewController *target = viewControllers().value(index);
    if (!target || (m_delegate && !m_delegate->shouldSelectViewController(this, target)))
        return;
    // A tap on the tab already selected changes nothing here, but the delegate still hears of it
    // below.
    setSelectedIndex(index);
    if (m_delegate)
        m_delegate->didSelectViewController(this, target);
}

void TabBarController::showSelectedView()
{
    showChild(selectedViewController(), viewControllers(), m_container);
}

bool TabBarController::shouldAutorotateToInterfaceOrientation(int orientation)
{
    ViewController *selected = selectedViewController();
    return selected ? selected->shouldAutorotateToInterfaceOrientation(orientation)
                    : ViewController::shouldAutorotateToInterfaceOrientation(orientation);
}

QList<ViewController *> TabBarController::visibleChildren() const
{
    ViewController *selected = selectedViewController();
    return selected ? QList<ViewController *>{selected} : QList<ViewController *>{};
}
