/*
 * Scrolls child widgets by moving them: subviews carry their frame in content coordinates as a
 * property, and their geometry is that frame shifted by minus m_offset. Drags, the wheel, zooming,
 * resizing and inset changes end in setContentOffset(), which moves the subviews and then tells
 * offsetChanged(), the signal and the delegate. It does not clamp, so the callers here pass the
 * offset through clamped() or stretched() first. The mouse handlers tell a drag, a sideways swipe
 * and a tap apart.
 */
#include "Platform/UI/ScrollView.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
const char *frameProperty = "kvContentFrame";
constexpr int dragThreshold = 5;
constexpr int swipeDistance = 30;
} // namespace

ScrollView::ScrollView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_NoMousePropagation); // a drag on the content belongs to this view alone
}

void ScrollView::childEvent(QChildEvent *event)
{
    QWidget::childEvent(event);
    if (event->added() && event->child()->isWidgetType())
        track(static_cast<QWidget *>(event->child()));
}

void ScrollView::track(QWidget *view)
{
    // A frame already recorded stays; otherwise the present geometry is turned into content
    // coordinates.
    if (!view->property(frameProperty).isValid())
        view->setProperty(frameProperty, view->geometry().translated(m_offset));
}

void ScrollView::setSubviewFrame(QWidget *view, const QRect &frameInContent)
{
    if (view->parentWidget() != this)
        view->setParent(this);
    view->setProperty(frameProperty, frameInContent);
    view->setGeometry(frameInContent.translated(-m_offset));
}

QRect ScrollView::subviewFrame(const QWidget *view) const
{
    const QVariant frame = view->property(frameProperty);
    return frame.isValid() ? frame.toRect() : view->geometry().translated(m_offset);
}

void ScrollView::placeSubviews(QPoint oldOffset)
{
    for (QObject *child : children()) {
        if (!child->isWidgetType())
            continue;
        auto *view = static_cast<QWidget *>(child);
        // With a frame at y 100 and an old offset of 30 the view is expected at 70. Found at 90
        // instead, its frame becomes 120, and a new offset of 50 puts it at 70.
        QRect frame = view->property(frameProperty).toRect();
        // A subview that other code moved keeps its new place in content coordinates.
        if (view->geometry() != frame.translated(-oldOffset))
            frame = view->geometry().translated(oldOffset);
        view->setProperty(frameProperty, frame);
        view->setGeometry(frame.translated(-m_offset));
    }
    update();
}

QRect ScrollView::offsetBounds() const
{
    const int minX = -m_inset.left();
    const int minY = -m_inset.top();
    const int maxX = qMax(minX, m_contentSize.width() + m_inset.right() - width());
    const int maxY = qMax(minY, m_contentSize.height() + m_inset.bottom() - height());
    // Built from two corners, so right() and bottom() are the largest offsets themselves. Content
    // 1000 high in a view of 400 with a top inset of 60 gives -60 to 600; content 300 high gives
    // just -60.
    return QRect(QPoint(minX, minY), QPoint(maxX, maxY));
}

QPoint ScrollView::clamped(QPoint offset) const
{
    const QRect bounds = offsetBounds();
    return QPoint(qBound(bounds.left(), offset.x(), bounds.right()),
                  qBound(bounds.top(), offset.y(), bounds.bottom()));
}

QPoint ScrollView::stretched(QPoint offset) const
{
    // Past an edge the content follows the finger at half speed, when it may bounce that way.
    const QPoint inside = clamped(offset);
    const bool vertical = m_alwaysBounceVertical || m_contentSize.height() > height();
    const bool horizontal = m_alwaysBounceHorizontal || m_contentSize.width() > width();
    QPoint result = inside;
    // With 0 as the least offset, a finger asking for -80 gets -40.
    if (m_bounces && vertical)
        result.setY(inside.y() + (offset.y() - inside.y()) / 2);
    if (m_bounces && horizontal)
        result.setX(inside.x() + (offset.x() - inside.x()) / 2);
    return result;
}

void ScrollView::setContentOffset(QPoint offset, bool)
{
    if (offset == m_offset)
        return;
    const QPoint old = m_offset;
    // Offset and subviews change before anyone is told, so a handler reads the new position and
    // may scroll again; the test above stops repeats.
    m_offset = offset;
    placeSubviews(old);
    offsetChanged();
    emit didScroll();
    if (m_delegate)
        m_delegate->scrollViewDidScroll(this);
}

void ScrollView::setContentSize(QSize size)
{
    m_contentSize = size;
    update();
}

void ScrollView::setContentInset(const QMargins &inset)
{
    m_inset = inset;
    // During a drag the offset waits; the release clamps it to the new inset.
    if (!m_dragging)
        setContentOffset(clamped(m_offset));
}

void ScrollView::scrollRectToVisible(const QRect &rect, bool animated)
{
    QPoint offset = m_offset;
    if (rect.bottom() > offset.y() + height())
        offset.setY(rect.bottom() - height() + 1);
    // Top and left are tested last, so of a rectangle larger than the view the start is shown. A
    // view 400 high at offset 0, asked for 500 to 1099, first gets 700, then 500.
    if (rect.top() < offset.y())
        offset.setY(rect.top());
    if (rect.right() > offset.x() + width())
        offset.setX(rect.right() - width() + 1);
    if (rect.left() < offset.x())
        offset.setX(rect.left());
    setContentOffset(clamped(offset), animated);
}

