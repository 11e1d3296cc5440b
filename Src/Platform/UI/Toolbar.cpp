/*
 * Keeps a row of bar items and places their widgets through BarLayout. setItems and an item's
 * changed or destroyed signal lead to rebuild, which makes the widgets anew and ends in relayout.
 * Changes of size or visibility need relayout alone. Items are held by weak pointers, and items()
 * filters out those that are gone.
 */
#include "Platform/UI/Toolbar.h"

#include "Platform/UI/BarItems.h"
#include "Platform/UI/BarLayout.h"

#include <QEvent>

Toolbar::Toolbar(QWidget *parent)
    : QWidget(parent)
{
    resize(320, barHeight);
}

Toolbar::~Toolbar()
{
    // The items it owns go with its children, after this part of it is gone: they must not call it.
    for (BarButtonItem *item : items())
        disconnect(item, nullptr, this, nullptr);
}

QList<BarButtonItem *> Toolbar::items() const
{
    return NavigationItem::alive(m_items);
}

void Toolbar::setItems(const QList<BarButtonItem *> &items, bool)
{
    const QList<BarButtonItem *> old = this->items();
    BarLayout::clear(old);
    // Replaced items are cut off but not deleted; without this, a later change to one would still
    // rebuild the bar.
    for (BarButtonItem *item : old)
        disconnect(item, nullptr, this, nullptr);
    m_items.clear();
    for (BarButtonItem *item : items) {
        if (!item)
            continue;
        if (!item->parent())
            item->setParent(this);
        connect(item, &BarButtonItem::changed, this, &Toolbar::rebuild);
        // Weak pointers are null by the time destroyed() arrives: the rebuild places the rest.
        connect(item, &QObject::destroyed, this, &Toolbar::rebuild);
        m_items << item;
    }
    rebuild();
}

void Toolbar::rebuild()
{
    const QList<BarButtonItem *> shown = items();
    BarLayout::clear(shown);
    for (BarButtonItem *item : shown)
        BarLayout::widgetFor(item, this);
    relayout();
}

void Toolbar::relayout()
{
    // A 320 wide bar gives the row x from 5 to 315.
    BarLayout::placeRow(items(), rect().adjusted(5, 0, -5, 0), 5);
}

void Toolbar::setBackgroundImage(const QPixmap &image, Position position)
{
    m_backgrounds.insert(position, image);
    update();
}

QPixmap Toolbar::backgroundImage(Position position) const
{
    return m_backgrounds.value(position);
}

bool Toolbar::eventFilter(QObject *watched, QEvent *event)
{
    // A widget shown or hidden on its own changes the room for its neighbours. The event is only
    // observed and passed on.
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
        relayout();
    return QWidget::eventFilter(watched, event);
}

void Toolbar::paintEvent(QPaintEvent *)
{
    // An entry for PositionAny wins over PositionTop; the bottom image is used when these yield no
    // picture.
    const QPixmap image = m_backgrounds.value(PositionAny, m_backgrounds.value(PositionTop));
    BarLayout::paintBackground(this, image.isNull() ? m_backgrounds.value(PositionBottom) : image);
}

void Toolbar::resizeEvent(QResizeEvent *)
{
    relayout();
}
