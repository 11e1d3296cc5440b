/*
 * Exercises the progress overlay TnProgressHUD and its wrapper Loading: box layout, the indicator
 * for each mode, fades, delegate calls, taps and setters called from a worker thread. The layout
 * tests compute their expected rectangles from the font metrics, starting from a 37-pixel
 * indicator with margins of 20, so they do not depend on the installed font. Fades and calls from
 * other threads need the event loop, so those tests pair checks that must hold before it runs with
 * QTRY macros or qWait(), which run it.
 */
#include "Kit/UI/Loading.h"
#include "Kit/UI/TnProgressHUD.h"
#include "Platform/UI/ActivityIndicatorView.h"

#include <QPushButton>
#include <QThread>
#include <QtTest>

namespace {

struct Recorder : TnProgressHUDDelegate
{
    int hidden = 0;
    int taps = 0;
    void hudWasHidden(TnProgressHUD *) override { ++hidden; }
    void tapped(TnProgressHUD *) override { ++taps; }
};

// Knows only the form without an argument.
struct PlainRecorder : TnProgressHUDDelegate
{
    int hidden = 0;
    void hudWasHidden() override { ++hidden; }
};

// A click where a person would click: on the topmost view at that point.
void tap(QWidget *root, QPoint point)
{
    // childAt() passes over hidden children and gives null where no child lies, in which case the
    // root takes the click. mouseClick() expects the target's own coordinates, hence mapFrom().
    QWidget *target = root->childAt(point);
    if (!target)
        target = root;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(root, point));
}

// Rounds up, as a label narrower than its text by a fraction of a pixel would cut it. The expected
// sizes in the layout tests are built from this and lineHeight().
int lineWidth(const QFont &font, const QString &text)
{
    return qCeil(QFontMetricsF(font).horizontalAdvance(text));
}

int lineHeight(const QFont &font)
{
    return qCeil(QFontMetricsF(font).height());
}

} // namespace

class TestOverlays : public QObject
{
    Q_OBJECT
private slots:
    void aBareBoxIsTheIndicatorWithTwoMargins()
    {
        QWidget view;
        view.resize(320, 480);
        TnProgressHUD hud(&view);
        QCOMPARE(hud.geometry(), QRect(0, 0, 320, 480));
        QCOMPARE(hud.alpha(), 0.0);
        QVERIFY(hud.isHidden());
        QCOMPARE(hud.indicator()->size(), QSize(37, 37));
        QVERIFY(qobject_cast<ActivityIndicatorView *>(hud.indicator())->isAnimating());
        QCOMPARE(hud.boxRect(), QRectF(122, 202, 77, 77)); // 121.5 and 201.5 round up
        // The indicator loses its half pixel where the box rounds up: (320 - 37) / 2 = 141.5
        // becomes 141 and (480 - 37) / 2 = 221.5 becomes 221. It therefore stands 19 pixels from
        // the box's left and top edges, not 20.
        QCOMPARE(hud.indicator()->pos(), QPoint(141, 221));
    }

    void theOverlayStaysCentredWhenTheViewTurns()
    {
        // Qt holds back the resize event of a widget that is not visible, so the window and the
        // view are shown first to have the turn delivered at once.
        QWidget window;
        window.show();
        auto *view = new QWidget(&window);
        view->resize(768, 1024);
        view->show();
        TnProgressHUD hud(view);
        view->resize(1024, 768);
        // The overlay keeps the size it was made with and only moves: centred in 1024 by 768, its
        // left edge goes to 128 and its top to -128.
        QCOMPARE(hud.size(), QSize(768, 1024));
        QCOMPARE(hud.geometry().center(), view->rect().center());
    }

    void aMainTextGrowsTheBoxAndLiftsTheIndicator()
    {
        QWidget view;
        view.resize(320, 480);
        TnProgressHUD hud(&view);
        hud.setLabelText(QString::fromUtf8("正在加载"));
        const int w1 = lineWidth(hud.labelFont(), hud.labelText());
        const int h1 = lineHeight(hud.labelFont());
        QCOMPARE(hud.boxRect().size(), QSizeF(qMax(77, w1 + 40), 77 + h1 + 4));
        // The indicator rises by half of the h1 + 4 that the text adds, so the group stays
        // centred. With h1 = 19 the integer division gives 9 + 2 = 11, and y is 210.
        QCOMPARE(hud.indicator()->y(), 221 - (h1 / 2 + 2));
        QCOMPARE(hud.label()->geometry(), QRect((320 - w1) / 2, hud.indicator()->y() + 37 + 4, w1, h1));
        QCOMPARE(hud.label()->text(), QString::fromUtf8("正在加载"));
    }

