/*
 * Shows the application's screens in a desktop widget: a status strip, a content area holding the
 * root screen's view with presented views above it, and overlays across the whole window.
 * layoutContent() places them all and runs after a resize, a turn or a change of the strip.
 * Shortcuts and the strip's menu both lead to turnDevice(), which asks the top screen before
 * applyOrientation() changes the shared interface orientation. setRootViewController() swaps the
 * screens and drives their appearance calls in a fixed order. File-level variables let the static
 * lookups find the windows.
 */
#include "Platform/UI/Window.h"

#include "Platform/UI/Device.h"
#include "Platform/UI/View.h"
#include "Platform/UI/ViewController.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QWindow>

namespace {
QList<Window *> allWindows;
QPointer<Window> keyedWindow;

// Orientation turned a quarter counter-clockwise (steps -1) or clockwise (+1).
int turned(int orientation, int steps)
{
    static const int ring[] = {Device::Portrait, Device::LandscapeRight, Device::PortraitUpsideDown,
                               Device::LandscapeLeft};
    int at = 0;
    for (int i = 0; i < 4; ++i) {
        if (ring[i] == orientation)
            at = i;
    }
    // Adding 4 keeps the index from going negative: from Portrait (0), +1 gives (0 - 1 + 4) % 4 =
    // 3, LandscapeLeft, and -1 gives 1, LandscapeRight. An orientation not in the ring counts as
    // Portrait.
    return ring[(at - steps + 4) % 4];
}

// A thin dark strip with the time; its menu turns the device.
class StatusBar : public QWidget
{
public:
    explicit StatusBar(Window *window)
        : QWidget(window)
        , m_window(window)
    {
        auto *clock = new QTimer(this);
        connect(clock, &QTimer::timeout, this, qOverload<>(&QWidget::update));
        // The text shows no seconds, so a repaint every 30 seconds leaves it at most about half a
        // minute behind.
        clock->start(30000);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(20, 20, 20));
        painter.setPen(Qt::white);
        painter.setFont(View::boldSystemFont(12));
        painter.drawText(rect(), Qt::AlignCenter,
                         QDateTime::currentDateTime().toString(QStringLiteral("HH:mm")));
    }

    void contextMenuEvent(QContextMenuEvent *event) override
    {
        QMenu menu(this);
        const struct
        {
            const char *name;
            int orientation;
        } choices[] = {{"竖屏", Device::Portrait},
                       {"横屏（Home 键在右）", Device::LandscapeRight},
                       {"横屏（Home 键在左）", Device::LandscapeLeft},
                       {"竖屏倒置", Device::PortraitUpsideDown}};
        for (const auto &choice : choices) {
            QAction *action = menu.addAction(QString::fromUtf8(choice.name));
            const int orientation = choice.orientation;
            connect(action, &QAction::triggered, m_window,
                    [this, orientation] { m_window->turnDevice(orientation); });
        }
        menu.exec(event->globalPos());
    }

private:
    Window *m_window;
};

// Drops the input meant for one window, seen before anything in the application handles it.
class InputBlocker : public QObject
{
public:
    explicit InputBlocker(Window *window)
        : QObject(window)
        , m_window(window)
    {
        // On the application object the filter sees an event before the filters and handlers of
        // its receiver; deleting the blocker takes the filter off again.
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::NativeGesture:
        case QEvent::ContextMenu:
        case QEvent::Shortcut:
            return meantForWindow(watched);
        case QEvent::ShortcutOverride:
            // Claimed here, the key is no shortcut: it arrives as a key press, and is dropped.
            if (meantForWindow(watched)) {
                event->accept();
                return true;
            }
            return false;
        default:
            return false;
        }
    }

private:
    // Events arrive here with different receivers: native input goes to the QWindow before a
    // widget gets it, and a shortcut goes to its QAction. A menu or dialog that is a window of its
    // own does not match, so it keeps its input.
    bool meantForWindow(QObject *receiver) const
    {
        if (auto *widget = qobject_cast<QWidget *>(receiver))
            return widget->window() == m_window;
        if (auto *window = qobject_cast<QWindow *>(receiver))
            return window == m_window->windowHandle();
        if (auto *action = qobject_cast<QAction *>(receiver)) {
            for (QObject *object : action->associatedObjects()) {
                auto *widget = qobject_cast<QWidget *>(object);
                if (widget && widget->window() == m_window)
                    return true;
            }
            auto *owner = qobject_cast<QWidget *>(action->parent());
            return owner && owner->window() == m_window;
        }
        return false;
    }

    Window *m_window;
};
} // namespace

