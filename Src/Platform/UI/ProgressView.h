/*
 * Keeps the style, the value and the fill colour of a bar painted in paintEvent().
 */
#pragma once
// A progress bar from 0 to 1.
#include <QWidget>

class ProgressView : public QWidget
{
    Q_OBJECT
public:
    enum Style : int { Default = 0, Bar = 1 };

    explicit ProgressView(Style style = Default, QWidget *parent = nullptr);

    float progress() const { return m_progress; }
    void setProgress(float progress, bool animated = false);
    void setProgressTintColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Style m_style;
    // setProgress() holds it within 0 to 1, which the fill's width relies on.
    float m_progress = 0;
    QColor m_tint{0, 122, 255};
};
