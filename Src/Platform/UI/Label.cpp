/*
 * Measures and paints text itself, with a line limit, a shadow and a highlight colour that QLabel
 * lacks. textSize and paintEvent use the same fractional font metrics, and sizeToFit depends on
 * that agreement to show a fitted single line without an ellipsis.
 */
#include "Platform/UI/Label.h"

#include "Platform/UI/View.h"

#include <QPainter>
#include <QtMath>

Label::Label(QWidget *parent)
    : Label(QString(), parent)
{}

Label::Label(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    setFont(View::systemFont(17));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Label::setTextColor(const QColor &color)
{
    m_textColor = color;
    update();
}

void Label::setShadowColor(const QColor &color)
{
    m_shadowColor = color;
    update();
}

void Label::setShadowOffset(QPoint offset)
{
    m_shadowOffset = offset;
    update();
}

void Label::setNumberOfLines(int lines)
{
    // Negative counts become 0, which means no limit. Any value but 1 turns on wrapping.
    m_lines = qMax(0, lines);
    setWordWrap(m_lines != 1);
    update();
}

void Label::setHighlightedTextColor(const QColor &color)
{
    m_highlightedColor = color;
}

void Label::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    update();
}

int Label::textFlags() const
{
    int flags = int(alignment());
    // An alignment without a vertical part is centred vertically.
    if (!(alignment() & Qt::AlignVertical_Mask))
        flags |= Qt::AlignVCenter;
    if (m_lines != 1)
        flags |= Qt::TextWordWrap;
    return flags;
}

QSize Label::textSize(int maxWidth) const
{
    // Fractional advances, rounded up: a width rounded down would be too narrow for the text (glyphs
    // of a fallback font are rarely whole pixels wide), and painting would elide it.
    const QFontMetricsF metrics(font(), this);
    if (m_lines == 1)
        return QSize(qCeil(metrics.horizontalAdvance(text())), qCeil(metrics.height()));
    // Without a maximum the current width is the limit, kept at 1 or more so that wrapping has a
    // positive width to work with.
    const int width = maxWidth > 0 ? maxWidth : qMax(1, this->width());
    QRectF bound = metrics.boundingRect(QRectF(0, 0, width, 100000), Qt::TextWordWrap, text());
    // The text is first measured at practically unlimited height, then capped: with a line spacing
    // of 20 and two lines allowed, five lines of text still give a height of 40.
    if (m_lines > 1)
        bound.setHeight(qMin(bound.height(), metrics.lineSpacing() * m_lines));
    return QSize(qCeil(bound.width()), qCeil(bound.height()));
}

void Label::sizeToFit()
{
    // A single line is measured without regard to width; wrapped text keeps the present width as
    // its limit.
    resize(textSize(m_lines == 1 ? 0 : width()));
}

void Label::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    const QRect area = contentsRect();
    QString shown = text();
    if (m_lines == 1) // measured as textSize does, so a label fitted to its text shows it whole
        shown = QFontMetricsF(font(), this).elidedText(shown, Qt::ElideRight, area.width());
    if (m_shadowColor.isValid() && m_shadowColor.alpha() > 0) {
        // The shadow goes first so that the text covers it where they overlap.
        painter.setPen(m_shadowColor);
        painter.drawText(area.translated(m_shadowOffset), textFlags(), shown);
    }
    // Highlighting changes the colour only if a valid highlighted colour was set.
    painter.setPen(m_highlighted && m_highlightedColor.isValid() ? m_highlightedColor : m_textColor);
    painter.drawText(area, textFlags(), shown);
}
