#pragma once
// The white navigation title of the file screens. The label keeps its fitted size (with a little
// room for glyphs that round up): a bar laid out while still narrow would otherwise elide it.
#include "Kit/UI/jLibAdditions.h"
#include "Platform/UI/BarItems.h"
#include "Platform/UI/ViewController.h"

#include <QWidget>

inline void KVSetNavTitle_WZ(ViewController *screen, const QString &title)
{
    jLibAdditions::setNavTitle(screen, title, Qt::white);
    if (QWidget *label = screen->navigationItem()->titleView()) {
        label->resize(label->width() + 4, label->height());
        label->setMinimumSize(label->size());
    }
}
