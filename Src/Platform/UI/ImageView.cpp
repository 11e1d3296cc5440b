/*
 * Draws a single pixmap, placed by imageRect according to the content mode, and emits tapped() for
 * a press released inside the view. Sizes are taken in device-independent units, so a 200x200
 * pixmap with a ratio of 2 counts as 100x100.
 */
#include "Platform/UI/ImageView.h"

#include <QMouseEvent>
#include <QPainter>

ImageView::ImageView(QWidget *parent)
    : ImageView(QPixmap(), parent)
{}

ImageView::ImageView(const QPixmap &image, QWidget *parent)
    : QWidget(parent)
    , m_image(image)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (!image.isNull())
        resize(image.deviceIndependentSize().toSize());
}

void ImageView::setImage(const QPixmap &image)
{
    m_image = image;
    update();
}

void ImageView::setContentMode(ContentMode mode)
{
    m_mode = mode;
    update();
}

void ImageView::setUserInteractionEnabled(bool enabled)
{
    setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
}

void ImageView::sizeToFit()
{
    if (!m_image.isNull())
        resize(m_image.deviceIndependentSize().toSize());
}

// The result may reach outside the area. A 100x50 image in a 200x200 area fits as 200x100 at (0,
// 50), but fills as 400x200 at (-100, 0). An empty image gives an empty rectangle.
QRectF ImageView::imageRect(QSizeF image, const QRectF &area, ContentMode mode)
{
    if (image.isEmpty())
        return {};
    switch (mode) {
    case ScaleToFill:
        return area;
    case Center: {
        QRectF rect(QPointF(), image);
        rect.moveCenter(area.center());
        return rect;
    }
    case ScaleAspectFit:
    case ScaleAspectFill: {
        const QSizeF scaled = image.scaled(
            area.size(), mode == ScaleAspectFit ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
        QRectF rect(QPointF(), scaled);
        rect.moveCenter(area.center());
        return rect;
    }
    }
    return area;
}

void ImageView::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRect(rect());
    // The target is in logical units, while the source rectangle is in the pixmap's own pixels.
    painter.drawPixmap(imageRect(m_image.deviceIndependentSize(), rect(), m_mode), m_image, m_image.rect());
}

void ImageView::mousePressEvent(QMouseEvent *event)
{
    // QWidget would ignore the press and pass it to the parent; accepting it brings the release
    // here.
    event->accept();
}

void ImageView::mouseReleaseEvent(QMouseEvent *event)
{
    if (rect().contains(event->position().toPoint()))
        emit tapped();
}
