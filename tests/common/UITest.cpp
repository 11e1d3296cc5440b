/*
 * Finds widgets by the text they show and drives them with synthetic events. Lookups take the
 * windows in the order roots() gives, key window first, and findViews() goes through each window
 * from its last child back. Taps and swipes are converted to window coordinates and sent to the
 * QWindow, while keys go straight to the given field. Tapping and swiping process pending events
 * before they return; typing does not, so work it queues waits for settle() or the next tap.
 */
#include "common/UITest.h"

#include "Platform/UI/AlertView.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/TabBarController.h"
#include "Platform/UI/View.h"
#include "Platform/UI/Window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWindow>

namespace {
// An empty shown text matches nothing, so widgets without an accessible name are no hits for an
// empty search. Blanks are dropped at the ends only: " OK " matches "OK", but "O K" does not.
bool sameText(const QString &shown, const QString &wanted)
{
    return !shown.isEmpty() && (shown == wanted || shown.trimmed() == wanted.trimmed());
}

// Button is tried before QAbstractButton so that its currentTitle() is used. Texts that are empty
// stay in the list; sameText() rejects them.
QStringList textsOf(const QWidget *view)
{
    QStringList texts{view->accessibleName()};
    if (auto *button = qobject_cast<const Button *>(view))
        texts << button->currentTitle();
    else if (auto *button = qobject_cast<const QAbstractButton *>(view))
        texts << button->text();
    if (auto *label = qobject_cast<const QLabel *>(view))
        texts << label->text();
    if (auto *field = qobject_cast<const QLineEdit *>(view))
        texts << field->text() << field->placeholderText();
    return texts;
}

// A view faded to an alpha of 0.01 or less counts as hidden although Qt still reports it visible.
bool shown(const QWidget *view)
{
    return view->isVisible() && View::alpha(view) > 0.01;
}

// Mouse input as the window system delivers it: the window finds the widget under the point,
// grabs it for the press and hands it the moves and the release.
void sendMouse(QWindow *window, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    const QPointF local(at);
    // The buttons argument is the state after the event: left held for a press or a move, none for
    // the release.
    QMouseEvent event(type, local, local, window->mapToGlobal(local), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(window, &event);
}

QWindow *handleOf(QWidget *view)
{
    QWidget *top = view->window();
    // A top-level widget has no QWindow until its native window exists; winId() forces its
    // creation.
    if (!top->windowHandle())
        top->winId();
    return top->windowHandle();
}
} // namespace

QList<QWidget *> UITest::roots()
{
    // Top-most first: the key window, then the other windows, then stray top-level widgets.
    QList<QWidget *> list;
    if (Window *key = Window::keyWindow())
        list << key;
    const QList<Window *> windows = Window::windows();
    // Walked backwards so that later windows come first. The contains() checks here and below keep
    // a window from being searched twice.
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        if (!list.contains(*it))
            list << *it;
    }
    for (QWidget *top : QApplication::topLevelWidgets()) {
        // topLevelWidgets() also returns hidden widgets, hence the visibility test.
        if (!list.contains(top) && top->isVisible())
            list << top;
    }
    return list;
}

QList<QWidget *> UITest::findViews(const QString &text)
{
    QList<QWidget *> found;
    for (QWidget *root : roots()) {
        QList<QWidget *> all = root->findChildren<QWidget *>();
        // Later children are drawn above earlier ones: overlays come last, so search from the end.
        std::reverse(all.begin(), all.end());
        for (QWidget *view : all) {
            if (!shown(view))
                continue;
            const QStringList texts = textsOf(view);
            if (std::any_of(texts.begin(), texts.end(), [&](const QString &t) { return sameText(t, text); }))
                found << view;
        }
    }
    return found;
}

QWidget *UITest::findView(const QString &text)
{
    // value(0) yields a null pointer when the list is empty.
    return findViews(text).value(0);
}

bool UITest::tap(QWidget *view)
{
    return view && tap(view, view->rect().center());
}

