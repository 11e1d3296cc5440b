/*
 * Draws a ring of twelve fading spokes and turns it with a timer. Each tick advances m_step and
 * asks for a repaint, and paintEvent() works out the opacity of the spokes from that step alone.
 * Starting and stopping drive both the timer and the widget's visibility.
 */
#include "Platform/UI/ActivityIndicatorView.h"

#include <QPainter>

ActivityIndicatorView::ActivityIndicatorView(Style style, QWidget *parent)
    : QWidget(parent)
    , m_style(style)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setStyle(style);
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % 12;
        update();
    });
    hide();
}

void ActivityIndicatorView::setStyle(Style style)
{
    m_style = style;
    // Replaces a colour given to setColor() earlier, so a custom colour has to be set after the
    // style.
    m_color = style == Gray ? QColor(128, 128, 128) : QColor(Qt::white);
    resize(style == WhiteLarge ? QSize(37, 37) : QSize(20, 20));
    update();
}

void ActivityIndicatorView::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void ActivityIndicatorView::startAnimating()
{
    m_timer.start();
    show();
}

void ActivityIndicatorView::stopAnimating()
{
    m_timer.stop();
    if (m_hidesWhenStopped)
        hide();
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides)
{
    m_hidesWhenStopped = hides;
    if (hides && !isAnimating())
        hide();
    else if (!hides)
        show();
}

void ActivityIndicatorView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal size = qMin(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    const qreal outer = size / 2;
    const qreal inner = outer * 0.45;
    QPen pen(m_color, qMax(2.0, size / 10), Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < 12; ++i) {
        QColor spoke = m_color;
        // The spoke just behind m_step is opaque and the one at m_step is faintest: at step 3,
        // spoke 2 gets 11/11, so 1.0, and spoke 3 gets 0, so 0.25.
        spoke.setAlphaF(0.25 + 0.75 * (((i - m_step + 12) % 12) / 11.0));
        pen.setColor(spoke);
        painter.setPen(pen);
        // The round cap adds half the pen width, so the line stops short by that much: at size 20
        // it ends at 9 and the cap reaches 10.
        painter.drawLine(QPointF(0, -inner), QPointF(0, -outer + pen.widthF() / 2));
        painter.rotate(30);
    }
}
