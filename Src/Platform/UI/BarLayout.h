#pragma once
// Shared by the navigation bar and the toolbar: the widget that shows a bar button item, and the
// placement of a row of items.
#include <QList>
#include <QPixmap>
#include <QRect>

class BarButtonItem;
class QWidget;

namespace BarLayout {

// The widget showing the item on the bar: its custom view, else a bordered button made for it.
// Spaces have none.
QWidget *widgetFor(BarButtonItem *item, QWidget *bar);
// Takes the widgets of items off the bar (made buttons are destroyed later, custom views kept).
void clear(const QList<BarButtonItem *> &items);
// Places the items from left to right in area, spreading the free width over flexible spaces;
// returns the rectangle they used.
QRect placeRow(const QList<BarButtonItem *> &items, const QRect &area, int spacing);
// Draws a bar's background: the image stretched over it, or the default dark-blue gradient.
void paintBackground(QWidget *bar, const QPixmap &image);

} // namespace BarLayout
