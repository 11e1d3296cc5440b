// View transitions (fade, push, flip): the end state at once, the change drawn over the view for its
// duration, the completion once; instant in tests. A window that ignores input while a screen asks.
#include "Platform/UI/Button.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TextField.h"
#include "Platform/UI/View.h"
#include "Platform/UI/ViewTransition.h"
#include "Platform/UI/Window.h"
#include "common/UITest.h"

#include <QPointer>
#include <QtTest>

namespace {
// The colour of the drawing over the view at a point of the view.
QColor drawnAt(QWidget *view, QPoint at)
{
    // While a transition runs, its overlay holds the picture, and otherwise the view itself does,
    // so the same probe serves during and after a transition.
    QWidget *overlay = ViewTransition::overlayOf(view);
    const QImage picture = (overlay ? overlay : view)->grab().toImage();
    // A grab comes back in device pixels while the point is in logical ones: at a ratio of 2,
    // point (50, 50) reads pixel (100, 100).
    const qreal scale = picture.devicePixelRatio();
    return picture.pixelColor(QPoint(qRound(at.x() * scale), qRound(at.y() * scale)));
}

// Each channel may be off by up to 39. A linear fade caught at 60% instead of 50% has a red of 102
// instead of 128, a difference of 26, and still passes.
bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) < 40 && qAbs(a.green() - b.green()) < 40 && qAbs(a.blue() - b.blue()) < 40;
}
} // namespace

// Each test gets a fresh phone window holding a red 200 by 100 view. Tests that need a drawn
// transition switch instant mode off themselves, and cleanup switches it back on, so no test
// inherits a running animation or the drawn mode from the one before.
class TestTransitions : public QObject
{
    Q_OBJECT

    Window *window = nullptr;
    // Owned through the window's widget tree, so deleting the window deletes it as well. A test
    // that deletes it earlier sets it to null.
    QWidget *view = nullptr;

private slots:
    // Qt Test calls this before each test function and again for each data row, so the rows share
    // no window.
    void init()
    {
        // The idiom is shared by the whole process and one test here sets it to Tablet, so it is
        // set again before the window is built.
        Device::setIdiom(Device::Phone);
        window = new Window;
        auto *root = new ViewController;
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        view = new QWidget(root->view());
        view->setGeometry(20, 40, 200, 100);
        View::setBackgroundColor(view, Qt::red);
        view->show();
        UITest::settle();
    }

    // Runs even when a check has failed and left the test early, which is why the instant mode is
    // restored here and not at the end of the tests.
    void cleanup()
    {
        ViewTransition::setInstant(true);
        delete window;
        UITest::settle();
    }

    void testsRunInstantTransitions()
    {
        QVERIFY(ViewTransition::isInstant());
        int completions = 0;
        // Even an instant run keeps the order of a drawn one: the change is applied before run
        // returns, the completion comes from the event loop.
        ViewTransition::run(
            view, ViewTransition::Flip, ViewTransition::FromLeft, 700,
            [this] { View::setBackgroundColor(view, Qt::blue); }, [&] { ++completions; });
        QCOMPARE(View::backgroundColor(view), QColor(Qt::blue));
        QVERIFY(!ViewTransition::isRunning(view));
        QCOMPARE(completions, 0); // on the next turn, as a drawn one would
        UITest::settle();
        QCOMPARE(completions, 1);

        // The completion dies with its context.
        auto *context = new QObject;
        // An empty change is accepted. The context has to go before the event loop turns, or the
        // completion would run and the count reach 2.
        ViewTransition::run(
            view, ViewTransition::Fade, ViewTransition::FromRight, 350, {}, [&] { ++completions; }, context);
        delete context;
        UITest::settle();
        QCOMPARE(completions, 1);
    }

