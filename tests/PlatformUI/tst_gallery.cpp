// Renders each widget of the layer in phone and tablet idiom to PNG files under the build folder
// (gallery/), with Chinese text, so a person can look at them.
#include "Kit/UI/KVImage.h"
#include "Platform/UI/ActionSheet.h"
#include "Platform/UI/ActivityIndicatorView.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Popover.h"
#include "Platform/UI/ProgressView.h"
#include "Platform/UI/PullRefreshView.h"
#include "Platform/UI/SearchBar.h"
#include "Platform/UI/SearchDisplayController.h"
#include "Platform/UI/Slider.h"
#include "Platform/UI/SplitViewController.h"
#include "Platform/UI/Switch.h"
#include "Platform/UI/TabBarController.h"
#include "Platform/UI/TableViewController.h"
#include "Platform/UI/TextField.h"
#include "Platform/UI/Toolbar.h"
#include "common/UITest.h"
#include "Platform/UI/View.h"
#include "Platform/UI/Window.h"

#include <QDir>
#include <QFontDatabase>
#include <QPainter>
#include <QtTest>

namespace {
// A small painted icon, for pictures the application has no image of.
QPixmap icon(const QColor &color, int size = 30)
{
    // A new QPixmap holds undefined pixels, so it is cleared to transparent before painting.
    // Otherwise the margin around the square could show noise.
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(color);
    painter.setPen(Qt::NoPen);
    // The margin is 3 points per side, so the default size of 30 gives a 24 by 24 square with
    // 6-point corners. The size must stay above 6, or nothing is left to draw.
    painter.drawRoundedRect(QRectF(3, 3, size - 6, size - 6), 6, 6);
    return pixmap;
}

// Data source and controller in one, standing in for a folder listing. An entry counts as a folder
// when its name has no dot, and that choice drives the cell style, the accessory and the icon. The
// names are public so that a second list can be given other content before it is pushed.
class FileList : public TableViewController
{
public:
    QStringList names{"项目计划书.docx", "年度报告.pdf", "照片",       "会议记录.txt",
                      "旅行视频.mp4",    "音乐",         "预算表.xlsx"};

    int numberOfRowsInSection(TableView *, int) override { return int(names.size()); }
    // The swipe and editing pictures need rows that may be edited, so the answer is yes for
    // folders and files alike.
    bool canEditRowAtIndexPath(TableView *, const IndexPath &) override { return true; }
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &path) override
    {
        // "照片" and "音乐" have no dot and become folders; "年度报告.pdf" becomes a file.
        const bool folder = !names.at(path.row).contains('.');
        // Folders and files use different cell styles, and the style is passed only when a cell is
        // constructed. Separate identifiers keep a Default cell from being handed back for a file
        // that needs a Subtitle one.
        const QString id = folder ? "Cell_Dir" : "Cell_File";
        TableViewCell *cell = table->dequeueReusableCellWithIdentifier(id);
        if (!cell)
            cell = new TableViewCell(folder ? TableViewCell::Default : TableViewCell::Subtitle, id);
        // The leading spaces push the text to the right of the picture, which covers x from 5 to
        // 39. They are part of the string, so a change to the picture's size or place needs a
        // matching change here and in the detail text.
        cell->textLabel()->setText("        " + names.at(path.row));
        cell->detailTextLabel()->setText("          2026-12-18 09:30:00, 1.50 Mb");
        // On a phone both kinds of row get the detail button. On a tablet folders get an arrow and
        // files get nothing. It is set outside the creation branch, so a reused cell is brought up
        // to date too.
        cell->setAccessoryType(
            Device::isTablet() ? (folder ? TableViewCell::DisclosureIndicator : TableViewCell::AccessoryNone)
                               : TableViewCell::DetailDisclosureButton);
        // The last part after a dot picks the file icon: "预算表.xlsx" asks for icon_xlsx.png, while
        // a folder asks for icon_dir.png. A null result means there is no picture for that type,
        // and icon_normal.png takes its place below.
        const QPixmap type =
            KVImage::named(folder ? "icon_dir.png" : "icon_" + names.at(path.row).section('.', -1) + ".png");
        auto *picture =
            new ImageView(type.isNull() ? KVImage::named("icon_normal.png") : type, cell->contentView());
        picture->setContentMode(ImageView::ScaleAspectFit);
        picture->setGeometry(5, 5, 34, 34);
        picture->show();
        return cell;
    }
};

