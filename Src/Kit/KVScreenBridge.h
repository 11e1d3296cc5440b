#pragma once
// The few places where a core service must reach the screens. The application registers
// its implementation at start-up; tests register a recording fake. Without one, calls are
// logged and answered with a neutral default, so the core never depends on the widgets.
#include <QString>
#include <QStringList>
#include <functional>

class KVScreenBridge
{
public:
    virtual ~KVScreenBridge() = default;

    // A platform alert: title, message and button titles (index 0 is the cancel button).
    // onButton is called on the main thread with the index of the button pressed.
    virtual void showAlert(const QString &title, const QString &message, const QStringList &buttons,
                           int tag, std::function<void(int buttonIndex)> onButton) = 0;

    // Enables every disabled tab item of the main shell (on a tablet, of its master tab bar).
    // Answers false when the window's root is not a main shell.
    virtual bool enableTabItems() = 0;

    // Makes a new login screen the window's root view controller.
    virtual void showLoginScreen() = 0;

    // The registered bridge (null when none). Set once, on the main thread, at start-up.
    static KVScreenBridge *current();
    static void install(KVScreenBridge *bridge);
};
