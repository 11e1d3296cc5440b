#pragma once
// A text label: colour, font, alignment, a number of lines (0 = as many as fit), an optional shadow.
#include <QLabel>

class Label : public QLabel
{
    Q_OBJECT
public:
    explicit Label(QWidget *parent = nullptr);
    explicit Label(const QString &text, QWidget *parent = nullptr);

    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor &color);
    QColor shadowColor() const { return m_shadowColor; }
    void setShadowColor(const QColor &color);
    QPoint shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(QPoint offset);
    int numberOfLines() const { return m_lines; }
    void setNumberOfLines(int lines);
    // Text drawn with this colour while highlighted (a selected table row); none keeps textColor.
    void setHighlightedTextColor(const QColor &color);
    void setHighlighted(bool highlighted);

    // The size the text needs: one line, or wrapped within maxWidth (0 = the current width).
    QSize textSize(int maxWidth = 0) const;
    // Resizes the label to its text, keeping its origin.
    void sizeToFit();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int textFlags() const;

    QColor m_textColor{Qt::black};
    QColor m_highlightedColor;
    QColor m_shadowColor;
    QPoint m_shadowOffset{0, -1};
    int m_lines = 1;
    bool m_highlighted = false;
};
