#pragma once
// A view whose content is larger than itself: the subviews stand in content coordinates and move as
// the content offset changes. A person drags the content with the mouse (past the edges it stretches
// and springs back on release, as a touch screen does), or scrolls with the wheel; Ctrl+wheel zooms.
#include <QMargins>
#include <QWidget>

class ScrollView;

class ScrollViewDelegate
{
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView *) {}
    virtual void scrollViewWillBeginDragging(ScrollView *) {}
    // The offset is still where the finger left it; the spring back follows.
    virtual void scrollViewDidEndDragging(ScrollView *, bool /*willDecelerate*/) {}
    virtual QWidget *viewForZoomingInScrollView(ScrollView *) { return nullptr; }
    virtual void scrollViewDidZoom(ScrollView *) {}
};

class ScrollView : public QWidget
{
    Q_OBJECT
public:
    explicit ScrollView(QWidget *parent = nullptr);

    ScrollViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(ScrollViewDelegate *delegate) { m_delegate = delegate; }

    QPoint contentOffset() const { return m_offset; }
    void setContentOffset(QPoint offset, bool animated = false);
    QSize contentSize() const { return m_contentSize; }
    void setContentSize(QSize size);
    QMargins contentInset() const { return m_inset; }
    void setContentInset(const QMargins &inset);

    // A subview's frame in content coordinates. Subviews placed while the offset is zero (the usual
    // case) can also be placed with View::setFrame.
    void setSubviewFrame(QWidget *view, const QRect &frameInContent);
    QRect subviewFrame(const QWidget *view) const;
    void scrollRectToVisible(const QRect &rectInContent, bool animated = false);

    bool bounces() const { return m_bounces; }
    void setBounces(bool bounces) { m_bounces = bounces; }
    void setAlwaysBounceVertical(bool always) { m_alwaysBounceVertical = always; }
    void setAlwaysBounceHorizontal(bool always) { m_alwaysBounceHorizontal = always; }
    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool enabled) { m_scrollEnabled = enabled; }
    void setShowsVerticalScrollIndicator(bool shows);
    void setShowsHorizontalScrollIndicator(bool shows);
    bool isDragging() const { return m_dragging; }

    qreal zoomScale() const { return m_zoom; }
    void setZoomScale(qreal scale, bool animated = false);
    qreal minimumZoomScale() const { return m_minZoom; }
    void setMinimumZoomScale(qreal scale) { m_minZoom = scale; }
    qreal maximumZoomScale() const { return m_maxZoom; }
    void setMaximumZoomScale(qreal scale) { m_maxZoom = scale; }

signals:
    void didScroll();
    // The gestures a screen can watch: a tap, and a sideways swipe (dx < 0: to the left) on content
    // that does not scroll sideways. Points are in content coordinates.
    void tapped(QPoint inContent);
    void swiped(QPoint inContent, int dx);

protected:
    // A press and release without a drag, at a point in content coordinates.
    virtual void tappedAt(QPoint) {}
    // A mostly horizontal drag on content that does not scroll sideways (dx < 0: to the left).
    virtual void swipedAt(QPoint, int) {}
    virtual void offsetChanged() {}

    void childEvent(QChildEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QRect offsetBounds() const;
    QPoint clamped(QPoint offset) const;
    QPoint stretched(QPoint offset) const;
    void placeSubviews(QPoint oldOffset);
    void track(QWidget *view);

    ScrollViewDelegate *m_delegate = nullptr;
    QPoint m_offset;
    QSize m_contentSize;
    QMargins m_inset;
    bool m_bounces = true;
    bool m_alwaysBounceVertical = false;
    bool m_alwaysBounceHorizontal = false;
    bool m_scrollEnabled = true;
    bool m_showsVertical = true;
    bool m_showsHorizontal = true;

    bool m_pressed = false;
    bool m_dragging = false;
    bool m_swiping = false;
    QPoint m_pressAt;
    QPoint m_pressOffset;

    qreal m_zoom = 1.0;
    qreal m_minZoom = 1.0;
    qreal m_maxZoom = 1.0;
    QSize m_zoomBase;
};
