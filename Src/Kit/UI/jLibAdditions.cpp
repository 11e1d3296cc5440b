/*
 * Dresses the bars and navigation items of screens passed in by the caller, and builds text-input
 * alerts. The left and right button functions both make their button through one private helper,
 * wrap it in a bar item and hand it to the controller's navigation item. The right one also
 * records its button in a process-wide slot, which the retitling function reads later, so a
 * retitle has to follow the making of that button. The bar functions return quietly for a null bar
 * or controller, while the title and button functions need a real controller.
 */
#include "Kit/UI/jLibAdditions.h"

#include "Platform/UI/AlertView.h"
#include "Platform/UI/BarItems.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TabBarController.h"
#include "Platform/UI/Toolbar.h"
#include "Platform/UI/View.h"

#include <QPointer>

namespace jLibAdditions {

namespace {

// The QPointer turns null by itself when the button is destroyed, so the slot can outlast the
// screen that filled it without dangling. Returning a reference lets the same function serve for
// reading and for assigning.
QPointer<Button> &lastRightButton()
{
    static QPointer<Button> button;
    return button;
}

Button *navigationButton(const QPixmap &image, const QString &title, std::function<void()> action)
{
    auto *button = new Button(Button::Custom);
    // The size is in logical pixels: a 120 by 60 pixmap with a device pixel ratio of 2 gives a 60
    // by 30 button.
    button->resize(image.deviceIndependentSize().toSize());
    button->setBackgroundImage(image, Button::Normal);
    button->setTitle(title, Button::Normal);
    button->setFont(View::systemFont(13));
    // Calling an empty std::function throws, so a button made without an action has to test for it
    // and then ignores taps.
    QObject::connect(button, &QAbstractButton::clicked, button, [action = std::move(action)] {
        if (action)
            action();
    });
    return button;
}

} // namespace

void setBackgroundImage_jLib(Toolbar *toolbar, const QPixmap &image)
{
    if (!toolbar)
        return;
    toolbar->setBackgroundImage(image, Toolbar::PositionBottom);
    toolbar->setBackgroundImage(image, Toolbar::PositionTop);
}

void setTabBarBackgroundImage(TabBarController *controller, const QPixmap &image, int, int)
{
    // A null image leaves the tab bar as it is, whereas the toolbar and navigation bar functions
    // pass a null image on.
    if (image.isNull() || !controller || !controller->tabBar())
        return;
    controller->tabBar()->setBackgroundImage(image);
}

void setNavigationBarBackgroundImage(NavigationController *controller, const QPixmap &image)
{
    if (!controller || !controller->navigationBar())
        return;
    const QRect frame = controller->navigationBar()->geometry();
    setNavigationBarBackgroundImage(controller, image, frame.width(), frame.height());
}

void setNavigationBarBackgroundImage(NavigationController *controller, const QPixmap &image, int, int)
{
    if (!controller || !controller->navigationBar())
        return;
    controller->navigationBar()->setBackgroundImage(image);
}

void setNavTitle(ViewController *controller, const QString &text, const QColor &color)
{
    NavigationItem *item = controller->navigationItem();
    if (!item->titleView()) {
        auto *label = new Label;
        label->setFont(View::boldSystemFont(20));
        label->setTextColor(color);
        label->setShadowColor(QColor(0, 0, 0, 128));
        item->setTitleView(label);
    }
    // A title view of another class, set elsewhere, is kept as it is and the text is dropped.
    if (auto *label = qobject_cast<Label *>(item->titleView())) {
        label->setText(text);
        label->sizeToFit();
    }
}

Button *setLeftNavBtnItemBackgroundImage(ViewController *controller, const QPixmap &image, int,
                                         const QString &title, std::function<void()> action)
{
    Button *button = navigationButton(image, title, std::move(action));
    controller->navigationItem()->setLeftBarButtonItem(new BarButtonItem(button));
    return button;
}

Button *setRightNavBtnItemBackgroundImage(ViewController *controller, const QPixmap &image, int,
                                          const QString &title, std::function<void()> action)
{
    Button *button = navigationButton(image, title, std::move(action));
    controller->navigationItem()->setRightBarButtonItem(new BarButtonItem(button));
    lastRightButton() = button;
    return button;
}

void setRightNavBtnItemTitle(const QString &text)
{
    if (Button *button = lastRightButton())
        button->setTitle(text, Button::Normal);
}

AlertView *alertWithFieldText(const QString &title, const QString &message, AlertViewDelegate *delegate,
                              const QString &cancelButtonTitle, const QStringList &otherButtonTitles)
{
    auto *alert = new AlertView(title, message, delegate, cancelButtonTitle, otherButtonTitles);
    alert->setAlertViewStyle(AlertView::PlainTextInput);
    return alert;
}

TextField *textFieldAtIndex_jLib(AlertView *alert, int index)
{
    return alert ? alert->textFieldAtIndex(index) : nullptr;
}

} // namespace jLibAdditions
