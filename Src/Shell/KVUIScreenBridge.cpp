/*
 * Carries alert, tab and login screen requests to the widgets on the main thread, whichever thread
 * asks. An alert or a login screen is handed over and the caller gets no result back, while
 * enabling the tabs waits for the main thread and returns its answer. What can be done depends on
 * the key window at that moment: the tabs are found only while its root is the main shell.
 */
#include "Shell/KVUIScreenBridge.h"

#include "Platform/Core/KVLog.h"
#include "Platform/Core/KVMainThread.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/SplitViewController.h"
#include "Platform/UI/TabBarController.h"
#include "Platform/UI/Window.h"

namespace {
KVUIScreenBridge::LoginScreenFactory &loginFactory()
{
    // Empty until the application registers a factory, which showLoginScreen tests before calling
    // it.
    static KVUIScreenBridge::LoginScreenFactory factory;
    return factory;
}

// The main shell's tab bar: the root itself on a phone, the split view's master on a tablet.
TabBarController *shellTabBar()
{
    Window *window = Window::keyWindow();
    ViewController *root = window ? window->rootViewController() : nullptr;
    if (auto *tabs = qobject_cast<TabBarController *>(root))
        return tabs;
    if (auto *split = qobject_cast<SplitViewController *>(root))
        return qobject_cast<TabBarController *>(split->masterViewController());
    return nullptr;
}

void onMain(std::function<void()> fn)
{
    if (isMainThread())
        fn();
    else
        runOnMain(std::move(fn));
}
} // namespace

void KVUIScreenBridge::setLoginScreenFactory(LoginScreenFactory factory)
{
    loginFactory() = std::move(factory);
}

void KVUIScreenBridge::showAlert(const QString &title, const QString &message, const QStringList &buttons,
                                 int tag, std::function<void(int buttonIndex)> onButton)
{
    // Captured by value, since on another thread the job may run after the caller's arguments are
    // gone.
    onMain([=] {
        // The first button is passed apart from the rest: "OK", "Retry" gives "OK" and a list of
        // "Retry", and an empty list gives a null first text.
        auto *alert = new AlertView(title, message, nullptr, buttons.value(0, QString()), buttons.mid(1));
        alert->setTag(tag);
        if (onButton)
            QObject::connect(alert, &AlertView::dismissed, alert, [onButton](int index) { onButton(index); });
        alert->show();
    });
}

bool KVUIScreenBridge::enableTabItems()
{
    bool enabled = false;
    // Capturing enabled by reference is valid only because this call waits for the job to end.
    runOnMainAndWait([&enabled] {
        TabBarController *tabs = shellTabBar();
        if (!tabs)
            return;
        for (ViewController *tab : tabs->viewControllers())
            tab->tabBarItem()->setEnabled(true);
        enabled = true;
    });
    return enabled;
}

void KVUIScreenBridge::showLoginScreen()
{
    onMain([] {
        Window *window = Window::keyWindow();
        if (!loginFactory() || !window) {
            kvLog(QStringLiteral("no login screen to show"));
            return;
        }
        window->setRootViewController(loginFactory()());
    });
}