// A fixed grouped table: two account rows, two preference rows and one log-out row. Its cells are
// made afresh on each call and carry no reuse identifier, so the switch, the red background and
// the centred white text cannot turn up on another row.
class Settings : public TableViewController
{
public:
    Settings()
        : TableViewController(TableView::Grouped)
    {
        setTitle("设  置");
    }
    int numberOfSectionsInTableView(TableView *) override { return 3; }
    int numberOfRowsInSection(TableView *, int section) override { return section == 2 ? 1 : 2; }
    QString titleForHeaderInSection(TableView *, int section) override
    {
        // The list needs one entry per section, because at() asserts on an index outside it. The
        // null string leaves the log-out section without a title.
        return QStringList{"帐号信息", "设置", QString()}.at(section);
    }
    TableViewCell *cellForRowAtIndexPath(TableView *, const IndexPath &path) override
    {
        auto *cell = new TableViewCell(path.section == 2 ? TableViewCell::Default : TableViewCell::Value1);
        // Within the two-row sections the row number serves as a flag: row 0 takes the second
        // value of each conditional, row 1 the first.
        if (path.section == 0) {
            cell->textLabel()->setText(path.row ? "已用空间" : "用户名");
            cell->detailTextLabel()->setText(path.row ? "1.00 GB / 5.00 GB" : "张三");
        } else if (path.section == 1) {
            cell->textLabel()->setText(path.row ? "仅在WiFi下上传下载" : "图片浏览设置");
            if (path.row) {
                auto *toggle = new Switch;
                toggle->setOn(true);
                cell->setAccessoryView(toggle);
            } else {
                cell->setAccessoryType(TableViewCell::DisclosureIndicator);
            }
        } else {
            cell->textLabel()->setText("注销帐号");
            cell->textLabel()->setTextColor(Qt::white);
            cell->textLabel()->setAlignment(Qt::AlignCenter);
            cell->setBackgroundColor(QColor(200, 40, 40));
        }
        return cell;
    }
};

// Stacks one widget of each kind down a single column, so that one picture shows them together.
// The running y decides the layout, which makes the order of the calls the order on the screen.
ViewController *controlsScreen()
{
    auto *screen = new ViewController;
    screen->setTitle("控件");
    QWidget *view = screen->view();
    View::setBackgroundColor(view, QColor(220, 234, 246));
    int y = 12;
    // Adopts the widget into the view, places it at the current y and moves y past it with a
    // 10-point gap. The title starts at 12 and is 24 high, so the next widget starts at 12 + 24 +
    // 10 = 46. show() is called explicitly because a child added to a parent that is already
    // visible stays hidden until then.
    auto place = [&](QWidget *widget, int height, int width = 280) {
        widget->setParent(view);
        widget->setGeometry(20, y, width, height);
        widget->show();
        y += height + 10;
    };
    auto *title = new Label("欢迎使用网盘：文件随身带");
    title->setFont(View::boldSystemFont(18));
    place(title, 24);
    auto *wrapped = new Label("这是一段较长的说明文字，用来检查自动换行和中文字体的显示是否清晰整齐。");
    // Zero lines means no limit, which lets the text wrap inside the 40 points it gets below.
    wrapped->setNumberOfLines(0);
    wrapped->setTextColor(QColor(80, 80, 80));
    wrapped->setFont(View::systemFont(14));
    place(wrapped, 40);
    auto *name = new TextField;
    name->setBorderStyle(TextField::BorderRoundedRect);
    name->setPlaceholderText("请输入帐号");
    place(name, 34);
    auto *password = new TextField;
    password->setBorderStyle(TextField::BorderRoundedRect);
    password->setSecureTextEntry(true);
    password->setText("secret");
    place(password, 34);
    auto *login = new Button(Button::RoundedRect);
    login->setTitle("登  录");
    place(login, 40);
    auto *imageButton = new Button;
    imageButton->setBackgroundImage(icon(QColor(40, 150, 90), 40));
    imageButton->setTitle("上传");
    place(imageButton, 40, 120);
    auto *toggle = new Switch;
    toggle->setOn(true);
    place(toggle, 31, 51);
    auto *progress = new ProgressView;
    progress->setProgress(0.6f);
    place(progress, 9);
    auto *slider = new Slider;
    slider->setValue(0.3f);
    place(slider, 23);
    // The spinner is moved rather than placed, so it keeps its own size. As it does not advance y,
    // a widget added after it would have to do so.
    auto *spinner = new ActivityIndicatorView(ActivityIndicatorView::Gray);
    spinner->setParent(view);
    spinner->move(20, y);
    spinner->startAnimating();
    return screen;
}

