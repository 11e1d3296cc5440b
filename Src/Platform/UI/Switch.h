#pragma once
// An on/off switch (51x31 points); valueChanged comes when a person flips it.
#include <QAbstractButton>

class Switch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit Switch(QWidget *parent = nullptr);

    bool isOn() const { return isChecked(); }
    // Sets the state without the valueChanged signal, as the platform does.
    void setOn(bool on, bool animated = false);

signals:
    void valueChanged(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;
};
