/*
 * Shows a static page with one picture beneath a title made from the configured display name.
 * viewDidLoad creates the picture without a place, and viewDidLayoutSubviews computes it from the
 * current view size, so it must run after loading. The navigation bar is set up at each
 * appearance, because it is shared with the other screens of the stack.
 */
#include "UIFrameworks/WZ/KVWelcomeDetailViewController_WZ.h"

#include "Kit/UI/KVImage.h"
#include "Kit/UI/jLibAdditions.h"
#include "Platform/Core/KVConfig.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/View.h"
#include "Shell/MainTabViewController.h"

bool KVWelcomeDetailViewController_WZ::shouldAutorotateToInterfaceOrientation(int orientation)
{
    return KVAcceptMainOrientation(orientation);
}

void KVWelcomeDetailViewController_WZ::viewDidLoad()
{
    QWidget *root = view();
    View::setBackgroundColor(root, QColor(0xf4, 0xf8, 0xfb));
    m_mark = new ImageView(KVImage::named(QStringLiteral("wz_myfile")), root);
    m_mark->setContentMode(ImageView::ScaleAspectFit);
    jLibAdditions::setNavTitle(this, QStringLiteral("欢迎来到%1").arg(KVConfig::shared().displayName()),
                               Qt::white);
}

void KVWelcomeDetailViewController_WZ::viewDidLayoutSubviews()
{
    const QSize size = view()->size();
    // Centred, then raised by 40: a view of 320 by 480 puts the square at x 100, y 140.
    View::setFrame(m_mark, QRect((size.width() - 120) / 2, (size.height() - 120) / 2 - 40, 120, 120));
}

void KVWelcomeDetailViewController_WZ::viewWillAppear(bool)
{
    if (NavigationController *navigation = navigationController()) {
        // Pushed over a previewer, which hides the bar, it still shows its title.
        navigation->setNavigationBarHidden(false);
        jLibAdditions::setNavigationBarBackgroundImage(navigation,
                                                       KVImage::named(QStringLiteral("wz_leftnav_bg")));
    }
}