// True means the events were sent, not that this view took them: a widget lying over the point
// receives the press instead.
bool UITest::tap(QWidget *view, QPoint at)
{
    if (!view || !view->isVisible())
        return false;
    QWindow *window = handleOf(view);
    if (!window)
        return false;
    const QPoint point = view->mapTo(view->window(), at);
    sendMouse(window, QEvent::MouseButtonPress, point, Qt::LeftButton);
    sendMouse(window, QEvent::MouseButtonRelease, point, Qt::NoButton);
    QCoreApplication::processEvents();
    return true;
}

bool UITest::tap(const QString &text)
{
    if (QWidget *view = findView(text))
        return tap(view);
    // Tab titles are tried only when no widget carries the text. The tap then goes to the centre
    // of the item's rectangle within the bar.
    for (QWidget *root : roots()) {
        for (TabBar *bar : root->findChildren<TabBar *>()) {
            if (!bar->isVisible())
                continue;
            const QList<TabBarItem *> items = bar->items();
            for (int i = 0; i < items.size(); ++i) {
                if (sameText(items.at(i)->title(), text))
                    return tap(bar, bar->itemRect(i).center());
            }
        }
    }
    return false;
}

void UITest::swipe(QWidget *view, QPoint from, QPoint to)
{
    QWindow *window = handleOf(view);
    QWidget *top = view->window();
    const QPoint start = view->mapTo(top, from);
    const QPoint end = view->mapTo(top, to);
    sendMouse(window, QEvent::MouseButtonPress, start, Qt::LeftButton);
    const int steps = 10;
    for (int i = 1; i <= steps; ++i) {
        // Multiplying before dividing spreads the moves evenly: a swipe of 100 pixels moves to 10,
        // 20 and so on up to 100. Events are processed after each move so that the view can react
        // along the way.
        sendMouse(window, QEvent::MouseMove, start + (end - start) * i / steps, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    sendMouse(window, QEvent::MouseButtonRelease, end, Qt::NoButton);
    QCoreApplication::processEvents();
}

void UITest::type(QWidget *field, const QString &text)
{
    // Each QChar becomes one press and release with key code 0, so the field has only the text to
    // go by. The events bypass the window, and the field needs no focus.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &release);
    }
}

void UITest::typeReturn(QWidget *field)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(field, &release);
}

QStringList UITest::visibleToasts()
{
    QStringList texts;
    for (QWidget *root : roots()) {
        for (QWidget *toast : root->findChildren<QWidget *>(QStringLiteral("KVToast"))) {
            if (shown(toast))
                texts << toast->accessibleName();
        }
        // findChildren() leaves out the root itself, so a toast that is its own top-level widget
        // is checked here.
        if (root->objectName() == QLatin1String("KVToast") && shown(root))
            texts << root->accessibleName();
    }
    return texts;
}

QList<AlertView *> UITest::visibleAlerts()
{
    return AlertView::visibleAlerts();
}

AlertView *UITest::topAlert()
{
    const QList<AlertView *> alerts = AlertView::visibleAlerts();
    return alerts.isEmpty() ? nullptr : alerts.last();
}

bool UITest::pressAlertButton(const QString &title)
{
    // The top-most panel with such a button: an alert or an action sheet.
    for (QWidget *view : findViews(title)) {
        // The property tells panel buttons from other widgets showing the same text, and the cast
        // skips anything that is not a button.
        const QVariant index = view->property("kvButtonIndex");
        if (index.isValid() && qobject_cast<QAbstractButton *>(view))
            return tap(view);
    }
    return false;
}

bool UITest::screenshot(QWidget *window, const QString &path)
{
    QCoreApplication::processEvents();
    return window->grab().save(path, "PNG");
}

ViewController *UITest::topViewController(Window *window)
{
    return window ? window->topViewController() : nullptr;
}

void UITest::settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    // The loop body runs at least once, even with ms at 0.
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // processEvents() may leave deleteLater() objects waiting when called outside their event
        // loop, so their deletion is asked for explicitly. The last processEvents() below handles
        // what those deletions queue.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    } while (timer.elapsed() < ms);
    QCoreApplication::processEvents();
}
