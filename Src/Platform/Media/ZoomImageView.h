#pragma once
// A zoomable, scrollable picture that detects taps and swipes. The content is the picture at the
// zoom scale; the visible part starts at the content offset. A picture smaller than the view along
// one direction stays centred along it. A person drags to scroll (mouse or one finger), zooms with
// Ctrl and the wheel or a pinch (two fingers or a touchpad); a tap, a double tap, a two-finger tap
// and a horizontal swipe are reported. A single tap is reported only
// once the double-tap interval has passed without a second tap, so a double tap is never also two
// single taps. A swipe is a quick horizontal drag that cannot scroll the content any further that
// way, so a zoomed picture scrolls before it swipes.
#include <QPixmap>
#include <QTimer>
#include <QWidget>

class QTouchEvent;

class ZoomImageView : public QWidget
{
    Q_OBJECT
public:
    explicit ZoomImageView(QWidget *parent = nullptr);

    QPixmap image() const { return m_image; }
    // Shows the picture at zoom 1, scrolled to the origin; the zoom limits stay.
    void setImage(const QPixmap &image);

    qreal zoomScale() const { return m_zoom; }
    // Clamped to the limits; the centre of the visible area stays where it is.
    void setZoomScale(qreal scale);
    qreal minimumZoomScale() const { return m_minZoom; }
    void setMinimumZoomScale(qreal scale);
    qreal maximumZoomScale() const { return m_maxZoom; }
    void setMaximumZoomScale(qreal scale);
    // The zoom at which the whole picture just fits the view.
    qreal fittingZoomScale() const;

    QSizeF contentSize() const;
    QPointF contentOffset() const { return m_offset; }
    // Clamped to the scrollable range.
    void setContentOffset(QPointF offset);
    // Where the picture is drawn, in the view's coordinates.
    QRectF imageFrame() const;

    // Swipes are recognised only when enabled (off by default).
    void setSwipesEnabled(bool enabled) { m_swipes = enabled; }
    bool swipesEnabled() const { return m_swipes; }

    static constexpr qreal tapSlop = 10;
    static constexpr qreal swipeDistance = 50;

signals:
    void singleTapped(QPointF at);
    void doubleTapped(QPointF at);
    void twoFingerTapped();
    // The finger moved to the left (towards the next picture) or to the right.
    void swipedLeft();
    void swipedRight();
    void zoomChanged(qreal scale);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool event(QEvent *event) override;

private:
    void press(QPointF at);
    void move(QPointF at);
    void release(QPointF at);
    void touch(QTouchEvent *event);
    void zoomAround(qreal scale, QPointF anchor);
    QPointF maxOffset() const;
    void tapAt(QPointF at);

    QPixmap m_image;
    qreal m_zoom = 1;
    qreal m_minZoom = 1;
    qreal m_maxZoom = 1;
    QPointF m_offset;
    bool m_swipes = false;

    QPointF m_pressAt;
    QPointF m_lastAt;
    QPointF m_offsetAtPress;
    bool m_pressed = false;
    bool m_dragging = false;
    QTimer m_singleTap;
    QPointF m_pendingTapAt;
    // Two fingers: where they started and how far apart they were at the last step.
    bool m_twoFingers = false;
    bool m_twoFingersMoved = false;
    QPointF m_twoFingerStart[2];
    qreal m_pinchDistance = 0;
};
