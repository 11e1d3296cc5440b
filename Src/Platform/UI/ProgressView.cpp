/*
 * Draws a rounded track and over it a tinted fill as wide as the progress; the setters store a
 * value and ask for a repaint.
 */
#include "Platform/UI/ProgressView.h"

#include <QPainter>

ProgressView::ProgressView(Style style, QWidget *parent)
    : QWidget(parent)
    , m_style(style)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(150, style == Bar ? 11 : 9);
}

void ProgressView::setProgress(float progress, bool)
{
    m_progress = qBound(0.0f, progress, 1.0f);
    update();
}

void ProgressView::setProgressTintColor(const QColor &color)
{
    m_tint = color;
    update();
}

void ProgressView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so the one-pixel outline is not cut at the edges.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2;
    painter.setPen(QColor(170, 170, 170));
    painter.setBrush(m_style == Bar ? QColor(90, 90, 90) : QColor(232, 232, 232));
    painter.drawRoundedRect(track, radius, radius);
    if (m_progress > 0) {
        QRectF filled = track;
        // At least a full circle: on a track of 149 by 8, 1% would be 1.49 wide, too narrow for
        // the round ends, and becomes 8.
        filled.setWidth(qMax(track.height(), track.width() * m_progress));
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_tint);
        painter.drawRoundedRect(filled, radius, radius);
    }
}
