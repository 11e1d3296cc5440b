/*
 * Turns mouse, touch, wheel and touchpad input into changes of two values, the zoom and the
 * content offset, from which imageFrame derives where the picture is painted. The left button and
 * a single finger share press, move and release, which tell a tap from a drag and a drag from a
 * swipe. Scrolling and zooming both end in setContentOffset, which clamps to the range of the
 * current zoom. Clamping the zoom relies on the minimum staying at or below the maximum, so the
 * two limit setters move together.
 */
#include "Platform/Media/ZoomImageView.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QTouchEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QStyleHints>
#include <QWheelEvent>

ZoomImageView::ZoomImageView(QWidget *parent)
    : QWidget(parent)
{
    // Without this attribute Qt delivers touches only as mouse events, and pinches and two-finger
    // taps would be lost.
    setAttribute(Qt::WA_AcceptTouchEvents);
    m_singleTap.setSingleShot(true);
    m_singleTap.setInterval(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    connect(&m_singleTap, &QTimer::timeout, this, [this] { emit singleTapped(m_pendingTapAt); });
}

void ZoomImageView::setImage(const QPixmap &image)
{
    m_image = image;
    // The limits win over 1: with a minimum of 2 a new picture starts at 2. No zoomChanged is
    // emitted here.
    m_zoom = std::clamp<qreal>(1, m_minZoom, m_maxZoom);
    m_offset = {};
    update();
}

void ZoomImageView::setZoomScale(qreal scale)
{
    zoomAround(scale, QRectF(rect()).center());
}

void ZoomImageView::setMinimumZoomScale(qreal scale)
{
    m_minZoom = scale;
    // std::clamp needs ordered limits, so a minimum above the maximum lifts both: 1 and 1 become 2
    // and 2 for a scale of 2.
    m_maxZoom = std::max(m_maxZoom, scale);
    setZoomScale(m_zoom);
}

void ZoomImageView::setMaximumZoomScale(qreal scale)
{
    m_maxZoom = scale;
    m_minZoom = std::min(m_minZoom, scale);
    setZoomScale(m_zoom);
}

qreal ZoomImageView::fittingZoomScale() const
{
    const QSizeF picture = m_image.deviceIndependentSize();
    if (picture.isEmpty() || rect().isEmpty())
        return 1;
    return std::min(width() / picture.width(), height() / picture.height());
}

QSizeF ZoomImageView::contentSize() const
{
    return m_image.deviceIndependentSize() * m_zoom;
}

QPointF ZoomImageView::maxOffset() const
{
    const QSizeF content = contentSize();
    return {std::max<qreal>(0, content.width() - width()), std::max<qreal>(0, content.height() - height())};
}

void ZoomImageView::setContentOffset(QPointF offset)
{
    const QPointF limit = maxOffset();
    m_offset = {std::clamp<qreal>(offset.x(), 0, limit.x()), std::clamp<qreal>(offset.y(), 0, limit.y())};
    update();
}

QRectF ZoomImageView::imageFrame() const
{
    const QSizeF content = contentSize();
    // Content 100 wide in a view 300 wide starts at 100; content 500 wide scrolled by 50 starts at
    // -50.
    const qreal x = content.width() < width() ? (width() - content.width()) / 2 : -m_offset.x();
    const qreal y = content.height() < height() ? (height() - content.height()) / 2 : -m_offset.y();
    return {QPointF(x, y), content};
}

void ZoomImageView::zoomAround(qreal scale, QPointF anchor)
{
    const qreal zoom = std::clamp(scale, m_minZoom, m_maxZoom);
    // The content point under the anchor stays under it.
    const QPointF contentPoint = (anchor - imageFrame().topLeft()) / m_zoom;
    const bool changed = !qFuzzyCompare(zoom, m_zoom);
    m_zoom = zoom;
    // The content point had to be taken at the old zoom. With view and picture 100 wide, going
    // from zoom 1 to 2 around 50 gives the offset 50 * 2 - 50 = 50. Near an edge the clamping wins
    // and the point shifts.
    setContentOffset(contentPoint * m_zoom - anchor);
    if (changed)
        emit zoomChanged(m_zoom);
}

void ZoomImageView::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(imageFrame(), m_image, m_image.rect());
}

void ZoomImageView::resizeEvent(QResizeEvent *)
{
    setContentOffset(m_offset);
}

// Qt's default double-click handler calls this one, so the second press of a double click also
// reaches press.
void ZoomImageView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        press(event->position());
}

void ZoomImageView::mouseMoveEvent(QMouseEvent *event)
{
    move(event->position());
}

void ZoomImageView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        release(event->position());
}

