#include "Shell/korvelAppDelegate.h"

#include "Analytics/DBAnalytics.h"
#include "Browse/KVOpenInCopies.h"
#include "Kit/KVCachedFileBuilder.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/Window.h"
#include "Transfer/KVDownloadParts.h"
#include "UIFrameworks/WZ/KVLoginViewController_WZ.h"

korvelAppDelegate::korvelAppDelegate(Window *window)
    : m_window(window)
{}

KVLoginViewController_WZ *korvelAppDelegate::makeLoginScreen()
{
    return new KVLoginViewController_WZ(KVLoginViewController_WZ::layoutForDevice());
}

bool korvelAppDelegate::didFinishLaunching()
{
    DBAnalytics::sharedDBAnalytics().createDBIfNotExist();
    // Copies handed to other applications last time are theirs no longer.
    KVOpenInCopies::emptyFolder();
    // Download parts of clients that were killed; those of clients still running stay theirs.
    KVDownloadParts::removeAbandoned(KVCachedDataFolder());
    m_window->setRootViewController(makeLoginScreen());
    m_window->setStatusBarHidden(false);
    m_window->makeKeyAndVisible();
    return true;
}