// Builds the application's five-tab shell, wrapping each root in its own navigation controller so
// that a push in one tab leaves the others alone. Roots match the tabs by position; a null or
// absent one becomes a blank screen.
TabBarController *tabs(QList<ViewController *> roots)
{
    const QStringList titles{"网盘", "电视空间", "上传", "收藏夹", "设置"};
    const QStringList images{"wz_tab_00.png", "wz_tab_05.png", "wz_tab_01.png", "wz_tab_02.png",
                             "wz_tab_04.png"};
    auto *bar = new TabBarController;
    bar->tabBar()->setBackgroundImage(KVImage::named("tabbar_bg_01.png"));
    QList<ViewController *> navs;
    for (int i = 0; i < titles.size(); ++i) {
        // value() gives a null pointer past the end of the list, so fewer than five roots is
        // allowed.
        ViewController *root = roots.value(i);
        if (!root)
            root = new ViewController;
        // A title the caller has set is kept, so the bar above may differ from the tab below: the
        // controls screen shows "控件" under the tab "上传". A blank screen takes the tab's title.
        if (root->title().isEmpty())
            root->setTitle(titles.at(i));
        auto *nav = new NavigationController(root);
        nav->navigationBar()->setBackgroundImage(KVImage::named("wz_leftnav_bg"));
        nav->tabBarItem()->setTitle(titles.at(i));
        nav->tabBarItem()->setImage(KVImage::named(images.at(i)));
        navs << nav;
    }
    bar->setViewControllers(navs);
    return bar;
}
} // namespace