Window::Window(QWidget *parent)
    : QWidget(parent)
    , m_statusBar(new StatusBar(this))
    , m_content(new QWidget(this))
    , m_deviceOrientation(Device::interfaceOrientation())
{
    allWindows.append(this);
    View::setBackgroundColor(this, Qt::black);
    setWindowTitle(QStringLiteral("Korvel"));
    resize(Device::screenSize(m_deviceOrientation));
    auto addTurn = [this](const QKeySequence &keys, int steps) {
        auto *action = new QAction(this);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        // The turn starts from the orientation last asked for, even if the screen refused it. From
        // Portrait, clockwise asks for LandscapeLeft, and the next press asks for
        // PortraitUpsideDown either way.
        connect(action, &QAction::triggered, this,
                [this, steps] { turnDevice(turned(m_deviceOrientation, steps)); });
        addAction(action);
    };
    addTurn(QKeySequence(Qt::CTRL | Qt::Key_Left), -1);
    addTurn(QKeySequence(Qt::CTRL | Qt::Key_Right), 1);
}

Window::~Window()
{
    // Taken off the list first, so windows() does not hand out a window whose screens are being
    // destroyed.
    allWindows.removeAll(this);
    // The screens go while this is still a window: one that goes may give back the input it held
    // off, and the widget base would delete them only once the window part is gone.
    delete m_root.data();
}

QList<Window *> Window::windows()
{
    return allWindows;
}

Window *Window::keyWindow()
{
    if (keyedWindow)
        return keyedWindow;
    // Without a key window the oldest living window answers, or null when the list is empty.
    return allWindows.value(0);
}

void Window::makeKeyAndVisible()
{
    keyedWindow = this;
    show();
    activateWindow();
}

ViewController *Window::rootViewController() const
{
    return m_root;
}

void Window::setRootViewController(ViewController *controller)
{
    ViewController *old = m_root;
    if (old == controller)
        return;
    // Screens presented over the old root go with it.
    QList<ViewController *> covering;
    // Collected from the top down: if the root presents A and A presents B, the list is B, A. The
    // root has no presenter, which ends the walk.
    for (ViewController *top = old ? topViewController() : nullptr; top && top->presentingViewController();
         top = top->presentingViewController())
        covering << top;
    for (ViewController *presented : covering)
        presented->beginAppearance(false, false);
    if (old)
        old->beginAppearance(false, false);
    // Must be set before the calls below, because adoptOrientationOfRoot() and layoutContent()
    // work on m_root. A null controller leaves the window without a root.
    m_root = controller;
    if (controller) {
        controller->setParent(this);
        QWidget *view = controller->view();
        view->setParent(m_content);
        view->lower();
        adoptOrientationOfRoot();
        layoutContent();
        // The view has its size before will-appear and is shown after it; did-appear waits at the
        // end until the old screens have had their did-disappear.
        controller->beginAppearance(true, false);
        view->show();
    }
    for (const auto &view : std::as_const(m_presented)) {
        if (view)
            view->hide();
    }
    m_presented.clear();
    for (ViewController *presented : covering)
        presented->endAppearance();
    if (old) {
        old->view()->hide();
        old->endAppearance();
        ViewController::release(old);
    }
    if (controller)
        controller->endAppearance();
}

void Window::beginIgnoringInteractionEvents()
{
    // Calls nest: the first begin makes the blocker and the matching last end deletes it, so two
    // begins need two ends. Surplus ends are ignored.
    if (m_ignoringInteraction++ == 0)
        m_inputBlocker = new InputBlocker(this);
}

void Window::endIgnoringInteractionEvents()
{
    if (m_ignoringInteraction == 0)
        return;
    if (--m_ignoringInteraction == 0) {
        delete m_inputBlocker;
        m_inputBlocker = nullptr;
    }
}

void Window::setStatusBarHidden(bool hidden)
{
    m_statusBarHidden = hidden;
    layoutContent();
}

QRect Window::contentFrame() const
{
    const int top = m_statusBarHidden ? 0 : statusBarHeight;
    return QRect(0, top, width(), height() - top);
}

