/*
 * Maps a float range onto the whole-number positions 0 to 10000 of a QSlider.
 */
#include "Platform/UI/Slider.h"

Slider::Slider(QWidget *parent)
    : QSlider(Qt::Horizontal, parent)
{
    setRange(0, steps);
    setFocusPolicy(Qt::NoFocus);
    resize(200, 23);
    connect(this, &QSlider::sliderMoved, this, [this] { emit valueChangedByUser(value()); });
    connect(this, &QSlider::sliderReleased, this, &Slider::touchUp);
}

float Slider::value() const
{
    return m_min + (m_max - m_min) * float(QSlider::value()) / steps;
}

void Slider::setValue(float value, bool)
{
    const float span = m_max - m_min;
    // With a range of 1 to 5, the value 2 lands on position 2500. An empty range gives 0 and
    // avoids dividing by zero.
    QSlider::setValue(span > 0 ? qRound((qBound(m_min, value, m_max) - m_min) / span * steps) : 0);
}

void Slider::setMinimumValue(float value)
{
    // Read before the limit changes, because value() is worked out from the limits.
    const float current = this->value();
    m_min = value;
    setValue(current);
}

void Slider::setMaximumValue(float value)
{
    const float current = this->value();
    m_max = value;
    setValue(current);
}
