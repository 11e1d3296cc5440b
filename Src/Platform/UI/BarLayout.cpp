/*
 * Turns bar button items into widgets on a bar, lines them up and paints the bar behind them. A
 * bar calls widgetFor() for its items first, as that records the widget in the item; placeRow()
 * then finds it through view(), and clear() undoes the link before a rebuild. Two kinds of widget
 * pass through here: buttons made on the spot, which are destroyed when cleared, and custom views,
 * which belong to their item and are only detached.
 */
#include "Platform/UI/BarLayout.h"

#include "Platform/UI/BarItems.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/View.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {
// The bar's own button for an item without a custom view: a rounded, darker-than-the-bar button.
class BorderedButton : public Button
{
public:
    // Copies the item's title, image, state and width once. Later changes to the item do not reach
    // this button, so the bar has to make a new one.
    explicit BorderedButton(BarButtonItem *item)
        : Button(Custom)
    {
        setFont(View::boldSystemFont(12));
        setTitle(item->title());
        setImage(item->image());
        setEnabled(item->isEnabled());
        // Asked for after the font, title and image are set, since it is computed from them. An
        // item width above 0 wins; otherwise a hint of 30 is widened to 44.
        const QSize hint = sizeHint();
        resize(item->width() > 0 ? item->width() : qMax(44, hint.width()), 30);
        QObject::connect(this, &QAbstractButton::clicked, item, &BarButtonItem::triggered);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        {
            // The inner block ends this painter before Button::paintEvent() opens its own, as a
            // widget can have only one active painter at a time.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
            painter.fillPath(path, isDown() ? QColor(0, 0, 0, 110) : QColor(0, 0, 0, 60));
            painter.setPen(QColor(255, 255, 255, 70));
            painter.drawPath(path);
        }
        Button::paintEvent(event);
    }
};
} // namespace

QWidget *BarLayout::widgetFor(BarButtonItem *item, QWidget *bar)
{
    if (item->kind() != BarButtonItem::Plain)
        return nullptr;
    QWidget *widget = item->customView();
    if (!widget) {
        widget = new BorderedButton(item);
        // The mark by which clear() and the item's destructor tell a button they must destroy from
        // a custom view.
        widget->setProperty("kvMadeByBar", true);
    }
    // A custom view the screen hid stays hidden.
    const bool hidden = widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
    // setParent() hides the widget, so its hidden state was read before this call and is applied
    // again after it.
    widget->setParent(bar);
    widget->setVisible(!hidden);
    widget->installEventFilter(bar); // the bar places its items again when one is hidden or shown
    item->setShownBy(widget);
    return widget;
}

void BarLayout::clear(const QList<BarButtonItem *> &items)
{
    for (BarButtonItem *item : items) {
        QWidget *widget = item->view();
        // The widget was fetched first because view() returns null from here on.
        item->setShownBy(nullptr);
        if (!widget)
            continue;
        if (widget->property("kvMadeByBar").toBool()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater(); // it may be the button whose tap is being handled
        } else {
            // The filter is the bar, found as the widget's parent, so it must be removed before
            // the parent is cleared.
            widget->removeEventFilter(widget->parent());
            widget->setParent(nullptr);
        }
    }
}

// Works in two passes: the first adds up the fixed widths, the second places the widgets. Both
// must skip hidden widgets alike, or the flexible spaces get the wrong share. In a width of 320
// with spacing 8, widgets of 50 and 60 around one flexible space use 126, leaving 194, so the
// second stands at 58 + 194 = 252 and ends 8 short of the edge.
QRect BarLayout::placeRow(const QList<BarButtonItem *> &items, const QRect &area, int spacing)
{
    int fixed = 0;
    int flexible = 0;
    for (BarButtonItem *item : items) {
        if (item->kind() == BarButtonItem::FlexibleSpace)
            ++flexible;
        else if (item->kind() == BarButtonItem::FixedSpace)
            fixed += item->width();
        else if (item->view())
            fixed += item->view()->isHidden() ? 0 : item->view()->width() + spacing;
    }
    // Never negative: items too wide for the area squeeze flexible spaces to nothing and run past
    // the right edge.
    const int freeWidth = qMax(0, area.width() - fixed);
    int x = area.left();
    for (BarButtonItem *item : items) {
        if (item->kind() == BarButtonItem::FlexibleSpace) {
            // The divisor cannot be zero, as this very item was counted in the first pass. The
            // division drops any remainder.
            x += freeWidth / flexible;
            continue;
        }
        if (item->kind() == BarButtonItem::FixedSpace) {
            x += item->width();
            continue;
        }
        QWidget *widget = item->view();
        if (!widget || widget->isHidden())
            continue;
        widget->move(x, area.top() + (area.height() - widget->height()) / 2);
        x += widget->width() + spacing;
    }
    // Includes the spacing after the last widget, and is cut to the area's width.
    return QRect(area.left(), area.top(), qMin(area.width(), x - area.left()), area.height());
}

void BarLayout::paintBackground(QWidget *bar, const QPixmap &image)
{
    QPainter painter(bar);
    if (!image.isNull()) {
        painter.drawPixmap(bar->rect(), image, image.rect());
        return;
    }
    QLinearGradient gradient(0, 0, 0, bar->height());
    gradient.setColorAt(0, QColor(61, 128, 196));
    gradient.setColorAt(1, QColor(31, 88, 156));
    painter.fillRect(bar->rect(), gradient);
    painter.setPen(QColor(20, 60, 110));
    // The last pixel row is height - 1; a line at height would fall outside the bar.
    painter.drawLine(0, bar->height() - 1, bar->width(), bar->height() - 1);
}
