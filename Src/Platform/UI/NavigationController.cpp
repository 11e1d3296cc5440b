/*
 * Keeps a stack of screens and shows the last one between a navigation bar and a toolbar. Pushes,
 * pops and replacements are all worked out as a new list and handed to changeStack, which adopts
 * newcomers, reports appearance changes, swaps the view, updates the bar and releases the screens
 * that left. The stack can change before the view is loaded; viewDidLayoutSubviews then puts the
 * top screen in place once there is a view.
 */
#include "Platform/UI/NavigationController.h"

#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/Toolbar.h"
#include "Platform/UI/View.h"
#include "Platform/UI/ViewTransition.h"

NavigationController::NavigationController(ViewController *root, QObject *parent)
    : ViewController(parent)
    , m_bar(new NavigationBar)
    , m_toolbar(new Toolbar)
{
    if (root)
        changeStack({root}, false);
}

NavigationController::~NavigationController()
{
    // The bars are the view's once it is loaded (and may be gone with it); before that, the controller's.
    delete m_bar;
    delete m_toolbar;
}

QWidget *NavigationController::loadView()
{
    QWidget *view = ViewController::loadView();
    View::setBackgroundColor(view, Qt::black);
    // Created before the bars are given their parent, so the bars stack above the container.
    m_container = new QWidget(view);
    m_bar->setParent(view);
    m_toolbar->setParent(view);
    m_toolbar->setVisible(!m_toolbarHidden);
    m_bar->setVisible(!m_barHidden);
    // The top screen's view comes in viewDidLayoutSubviews, once this view is ours: loading it may
    // run screen code that asks for this view.
    return view;
}

void NavigationController::viewDidLayoutSubviews()
{
    // The methods that hide the bars call this directly, possibly before loadView has made the
    // container.
    if (!isViewLoaded())
        return;
    const QRect area = m_container->parentWidget()->rect();
    int top = 0;
    int bottom = area.height();
    if (!m_barHidden) {
        m_bar->setGeometry(0, 0, area.width(), NavigationBar::barHeight);
        top = NavigationBar::barHeight;
    }
    if (!m_toolbarHidden) {
        bottom -= Toolbar::barHeight;
        m_toolbar->setGeometry(0, bottom, area.width(), Toolbar::barHeight);
    }
    // The container gets what the visible bars leave: in a 320x480 view with only the navigation
    // bar, it is 436 high and starts at y = 44.
    m_container->setGeometry(0, top, area.width(), bottom - top);
    showTopView();
}

// Null entries are left out, so the other methods can count and index the result without checking
// each one.
QList<ViewController *> NavigationController::viewControllers() const
{
    QList<ViewController *> list;
    for (const auto &vc : m_stack) {
        if (vc)
            list << vc;
    }
    return list;
}

ViewController *NavigationController::topViewController() const
{
    const QList<ViewController *> list = viewControllers();
    return list.isEmpty() ? nullptr : list.last();
}

// Looks one level deep: a controller presented by the presented one is not followed.
ViewController *NavigationController::visibleViewController() const
{
    ViewController *top = topViewController();
    if (top && top->presentedViewController())
        return top->presentedViewController();
    return top;
}

void NavigationController::pushViewController(ViewController *controller, bool animated)
{
    QList<ViewController *> stack = viewControllers();
    // A controller can be in the stack only once, so pushing one that is already there does
    // nothing, even if it is not on top.
    if (!controller || stack.contains(controller))
        return;
    changeStack(stack << controller, animated);
}

ViewController *NavigationController::popViewController(bool animated)
{
    QList<ViewController *> stack = viewControllers();
    // The root stays: with fewer than two screens nothing is popped and the result is null.
    if (stack.size() < 2)
        return nullptr;
    ViewController *popped = stack.takeLast();
    // The popped controller has already gone through release() when the caller receives it.
    changeStack(stack, animated);
    return popped;
}

QList<ViewController *> NavigationController::popToRootViewController(bool animated)
{
    QList<ViewController *> stack = viewControllers();
    if (stack.isEmpty())
        return {};
    return popToViewController(stack.first(), animated);
}

QList<ViewController *> NavigationController::popToViewController(ViewController *controller, bool animated)
{
    const QList<ViewController *> stack = viewControllers();
    // With A, B and C in the stack, going to A keeps A and returns B and C. A controller that is
    // not in the stack, or null, changes nothing and gives an empty list.
    const int at = stack.indexOf(controller);
    if (at < 0)
        return {};
    changeStack(stack.mid(0, at + 1), animated);
    return stack.mid(at + 1);
}

