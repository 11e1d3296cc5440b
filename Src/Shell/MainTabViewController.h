#pragma once
// The phone shell: the main tabs on a tab bar. Portrait only on a phone, the two landscape
// orientations on a tablet; an accepted orientation is recorded for the toast.
#include "Platform/UI/TabBarController.h"

class MainTabViewController : public TabBarController
{
    Q_OBJECT
public:
    using TabBarController::TabBarController;

    bool shouldAutorotateToInterfaceOrientation(int orientation) override;
    bool shouldAutorotate() override { return true; }
    int supportedInterfaceOrientations() override;
};

// Accepts portrait on a phone and landscape on a tablet, recording what it accepts.
bool KVAcceptMainOrientation(int orientation);
