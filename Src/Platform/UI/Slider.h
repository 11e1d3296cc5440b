#pragma once
// A horizontal slider over a float range (0 to 1 unless set).
#include <QSlider>

class Slider : public QSlider
{
    Q_OBJECT
public:
    explicit Slider(QWidget *parent = nullptr);

    float value() const;
    void setValue(float value, bool animated = false);
    float minimumValue() const { return m_min; }
    void setMinimumValue(float value);
    float maximumValue() const { return m_max; }
    void setMaximumValue(float value);

signals:
    // While a person moves the knob, and once more when the knob is let go (touchUp).
    void valueChangedByUser(float value);
    void touchUp();

private:
    static constexpr int steps = 10000;
    float m_min = 0;
    float m_max = 1;
};
