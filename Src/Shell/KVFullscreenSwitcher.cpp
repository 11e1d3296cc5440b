/*
 * Looks up the split view anew on each call, as the root of the first window, and keeps no copy of
 * its state; without one, switching does nothing.
 */
#include "Shell/KVFullscreenSwitcher.h"

#include "Platform/UI/SplitViewController.h"
#include "Platform/UI/Window.h"

KVFullscreenSwitcher &KVFullscreenSwitcher::sharedKVFullscreenSwitcher()
{
    // Never deleted, so it stays usable during static destruction at exit.
    static KVFullscreenSwitcher *shared = new KVFullscreenSwitcher;
    return *shared;
}

namespace {
SplitViewController *shellSplitView()
{
    const QList<Window *> windows = Window::windows();
    return windows.isEmpty() ? nullptr : qobject_cast<SplitViewController *>(windows.first()->rootViewController());
}
} // namespace

void KVFullscreenSwitcher::switchFullscreen()
{
    if (SplitViewController *split = shellSplitView())
        split->toggleMasterVisible();
}

bool KVFullscreenSwitcher::isFullscreen() const
{
    const SplitViewController *split = shellSplitView();
    return split && split->isMasterHidden();
}
