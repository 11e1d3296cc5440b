/*
 * Keeps a master and a detail screen side by side and tells them when they appear and disappear.
 * Changes to the panes follow one pattern: begin the appearance change, move or hide the views,
 * then end it, and only if the split view itself is on screen. layoutPanes does the placing and
 * relies on m_masterHidden being up to date. While the master is hidden, a bar button and a
 * pop-over made for it stand in for its pane.
 */
#include "Platform/UI/SplitViewController.h"

#include "Platform/UI/BarItems.h"
#include "Platform/UI/Popover.h"
#include "Platform/UI/View.h"

SplitViewController::SplitViewController(QObject *parent)
    : ViewController(parent)
{}

QWidget *SplitViewController::loadView()
{
    QWidget *view = ViewController::loadView();
    View::setBackgroundColor(view, QColor(40, 40, 40)); // shows as the divider between the panes
    return view;
}

QList<ViewController *> SplitViewController::viewControllers() const
{
    QList<ViewController *> list;
    if (m_master)
        list << m_master;
    if (m_detail)
        list << m_detail;
    return list;
}

void SplitViewController::setViewControllers(const QList<ViewController *> &controllers)
{
    const QList<ViewController *> old = viewControllers();
    const QList<ViewController *> oldVisible = visibleChildren();
    const bool shown = appearance() == Appearance::Appeared || appearance() == Appearance::Appearing;
    // value() gives null for a missing entry, so a list of one screen leaves the detail pane
    // empty.
    m_master = controllers.value(0);
    m_detail = controllers.value(1);
    for (ViewController *vc : viewControllers())
        adoptChild(vc);
    const QList<ViewController *> newVisible = visibleChildren();
    if (shown) {
        // Works on the visible children, so a master that is hidden gets no appearance calls from
        // here.
        for (ViewController *vc : oldVisible) {
            if (!newVisible.contains(vc))
                vc->beginAppearance(false, false);
        }
        for (ViewController *vc : newVisible)
            vc->beginAppearance(true, false);
    }
    for (ViewController *vc : old) {
        if (!viewControllers().contains(vc) && vc->isViewLoaded())
            vc->view()->hide();
    }
    layoutPanes();
    if (shown) {
        for (ViewController *vc : oldVisible) {
            if (!newVisible.contains(vc))
                vc->endAppearance();
        }
        for (ViewController *vc : newVisible)
            vc->endAppearance();
    }
    // Comes last, because the screens left out are still needed above for hiding their views and
    // ending their appearance.
    for (ViewController *vc : old) {
        if (!viewControllers().contains(vc))
            release(vc);
    }
}

void SplitViewController::viewDidLayoutSubviews()
{
    layoutPanes();
}

void SplitViewController::layoutPanes()
{
    if (!isViewLoaded())
        return;
    const QRect area = view()->rect();
    // In a view 1024 wide the detail starts at x = 321 and is 703 wide; with no master pane it
    // starts at 0 and takes the full width.
    int detailX = 0;
    if (m_master && !m_masterHidden) {
        QWidget *master = m_master->view();
        master->setParent(view());
        master->setGeometry(0, 0, masterWidth, area.height());
        master->show();
        detailX = masterWidth + dividerWidth;
    }
    if (m_detail) {
        QWidget *detail = m_detail->view();
        detail->setParent(view());
        detail->setGeometry(detailX, 0, area.width() - detailX, area.height());
        detail->show();
    }
}

void SplitViewController::toggleMasterVisible()
{
    setMasterHidden(!m_masterHidden);
}

void SplitViewController::setMasterHidden(bool hidden)
{
    if (hidden == m_masterHidden || !m_master)
        return;
    const bool shown = appearance() == Appearance::Appeared;
    if (hidden) {
        m_barButton = new BarButtonItem(QString(), this);
        m_popover = new Popover(m_master, this);
        // As wide as the pane and 60 points lower than the split view: 708 for a height of 768,
        // and never below 0.
        m_popover->setPopoverContentSize(QSize(masterWidth, qMax(0, view()->height() - 60)));
        connect(m_barButton, &BarButtonItem::triggered, this, [this] {
            if (m_popover->isPopoverVisible())
                m_popover->dismiss(true);
            else
                m_popover->presentFromBarButtonItem(m_barButton, Popover::ArrowUp, true);
        });
        // The delegate is called while the master still stands in its pane, with the button and
        // pop-over ready to place.
        if (m_delegate)
            m_delegate->willHideViewController(this, m_master, m_barButton, m_popover);
        if (shown)
            m_master->beginAppearance(false, false);
        // Must change before layoutPanes, which would otherwise place and show the master again.
        m_masterHidden = true;
        m_master->view()->hide();
        layoutPanes();
        if (shown)
            m_master->endAppearance();
    } else {
        // Closed before the master's view goes back into its pane, without animation so that the
        // two do not overlap in time.
        if (m_popover)
            m_popover->dismiss(false);
        if (m_delegate)
            m_delegate->willShowViewController(this, m_master, m_barButton);
        if (shown)
            m_master->beginAppearance(true, false);
        m_masterHidden = false;
        layoutPanes();
        if (shown)
            m_master->endAppearance();
        // Deleted later, since the call may come from a handler of the button itself, and the
        // delegate was just given a pointer to it.
        if (m_barButton)
            m_barButton->deleteLater();
        if (m_popover)
            m_popover->deleteLater();
    }
}

bool SplitViewController::shouldAutorotateToInterfaceOrientation(int orientation)
{
    // One pane that refuses is enough to refuse the turn, and a hidden master is asked too.
    // Without panes the base class decides.
    for (ViewController *vc : viewControllers()) {
        if (!vc->shouldAutorotateToInterfaceOrientation(orientation))
            return false;
    }
    return !viewControllers().isEmpty() ||
           ViewController::shouldAutorotateToInterfaceOrientation(orientation);
}

QList<ViewController *> SplitViewController::visibleChildren() const
{
    QList<ViewController *> list;
    if (m_master && !m_masterHidden)
        list << m_master;
    if (m_detail)
        list << m_detail;
    return list;
}
