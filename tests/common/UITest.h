#pragma once
// Test affordances: what a person sees and does, for screen tests. Views are found by their text,
// title or accessible name among the visible widgets of every window; taps and swipes go through the
// window as real mouse input; toasts are the visible widgets named "KVToast" (their text is the
// accessible name); alerts are read and their buttons pressed as a person would.
#include <QPoint>
#include <QStringList>

class AlertView;
class QWidget;
class ViewController;
class Window;

class UITest
{
public:
    // The first visible view whose text, title, placeholder or accessible name is text (blanks
    // around it do not count); the top-most window is searched first. Null when none.
    static QWidget *findView(const QString &text);
    static QList<QWidget *> findViews(const QString &text);
    // The first visible view of a type under root (or in any window).
    template <typename T> static T *find(QWidget *root = nullptr);

    // A tap at the view's centre (or at a point in its coordinates).
    static bool tap(QWidget *view);
    static bool tap(QWidget *view, QPoint at);
    // Taps the view found by text; a tab bar item is found by its title. False when there is none.
    static bool tap(const QString &text);
    // Presses at from, moves in steps, releases at to (both in the view's coordinates).
    static void swipe(QWidget *view, QPoint from, QPoint to);
    // Types into a text field; typeReturn presses the return key in it.
    static void type(QWidget *field, const QString &text);
    static void typeReturn(QWidget *field);

    // The texts of the toasts on screen, oldest first.
    static QStringList visibleToasts();
    static QList<AlertView *> visibleAlerts();
    static AlertView *topAlert();
    // Taps the button with that title on the top alert or action sheet; false when there is none.
    static bool pressAlertButton(const QString &title);

    // Saves what the window shows as a PNG file; false on failure.
    static bool screenshot(QWidget *window, const QString &path);
    static ViewController *topViewController(Window *window);
    // Lets queued calls, timers due and deferred deletions run.
    static void settle(int ms = 0);

private:
    static QList<QWidget *> roots();
};

#include <QWidget>

template <typename T> T *UITest::find(QWidget *root)
{
    const QList<QWidget *> searched = root ? QList<QWidget *>{root} : roots();
    for (QWidget *top : searched) {
        if (auto *self = qobject_cast<T *>(top); self && self->isVisible())
            return self;
        for (T *found : top->findChildren<T *>()) {
            if (found->isVisible())
                return found;
        }
    }
    return nullptr;
}
