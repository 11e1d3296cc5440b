#include "Shell/KVFullscreenSwitcher.h"

#include "Platform/UI/SplitViewController.h"
#include "Platform/UI/Window.h"

KVFullscreenSwitcher &KVFullscreenSwitcher::sharedKVFullscreenSwitcher()
{
    static KVFullscreenSwitcher *shared = new KVFullscreenSwitcher;
    return *shared;
}

void KVFullscreenSwitcher::switchFullscreen()
{
    const QList<Window *> windows = Window::windows();
    if (windows.isEmpty())
        return;
    if (auto *split = qobject_cast<SplitViewController *>(windows.first()->rootViewController()))
        split->toggleMasterVisible();
}
