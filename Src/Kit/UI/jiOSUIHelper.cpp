/*
 * Shows a toast by configuring and showing a Quip in one chain, with zero offsets when the caller
 * gives none, and passes the tablet question on to Device.
 */
#include "Kit/UI/jiOSUIHelper.h"

#include "Kit/UI/Quip.h"
#include "Platform/UI/Device.h"

void jiOSUIHelper::popupMessage_Quip(const QString &text, int durationMs, int gravity, int offsetLeft,
                                     int offsetTop)
{
    Quip::makeText(text)->setDuration(durationMs)->setGravity(gravity, offsetLeft, offsetTop)->show();
}

void jiOSUIHelper::popupMessage_Quip(const QString &text, int durationMs, int gravity)
{
    popupMessage_Quip(text, durationMs, gravity, 0, 0);
}

bool jiOSUIHelper::isiPadDevice()
{
    return Device::isTablet();
}