void ScrollView::setShowsVerticalScrollIndicator(bool shows)
{
    m_showsVertical = shows;
    update();
}

void ScrollView::setShowsHorizontalScrollIndicator(bool shows)
{
    m_showsHorizontal = shows;
    update();
}

void ScrollView::setZoomScale(qreal scale, bool)
{
    QWidget *zooming = m_delegate ? m_delegate->viewForZoomingInScrollView(this) : nullptr;
    scale = qBound(m_minZoom, scale, m_maxZoom);
    if (!zooming)
        return;
    // The size at scale 1, taken afresh when the zoom is 1 and kept otherwise, so that rounding
    // does not add up: from 320 by 200, scale 2 gives 640 by 400, and 1.5 after that 480 by 300.
    if (m_zoomBase.isEmpty() || qFuzzyCompare(m_zoom, 1.0))
        m_zoomBase = (QSizeF(zooming->size()) / m_zoom).toSize();
    m_zoom = scale;
    const QSize size = (QSizeF(m_zoomBase) * scale).toSize();
    QRect frame = subviewFrame(zooming);
    frame.setSize(size);
    setSubviewFrame(zooming, frame);
    setContentSize(size);
    if (m_delegate)
        m_delegate->scrollViewDidZoom(this);
    // setContentSize() does not clamp, so content that shrank needs this.
    setContentOffset(clamped(m_offset));
}

void ScrollView::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    m_pressed = true;
    m_dragging = false;
    m_swiping = false;
    m_pressAt = event->position().toPoint();
    m_pressOffset = m_offset;
}

void ScrollView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    const QPoint delta = event->position().toPoint() - m_pressAt;
    if (!m_dragging && !m_swiping) {
        const bool sideways = qAbs(delta.x()) > qAbs(delta.y());
        const bool scrollsSideways = m_contentSize.width() > width() || m_alwaysBounceHorizontal;
        // Less than 5 either way may still become a tap.
        if (qMax(qAbs(delta.x()), qAbs(delta.y())) < dragThreshold)
            return;
        // Tested before m_scrollEnabled, so swipes are seen with scrolling off too.
        if (sideways && !scrollsSideways) {
            m_swiping = true;
            return;
        }
        if (!m_scrollEnabled)
            return;
        m_dragging = true;
        if (m_delegate)
            m_delegate->scrollViewWillBeginDragging(this);
    }
    // Measured from the press, not from the last move, so the half-speed stretch applies to the
    // whole travel and its rounding does not add up.
    if (m_dragging)
        setContentOffset(stretched(m_pressOffset - delta));
}

void ScrollView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    m_pressed = false;
    const QPoint at = event->position().toPoint();
    if (m_dragging) {
        // Told while m_dragging still holds, so an inset set by the delegate does not move the
        // content at once: pulled to -80 with a new top inset of 60, it then springs to -60.
        if (m_delegate)
            m_delegate->scrollViewDidEndDragging(this, false);
        m_dragging = false;
        setContentOffset(clamped(m_offset), true); // springs back, to the inset the delegate may have set
    } else if (m_swiping) {
        m_swiping = false;
        const int dx = at.x() - m_pressAt.x();
        // A shorter one is dropped; it does not count as a tap either.
        if (qAbs(dx) >= swipeDistance) {
            swipedAt(m_pressAt + m_offset, dx);
            emit swiped(m_pressAt + m_offset, dx);
        }
    } else if (rect().contains(at)) {
        tappedAt(at + m_offset);
        emit tapped(at + m_offset);
    }
}

void ScrollView::wheelEvent(QWheelEvent *event)
{
    // A usual wheel notch of 120 is 15 degrees, so 30 points.
    const QPoint steps = event->angleDelta() / 8 * 2; // two points per degree of the wheel
    if (event->modifiers() & Qt::ControlModifier) {
        setZoomScale(m_zoom * (steps.y() > 0 ? 1.1 : 1 / 1.1));
        return;
    }
    if (!m_scrollEnabled)
        return;
    setContentOffset(clamped(m_offset - steps));
}

void ScrollView::resizeEvent(QResizeEvent *)
{
    if (!m_dragging)
        setContentOffset(clamped(m_offset));
}

void ScrollView::paintEvent(QPaintEvent *)
{
    // Thin indicators while the content is larger than the view.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 90));
    if (m_showsVertical && m_contentSize.height() > height() && height() > 0) {
        const qreal ratio = qreal(height()) / m_contentSize.height();
        const qreal length = qMax(20.0, height() * ratio);
        // Content 1000 high in a view of 400 has ratio 0.4 and length 160; at the last offset,
        // 600, y is 240, the very end. The bounds hold the indicator inside while the content is
        // stretched past an edge.
        const qreal y = qBound(0.0, m_offset.y() * ratio, height() - length);
        painter.drawRoundedRect(QRectF(width() - 5, y, 3, length), 1.5, 1.5);
    }
    if (m_showsHorizontal && m_contentSize.width() > width() && width() > 0) {
        const qreal ratio = qreal(width()) / m_contentSize.width();
        const qreal length = qMax(20.0, width() * ratio);
        const qreal x = qBound(0.0, m_offset.x() * ratio, width() - length);
        painter.drawRoundedRect(QRectF(x, height() - 5, length, 3), 1.5, 1.5);
    }
}
