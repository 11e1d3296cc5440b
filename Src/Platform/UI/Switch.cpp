/*
 * Paints a checkable button as a sliding switch and turns its clicks into valueChanged; the on
 * state is the button's own checked state, so there is no second copy to keep in step.
 */
#include "Platform/UI/Switch.h"

#include <QPainter>
#include <QPainterPath>

Switch::Switch(QWidget *parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    resize(51, 31);
    // clicked does not come from setChecked(), which keeps setOn silent.
    connect(this, &QAbstractButton::clicked, this, [this](bool on) { emit valueChanged(on); });
}

void Switch::setOn(bool on, bool)
{
    setChecked(on);
}

void Switch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;
    painter.setPen(QColor(200, 200, 200));
    painter.setBrush(isOn() ? QColor(76, 200, 100) : QColor(235, 235, 235));
    painter.drawRoundedRect(track, radius, radius);
    const qreal knob = track.height() - 2;
    // At 51x31 the track spans 1 to 50 and the knob is 27 wide, so x is 22 when on and 2 when off.
    const qreal x = isOn() ? track.right() - knob - 1 : track.left() + 1;
    painter.setPen(QColor(180, 180, 180));
    painter.setBrush(isDown() ? QColor(230, 230, 230) : QColor(Qt::white));
    painter.drawEllipse(QRectF(x, track.top() + 1, knob, knob));
    if (!isEnabled())
        painter.fillRect(rect(), QColor(255, 255, 255, 120));
}
