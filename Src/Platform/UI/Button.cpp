/*
 * Draws a push button whose title, title colour, image and background can differ by state. Each of
 * these lives in a table keyed by state; currentState() reduces the button's condition to one key
 * and forState() looks it up, falling back to the Normal entry. Pressing and clicking come from
 * QAbstractButton, and this code adds touchDown() and the repaints. Painting goes from back to
 * front: rounded box, background, image, title and press shade.
 */
#include "Platform/UI/Button.h"

#include "Platform/UI/View.h"

#include <QPainter>
#include <QPainterPath>

Button::Button(Type type, QWidget *parent)
    : QAbstractButton(parent)
    , m_type(type)
{
    setFont(View::boldSystemFont(15));
    // Keeps a tap from taking the keyboard focus away from a text field.
    setFocusPolicy(Qt::NoFocus);
    m_titleColors.insert(Normal, type == RoundedRect ? QColor(50, 79, 133) : QColor(Qt::white));
    m_titleColors.insert(Disabled, QColor(160, 160, 160));
    connect(this, &QAbstractButton::pressed, this, [this] {
        emit touchDown();
        update();
    });
    // update() has several overloads, so the one without arguments has to be named.
    connect(this, &QAbstractButton::released, this, qOverload<>(&QWidget::update));
}

// A state counts as set once it has an entry, even an empty one: an empty Highlighted title blanks
// the text during a press instead of falling back. With no Normal entry either, the result is a
// default value such as a null pixmap.
template <typename T> T Button::forState(const QHash<int, T> &values) const
{
    const auto found = values.constFind(currentState());
    return found != values.constEnd() ? *found : values.value(Normal);
}

// The order decides when several conditions hold: a disabled button is Disabled even if selected,
// and a selected one is Highlighted while it is held down.
Button::State Button::currentState() const
{
    if (!isEnabled())
        return Disabled;
    if (isDown())
        return Highlighted;
    if (m_selected)
        return Selected;
    return Normal;
}

void Button::setTitle(const QString &title, State state)
{
    m_titles.insert(state, title);
    // Keeps QAbstractButton's own text equal to the normal title; titles for other states stay in
    // the table.
    if (state == Normal)
        setText(title);
    update();
}

// Looks up exactly the given state, without the fallback that currentTitle() has.
QString Button::title(State state) const
{
    return m_titles.value(state);
}

QString Button::currentTitle() const
{
    return forState(m_titles);
}

void Button::setTitleColor(const QColor &color, State state)
{
    m_titleColors.insert(state, color);
    update();
}

void Button::setImage(const QPixmap &image, State state)
{
    m_images.insert(state, image);
    update();
}

QPixmap Button::image(State state) const
{
    return m_images.value(state);
}

void Button::setBackgroundImage(const QPixmap &image, State state)
{
    m_backgrounds.insert(state, image);
    update();
}

QPixmap Button::backgroundImage(State state) const
{
    return m_backgrounds.value(state);
}

void Button::setSelected(bool selected)
{
    // Kept apart from QAbstractButton's checked state, which currentState() does not consult.
    m_selected = selected;
    update();
}

// Measures the Normal entries whatever the current state, so a press does not change the wanted
// size. A background decides alone; otherwise a title 40 wide and 15 high beside a 20 by 20 image
// gives 40 + 20 + 16 = 76 by 20 + 8 = 28. Sizes are device independent, so a pixmap of 40 pixels
// at ratio 2 counts as 20.
QSize Button::sizeHint() const
{
    const QPixmap background = m_backgrounds.value(Normal);
    if (!background.isNull())
        return background.deviceIndependentSize().toSize();
    const QFontMetrics metrics(font());
    const QPixmap image = m_images.value(Normal);
    const int width =
        metrics.horizontalAdvance(m_titles.value(Normal)) + image.deviceIndependentSize().width();
    return QSize(width + 16, qMax(metrics.height(), int(image.deviceIndependentSize().height())) + 8);
}

void Button::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area = rect();
    if (m_type == RoundedRect) {
        QPainterPath path;
        // The half-pixel inset keeps the one-pixel outline inside the widget instead of cutting it
        // at the edge.
        path.addRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(path, isDown() ? QColor(0, 122, 255) : QColor(Qt::white));
        painter.setPen(QColor(170, 170, 170));
        painter.drawPath(path);
    }
    const QPixmap background = forState(m_backgrounds);
    if (!background.isNull())
        painter.drawPixmap(area, background, background.rect());
    const QPixmap image = forState(m_images);
    const QString title = currentTitle();
    const QFontMetrics metrics(font());
    const QSizeF imageSize = image.isNull() ? QSizeF() : image.deviceIndependentSize();
    const qreal titleWidth = title.isEmpty() ? 0 : metrics.horizontalAdvance(title);
    const qreal contentWidth = imageSize.width() + titleWidth;
    // Centres image and title as one block: in a width of 100, an image of 20 and a title of 40
    // start at 20, and the title at 40. The value is negative when the content is wider than the
    // button, hence the qMax() calls below.
    qreal x = (area.width() - contentWidth) / 2;
    if (!image.isNull()) {
        // An image larger than the button is fitted, as a stretched icon would look wrong.
        QRectF target(QPointF(qMax(0.0, x), (area.height() - imageSize.height()) / 2), imageSize);
        if (imageSize.width() > area.width() || imageSize.height() > area.height())
            target = area;
        painter.drawPixmap(target, image, image.rect());
        x += imageSize.width();
    }
    if (!title.isEmpty()) {
        QColor color = forState(m_titleColors);
        // The pressed box is filled blue, so white overrides the colour table here, including a
        // Highlighted entry.
        if (m_type == RoundedRect && isDown())
            color = Qt::white;
        painter.setPen(color);
        painter.setFont(font());
        const QRectF textArea(qMax(0.0, x), 0, qMin(area.width(), titleWidth + 1), area.height());
        // Without an image the title is centred in the whole button; with one it is centred in the
        // strip to the image's right.
        painter.drawText(title.isEmpty() || image.isNull() ? area : textArea, Qt::AlignCenter, title);
    }
    // Shows the press when no highlighted picture is given.
    if (m_type == Custom && isDown() && !m_images.contains(Highlighted) &&
        !m_backgrounds.contains(Highlighted))
        painter.fillRect(area, QColor(0, 0, 0, 40));
}