void ZoomImageView::press(QPointF at)
{
    m_pressed = true;
    m_dragging = false;
    m_pressAt = m_lastAt = at;
    m_offsetAtPress = m_offset;
}

void ZoomImageView::move(QPointF at)
{
    if (!m_pressed)
        return;
    if (!m_dragging && (at - m_pressAt).manhattanLength() > tapSlop)
        m_dragging = true;
    if (m_dragging)
        setContentOffset(m_offset - (at - m_lastAt));
    // Updated before the slop is passed too, so the content does not jump when a drag begins:
    // moves to 4, 8 and 12 scroll by 4 first.
    m_lastAt = at;
}

void ZoomImageView::release(QPointF at)
{
    if (!m_pressed)
        return;
    m_pressed = false;
    const QPointF moved = at - m_pressAt;
    if (!m_dragging) {
        tapAt(at);
        return;
    }
    // The drag must be twice as wide as high: (-60, 20) passes, (-60, 40) does not.
    if (!m_swipes || std::abs(moved.x()) < swipeDistance || std::abs(moved.x()) < 2 * std::abs(moved.y()))
        return;
    // Only a drag that the content could not follow any further is a swipe.
    const bool towardsNext = moved.x() < 0;
    const qreal edge = towardsNext ? maxOffset().x() : 0;
    // The offset at the press counts, not the one at release: with a limit of 300, a drag left
    // from 300 is a swipe, while one from 250 that reaches 300 only scrolls. Adding 1 is needed
    // because qFuzzyCompare does not work against 0.
    if (!qFuzzyCompare(m_offsetAtPress.x() + 1, edge + 1))
        return;
    if (towardsNext)
        emit swipedLeft();
    else
        emit swipedRight();
}

// One finger works as the mouse does; two fingers pinch, or tap when they barely move.
void ZoomImageView::touch(QTouchEvent *event)
{
    const QList<QEventPoint> &points = event->points();
    if (event->type() == QEvent::TouchBegin) {
        m_twoFingers = m_twoFingersMoved = false;
        if (!points.isEmpty())
            press(points.first().position());
    }
    if (points.size() >= 2) {
        const QPointF a = points[0].position();
        const QPointF b = points[1].position();
        const qreal distance = QLineF(a, b).length();
        if (!m_twoFingers) {
            m_twoFingers = true;
            m_pressed = false; // no tap, drag or swipe of the first finger
            m_twoFingerStart[0] = a;
            m_twoFingerStart[1] = b;
        } else if (m_pinchDistance > 0) {
            zoomAround(m_zoom * distance / m_pinchDistance, (a + b) / 2);
        }
        // The first two-finger step only records the distance, as there is nothing to compare it
        // with yet; later steps zoom by the ratio to the previous one.
        m_pinchDistance = distance;
        if ((a - m_twoFingerStart[0]).manhattanLength() > tapSlop ||
            (b - m_twoFingerStart[1]).manhattanLength() > tapSlop)
            m_twoFingersMoved = true;
    } else if (!points.isEmpty() && !m_twoFingers) {
        if (event->type() == QEvent::TouchEnd)
            release(points.first().position());
        else if (event->type() != QEvent::TouchBegin)
            move(points.first().position());
    }
    if (event->type() == QEvent::TouchEnd || event->type() == QEvent::TouchCancel) {
        if (m_twoFingers && !m_twoFingersMoved && event->type() == QEvent::TouchEnd)
            emit twoFingerTapped();
        // Cleared only when the whole touch ends, so a finger left over after a pinch neither
        // drags nor taps.
        m_twoFingers = false;
        m_pinchDistance = 0;
        m_pressed = false;
    }
    event->accept();
}

void ZoomImageView::tapAt(QPointF at)
{
    if (m_singleTap.isActive() && (at - m_pendingTapAt).manhattanLength() <= 4 * tapSlop) {
        m_singleTap.stop();
        emit doubleTapped(at);
        return;
    }
    m_pendingTapAt = at;
    m_singleTap.start();
}

void ZoomImageView::wheelEvent(QWheelEvent *event)
{
    // One wheel notch is 120 units, which zooms by about 1.2 or scrolls by 60.
    if (event->modifiers() & Qt::ControlModifier)
        zoomAround(m_zoom * std::pow(1.0015, event->angleDelta().y()), event->position());
    else
        setContentOffset(m_offset - QPointF(event->angleDelta()) / 2);
    event->accept();
}

bool ZoomImageView::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        touch(static_cast<QTouchEvent *>(event));
        return true;
    default:
        break;
    }
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            zoomAround(m_zoom * (1 + gesture->value()), gesture->position());
            return true;
        }
    }
    return QWidget::event(event);
}
