#pragma once
// The spinning busy indicator: twelve spokes whose brightness runs round. Large is 37 by 37
// points, the small styles 20 by 20; hidden while stopped.
#include <QColor>
#include <QTimer>
#include <QWidget>

class ActivityIndicator : public QWidget
{
    Q_OBJECT
public:
    enum Style : int { WhiteLarge = 0, White = 1, Gray = 2 };

    explicit ActivityIndicator(Style style = White, QWidget *parent = nullptr);

    Style style() const { return m_style; }
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_timer.isActive(); }

    static QSize sizeFor(Style style);
    QSize sizeHint() const override { return sizeFor(m_style); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Style m_style;
    QColor m_color;
    QTimer m_timer;
    int m_step = 0;
};
