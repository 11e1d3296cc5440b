#pragma once
// A screen bridge for tests: records what the core asked of the screens and lets a test
// press an alert's buttons.
#include "Kit/KVScreenBridge.h"

#include <QList>

class RecordingScreenBridge : public KVScreenBridge
{
public:
    struct Alert
    {
        QString title;
        QString message;
        QStringList buttons;
        int tag = 0;
        std::function<void(int)> onButton;
    };

    RecordingScreenBridge() { KVScreenBridge::install(this); }
    ~RecordingScreenBridge() override { KVScreenBridge::install(nullptr); }

    void showAlert(const QString &title, const QString &message, const QStringList &buttons, int tag,
                   std::function<void(int buttonIndex)> onButton) override
    {
        alerts.append({title, message, buttons, tag, std::move(onButton)});
    }
    bool enableTabItems() override
    {
        ++enableTabItemsCalls;
        return shellShown;
    }
    void showLoginScreen() override { ++loginScreensShown; }

    // Presses a button of the last alert shown.
    void press(int buttonIndex)
    {
        if (!alerts.isEmpty() && alerts.last().onButton)
            alerts.last().onButton(buttonIndex);
    }

    QList<Alert> alerts;
    int enableTabItemsCalls = 0;
    int loginScreensShown = 0;
    bool shellShown = true; // what enableTabItems answers
};