    void aTextWiderThanTheViewIsCut()
    {
        QWidget view;
        view.resize(320, 480);
        TnProgressHUD hud(&view);
        hud.setLabelText(QString::fromUtf8("视频加载中，请稍候...").repeated(4));
        QCOMPARE(hud.label()->width(), 240); // the view's width less 80
        // The cut label plus its two margins, 240 + 40, which leaves 20 pixels of the view free on
        // each side.
        QCOMPARE(hud.boxRect().width(), 280.0);
    }

    // The details text widens the box only once it is wider than the box itself.
    void detailsWidenTheBoxOnlyPastItsWidth()
    {
        QWidget view;
        view.resize(1024, 768);
        TnProgressHUD hud(&view);
        hud.setLabelText(QString::fromUtf8("正在下载文件"));
        const qreal boxWidth = hud.boxRect().width();
        QString near, wide;
        // Grows a row of zeros and keeps the last text in each band, so the test holds for any
        // font. With a box of 160, near ends up between 121 and 159 wide and wide between 161 and
        // 169. near plus margins would exceed the box, so it shows that the bare text width is
        // what gets compared.
        for (QString text = "0"; lineWidth(hud.detailsLabelFont(), text) < boxWidth + 10; text += "0") {
            const int w = lineWidth(hud.detailsLabelFont(), text);
            if (w > boxWidth - 40 && w < boxWidth)
                near = text;
            if (w > boxWidth)
                wide = text;
        }
        // A digit wider than the 10-pixel band could step over it and leave wide empty; the test
        // then stops here.
        QVERIFY(!near.isEmpty() && !wide.isEmpty());
        const int h1 = lineHeight(hud.labelFont()), h2 = lineHeight(hud.detailsLabelFont());

        hud.setDetailsLabelText(near);
        QCOMPARE(hud.boxRect().width(), boxWidth);
        QCOMPARE(hud.boxRect().height(), 77.0 + h1 + 4 + h2 + 4);
        // QRect::bottom() is the last row inside the rectangle, so 1 is added to reach the edge
        // before the gap of 4.
        QCOMPARE(hud.detailsLabel()->y(), hud.label()->geometry().bottom() + 1 + 4);
        // Each text lifts the indicator by its own truncated half. Heights of 19 and 15 give 11 +
        // 9 = 20, while halving the sum of 42 would give 21.
        QCOMPARE(hud.indicator()->y(), (768 - 37) / 2 - (h1 / 2 + 2) - (h2 / 2 + 2));

        hud.setDetailsLabelText(wide);
        QCOMPARE(hud.boxRect().width(), lineWidth(hud.detailsLabelFont(), wide) + 40.0);
    }

    void detailsAloneAreNotShown()
    {
        QWidget view;
        view.resize(320, 480);
        TnProgressHUD hud(&view);
        hud.setDetailsLabelText("12%");
        QVERIFY(hud.detailsLabel()->isHidden());
        QCOMPARE(hud.boxRect().size(), QSizeF(77, 77));
    }

    void progressDrivesOnlyTheRoundIndicator()
    {
        QWidget view;
        view.resize(320, 480);
        TnProgressHUD hud(&view);
        hud.setProgress(0.5f);
        QCOMPARE(hud.progress(), 0.5f);
        QVERIFY(qobject_cast<ActivityIndicatorView *>(hud.indicator()));
        hud.setMode(TnProgressHUDModeDeterminate);
        auto *round = qobject_cast<TnRoundProgressView *>(hud.indicator());
        QVERIFY(round);
        // The round view starts at 0, not at the 0.5 stored before the mode changed. Progress has
        // to be set again after a switch.
        QCOMPARE(round->progress(), 0.0f);
        QCOMPARE(round->size(), QSize(37, 37));
        hud.setProgress(0.25f);
        QCOMPARE(round->progress(), 0.25f);
        hud.setMode(TnProgressHUDModeDeterminate); // the same non-zero mode keeps the indicator
        QCOMPARE(hud.indicator(), round);
        hud.setMode(TnProgressHUDModeCustomView); // no custom view: the spinner
        QVERIFY(qobject_cast<ActivityIndicatorView *>(hud.indicator()));
    }