class TestGallery : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Checked once, before the first picture, because a missing font would not make the
        // rendering itself fail.
        QVERIFY2(!QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty(),
                 "no CJK font: Chinese text would show as boxes (scripts/install-deps installs one)");
        folder = QStringLiteral(KORVEL_BUILD_DIR "/gallery");
        QVERIFY(QDir().mkpath(folder));
    }

    void render_data()
    {
        // The idiom travels as an int, a type Qt Test columns know without registration, and is
        // cast back in render(). Each row below runs render() once.
        QTest::addColumn<int>("idiom");
        QTest::newRow("phone") << int(Device::Phone);
        QTest::newRow("tablet") << int(Device::Tablet);
    }
    // Walks one window through a chain of states and takes a picture at each. The steps depend on
    // one another: most states are undone after their picture so that the next starts from a plain
    // screen, and a new step should do the same.
    void render()
    {
        QFETCH(int, idiom);
        // The idiom has to be set before the screens are built, because FileList asks for it while
        // making cells.
        Device::setIdiom(Device::Idiom(idiom));
        const QString prefix = folder + (idiom == Device::Phone ? "/phone-" : "/tablet-");
        // The window lives on the stack, so the phone run's window is gone before the tablet run
        // begins.
        Window window;
        window.makeKeyAndVisible();
        // A failed QVERIFY2 returns from the lambda, not from render(). The failure is recorded
        // with the picture's name and the remaining pictures are still tried.
        auto shoot = [&](const QString &name) {
            UITest::settle();
            QVERIFY2(UITest::screenshot(&window, prefix + name + ".png"), qPrintable(name));
        };

        auto *files = new FileList;
        files->setTitle("我的网盘");
        files->navigationItem()->setRightBarButtonItem(new BarButtonItem("编辑"));
        TabBarController *shell = tabs({files, nullptr, controlsScreen(), nullptr, new Settings});
        // Shows how a disabled tab looks; at(1) is the navigation controller of "电视空间".
        shell->viewControllers().at(1)->tabBarItem()->setEnabled(false);
        if (idiom == Device::Tablet) {
            auto *welcome = new ViewController;
            welcome->setTitle("欢迎来到网盘");
            auto *split = new SplitViewController;
            split->setViewControllers({shell, new NavigationController(welcome)});
            window.setRootViewController(split);
        } else {
            window.setRootViewController(shell);
        }
        shoot("files");

        // From here on folder means this list and hides the member of the same name. The paths are
        // unaffected, since prefix was built earlier.
        auto *folder = new FileList;
        folder->setTitle("照片");
        folder->names = {"海边.jpg", "生日.png"};
        files->navigationController()->pushViewController(folder, false);
        shoot("pushed");
        files->navigationController()->popViewController(false);

        TableView *table = files->tableView();
        auto *header = new PullRefreshView(PullRefreshView::Header);
        View::addSubview(table, header);
        // The header is as tall as the table and ends at y = 0, right above the first row. An
        // offset of -70 therefore brings its lowest 70 points into view.
        View::setFrame(header, QRect(0, -table->height(), table->width(), table->height()));
        table->setContentOffset(QPoint(0, -70));
        shoot("pull-to-refresh");
        table->setContentOffset(QPoint(0, 0));

        // With 44-point rows, y = 66 is the middle of the second row (44 + 22).
        UITest::swipe(table, QPoint(250, 66), QPoint(60, 66));
        shoot("swipe-to-delete");
        table->setEditing(true);
        shoot("editing");
        table->setEditing(false);

        auto *bar = new SearchBar(files->view());
        bar->setGeometry(0, 0, table->width(), SearchBar::barHeight);
        bar->show();
        auto *search = new SearchDisplayController(bar, files);
        search->setActive(true);
        UITest::type(bar->textField(), "报告");
        shoot("search");
        search->setActive(false);
        // The bar lies over the top of the list's view, so it is hidden before the later pictures.
        bar->hide();

        shell->setSelectedIndex(2);
        shoot("controls");
        shell->setSelectedIndex(4);
        shoot("settings");

        auto *alert = new AlertView("请输入新文件名:", QString(), nullptr, "取消", {"确定"});
        alert->setAlertViewStyle(AlertView::PlainTextInput);
        alert->textFieldAtIndex(0)->setText("年度报告");
        alert->show();
        alert->textFieldAtIndex(0)->selectAll();
        shoot("alert-input");
        // The alert is closed without animation, so it cannot linger in the next picture.
        alert->dismissWithClickedButtonIndex(0, false);

        auto *three = new AlertView("提醒", "您确定要注销帐号吗？注销后，您的收藏夹内的所有文件将被清空！",
                                    nullptr, "取消", {"确定", "稍后提醒"});
        three->show();
        shoot("alert-buttons");
        three->dismissWithClickedButtonIndex(0, false);

        auto *sheet = new ActionSheet("将该文件保存到：", nullptr, "取消", QString(), {"系统相册", "收藏夹"});
        sheet->showInView(shell->view());
        shoot("action-sheet");
        // Without a destructive button the two choices are 0 and 1, which makes 2 the cancel
        // button.
        sheet->dismissWithClickedButtonIndex(2, false);

        auto *toolbarScreen = new ViewController;
        auto *toolbar = new Toolbar(toolbarScreen->view());
        toolbar->setGeometry(0, 0, toolbarScreen->view()->width(), Toolbar::barHeight);
        auto *title = new Label("年度报告.pdf");
        title->setTextColor(Qt::white);
        title->setFont(View::boldSystemFont(20));
        title->resize(200, 30);
        auto *more = new Button;
        more->setImage(icon(QColor(250, 250, 250), 26));
        more->resize(35, 35);
        // Kept in a variable because the popover is anchored to this very item further down.
        auto *moreItem = new BarButtonItem(more);
        toolbar->setItems(
            {new BarButtonItem(title), BarButtonItem::flexibleSpace(), new BarButtonItem("刷新"), moreItem});
        toolbar->show();
        auto *content = new ViewController;
        auto *rename = new Button(Button::RoundedRect, content->view());
        rename->setTitle("重 命 名");
        rename->setGeometry(0, 5, 200, 40);
        auto *remove = new Button(Button::RoundedRect, content->view());
        remove->setTitle("删     除");
        remove->setGeometry(0, 50, 200, 40);
        View::setBackgroundColor(content->view(), QColor(40, 56, 84));
        // The two buttons fill this size: they are 200 wide and run from 5 to 45 and from 50 to
        // 90.
        Popover popover(content);
        popover.setPopoverContentSize(QSize(200, 90));
        // The toolbar screen is presented before the popover, so that the item the popover points
        // at is already on the screen.
        shell->viewControllers().first()->presentViewController(toolbarScreen, false);
        popover.presentFromBarButtonItem(moreItem, Popover::ArrowUp, false);
        shoot("toolbar-popover");
        QVERIFY(popover.isPopoverVisible());
        popover.dismiss(false);

        // A missing file has size 0, so this catches a picture that was not written as well as one
        // that is nearly empty.
        QVERIFY(QFileInfo(prefix + "files.png").size() > 1000);
    }

private:
    QString folder;
};

QTEST_MAIN(TestGallery)
#include "tst_gallery.moc"
