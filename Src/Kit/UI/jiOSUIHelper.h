#pragma once
// Toasts in the application's first window, and the device question the screens ask most.
#include <QString>

class jiOSUIHelper
{
public:
    static void popupMessage_Quip(const QString &text, int durationMs, int gravity, int offsetLeft,
                                  int offsetTop);
    static void popupMessage_Quip(const QString &text, int durationMs, int gravity);
    static bool isiPadDevice();
};