    void loadingHidesWithAnEmptyTextAtOnce()
    {
        QWidget view;
        view.resize(320, 480);
        Loading loading(&view);
        Recorder delegate;
        loading.hud()->setDelegate(&delegate);
        QCOMPARE(loading.hud()->parentWidget(), &view);

        loading.updateLabelText(QString::fromUtf8("正在删除..."));
        loading.show();
        QVERIFY(!loading.hud()->isHidden());
        QCOMPARE(loading.hud()->alpha(), 1.0);
        QTest::qWait(TnProgressHUD::fadeMs + 50);

        loading.hide();
        QCOMPARE(loading.hud()->labelText(), QString(""));
        QVERIFY(!loading.hud()->isHidden()); // still fading out
        QCOMPARE(delegate.hidden, 0);
        QTRY_COMPARE(delegate.hidden, 1);
        QCOMPARE(loading.hud()->alpha(), 0.0);
        QVERIFY(loading.hud()->isHidden());
        QCOMPARE(loading.hud()->parentWidget(), &view); // kept for the next request

        loading.show();
        QCOMPARE(loading.hud()->alpha(), 1.0);
    }

    void showingCutsAFadeOutShort()
    {
        QWidget view;
        view.resize(320, 480);
        PlainRecorder delegate;
        auto *hud = TnProgressHUD::showHUDAddedTo(&view, false);
        hud->setDelegate(&delegate);
        hud->hide(true);
        hud->show(true);
        QCOMPARE(delegate.hidden, 1); // the cut fade still ended
        // Waiting longer than a whole fade shows that the cut one leaves nothing behind to hide
        // the overlay later.
        QTest::qWait(TnProgressHUD::fadeMs + 50);
        QCOMPARE(hud->alpha(), 1.0);
        QVERIFY(!hud->isHidden());
    }

    void removalOnHide()
    {
        QWidget view;
        view.resize(320, 480);
        // QPointer turns null when the overlay is destroyed, so the deletion can be watched
        // without touching freed memory. The polling below allows for a deletion deferred to the
        // event loop.
        QPointer<TnProgressHUD> hud = TnProgressHUD::showHUDAddedTo(&view, false);
        hud->setRemoveFromSuperViewOnHide(true);
        hud->hide(false);
        QTRY_VERIFY(!hud);
    }

    void tapsReachOnlyTheDelegate()
    {
        QWidget view;
        view.resize(320, 480);
        auto *beneath = new QPushButton("beneath", &view);
        beneath->setGeometry(100, 100, 120, 40);
        int pressed = 0;
        connect(beneath, &QPushButton::clicked, [&] { ++pressed; });
        view.show();
        // Proves that the button reacts at this point, so an unchanged count later means that the
        // overlay took the click.
        tap(&view, QPoint(160, 120));
        QCOMPARE(pressed, 1);
        auto *hud = TnProgressHUD::showHUDAddedTo(&view, false);

        tap(&view, QPoint(160, 120));
        QCOMPARE(pressed, 1); // swallowed, with no delegate to tell
        Recorder delegate;
        hud->setDelegate(&delegate);
        // This point is far from the box in the centre: the whole overlay takes taps, not just the
        // box.
        tap(&view, QPoint(10, 470));
        QCOMPARE(delegate.taps, 1);

        hud->hide(false);
        // Hiding without a fade takes effect at once, so the click already falls through to the
        // button.
        tap(&view, QPoint(160, 120));
        QCOMPARE(pressed, 2);
        QCOMPARE(delegate.taps, 1);
    }

    void settersFromAnotherThreadActOnTheMainThread()
    {
        QWidget view;
        view.resize(320, 480);
        TnProgressHUD hud(&view);
        hud.setMode(TnProgressHUDModeDeterminate);
        // The main thread blocks in wait() below while this runs. The setters must therefore post
        // their work and return; one that waited for the main thread would deadlock here.
        QThread *worker = QThread::create([&] {
            hud.setLabelText(QString::fromUtf8("下载中"));
            hud.setProgress(0.75f);
        });
        worker->start();
        worker->wait();
        delete worker;
        // No event loop has run since the worker posted its calls, so the text must still be
        // unset. The QTRY macros after this run the loop and let the calls through.
        QCOMPARE(hud.labelText(), QString());
        QTRY_COMPARE(hud.labelText(), QString::fromUtf8("下载中"));
        QTRY_COMPARE(qobject_cast<TnRoundProgressView *>(hud.indicator())->progress(), 0.75f);
    }

    void aMissingViewIsAProgrammingError()
    {
        try {
            TnProgressHUD hud(nullptr);
            QFAIL("no exception");
        } catch (const TnProgressHUDViewIsNillException &error) {
            QCOMPARE(QString(error.what()),
                     QString("The view used in the TnProgressHUD initializer is nil."));
        }
    }
};

QTEST_MAIN(TestOverlays)
#include "tst_overlays.moc"
