// The helpers every view relies on: the device's idiom, frames and tags, resizing rules, labels fitted
// to their text, and the keyboard notifications of text fields.
#include "Platform/Core/KVDeviceIdiom.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/Keyboard.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/TextField.h"
#include "common/UITest.h"
#include "Platform/UI/View.h"
#include "Platform/UI/Window.h"

#include <QSignalSpy>
#include <QtTest>

// The tests share no fixture, so each one sets the idiom it depends on and builds its own widgets,
// mostly on the stack. Idiom, environment variables and the shared keyboard belong to the whole
// process and outlast a single test.
class TestViews : public QObject
{
    Q_OBJECT
private slots:
    // The expected values are 1 for tablet, 0 for phone and -1 when no known name is given. The
    // second row shows that the option wins over the environment, the third that capitals don't
    // matter.
    void idiomIsNamedOnTheCommandLineOrInTheEnvironment_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("environment");
        QTest::addColumn<int>("idiom");
        QTest::newRow("option") << QStringList{"korvel", "--idiom", "tablet"} << QByteArray() << 1;
        QTest::newRow("option with =") << QStringList{"korvel", "--idiom=phone"} << QByteArray("tablet") << 0;
        QTest::newRow("environment") << QStringList{"korvel"} << QByteArray("Tablet") << 1;
        QTest::newRow("unknown name") << QStringList{"korvel", "--idiom", "watch"} << QByteArray() << -1;
        QTest::newRow("none") << QStringList{"korvel"} << QByteArray() << -1;
    }
    void idiomIsNamedOnTheCommandLineOrInTheEnvironment()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, environment);
        QFETCH(int, idiom);
        // Set for every row, even to an empty value, so that a setting from the shell running the
        // tests can't decide the result.
        qputenv("KORVEL_IDIOM", environment);
        QCOMPARE(Device::namedIdiom(arguments), idiom);
        qunsetenv("KORVEL_IDIOM");
    }

    void aPhoneWindowIsScaledUnlessTheUserChoseAScale()
    {
        // Null means the variable was not set at all, which the end of the test tells apart from
        // an empty value when it restores it.
        const QByteArray before = qgetenv("QT_SCALE_FACTOR");
        // Starts without a scale, as if the user had chosen none, and returns what the call left
        // in the environment.
        auto prepared = [](std::initializer_list<const char *> args) {
            qunsetenv("QT_SCALE_FACTOR");
            std::vector<char *> argv;
            // The casts only satisfy the type of argv. The strings are literals, so the called
            // code may read them but not write to them.
            for (const char *arg : args)
                argv.push_back(const_cast<char *>(arg));
            Device::prepareDisplayScale(int(argv.size()), argv.data());
            return qgetenv("QT_SCALE_FACTOR");
        };
        QCOMPARE(prepared({"korvel", "--idiom", "phone"}), QByteArray("2"));
        QCOMPARE(prepared({"korvel", "--idiom", "tablet"}), QByteArray());
        // The helper above clears the variable first, so the case of a scale chosen by the user
        // needs its own argv.
        qputenv("QT_SCALE_FACTOR", "3");
        char name[] = "korvel", option[] = "--idiom=phone";
        char *argv[] = {name, option};
        Device::prepareDisplayScale(2, argv);
        QCOMPARE(qgetenv("QT_SCALE_FACTOR"), QByteArray("3"));
        if (before.isNull())
            qunsetenv("QT_SCALE_FACTOR");
        else
            qputenv("QT_SCALE_FACTOR", before);
    }

    // Setting the idiom also sets the starting orientation: portrait on the phone, landscape right
    // on the tablet. Landscape swaps the sides, 320 by 480 becoming 480 by 320.
    void screenSizesFollowTheIdiomAndOrientation()
    {
        Device::setIdiom(Device::Phone);
        QCOMPARE(Device::screenSize(Device::Portrait), QSize(320, 480));
        QCOMPARE(Device::screenSize(Device::LandscapeLeft), QSize(480, 320));
        QCOMPARE(Device::interfaceOrientation(), int(Device::Portrait));
        QCOMPARE(kvDeviceKind(), QString("iphone"));
        Device::setIdiom(Device::Tablet);
        QCOMPARE(kvDeviceKind(), QString("ipad"));
        QCOMPARE(Device::screenSize(Device::LandscapeRight), QSize(1024, 768));
        QCOMPARE(Device::interfaceOrientation(), int(Device::LandscapeRight));
        // 30 is 2 + 4 + 8 + 16, one bit for each of four orientations; portrait has the lowest of
        // these and bit 1 stays unused.
        QCOMPARE(Device::MaskAll, 30);
        QCOMPARE(Device::MaskPortrait, 2);
    }

    void framesTagsAndResizingRules()
    {
        QWidget parent;
        parent.resize(320, 460);
        auto *centred = new QWidget(&parent);
        View::setFrame(centred, QRect(110, 180, 100, 100));
        // With all four margins flexible the size stays and the change is split between opposite
        // sides. The width grows by 160, so the left edge goes from 110 to 190 and the centre to
        // 240; the height shrinks by 160, so the top goes from 180 to 100 and the centre to 150.
        View::setAutoresizingMask(centred, View::FlexibleLeftMargin | View::FlexibleRightMargin |
                                               View::FlexibleTopMargin | View::FlexibleBottomMargin);
        auto *filling = new QWidget(&parent);
        View::setFrame(filling, QRect(0, 0, 320, 460));
        View::setAutoresizingMask(filling, View::FlexibleWidth | View::FlexibleHeight);
        View::setTag(filling, 5555);
        // Shown before the resize, because Qt holds back the resize event of a hidden widget until
        // it is shown.
        parent.show();
        parent.resize(480, 300);
        QCoreApplication::processEvents();
        QCOMPARE(View::center(centred), QPointF(240, 150));
        QCOMPARE(centred->size(), QSize(100, 100));
        QCOMPARE(filling->geometry(), QRect(0, 0, 480, 300));
        QCOMPARE(View::withTag(&parent, 5555), filling);
        QVERIFY(!View::withTag(&parent, 100));

        View::setAlpha(centred, 0);
        // A fully transparent view must not catch taps meant for what lies below it.
        QVERIFY(centred->testAttribute(Qt::WA_TransparentForMouseEvents));
        View::setAlpha(centred, 1);
        QCOMPARE(View::alpha(centred), 1.0);

        // Removal detaches the view at once but deletes it only when the event loop turns, so a
        // caller must not keep the pointer beyond that.
        QPointer<QWidget> removed = filling;
        View::removeFromSuperview(filling);
        QVERIFY(removed && !removed->parentWidget()); // still usable by the code that removed it
        UITest::settle();
        QVERIFY(!removed);
    }

    void labelFittedToItsTextShowsItWhole_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<int>("pixels");
        // Latin letters after Chinese ones come from a fallback font, a fraction of a pixel wide.
        QTest::newRow("mixed title") << QStringLiteral("欢迎来到Korvel") << true << 20;
        QTest::newRow("latin") << QStringLiteral("Korvel") << true << 17;
        QTest::newRow("chinese") << QStringLiteral("我的文件") << true << 20;
    }
    // Draws the label at its fitted width and again 40 pixels wider, then compares the fitted area
    // of both. Had the fitted width been too small, the last letters would differ from those in
    // the wider drawing.
    void labelFittedToItsTextShowsItWhole()
    {
        QFETCH(QString, text);
        QFETCH(bool, bold);
        QFETCH(int, pixels);
        const auto drawn = [&](int extraWidth) {
            Label label(text);
            label.setFont(bold ? View::boldSystemFont(pixels) : View::systemFont(pixels));
            label.sizeToFit();
            const QSize fitted = label.size();
            label.resize(fitted.width() + extraWidth, fitted.height());
            QImage image(label.size(), QImage::Format_RGB32);
            // A new QImage has undefined contents, so without the fill the two pictures could
            // differ where the label paints nothing.
            image.fill(Qt::white);
            label.render(&image);
            return image.copy(QRect(QPoint(), fitted));
        };
        QCOMPARE(drawn(0), drawn(40)); // no ellipsis where a wider label shows the last letters
    }

    void keyboardComesWithTheFirstFieldAndGoesWithTheLast()
    {
        Device::setIdiom(Device::Phone);
        Window window;
        window.makeKeyAndVisible();
        auto *name = new TextField(&window);
        auto *password = new TextField(&window);
        name->show();
        password->show();
        QSignalSpy shown(&Keyboard::shared(), &Keyboard::willShow);
        QSignalSpy hidden(&Keyboard::shared(), &Keyboard::willHide);
        name->becomeFirstResponder();
        QCOMPARE(shown.size(), 1);
        // The keyboard fills the bottom of the 320 by 480 screen: 480 - 216 puts its top at 264.
        QCOMPARE(shown.first().first().toRect(), QRect(0, 480 - 216, 320, 216));
        password->becomeFirstResponder(); // moving on keeps the keyboard
        // The first field resigns after the second has taken over. That must not count as the last
        // field leaving, so no hide may follow even once the event loop has turned.
        name->resignFirstResponder();
        UITest::settle();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(hidden.size(), 0);
        password->resignFirstResponder();
        UITest::settle();
        QCOMPARE(hidden.size(), 1);
        QVERIFY(!Keyboard::shared().isVisible());
    }

    void scrollViewReportsTapsSwipesAndKeepsSubviewsInContentCoordinates()
    {
        Device::setIdiom(Device::Phone);
        Window window;
        window.makeKeyAndVisible();
        auto *scroll = new ScrollView(&window);
        scroll->setGeometry(0, 20, 320, 460);
        scroll->setContentSize(QSize(320, 1000));
        auto *picture = new QWidget(scroll);
        // Given in content coordinates: 600 lies below the 460 visible rows, so the picture comes
        // into sight only by scrolling.
        View::setFrame(picture, QRect(10, 600, 100, 100));
        scroll->show();
        QSignalSpy taps(scroll, &ScrollView::tapped);
        QSignalSpy swipes(scroll, &ScrollView::swiped);
        UITest::swipe(scroll, QPoint(300, 100), QPoint(100, 110));
        QCOMPARE(swipes.size(), 1);
        // The signal's second argument is the signed horizontal distance, 100 - 300 = -200,
        // negative to the left.
        QCOMPARE(swipes.first().at(1).toInt(), -200);
        QCOMPARE(scroll->contentOffset(), QPoint(0, 0)); // a sideways swipe does not scroll

        // Dragging up by 400 - 100 = 300 scrolls by the same amount, within the limit of 1000 -
        // 460 = 540. The picture's widget moves from 600 to 300, while subviewFrame still reports
        // its place in the content.
        UITest::swipe(scroll, QPoint(160, 400), QPoint(160, 100));
        QCOMPARE(scroll->contentOffset(), QPoint(0, 300));
        QCOMPARE(picture->geometry(), QRect(10, 300, 100, 100));
        QCOMPARE(scroll->subviewFrame(picture), QRect(10, 600, 100, 100));
        UITest::tap(scroll, QPoint(50, 50));
        QCOMPARE(taps.size(), 1);
        // Taps are reported in content coordinates: 50 in the view plus the offset of 300 gives
        // 350.
        QCOMPARE(taps.first().first().toPoint(), QPoint(50, 350));

        UITest::swipe(scroll, QPoint(160, 100), QPoint(160, 400)); // back past the top: springs back
        QCOMPARE(scroll->contentOffset(), QPoint(0, 0));
        // With interaction off the tap is dropped, so the count stays at 1.
        View::setUserInteractionEnabled(scroll, false);
        UITest::tap(scroll, QPoint(50, 50));
        QCOMPARE(taps.size(), 1);
    }

    void returnKeyAsksTheFieldsDelegate()
    {
        // Declared before the field and therefore destroyed after it, so the field never outlives
        // its delegate.
        struct Delegate : TextFieldDelegate
        {
            int returns = 0;
            // Counts the call and allows the return in one step, since a count above zero converts
            // to true.
            bool textFieldShouldReturn(TextField *) override { return ++returns; }
        } delegate;
        TextField field;
        field.setDelegate(&delegate);
        field.setReturnKeyType(TextField::ReturnNext);
        QCOMPARE(field.text(), QString(""));
        // QString treats null and empty as equal, so the comparison above can't tell them apart
        // and this needs a check of its own.
        QVERIFY(!field.text().isNull());
        UITest::type(&field, "张三");
        UITest::typeReturn(&field);
        QCOMPARE(field.text(), QString("张三"));
        QCOMPARE(delegate.returns, 1);
    }
};

QTEST_MAIN(TestViews)
#include "tst_views.moc"
