#pragma once
// How every screen dresses its bars and navigation buttons the same way, and the text-input
// alert. The right-button slot is the only state: the right navigation button made last, by
// whatever screen, for the rest of the process.
#include <QColor>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <functional>

class AlertView;
class AlertViewDelegate;
class Button;
class NavigationController;
class TabBarController;
class TextField;
class Toolbar;
class ViewController;

namespace jLibAdditions {

// Bars. Our bars take background images directly, for every position.
void setBackgroundImage_jLib(Toolbar *toolbar, const QPixmap &image);
void setTabBarBackgroundImage(TabBarController *controller, const QPixmap &image, int width, int height);
void setNavigationBarBackgroundImage(NavigationController *controller, const QPixmap &image);
void setNavigationBarBackgroundImage(NavigationController *controller, const QPixmap &image, int width,
                                     int height);

// The title as a bold 20-point label with a soft shadow, made on the first call with the colour
// given then; later calls change only the text.
void setNavTitle(ViewController *controller, const QString &text, const QColor &color);

// A button of the image's size, with the image as its background and the title in 13 points,
// as the screen's left (or right) navigation item; a tap calls action. The state is not used.
Button *setLeftNavBtnItemBackgroundImage(ViewController *controller, const QPixmap &image, int state,
                                         const QString &title, std::function<void()> action);
Button *setRightNavBtnItemBackgroundImage(ViewController *controller, const QPixmap &image, int state,
                                          const QString &title, std::function<void()> action);
// Retitles the right button made last through the function above, by any screen; nothing when
// none was made or it is gone.
void setRightNavBtnItemTitle(const QString &text);

// A plain-text-input alert (not shown yet) with the cancel button first, then the others.
AlertView *alertWithFieldText(const QString &title, const QString &message, AlertViewDelegate *delegate,
                              const QString &cancelButtonTitle, const QStringList &otherButtonTitles);
TextField *textFieldAtIndex_jLib(AlertView *alert, int index);

} // namespace jLibAdditions
