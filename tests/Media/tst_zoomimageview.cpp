// The zoomable picture view: zoom limits and centring, scrolling, taps, double taps and swipes.
#include "Platform/Media/ZoomImageView.h"

#include "common/UITest.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QStyleHints>
#include <QtTest>

// QtTest runs init() before and cleanup() after each test slot, so every slot starts with a fresh
// 200 x 200 view holding a 400 x 300 picture at zoom 1. The sizes and offsets expected below are
// worked out from those two sizes, so changing either one in init() changes most of the numbers.
class TestZoomImageView : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        view = new ZoomImageView;
        view->resize(200, 200);
        QPixmap picture(400, 300);
        picture.fill(Qt::darkGreen);
        view->setImage(picture);
        view->show();
        // Pointer and touch events are sent to the view straight after this, so the window has to
        // be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(view));
    }
    void cleanup() { delete view; }

    void zoomIsClampedAndSmallContentStaysCentred()
    {
        QCOMPARE(view->zoomScale(), 1.0);
        // The fitting zoom is the smaller of 200 / 400 and 200 / 300, which shows the whole
        // picture.
        QCOMPARE(view->fittingZoomScale(), 0.5);
        view->setZoomScale(3); // beyond the default maximum of 1
        QCOMPARE(view->zoomScale(), 1.0);

        // The limits have to be widened before the zoom is set, because setZoomScale() clamps to
        // the limits in force at that moment.
        view->setMinimumZoomScale(view->fittingZoomScale());
        view->setMaximumZoomScale(4);
        view->setZoomScale(0.5);
        QCOMPARE(view->contentSize(), QSizeF(200, 150));
        QCOMPARE(view->imageFrame(), QRectF(0, 25, 200, 150)); // centred vertically
        QCOMPARE(view->contentOffset(), QPointF(0, 0));

        QSignalSpy zoomed(view, &ZoomImageView::zoomChanged);
        view->setZoomScale(2); // around the middle of what is visible
        QCOMPARE(zoomed.size(), 1);
        QCOMPARE(view->contentSize(), QSizeF(800, 600));
        // At zoom 0.5 the middle of the view shows picture point (200, 150). At zoom 2 that point
        // lies at (400, 300) in the content, and keeping it in the middle, 100 in from each edge
        // of the view, gives the offset (300, 200).
        QCOMPARE(view->contentOffset(), QPointF(300, 200));
        view->setZoomScale(10);
        QCOMPARE(view->zoomScale(), 4.0);
        view->setContentOffset(QPointF(-50, 99999));
        // At zoom 4 the content is 1600 x 1200. The offset stops at 0 on the left and at content
        // height less view height, here 1000, at the bottom.
        QCOMPARE(view->contentOffset(), QPointF(0, 1200 - 200));

        // A new picture starts at zoom 1 within the limits, at the origin.
        view->setImage(QPixmap(100, 50));
        QCOMPARE(view->zoomScale(), 1.0);
        QCOMPARE(view->imageFrame(), QRectF(50, 75, 100, 50));
    }

    void tapsAreTellApartFromDoubleTaps()
    {
        QSignalSpy single(view, &ZoomImageView::singleTapped);
        QSignalSpy twice(view, &ZoomImageView::doubleTapped);
        UITest::tap(view, QPoint(50, 60));
        QVERIFY(single.isEmpty()); // not until a second tap is ruled out
        QVERIFY(single.wait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 1000));
        QCOMPARE(single.first().first().toPointF(), QPointF(50, 60));

        single.clear();
        UITest::tap(view, QPoint(100, 100));
        UITest::tap(view, QPoint(102, 101));
        QCOMPARE(twice.size(), 1);
        // Waits out the double tap interval, so that a single tap still pending from either of the
        // two taps would have been reported by now.
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
        QVERIFY(single.isEmpty());
    }

    void dragsScrollZoomedPicturesBeforeTheySwipe()
    {
        QSignalSpy left(view, &ZoomImageView::swipedLeft);
        QSignalSpy right(view, &ZoomImageView::swipedRight);
        view->setMinimumZoomScale(0.5);
        // At 0.5 the picture is exactly as wide as the view, so a sideways drag has nothing to
        // scroll and may count as a swipe.
        view->setZoomScale(0.5);
        UITest::swipe(view, QPoint(180, 100), QPoint(20, 100));
        QVERIFY(left.isEmpty()); // swipes are off

        view->setSwipesEnabled(true);
        UITest::swipe(view, QPoint(180, 100), QPoint(20, 100));
        QCOMPARE(left.size(), 1);
        UITest::swipe(view, QPoint(20, 100), QPoint(180, 100));
        QCOMPARE(right.size(), 1);
        UITest::swipe(view, QPoint(100, 20), QPoint(130, 180)); // mostly vertical
        QCOMPARE(left.size() + right.size(), 2);

        // Zoomed in at the left edge: a drag to the left scrolls the content.
        view->setMaximumZoomScale(4);
        // At zoom 1 the content is 400 wide in a view of 200, so the horizontal offset can run
        // from 0 to 200. The drag covers 160, and the check below asks only for more than 100 of
        // it.
        view->setZoomScale(1);
        view->setContentOffset(QPointF(0, 0));
        UITest::swipe(view, QPoint(180, 100), QPoint(20, 100));
        QCOMPARE(left.size(), 1);
        QVERIFY(view->contentOffset().x() > 100);
        // At the right edge the same drag swipes.
        view->setContentOffset(QPointF(99999, 0));
        // The offset was clamped to 200, the right edge. The content cannot move further that way,
        // so the drag is reported as a swipe.
        UITest::swipe(view, QPoint(180, 100), QPoint(20, 100));
        QCOMPARE(left.size(), 2);
    }

    void fingersTapPinchAndSwipe()
    {
        static QPointingDevice *screen = QTest::createTouchDevice();
        QSignalSpy single(view, &ZoomImageView::singleTapped);
        QSignalSpy twoFingers(view, &ZoomImageView::twoFingerTapped);
        QSignalSpy left(view, &ZoomImageView::swipedLeft);

        // Each touchEvent() temporary sends its event when it is destroyed at the end of the
        // statement. Points chained in one statement therefore arrive together as one event, which
        // the two-finger cases below depend on.
        QTest::touchEvent(view, screen).press(0, QPoint(40, 40));
        QTest::touchEvent(view, screen).release(0, QPoint(41, 40));
        QVERIFY(single.wait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 1000));

        QTest::touchEvent(view, screen).press(0, QPoint(60, 100)).press(1, QPoint(140, 100));
        QTest::touchEvent(view, screen).release(0, QPoint(61, 100)).release(1, QPoint(140, 101));
        QCOMPARE(twoFingers.size(), 1);

        // The default maximum of 1 would hold the pinch at zoom 1. The fingers go from 40 to 80
        // apart, a factor of 2.
        view->setMaximumZoomScale(4);
        QTest::touchEvent(view, screen).press(0, QPoint(80, 100)).press(1, QPoint(120, 100));
        QTest::touchEvent(view, screen).move(0, QPoint(60, 100)).move(1, QPoint(140, 100));
        QTest::touchEvent(view, screen).release(0, QPoint(60, 100)).release(1, QPoint(140, 100));
        QCOMPARE(view->zoomScale(), 2.0); // the fingers moved twice as far apart
        QCOMPARE(twoFingers.size(), 1);   // a pinch is no tap

        view->setMinimumZoomScale(view->fittingZoomScale());
        view->setZoomScale(view->fittingZoomScale()); // the whole picture: nothing to scroll
        view->setSwipesEnabled(true);
        QTest::touchEvent(view, screen).press(0, QPoint(180, 100));
        for (int x = 160; x >= 20; x -= 20)
            QTest::touchEvent(view, screen).move(0, QPoint(x, 100));
        QTest::touchEvent(view, screen).release(0, QPoint(20, 100));
        QCOMPARE(left.size(), 1);
        // A swipe or pinch mistaken for a tap would be reported only after the double tap
        // interval. The count of 1 is the tap at the start.
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
        QCOMPARE(single.size(), 1);
    }

private:
    // Has no parent, so cleanup() must delete what init() made.
    ZoomImageView *view = nullptr;
};

QTEST_MAIN(TestZoomImageView)
#include "tst_zoomimageview.moc"