    // The probes sit at x = 50 and x = 150 of the 200 wide view. Halfway through a push from the
    // right the old red picture has moved 100 to the left and the new blue one fills 100 to 199,
    // so the left probe reads red and the right one blue.
    void drawnTransitionsGoFromTheOldPictureToTheNew_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("subtype");
        // Midway: what the left and the right quarter of the view show.
        QTest::addColumn<QColor>("left");
        QTest::addColumn<QColor>("right");
        QTest::newRow("push from the right") << int(ViewTransition::Push) << int(ViewTransition::FromRight)
                                             << QColor(Qt::red) << QColor(Qt::blue);
        QTest::newRow("push from the left") << int(ViewTransition::Push) << int(ViewTransition::FromLeft)
                                            << QColor(Qt::blue) << QColor(Qt::red);
        // Equal parts of red (255, 0, 0) and blue (0, 0, 255) give about (128, 0, 127) over the
        // whole view.
        QTest::newRow("fade") << int(ViewTransition::Fade) << int(ViewTransition::FromRight)
                              << QColor(128, 0, 127) << QColor(128, 0, 127);
        // Half turned, the view is seen edge on: black on either side of the middle.
        QTest::newRow("flip") << int(ViewTransition::Flip) << int(ViewTransition::FromLeft)
                              << QColor(Qt::black) << QColor(Qt::black);
    }

    void drawnTransitionsGoFromTheOldPictureToTheNew()
    {
        QFETCH(int, type);
        QFETCH(int, subtype);
        QFETCH(QColor, left);
        QFETCH(QColor, right);
        ViewTransition::setInstant(false);
        int completions = 0;
        const int duration = 600;
        QElapsedTimer clock;
        // Started before the transition, so the time measured at the end can't come out shorter
        // than the transition itself took.
        clock.start();
        ViewTransition::run(
            view, ViewTransition::Type(type), ViewTransition::Subtype(subtype), duration,
            [this] { View::setBackgroundColor(view, Qt::blue); }, [&] { ++completions; });
        // The state is the end state at once; the drawing starts from the old picture.
        QCOMPARE(View::backgroundColor(view), QColor(Qt::blue));
        QVERIFY(ViewTransition::isRunning(view));
        QWidget *overlay = ViewTransition::overlayOf(view);
        QCOMPARE(overlay->geometry(), view->geometry());
        // No wait has come between, so the drawing is still near its start. Both pushes bring
        // their edge to the middle only at half time, so this point still shows the old picture.
        QVERIFY(near(drawnAt(view, {100, 50}), Qt::red));

        // qWait keeps the event loop turning, without which the animation would stand still.
        while (clock.elapsed() < duration / 2)
            QTest::qWait(5);
        // The colours are compared only between 300 and 360 ms of the 600; later than that the
        // expected halfway values no longer hold.
        if (clock.elapsed() < duration * 0.6) { // a loaded machine may miss the middle
            QVERIFY2(near(drawnAt(view, {50, 50}), left), qPrintable(drawnAt(view, {50, 50}).name()));
            QVERIFY2(near(drawnAt(view, {150, 50}), right), qPrintable(drawnAt(view, {150, 50}).name()));
        }
        QCOMPARE(completions, 0);
        QTRY_COMPARE_WITH_TIMEOUT(completions, 1, 5000);
        QVERIFY(clock.elapsed() >= duration);
        QVERIFY(!ViewTransition::isRunning(view));
        // A little more time, so that a second completion would be noticed.
        UITest::settle(50);
        QCOMPARE(completions, 1);
        // With the overlay gone, the probe now reads the real view.
        QVERIFY(near(drawnAt(view, {100, 50}), Qt::blue));
    }

    void theDrawingTakesNoTouchesAndBarsAboveTheViewStayAbove()
    {
        ViewTransition::setInstant(false);
        auto *button = new Button(Button::RoundedRect, view);
        button->setGeometry(10, 10, 80, 40);
        button->show();
        auto *bar = new QWidget(view->parentWidget()); // stands above the view
        // A later sibling is stacked higher in Qt. The bar covers rows 0 to 19 of the view and the
        // button rows 10 to 49, so the button's middle at 30 stays clear of the bar.
        bar->setGeometry(20, 40, 200, 20);
        bar->show();
        int taps = 0;
        connect(button, &QAbstractButton::clicked, [&] { ++taps; });
        ViewTransition::run(view, ViewTransition::Push, ViewTransition::FromRight, 2000, {});
        QWidget *overlay = ViewTransition::overlayOf(view);
        const QObjectList stack = view->parentWidget()->children();
        // The order of the children is the stacking order: the overlay must come after the view
        // but before the bar.
        QVERIFY(stack.indexOf(overlay) > stack.indexOf(view));
        QVERIFY(stack.indexOf(overlay) < stack.indexOf(bar));
        // The overlay lies over the button, yet the tap must pass through it and click once.
        QVERIFY(UITest::tap(button));
        QCOMPARE(taps, 1);

        // The drawing follows the view's frame.
        view->setGeometry(0, 0, 300, 200);
        QCOMPARE(overlay->geometry(), view->geometry());
    }

    // The durations of 5000 ms are far longer than the test, so a completion seen here comes from
    // the cut, not from a transition reaching its end.
    void aTransitionCutShortCompletesOnce()
    {
        ViewTransition::setInstant(false);
        int first = 0, second = 0, third = 0;
        ViewTransition::run(view, ViewTransition::Fade, ViewTransition::FromRight, 5000, {},
                            [&] { ++first; });
        // A QPointer turns null when the widget is deleted, so it can later show that the old
        // overlay is really gone.
        QPointer<QWidget> firstOverlay = ViewTransition::overlayOf(view);
        // A new transition on the same view ends the running one and starts from the real view.
        ViewTransition::run(
            view, ViewTransition::Push, ViewTransition::FromLeft, 5000,
            [this] { View::setBackgroundColor(view, Qt::green); }, [&] { ++second; });
        QVERIFY(ViewTransition::overlayOf(view) != firstOverlay);
        UITest::settle();
        QCOMPARE(first, 1);
        QVERIFY(!firstOverlay);
        QCOMPARE(second, 0);

        // Hidden, the view takes the drawing down.
        view->hide();
        // Checked before the event loop turns: hiding ends the transition at once, and only its
        // completion waits for the next turn.
        QVERIFY(!ViewTransition::isRunning(view));
        UITest::settle();
        QCOMPARE(second, 1);

        // Gone, too; a view that is not on screen is not drawn at all.
        view->show();
        ViewTransition::run(view, ViewTransition::Flip, ViewTransition::FromRight, 5000, {},
                            [&] { ++third; });
        QVERIFY(ViewTransition::isRunning(view));
        delete view;
        view = nullptr;
        UITest::settle();
        QCOMPARE(third, 1);
        // The overlay is a sibling of the view, so deleting the view does not delete it by itself.
        // With no view left to ask, the window is searched by object name.
        QVERIFY(!window->findChild<QWidget *>(QStringLiteral("KVTransition")));

        // Never shown, so nothing is drawn and the 5000 ms are not waited for, but the completion
        // still comes once.
        QWidget hidden;
        ViewTransition::run(&hidden, ViewTransition::Fade, ViewTransition::FromRight, 5000, {},
                            [&] { ++third; });
        QVERIFY(!ViewTransition::isRunning(&hidden));
        UITest::settle();
        QCOMPARE(third, 2);
    }

    void animatedPushAndPopSlideTheScreens()
    {
        auto *root = new ViewController;
        auto *nav = new NavigationController(root);
        window->setRootViewController(nav);
        UITest::settle();
        ViewTransition::setInstant(false);
        auto *second = new ViewController;
        nav->pushViewController(second, true);
        QCOMPARE(nav->topViewController(), second);
        QVERIFY(second->isVisible());
        // The slide is drawn over the parent of the screens' views, which stays the same for the
        // push and the pop.
        QWidget *container = second->view()->parentWidget();
        QVERIFY(ViewTransition::isRunning(container));
        // The push has to be over before the pop, or the check after the pop could pass on the
        // push's own slide.
        QTRY_VERIFY_WITH_TIMEOUT(!ViewTransition::isRunning(container), 5000);

        nav->popViewController(true);
        QVERIFY(root->isVisible());
        QVERIFY(ViewTransition::isRunning(container));
        nav->pushViewController(new ViewController, false); // not animated: the slide ends at once
        QVERIFY(!ViewTransition::isRunning(container));
    }

    void aWindowIgnoringInteractionDropsTapsKeysAndShortcuts()
    {
        Device::setIdiom(Device::Tablet);
        // The window from init was built for the phone. The member is reused, so cleanup deletes
        // the new one.
        delete window;
        window = new Window;
        auto *root = new ViewController;
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        auto *button = new Button(Button::RoundedRect, root->view());
        button->setTitle(QStringLiteral("按钮"));
        button->setGeometry(10, 10, 100, 40);
        button->show();
        auto *field = new TextField(root->view());
        field->setGeometry(10, 60, 200, 30);
        field->show();
        int taps = 0;
        connect(button, &QAbstractButton::clicked, [&] { ++taps; });
        Window other; // another window keeps its input
        auto *otherButton = new Button(Button::RoundedRect, &other);
        otherButton->setGeometry(10, 10, 100, 40);
        int otherTaps = 0;
        connect(otherButton, &QAbstractButton::clicked, [&] { ++otherTaps; });
        other.show();
        window->activateWindow();
        // Showing the other window may have taken the activation, and a shortcut works only in the
        // active window.
        QVERIFY(QTest::qWaitForWindowActive(window));
        UITest::settle();

        // Begins are counted, so two of them need two ends.
        window->beginIgnoringInteractionEvents();
        window->beginIgnoringInteractionEvents();
        QVERIFY(window->isIgnoringInteractionEvents());
        // The result tells that the tap was sent, not that the button took it; the count of taps
        // shows that.
        QVERIFY(UITest::tap(button));
        UITest::type(field, QStringLiteral("abc"));
        const int orientation = window->deviceOrientation();
        QTest::keyClick(window, Qt::Key_Left, Qt::ControlModifier); // the device turns with this
        QCOMPARE(taps, 0);
        QCOMPARE(field->text(), QString());
        QCOMPARE(window->deviceOrientation(), orientation);
        QVERIFY(UITest::tap(otherButton));
        QCOMPARE(otherTaps, 1);

        window->endIgnoringInteractionEvents(); // one begin still holds
        QVERIFY(UITest::tap(button));
        QCOMPARE(taps, 0);
        window->endIgnoringInteractionEvents();
        window->endIgnoringInteractionEvents(); // one end too many changes nothing
        QVERIFY(!window->isIgnoringInteractionEvents());
        // The same tap, typing and shortcut now work, which proves that the earlier checks held
        // because input was ignored and not because it never arrived.
        QVERIFY(UITest::tap(button));
        QCOMPARE(taps, 1);
        UITest::type(field, QStringLiteral("abc"));
        QCOMPARE(field->text(), QStringLiteral("abc"));
        QTest::keyClick(window, Qt::Key_Left, Qt::ControlModifier);
        QVERIFY(window->deviceOrientation() != orientation);
    }
};

QTEST_MAIN(TestTransitions)
#include "tst_transitions.moc"
