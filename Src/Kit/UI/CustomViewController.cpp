/*
 * Forwards the title when qobject_cast finds the interface; a null controller fails the cast and
 * is skipped.
 */
#include "Kit/UI/CustomViewController.h"

#include "Platform/UI/ViewController.h"

void CustomViewController::setToolbarTitle(ViewController *controller, const QString &text,
                                           const QColor &color)
{
    if (auto *titled = qobject_cast<CustomViewController *>(controller))
        titled->setToolbarTitle(text, color);
}
