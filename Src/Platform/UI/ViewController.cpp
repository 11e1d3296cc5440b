/*
 * Builds a screen's view on first use and passes appearance and rotation calls down a tree of
 * screens. m_parentController links a child to its container, while m_presented and m_presenting
 * link a modal screen to the one that opened it; the QObject parent carries ownership in both
 * cases. An appearance change has two halves, beginAppearance then endAppearance, and a modal view
 * goes on or off the window between them.
 */
#include "Platform/UI/ViewController.h"

#include "Platform/UI/Device.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/SplitViewController.h"
#include "Platform/UI/TabBarController.h"
#include "Platform/UI/View.h"
#include "Platform/UI/Window.h"

#include <QEvent>

ViewController::ViewController(QObject *parent)
    : QObject(parent)
{}

ViewController::~ViewController()
{
    // m_view is a QPointer, so it is already null if a superview destroyed the view first.
    delete m_view;
}

QWidget *ViewController::view()
{
    if (!m_view) {
        m_view = loadView();
        // m_view is set before viewDidLoad, so a view() call made in there returns this view
        // instead of loading a second one. The filter goes in first so that a resize made there is
        // not missed.
        m_view->installEventFilter(this);
        viewDidLoad();
        viewDidLayoutSubviews(); // a view made at its final size gets no resize event
    }
    return m_view;
}

QWidget *ViewController::loadView()
{
    auto *view = new QWidget;
    View::setBackgroundColor(view, Qt::white);
    QSize size = Device::screenSize(Device::interfaceOrientation());
    view->resize(size.width(), size.height() - Window::statusBarHeight);
    return view;
}

bool ViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && event->type() == QEvent::Resize)
        viewDidLayoutSubviews();
    return QObject::eventFilter(watched, event);
}

void ViewController::setTitle(const QString &title)
{
    m_title = title;
    navigationItem()->setTitle(title);
}

NavigationItem *ViewController::navigationItem()
{
    if (!m_navigationItem)
        m_navigationItem = new NavigationItem(this);
    return m_navigationItem;
}

TabBarItem *ViewController::tabBarItem()
{
    if (!m_tabBarItem)
        m_tabBarItem = new TabBarItem(this);
    return m_tabBarItem;
}

template <typename T> static T *nearest(const ViewController *start)
{
    // Starting at the parent means a container asking for its own kind gets an outer one, not
    // itself. A presented screen has no m_parentController, so the search ends there.
    for (ViewController *vc = start->parentViewController(); vc; vc = vc->parentViewController()) {
        if (auto *found = qobject_cast<T *>(vc))
            return found;
    }
    return nullptr;
}

NavigationController *ViewController::navigationController() const
{
    return nearest<NavigationController>(this);
}

TabBarController *ViewController::tabBarController() const
{
    return nearest<TabBarController>(this);
}

SplitViewController *ViewController::splitViewController() const
{
    return nearest<SplitViewController>(this);
}

Window *ViewController::window() const
{
    return m_view ? qobject_cast<Window *>(m_view->window()) : nullptr;
}

bool ViewController::shouldAutorotateToInterfaceOrientation(int orientation)
{
    return Device::isTablet() ? Device::isLandscape(orientation) : orientation == Device::Portrait;
}

int ViewController::supportedInterfaceOrientations()
{
    return Device::isTablet() ? Device::MaskAll : Device::MaskAllButUpsideDown;
}

int ViewController::interfaceOrientation() const
{
    return Device::interfaceOrientation();
}

void ViewController::adoptChild(ViewController *child)
{
    if (!child)
        return;
    child->setParent(this);
    child->m_parentController = this;
}

void ViewController::showChild(ViewController *shown, const QList<ViewController *> &children,
                               QWidget *container)
{
    if (!container)
        return;
    for (ViewController *vc : children) {
        // The isViewLoaded check avoids building a child's view just to hide it.
        if (vc != shown && vc->isViewLoaded())
            vc->view()->hide();
    }
    if (!shown)
        return;
    QWidget *view = shown->view();
    view->setParent(container);
    view->setGeometry(container->rect());
    // setParent hides a widget, so show has to come after it.
    view->show();
}

void ViewController::release(ViewController *controller)
{
    if (!controller)
        return;
    controller->m_parentController = nullptr;
    controller->setParent(nullptr);
    if (controller->m_view)
        controller->m_view->hide();
    // A screen that nobody took up again by the next turn of the event loop is destroyed then.
    QMetaObject::invokeMethod(
        controller,
        [controller] {
            // adoptChild or presentViewController sets a QObject parent again, which cancels the
            // deletion. The controller is also the call's context, so the call is dropped if it is
            // destroyed sooner.
            if (!controller->parent())
                controller->deleteLater();
        },
        Qt::QueuedConnection);
}

