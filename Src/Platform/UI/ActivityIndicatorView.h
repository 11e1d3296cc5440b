/*
 * Keeps the indicator's state in a style, a colour, a timer and a step. Whether it is animating is
 * read from the timer itself, so there is no separate flag to keep in step with it.
 */
#pragma once
// The spinning busy indicator: large white (37 points), white or grey (20 points), any colour.
#include <QColor>
#include <QTimer>
#include <QWidget>

class ActivityIndicatorView : public QWidget
{
    Q_OBJECT
public:
    enum Style : int { WhiteLarge = 0, White = 1, Gray = 2 };

    explicit ActivityIndicatorView(Style style = White, QWidget *parent = nullptr);

    Style style() const { return m_style; }
    void setStyle(Style style);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_timer.isActive(); }
    bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    void setHidesWhenStopped(bool hides);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Style m_style;
    QColor m_color;
    QTimer m_timer;
    // Stays within 0 to 11, one value per spoke.
    int m_step = 0;
    bool m_hidesWhenStopped = true;
};
