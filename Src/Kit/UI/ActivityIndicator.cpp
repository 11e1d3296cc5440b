/*
 * A timer moves m_step round the twelve spokes and asks for a repaint, and paintEvent turns the
 * distance from that step into transparency. Starting and stopping switch the timer and the
 * visibility together.
 */
#include "Kit/UI/ActivityIndicator.h"

#include <QPainter>

namespace {
constexpr int kSpokes = 12;
// Whole-number division gives 83 ms, so a turn really takes 996 ms.
constexpr int kStepMs = 1000 / kSpokes; // one turn a second
} // namespace

ActivityIndicator::ActivityIndicator(Style style, QWidget *parent)
    : QWidget(parent)
    , m_style(style)
    , m_color(style == Gray ? QColor(Qt::gray) : QColor(Qt::white))
{
    resize(sizeFor(style));
    // Clicks go through to the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(kStepMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kSpokes;
        update();
    });
    hide();
}

QSize ActivityIndicator::sizeFor(Style style)
{
    return style == WhiteLarge ? QSize(37, 37) : QSize(20, 20);
}

void ActivityIndicator::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void ActivityIndicator::startAnimating()
{
    m_timer.start();
    show();
}

void ActivityIndicator::stopAnimating()
{
    m_timer.stop();
    hide();
}

void ActivityIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = qMin(width(), height()) / 2.0;
    painter.translate(width() / 2.0, height() / 2.0);
    QPen pen(m_color, radius * 0.22, Qt::SolidLine, Qt::RoundCap);
    for (int spoke = 0; spoke < kSpokes; ++spoke) {
        // The spoke at the current step is the brightest; the ones behind it fade out.
        const int behind = (m_step - spoke + kSpokes) % kSpokes;
        // At step 2, spoke 2 is 0 behind, spoke 1 is 1 and spoke 3 is 11; the last keeps 1 - 0.77
        // = 0.23 of the colour's alpha.
        QColor shade = m_color;
        shade.setAlphaF(m_color.alphaF() * (1.0 - behind * 0.07));
        pen.setColor(shade);
        painter.setPen(pen);
        painter.drawLine(QPointF(0, -radius * 0.5), QPointF(0, -radius * 0.88));
        // The turns add up, so the same upright line lands 30 degrees further clockwise each time.
        painter.rotate(360.0 / kSpokes);
    }
}