void NavigationController::setViewControllers(const QList<ViewController *> &controllers, bool animated)
{
    changeStack(controllers, animated);
}

// The order matters here. Newcomers are adopted before they are shown, both top screens get the
// begin call before the swap and the end call after it, and removed screens are released last,
// since the old top still takes part until then.
void NavigationController::changeStack(const QList<ViewController *> &stack, bool animated)
{
    // Taken before the stack is cleared: the old list later decides the slide direction and which
    // screens to release.
    const QList<ViewController *> old = viewControllers();
    ViewController *oldTop = topViewController();
    m_stack.clear();
    for (ViewController *vc : stack) {
        // The check reads the stack as it is being rebuilt, so the first occurrence wins: A, B, A
        // becomes A, B.
        if (!vc || viewControllers().contains(vc))
            continue;
        adoptChild(vc);
        m_stack.append(vc);
    }
    ViewController *newTop = topViewController();
    // While this controller is off screen, its children get no appearance calls from here and
    // nothing slides.
    const bool shown = appearance() == Appearance::Appeared || appearance() == Appearance::Appearing;
    if (oldTop != newTop && shown) {
        if (oldTop)
            oldTop->beginAppearance(false, animated);
        if (newTop)
            newTop->beginAppearance(true, animated);
    }
    // An animated change of the top screen slides the new one in: from the right when it is new to
    // the stack, from the left when the stack went back to it.
    const bool slides = animated && shown && oldTop && newTop && oldTop != newTop;
    const auto change = [this] {
        showTopView();
        updateBar();
    };
    if (slides) {
        ViewTransition::run(m_container, ViewTransition::Push,
                            old.contains(newTop) ? ViewTransition::FromLeft : ViewTransition::FromRight,
                            slideDurationMs, change);
    } else {
        ViewTransition::finish(m_container); // a slide still drawn would show a screen that went
        change();
    }
    if (oldTop != newTop && shown) {
        if (oldTop)
            oldTop->endAppearance();
        if (newTop)
            newTop->endAppearance();
    }
    const QList<ViewController *> kept = viewControllers();
    for (ViewController *vc : old) {
        if (!kept.contains(vc))
            release(vc);
    }
}

void NavigationController::showTopView()
{
    showChild(topViewController(), viewControllers(), m_container);
}

void NavigationController::updateBar()
{
    const QList<ViewController *> stack = viewControllers();
    ViewController *top = topViewController();
    if (!top) {
        m_bar->showItem(nullptr, QString(), {});
        return;
    }
    // The root passes a null title, which the bar reads as no back button; from the second screen
    // on there is one.
    const QString backTitle = stack.size() > 1 ? QStringLiteral("返回") : QString();
    m_bar->showItem(top->navigationItem(), backTitle, [this] { popViewController(true); });
}

void NavigationController::setNavigationBarHidden(bool hidden, bool)
{
    m_barHidden = hidden;
    // Until the view is loaded the bar has no parent, and showing it would open it as a window of
    // its own. loadView applies the stored flag later.
    m_bar->setVisible(!hidden && isViewLoaded());
    viewDidLayoutSubviews();
}

void NavigationController::setToolbarHidden(bool hidden, bool)
{
    m_toolbarHidden = hidden;
    // Held back until loading for the same reason as the navigation bar.
    m_toolbar->setVisible(!hidden && isViewLoaded());
    viewDidLayoutSubviews();
}

TabBarItem *NavigationController::tabBarItem()
{
    const QList<ViewController *> stack = viewControllers();
    // The root's item stands for the whole stack, so pushing a screen does not change the tab.
    return stack.isEmpty() ? ViewController::tabBarItem() : stack.first()->tabBarItem();
}

// The top screen alone decides; the base class answers only for an empty stack.
bool NavigationController::shouldAutorotateToInterfaceOrientation(int orientation)
{
    ViewController *top = topViewController();
    return top ? top->shouldAutorotateToInterfaceOrientation(orientation)
               : ViewController::shouldAutorotateToInterfaceOrientation(orientation);
}

// Screens below the top are covered and do not count as visible.
QList<ViewController *> NavigationController::visibleChildren() const
{
    ViewController *top = topViewController();
    return top ? QList<ViewController *>{top} : QList<ViewController *>{};
}
