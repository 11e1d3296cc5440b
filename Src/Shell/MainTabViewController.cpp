/*
 * Decides which orientations the main shell accepts, with one free function doing both the test
 * and the recording so that the controller's override only forwards to it.
 */
#include "Shell/MainTabViewController.h"

#include "Kit/KVCurInterfaceOrientation.h"
#include "Platform/UI/Device.h"

bool KVAcceptMainOrientation(int orientation)
{
    const bool accepted =
        Device::isTablet() ? Device::isLandscape(orientation) : orientation == Device::Portrait;
    // A refused orientation leaves the last accepted one recorded.
    if (accepted)
        KVCurInterfaceOrientation::sharedKVCurInterfaceOrientation().setCur(orientation);
    return accepted;
}

bool MainTabViewController::shouldAutorotateToInterfaceOrientation(int orientation)
{
    return KVAcceptMainOrientation(orientation);
}

int MainTabViewController::supportedInterfaceOrientations()
{
    return Device::MaskPortrait;
}