// The screen presented by vc or by one of its visible children, followed to the top.
static ViewController *presentedOver(ViewController *vc)
{
    // What vc itself presents wins over anything its children present. A result that differs from
    // the child means a presentation was found below it; otherwise the search goes on with the
    // next child.
    if (ViewController *presented = vc->presentedViewController())
        return presentedOver(presented);
    for (ViewController *child : vc->visibleChildren()) {
        ViewController *top = presentedOver(child);
        if (top != child)
            return top;
    }
    return vc;
}

ViewController *Window::topViewController() const
{
    return m_root ? presentedOver(m_root) : nullptr;
}

void Window::turnDevice(int orientation)
{
    // Stored even when the screen refuses, so that a root set later can still take it in
    // adoptOrientationOfRoot().
    m_deviceOrientation = orientation;
    ViewController *top = topViewController();
    if (top && orientation != Device::interfaceOrientation() &&
        top->shouldAutorotateToInterfaceOrientation(orientation))
        applyOrientation(orientation);
}

void Window::adoptOrientationOfRoot()
{
    // The device's orientation when the screen takes it, else the interface's, else the first it takes.
    ViewController *top = topViewController();
    const int current = Device::interfaceOrientation();
    // The list may name one orientation twice, which only asks the same question again. When the
    // screen takes none, the interface stays as it is. top is not null here because the caller has
    // just set m_root.
    for (int orientation : {m_deviceOrientation, current, int(Device::Portrait), int(Device::LandscapeRight),
                            int(Device::LandscapeLeft), int(Device::PortraitUpsideDown)}) {
        if (top->shouldAutorotateToInterfaceOrientation(orientation)) {
            if (orientation != current)
                applyOrientation(orientation);
            return;
        }
    }
}

void Window::applyOrientation(int orientation)
{
    const int from = Device::interfaceOrientation();
    Device::setInterfaceOrientation(orientation);
    resize(Device::screenSize(orientation));
    // Called directly because resize() sends no event when the size is unchanged and delays it
    // while the window is hidden; the views must be placed before the screens are told of the
    // turn.
    layoutContent();
    if (m_root)
        m_root->interfaceDidRotate(from);
}

void Window::showPresentedView(QWidget *view)
{
    // A full-window screen covers what was shown; what it covers leaves the screen until it goes.
    if (QWidget *covered = topContentView())
        covered->hide();
    view->setParent(m_content);
    view->setGeometry(m_content->rect());
    view->raise();
    view->show();
    // Appended only now, because topContentView() above still had to name the covered view. The
    // list runs in stacking order, last on top.
    m_presented.append(view);
}

void Window::hidePresentedView(QWidget *view)
{
    // Removed first, so topContentView() finds the view underneath instead of this one.
    m_presented.removeAll(view);
    view->hide();
    if (QWidget *uncovered = topContentView())
        uncovered->show();
}

QWidget *Window::topContentView() const
{
    for (auto it = m_presented.crbegin(); it != m_presented.crend(); ++it) {
        if (*it)
            return *it;
    }
    // isViewLoaded() is asked first because view() would create the view.
    return m_root && m_root->isViewLoaded() ? m_root->view() : nullptr;
}

void Window::addOverlay(QWidget *overlay)
{
    overlay->setProperty("kvOverlay", true);
    // A child of the window and not of m_content, so it covers the status strip too. setParent()
    // hides a widget, so show() has to follow.
    overlay->setParent(this);
    overlay->setGeometry(rect());
    overlay->raise();
    overlay->show();
}

void Window::resizeEvent(QResizeEvent *)
{
    layoutContent();
}

void Window::layoutContent()
{
    m_statusBar->setGeometry(0, 0, width(), statusBarHeight);
    m_statusBar->setVisible(!m_statusBarHidden);
    // The content area is sized first, as the views in it take their size from its rect().
    m_content->setGeometry(contentFrame());
    if (m_root && m_root->isViewLoaded())
        m_root->view()->setGeometry(m_content->rect());
    for (const auto &view : m_presented) {
        if (view)
            view->setGeometry(m_content->rect());
    }
    // Overlays are kept in no list; the property set by addOverlay() marks them among the window's
    // children.
    for (QObject *child : children()) {
        auto *overlay = qobject_cast<QWidget *>(child);
        if (overlay && overlay != m_statusBar && overlay != m_content &&
            overlay->property("kvOverlay").toBool())
            overlay->setGeometry(rect());
    }
}
