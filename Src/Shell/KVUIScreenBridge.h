#pragma once
// The widgets' side of the screen bridge: alerts through AlertView, the main shell's tab items, and
// the login screen made by the factory the application registers. Calls from other threads are
// carried to the main thread.
#include "Kit/KVScreenBridge.h"

class ViewController;

class KVUIScreenBridge : public KVScreenBridge
{
public:
    using LoginScreenFactory = std::function<ViewController *()>;

    // The login screen's maker; until one is registered showLoginScreen only logs.
    static void setLoginScreenFactory(LoginScreenFactory factory);

    void showAlert(const QString &title, const QString &message, const QStringList &buttons, int tag,
                   std::function<void(int buttonIndex)> onButton) override;
    bool enableTabItems() override;
    void showLoginScreen() override;
};
