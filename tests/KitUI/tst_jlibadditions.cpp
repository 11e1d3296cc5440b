/*
 * Checks helper functions that dress screens: navigation titles, bar backgrounds, navigation
 * buttons, a text-input alert and toolbar titles. The slots build their own controllers and bars,
 * call the helpers directly and read the result back from the platform objects, without showing a
 * window. One piece of state outlives a call: the helpers remember the right navigation button
 * made last, so the order of calls matters in the slot for buttons.
 */
#include "Kit/UI/CustomViewController.h"
#include "Kit/UI/KVImage.h"
#include "Kit/UI/jLibAdditions.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TabBarController.h"
#include "Platform/UI/TextField.h"
#include "Platform/UI/Toolbar.h"

#include <QtTest>

using namespace jLibAdditions;

namespace {

// A screen that also implements CustomViewController. Q_INTERFACES makes the interface reachable
// through qobject_cast from a plain ViewController pointer, and the override records the text so
// that a test can see whether the call arrived.
class Previewer : public ViewController, public CustomViewController
{
    Q_OBJECT
    Q_INTERFACES(CustomViewController)
public:
    QString toolbarTitle;
    void setToolbarTitle(const QString &text, const QColor &) override { toolbarTitle = text; }
};

} // namespace

class TestJLibAdditions : public QObject
{
    Q_OBJECT
private slots:
    void navTitleKeepsItsFirstColour()
    {
        ViewController screen;
        setNavTitle(&screen, QString::fromUtf8("网盘"), Qt::white);
        auto *label = qobject_cast<Label *>(screen.navigationItem()->titleView());
        QVERIFY(label);
        QCOMPARE(label->font().pixelSize(), 20);
        QVERIFY(label->font().bold());
        QCOMPARE(label->shadowColor(), QColor(0, 0, 0, 128));
        // The second call must reuse the label: the pointer stays the same and the text changes,
        // but the red is ignored. The size is compared with textSize() because the label has to be
        // refitted to the longer title.
        setNavTitle(&screen, QString::fromUtf8("选择上传目录"), Qt::red);
        QCOMPARE(screen.navigationItem()->titleView(), label);
        QCOMPARE(label->text(), QString::fromUtf8("选择上传目录"));
        QCOMPARE(label->textColor(), QColor(Qt::white));
        QCOMPARE(label->size(), label->textSize());
    }

    void barBackgrounds()
    {
        const QPixmap bar = KVImage::named("wz_leftnav_bg");
        Toolbar toolbar;
        setBackgroundImage_jLib(&toolbar, bar);
        // Equal cache keys mean that both positions share the same pixmap data, so one call must
        // have set top and bottom without converting the image.
        QCOMPARE(toolbar.backgroundImage(Toolbar::PositionTop).cacheKey(), bar.cacheKey());
        QCOMPARE(toolbar.backgroundImage(Toolbar::PositionBottom).cacheKey(), bar.cacheKey());

        TabBarController tabs;
        tabs.view();
        setTabBarBackgroundImage(&tabs, QPixmap(), 320, 49);
        QVERIFY(tabs.tabBar()->backgroundImage().isNull());
        setTabBarBackgroundImage(&tabs, KVImage::named("tabbar_bg_01.png"), 320, 49);
        QCOMPARE(tabs.tabBar()->backgroundImage().cacheKey(), KVImage::named("tabbar_bg_01.png").cacheKey());

        NavigationController navigation(new ViewController);
        navigation.view();
        setNavigationBarBackgroundImage(&navigation, bar);
        QCOMPARE(navigation.navigationBar()->backgroundImage().cacheKey(), bar.cacheKey());
    }

    void navigationButtons()
    {
        ViewController screen;
        int backs = 0;
        // The lambda counts in a local captured by reference, so the counter has to outlive the
        // clicks. click() runs the action synchronously, which is why the count can be checked
        // right after it.
        Button *back = setLeftNavBtnItemBackgroundImage(&screen, KVImage::named("wz_nav_leftbtn.png"), 0,
                                                        QString::fromUtf8("返回"), [&] { ++backs; });
        QCOMPARE(screen.navigationItem()->leftBarButtonItem()->customView(), back);
        QCOMPARE(back->size(), QSize(50, 30));
        QCOMPARE(back->title(), QString::fromUtf8("返回"));
        QCOMPARE(back->font().pixelSize(), 13);
        back->click();
        QCOMPARE(backs, 1);

        // The right button made last, by any screen, is the one retitled.
        ViewController other;
        Button *right = setRightNavBtnItemBackgroundImage(&screen, KVImage::named("wz_nav_rightbtn.png"), 0,
                                                          QString::fromUtf8("取消"), {});
        QCOMPARE(screen.navigationItem()->rightBarButtonItem()->customView(), right);
        right->click(); // without an action
        setRightNavBtnItemTitle(QString::fromUtf8("完成"));
        QCOMPARE(right->title(), QString::fromUtf8("完成"));
        // The remembered button goes with its item. The retitling after this must notice that, or
        // it would write to a destroyed button.
        delete screen.navigationItem()->rightBarButtonItem();
        setRightNavBtnItemTitle(QString::fromUtf8("gone")); // nothing left to retitle
    }

    void textInputAlert()
    {
        // The cancel title takes index 0 and the titles from the list follow from 1. This style
        // has a single field, so asking for field 1 must give null.
        AlertView *alert = alertWithFieldText(QString::fromUtf8("新建文件夹"), QString(), nullptr,
                                              QString::fromUtf8("取消"), {QString::fromUtf8("确定")});
        QCOMPARE(alert->alertViewStyle(), AlertView::PlainTextInput);
        QCOMPARE(alert->buttonTitleAtIndex(0), QString::fromUtf8("取消"));
        QCOMPARE(alert->buttonTitleAtIndex(1), QString::fromUtf8("确定"));
        QVERIFY(textFieldAtIndex_jLib(alert, 0));
        QVERIFY(!textFieldAtIndex_jLib(alert, 1));
        delete alert;
    }

    void toolbarTitleReachesOnlyScreensThatHaveOne()
    {
        ViewController plain;
        CustomViewController::setToolbarTitle(&plain, "a.pdf", Qt::white);
        Previewer previewer;
        // Narrowing the pointer to ViewController forces the helper to discover the interface at
        // run time. The call is qualified because the override in Previewer hides the static
        // function of the same name.
        ViewController *held = &previewer;
        CustomViewController::setToolbarTitle(held, "a.pdf", Qt::white);
        QCOMPARE(previewer.toolbarTitle, QString("a.pdf"));
    }
};

QTEST_MAIN(TestJLibAdditions)
#include "tst_jlibadditions.moc"
