/*
 * Takes over the screen either way: the present stack receives it, or it is released.
 */
#include "Browse/KVDetailPane.h"

#include "Platform/UI/NavigationController.h"

void KVDetailPane::showInNewDetailStack(ViewController *screen)
{
    if (NavigationController *stack = detailNavigationController())
        stack->setViewControllers({screen}, true);
    else
        ViewController::release(screen);
}
