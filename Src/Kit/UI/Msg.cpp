/*
 * Makes a new Quip for each text, with its own duration and placement.
 */
#include "Kit/UI/Msg.h"

#include "Kit/UI/Quip.h"

void Msg::show(const QString &text, QWidget *view)
{
    show(text, QuipGravityBottom, view);
}

void Msg::show(const QString &text, int pos, QWidget *view)
{
    Quip::makeText(text)->setDuration(durationMs)->setGravity(pos, 0, 0)->show(view);
}