QList<ViewController *> ViewController::visibleChildren() const
{
    return {};
}

void ViewController::beginAppearance(bool appearing, bool animated)
{
    if (appearing) {
        // A repeated begin stops here, for the children too, so will-appear is not sent twice. The
        // opposite direction is accepted between the halves: Appearing can turn to Disappearing,
        // and did-appear is then skipped.
        if (m_appearance == Appearance::Appearing || m_appearance == Appearance::Appeared)
            return;
        view();
        m_appearance = Appearance::Appearing;
        viewWillAppear(animated);
    } else {
        if (m_appearance == Appearance::Disappearing || m_appearance == Appearance::Disappeared)
            return;
        m_appearance = Appearance::Disappearing;
        viewWillDisappear(animated);
    }
    m_animatedTransition = animated;
    for (ViewController *child : visibleChildren())
        child->beginAppearance(appearing, animated);
}

void ViewController::endAppearance()
{
    const bool animated = m_animatedTransition;
    if (m_appearance == Appearance::Appearing) {
        m_appearance = Appearance::Appeared;
        viewDidAppear(animated);
    } else if (m_appearance == Appearance::Disappearing) {
        m_appearance = Appearance::Disappeared;
        viewDidDisappear(animated);
    } else {
        // With no begin pending, a second endAppearance does nothing here or in the children.
        return;
    }
    for (ViewController *child : visibleChildren())
        child->endAppearance();
}

void ViewController::interfaceDidRotate(int fromOrientation)
{
    didRotateFromInterfaceOrientation(fromOrientation);
    for (ViewController *child : visibleChildren())
        child->interfaceDidRotate(fromOrientation);
    if (m_presented)
        m_presented->interfaceDidRotate(fromOrientation);
}

ViewController *ViewController::coveredByPresentation()
{
    ViewController *covered = this;
    // The outermost container is what gets covered: for a screen in a navigation controller in a
    // tab bar, that is the tab bar. The climb also ends at a presented screen.
    while (covered->m_parentController)
        covered = covered->m_parentController;
    return covered;
}

void ViewController::presentViewController(ViewController *controller, bool animated)
{
    if (!controller || controller == this)
        return;
    if (m_presented) {
        // Hands the request to the top of the stack: if A already presents B, asking A to present
        // C makes B present it.
        m_presented->presentViewController(controller, animated);
        return;
    }
    Window *window = this->window();
    if (!window)
        window = Window::keyWindow();
    if (!window)
        return;
    ViewController *covered = coveredByPresentation();
    controller->setParent(this);
    controller->m_parentController = nullptr;
    controller->m_presenting = this;
    m_presented = controller;
    const bool coveredVisible = covered->appearance() != Appearance::Disappeared;
    if (coveredVisible)
        covered->beginAppearance(false, animated);
    controller->beginAppearance(true, animated);
    window->showPresentedView(controller->view());
    if (coveredVisible)
        covered->endAppearance();
    controller->endAppearance();
}

void ViewController::dismissViewController(bool animated)
{
    // At each level, what the screen presented goes first, then the screen itself if it was
    // presented. If A presents a tab bar holding B, a call on B finds neither link there, climbs
    // to the tab bar and has A dismiss it.
    for (ViewController *vc = this; vc; vc = vc->m_parentController) {
        if (vc->m_presented) {
            vc->dismissPresented(animated);
            return;
        }
        if (vc->m_presenting) {
            vc->m_presenting->dismissPresented(animated);
            return;
        }
    }
}

void ViewController::dismissPresented(bool animated)
{
    QPointer<ViewController> presented = m_presented;
    if (!presented)
        return;
    // Screens stacked higher close first, without animation: when A dismisses B, B first dismisses
    // the C it presents.
    if (presented->m_presented)
        presented->dismissPresented(false);
    ViewController *covered = coveredByPresentation();
    Window *window = presented->window();
    presented->beginAppearance(false, animated);
    if (window)
        covered->beginAppearance(true, animated);
    if (window)
        window->hidePresentedView(presented->view());
    presented->endAppearance();
    if (window)
        covered->endAppearance();
    // The links are cut after the last hook, so viewDidDisappear can still read
    // presentingViewController().
    m_presented = nullptr;
    presented->m_presenting = nullptr;
    release(presented);
}
