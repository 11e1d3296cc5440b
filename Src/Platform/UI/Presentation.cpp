/*
 * Gives pop-ups their common base: a layer that reports taps, the placing of that layer over a
 * window, the mapping of anchors to window coordinates and the rounded box.
 */
#include "Platform/UI/Presentation.h"

#include "Platform/UI/Window.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace Presentation {

void TapCatcher::mousePressEvent(QMouseEvent *event)
{
    // Keeps the press from going on to the parent widget.
    event->accept();
}

void TapCatcher::mouseReleaseEvent(QMouseEvent *)
{
    if (onTap)
        onTap();
}

void TapCatcher::paintEvent(QPaintEvent *)
{
    if (shade.isValid())
        QPainter(this).fillRect(rect(), shade);
}

void cover(QWidget *window, QWidget *layer)
{
    if (auto *appWindow = qobject_cast<Window *>(window)) {
        appWindow->addOverlay(layer);
    } else {
        // setParent() hides the layer, hence the show() at the end; the size is taken once.
        layer->setParent(window);
        layer->setGeometry(window->rect());
        layer->show();
    }
}

QRect inWindow(QWidget *view, const QRect &rect)
{
    // Just the corner is mapped; the size carries over unscaled.
    return QRect(view->mapTo(view->window(), rect.topLeft()), rect.size());
}

void paintRoundedBox(QWidget *box, const QList<QLine> &lines, const QColor &lineColor)
{
    QPainter painter(box);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(box->rect()), 12, 12);
    painter.fillPath(path, QColor(248, 248, 248, 250));
    painter.setPen(lineColor);
    for (const QLine &line : lines)
        painter.drawLine(line);
}

} // namespace Presentation
