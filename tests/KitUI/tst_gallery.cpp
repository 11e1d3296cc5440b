// Renders the kit's widgets on a dressed screen, in the phone and the tablet idiom, and the
// whole image set as a contact sheet, into <build>/gallery/ for a person to look at.
#include "Kit/UI/KVImage.h"
#include "Kit/UI/Loading.h"
#include "Kit/UI/Msg.h"
#include "Kit/UI/TnProgressHUD.h"
#include "Kit/UI/jLibAdditions.h"
#include "Kit/UI/jUIAlertViewWithAI.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/NavigationController.h"
#include "common/UITest.h"
#include "Platform/UI/Window.h"

#include <QDir>
#include <QFontDatabase>
#include <QPainter>
#include <QtTest>

using namespace jLibAdditions;

namespace {
// Accepts what the app's main screens accept: portrait on a phone, landscape on a tablet.
class GalleryScreen : public ViewController
{
public:
    // Reads the idiom at each call, so Device::setIdiom must come before the window asks.
    bool shouldAutorotateToInterfaceOrientation(int orientation) override
    {
        return Device::isTablet() ? Device::isLandscape(orientation) : orientation == Device::Portrait;
    }
};
} // namespace

class TestGallery : public QObject
{
    Q_OBJECT
private:
    // Joined by the compiler, so KORVEL_BUILD_DIR must be defined as a quoted string literal.
    QString m_folder = QStringLiteral(KORVEL_BUILD_DIR "/gallery");

    // A failed check returns from this helper only; the test is marked as failed, but the caller
    // goes on to its next picture.
    void save(QWidget *window, const QString &name)
    {
        QVERIFY(UITest::screenshot(window, m_folder + "/" + name + ".png"));
    }

private slots:
    void initTestCase()
    {
        // A failure here skips all the tests, which is better than pictures full of boxes that
        // still count as passed.
        QVERIFY2(!QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty(),
                 "no CJK font: Chinese text would draw as boxes");
        QVERIFY(QDir().mkpath(m_folder));
    }

    void kitScreens_data()
    {
        QTest::addColumn<int>("idiom");
        QTest::addColumn<int>("orientation");
        QTest::newRow("phone") << int(Device::Phone) << int(Device::Portrait);
        QTest::newRow("tablet") << int(Device::Tablet) << int(Device::LandscapeRight);
    }
    void kitScreens()
    {
        QFETCH(int, idiom);
        QFETCH(int, orientation);
        // Idiom and orientation are process-wide, so both are set before any controller or window
        // is created, and each row sets them afresh.
        Device::setIdiom(Device::Idiom(idiom));
        Device::setInterfaceOrientation(orientation);
        // The row's tag goes into the file names, such as kit-phone-progress.png, so the two
        // idioms do not overwrite each other's pictures.
        const QString prefix = QStringLiteral("kit-") + QTest::currentDataTag();

        auto *screen = new GalleryScreen;
        auto *navigation = new NavigationController(screen);
        Window window;
        window.setRootViewController(navigation);
        window.makeKeyAndVisible();
        window.turnDevice(orientation);
        setNavigationBarBackgroundImage(navigation, KVImage::named("wz_leftnav_bg"));
        setNavTitle(screen, QString::fromUtf8("我的文件"), Qt::white);
        setLeftNavBtnItemBackgroundImage(screen, KVImage::named("wz_nav_leftbtn.png"), 0,
                                         QString::fromUtf8("返回"), {});
        setRightNavBtnItemBackgroundImage(screen, KVImage::named("wz_nav_rightbtn.png"), 0,
                                          QString::fromUtf8("取消"), {});
        UITest::settle();

        Loading loading(screen->view());
        loading.updateLabelText(QString::fromUtf8("视频加载中，请稍候..."));
        loading.hud()->show(false);
        Msg::show(QString::fromUtf8("网络配置已变化，请重新登录"), screen->view());
        save(&window, prefix + "-loading-toast");
        // Each overlay is taken down before the next goes up, so that the pictures do not show one
        // on top of another.
        loading.hud()->hide(false);

        TnProgressHUD *progress = TnProgressHUD::showHUDAddedTo(screen->view(), false);
        progress->setMode(TnProgressHUDModeDeterminate);
        // The bar and the text below are set separately; change 0.35 and the 35% in the label
        // together.
        progress->setProgress(0.35f);
        progress->setLabelText(QString::fromUtf8("正在下载"));
        progress->setDetailsLabelText(QString::fromUtf8("已完成 35%"));
        save(&window, prefix + "-progress");
        progress->hide(false);

        auto *saving = new jUIAlertViewWithAI(QString::fromUtf8("正在保存到相册..."), true);
        saving->show();
        save(&window, prefix + "-alert-spinner");
        saving->dismissWithClickedButtonIndex(0, false);
    }

    void imageSheet()
    {
        const QStringList names = QDir(QStringLiteral(":/images")).entryList(QDir::Files, QDir::Name);
        // Guards against an empty or partly built resource folder, where the loop would have
        // little or nothing to check and the test would still pass.
        QVERIFY(names.size() > 100);
        const int cell = 120, columns = 12;
        // Rounds the number of rows up, and must divide before it multiplies: 145 names give (145
        // + 11) / 12 = 13 rows of 136 pixels, a height of 1768. The extra 16 in each row is for
        // the caption.
        QImage sheet(columns * cell, (names.size() + columns - 1) / columns * (cell + 16),
                     QImage::Format_RGB32);
        // A new QImage has undefined pixels, so the background has to be filled before painting.
        sheet.fill(QColor(208, 212, 216));
        // Declared after the sheet so that it is destroyed first; the check in the loop can return
        // while painting is still active.
        QPainter painter(&sheet);
        painter.setFont(QFont(QString(), 8));
        for (int i = 0; i < names.size(); ++i) {
            const QPixmap image = KVImage::named(names[i]);
            QVERIFY2(!image.isNull(), qPrintable(names[i]));
            // Index 14, for example, falls in column 2 of row 1, at x 240 and y 136.
            const QPoint at((i % columns) * cell, (i / columns) * (cell + 16));
            // Size in points and not pixels, so a double-density image is drawn as large as the
            // screens show it. Anything over 112 either way is shrunk, 1024 by 768 becoming 112 by
            // 84, while smaller images keep their size.
            QSizeF size = image.deviceIndependentSize();
            if (size.width() > cell - 8 || size.height() > cell - 8)
                size.scale(cell - 8, cell - 8, Qt::KeepAspectRatio);
            // The target is in points but the source rectangle is in pixels, which is why it comes
            // from image.rect() and not from size; using size would cut a double-density image
            // down to its top left quarter.
            painter.drawPixmap(
                QRectF(at + QPointF((cell - size.width()) / 2, (cell - size.height()) / 2), size), image,
                image.rect());
            painter.drawText(QRect(at + QPoint(0, cell), QSize(cell, 16)), Qt::AlignCenter, names[i]);
        }
        painter.end();
        QVERIFY(sheet.save(m_folder + "/kit-images.png"));
    }
};

QTEST_MAIN(TestGallery)
#include "tst_gallery.moc"
