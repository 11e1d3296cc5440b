/*
 * Tests toasts: first the pure placement function Quip::boxCenter, then real boxes shown through
 * Msg, jiOSUIHelper and Quip, with their timing, text layout, taps and lifetime. A Quip carries
 * text and settings and outlives its caller's scope until the toast is over, while the QuipBox is
 * the widget that toastIn() finds in the view. Where a box stands depends on the gravity, the
 * offsets, the shape of the window and the recorded interface orientation. That orientation is
 * shared by the whole process, so it is reset before each test.
 */
#include "Kit/KVCurInterfaceOrientation.h"
#include "Kit/UI/Msg.h"
#include "Kit/UI/Quip.h"
#include "Kit/UI/jiOSUIHelper.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/View.h"
#include "common/UITest.h"
#include "Platform/UI/Window.h"

#include <QtTest>

// Searches at any depth by object name and gives null when no box is left, which is how the tests
// see that a toast has gone.
static QuipBox *toastIn(QWidget *view)
{
    const auto boxes = view->findChildren<QuipBox *>(QStringLiteral("KVToast"));
    return boxes.isEmpty() ? nullptr : boxes.last();
}

class TestToast : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and again for each data row, so an orientation
    // recorded by one row cannot turn the toast of the next.
    void init() { KVCurInterfaceOrientation::sharedKVCurInterfaceOrientation().setCur(0); }

    // The placement table, in a 300 by 400 view with offsets (7, -11) and position (20, 30).
    void boxCenter_data()
    {
        QTest::addColumn<int>("gravity");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QPointF>("center");
        const qreal W = 300, H = 400, oL = 7, oT = -11, px = 20, py = 30;
        // Upright, the offsets add directly to x and y: (150 + 7, 45 - 11) = (157, 34), where 45
        // is the distance of the centre from the edge.
        QTest::newRow("top") << int(QuipGravityTop) << 0 << QPointF(W / 2 + oL, 45 + oT);
        QTest::newRow("bottom") << int(QuipGravityBottom) << 0 << QPointF(W / 2 + oL, H - 45 + oT);
        QTest::newRow("centre") << int(QuipGravityCenter) << 0 << QPointF(W / 2 + oL, H / 2 + oT);
        // Gravity 0 selects the explicit position in place of an edge or the centre: (20 + 7, 30 -
        // 11) = (27, 19).
        QTest::newRow("position") << 0 << 0 << QPointF(px + oL, py + oT);
        // In orientation 4 the user's down runs along the view's x and the user's right runs up
        // its y. The top offset therefore goes to x and the left one is subtracted from y: (45 -
        // 11, 200 - 7) = (34, 193).
        QTest::newRow("top, 4") << int(QuipGravityTop) << 4 << QPointF(45 + oT, H / 2 - oL);
        QTest::newRow("bottom, 4") << int(QuipGravityBottom) << 4 << QPointF(W - 45 + oT, H / 2 - oL);
        QTest::newRow("centre, 4") << int(QuipGravityCenter) << 4 << QPointF(W / 2 + oT, H / 2 - oL);
        QTest::newRow("position, 4") << 0 << 4 << QPointF(py + oT, H - px - oL);
        // Orientation 3 is the opposite quarter turn, so both directions flip: (300 - 45 + 11, 200
        // + 7) = (266, 207).
        QTest::newRow("top, 3") << int(QuipGravityTop) << 3 << QPointF(W - 45 - oT, H / 2 + oL);
        QTest::newRow("bottom, 3") << int(QuipGravityBottom) << 3 << QPointF(45 - oT, H / 2 + oL);
        QTest::newRow("centre, 3") << int(QuipGravityCenter) << 3 << QPointF(W / 2 - oT, H / 2 + oL);
        QTest::newRow("position, 3") << 0 << 3 << QPointF(W - py - oT, px + oL);
    }
    void boxCenter()
    {
        QFETCH(int, gravity);
        QFETCH(int, orientation);
        QFETCH(QPointF, center);
        QCOMPARE(Quip::boxCenter(gravity, QPointF(20, 30), 7, -11, QSizeF(300, 400), orientation), center);
    }

    void msgStandsNearTheBottomForOneAndAHalfSeconds()
    {
        QWidget window;
        auto *view = new QWidget(&window);
        view->setGeometry(0, 20, 320, 460);
        KVCurInterfaceOrientation::sharedKVCurInterfaceOrientation().setCur(4); // a plain view never turns
        Msg::show(QString::fromUtf8("网络连接失败"), view);
        QuipBox *box = toastIn(view);
        QVERIFY(box);
        QCOMPARE(box->accessibleName(), QString::fromUtf8("网络连接失败"));
        // 415 is 460 - 45 in the view's own coordinates; the view's offset of 20 inside the window
        // does not count.
        QCOMPARE(box->center(), QPointF(160, 415));
        QCOMPARE(box->turnDegrees(), 0);
        QVERIFY(!box->isFading());
        // The checks bracket the 1500 ms: the box still stands after 1300 and must be fading
        // within another 1000.
        QTest::qWait(1300);
        QVERIFY(!box->isFading());
        QTRY_VERIFY_WITH_TIMEOUT(box->isFading(), 1000);
        QVERIFY(box->testAttribute(Qt::WA_TransparentForMouseEvents));
        QTRY_VERIFY_WITH_TIMEOUT(!toastIn(view), 2000);
    }

    void windowTurnsWithTheRecordedOrientation_data()
    {
        QTest::addColumn<int>("recorded");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QPointF>("center");
        QTest::addColumn<int>("turn");
        const QSize portrait(768, 1024), landscape(1024, 768);
        QTest::newRow("none yet") << 0 << portrait << QPointF(384, 45) << 0;
        QTest::newRow("portrait") << 1 << portrait << QPointF(384, 45) << 0;
        // A portrait window has kept its coordinates, so the user's top is its left edge here: 45
        // in from it, halfway down at 1024 / 2 = 512. With 3 it is the right edge, at 768 - 45 =
        // 723.
        QTest::newRow("home left") << 4 << portrait << QPointF(45, 512) << -90;
        QTest::newRow("home right") << 3 << portrait << QPointF(768 - 45, 512) << 90;
        // A window that turned its coordinates with the interface needs no turn.
        QTest::newRow("turned window") << 4 << landscape << QPointF(512, 45) << 0;
    }
    void windowTurnsWithTheRecordedOrientation()
    {
        QFETCH(int, recorded);
        QFETCH(QSize, window);
        QFETCH(QPointF, center);
        QFETCH(int, turn);
        KVCurInterfaceOrientation::sharedKVCurInterfaceOrientation().setCur(recorded);
        QWidget target;
        target.resize(window);
        Msg::show(QString::fromUtf8("已经是最后一张图片"), QuipGravityTop, &target);
        QuipBox *box = toastIn(&target);
        QVERIFY(box);
        QCOMPARE(box->center(), center);
        QCOMPARE(box->turnDegrees(), turn);
        // boxSize() is measured before the turn. A quarter turn swaps width and height in the
        // widget's own size.
        const QSizeF shown = turn ? box->boxSize().transposed() : box->boxSize();
        QCOMPARE(box->size(), shown.toSize());
    }

    // The app's window turns its coordinates with the interface: the toast stands upright at
    // the user's top, the offsets measured as the user sees them.
    void popupsStandInTheFirstWindow()
    {
        // The device is set up before the window is made, because the window takes its size from
        // it: 1024 by 768 for a tablet in landscape.
        Device::setIdiom(Device::Tablet);
        Device::setInterfaceOrientation(Device::LandscapeLeft);
        KVCurInterfaceOrientation::sharedKVCurInterfaceOrientation().setCur(Device::LandscapeLeft);
        Window window;
        window.show();
        QCOMPARE(window.size(), QSize(1024, 768));
        QVERIFY(jiOSUIHelper::isiPadDevice());
        jiOSUIHelper::popupMessage_Quip(QString::fromUtf8(" 操作错误 "), 2500, QuipGravityTop, 0, 245);
        // The spaces around the text must survive; the message is shown untrimmed.
        QCOMPARE(UITest::visibleToasts(), QStringList{QString::fromUtf8(" 操作错误 ")});
        QuipBox *box = toastIn(&window);
        QCOMPARE(box->center(), QPointF(512, 45 + 245));
        QCOMPARE(box->turnDegrees(), 0);
    }

    void boxSizeFollowsTheText()
    {
        QWidget view;
        view.resize(320, 480);
        Quip::makeText(QString())->show(&view);
        // With no text only the padding is left, 5 on each side.
        QCOMPARE(toastIn(&view)->boxSize(), QSizeF(10, 10));

        QWidget other;
        other.resize(320, 480);
        Quip::makeText(QString::fromUtf8("文档预览失败").repeated(20))->show(&other);
        const QSizeF size = toastIn(&other)->boxSize();
        QCOMPARE(size.height(), 70.0); // 60 points of text, however long it is
        QVERIFY(size.width() <= 290 && size.width() > 200);
    }

    // An address or a file name wider than a line breaks inside itself; words still break between.
    void longUnbrokenTokensWrap_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("address") << "http://files.example.com/share/" + QString(40, 'a');
        QTest::newRow("file name") << QStringLiteral(
            "quarterly_report_final_version_2013_05_01_reviewed_by_the_team.pdf");
        QTest::newRow("words") << QStringLiteral("one two three four five six seven eight nine ten eleven");
    }
    void longUnbrokenTokensWrap()
    {
        QFETCH(QString, text);
        QWidget view;
        view.resize(320, 480);
        view.show();
        // A minute is far longer than the test needs, so the box cannot start fading before its
        // picture is taken.
        Quip::makeText(text)->setDuration(60000)->show(&view);
        QuipBox *box = toastIn(&view);
        const QSizeF size = box->boxSize();
        const qreal line = QFontMetricsF(View::systemFont(16)).height();
        QVERIFY2(size.width() <= 290 && size.width() > 200, qPrintable(QString::number(size.width())));
        QVERIFY2(size.height() >= qMin(70.0, 2 * line + 10) - 1, qPrintable(QString::number(size.height())));

        // White text stands in the lower part and in the right part of the box: nothing is cut off.
        const QImage picture = box->grab().toImage();
        // The grabbed picture is in device pixels while the areas are given in box coordinates, so
        // they are scaled by this ratio.
        const qreal scale = picture.devicePixelRatio();
        const auto whiteIn = [&](QRectF area) {
            for (int y = int(area.top() * scale); y < int(area.bottom() * scale); ++y)
                for (int x = int(area.left() * scale); x < int(area.right() * scale); ++x)
                    if (qGray(picture.pixel(x, y)) > 200)
                        return true;
            return false;
        };
        const qreal textHeight = size.height() - 10;
        // The lower 40 per cent of the text area shows that a further line is really drawn. For a
        // box 54 high the area starts at 5 + 44 * 0.6 = 31.4. The next check shows that the lines
        // reach into the right 30 per cent.
        QVERIFY(whiteIn(QRectF(5, 5 + textHeight * 0.6, size.width() - 10, textHeight * 0.4)));
        QVERIFY(whiteIn(QRectF(size.width() * 0.7, 5, size.width() * 0.3 - 5, textHeight)));
    }

    void aTapFadesEarlyAndTheBoxGoesHalfASecondLater()
    {
        QWidget view;
        view.resize(320, 480);
        view.show();
        Quip::makeText("x")->setDuration(60000)->show(&view);
        QuipBox *box = toastIn(&view);
        // The press alone must start the fade, without waiting for a release.
        QTest::mousePress(box, Qt::LeftButton);
        QVERIFY(box->isFading());
        QElapsedTimer clock;
        clock.start();
        QTRY_VERIFY_WITH_TIMEOUT(!toastIn(&view), 2000);
        // The clock starts just after the press, so it can read slightly less than the full delay;
        // the 50 ms allow for that.
        QVERIFY(clock.elapsed() >= Quip::removalDelayMs - 50);
    }

    void ownSettingsLeaveTheDefaults()
    {
        auto quip = Quip::makeText("a");
        quip->setDuration(1500)->setGravity(QuipGravityBottom);
        // The setters above must have changed the toast's own copy of the settings. The shared
        // defaults, and any toast made from them later, keep their values.
        QCOMPARE(QuipSettings::getSharedSettings().duration, 1000);
        QCOMPARE(QuipSettings::getSharedSettings().gravity, int(QuipGravityCenter));
        QCOMPARE(Quip::makeText("b")->theSettings().duration, 1000);

        QWidget view;
        view.resize(200, 100);
        Quip::makeText("c")->setGravity(0, 3, 4)->show(&view);
        QCOMPARE(toastIn(&view)->center(), QPointF(3, 4)); // the default position (0, 0) plus the offsets
    }

    void aToastEndsItsLifeWithoutAViewOrWhenItsViewGoes()
    {
        // A weak pointer watches the toast without prolonging its life. The inner block drops the
        // test's only strong reference, so after it the toast must be kept alive by its own
        // pending work.
        std::weak_ptr<Quip> alone;
        {
            auto quip = Quip::makeText("a");
            alone = quip;
            quip->setDuration(10)->show(nullptr);
        }
        QVERIFY(!alone.expired());
        QTRY_VERIFY(alone.expired());

        std::weak_ptr<Quip> shown;
        auto *view = new QWidget;
        {
            auto quip = Quip::makeText("b");
            shown = quip;
            quip->setDuration(10)->show(view);
        }
        // No event loop runs between show() and this, so the 10 ms cannot have run out: destroying
        // the view is what has to release the toast.
        delete view;
        QTRY_VERIFY(shown.expired()); // its timers go with the view, without firing
    }
};

QTEST_MAIN(TestToast)
#include "tst_toast.moc"
