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
    auto *mark = new ImageView(KVImage::named(QStringLiteral("wz_myfile")), root);
    mark->setContentMode(ImageView::ScaleAspectFit);
    View::setFrame(mark, QRect((root->width() - 120) / 2, (root->height() - 120) / 2 - 40, 120, 120));
    View::setAutoresizingMask(mark, View::FlexibleLeftMargin | View::FlexibleRightMargin | View::FlexibleTopMargin
                                        | View::FlexibleBottomMargin);
    jLibAdditions::setNavTitle(this, QStringLiteral("欢迎来到%1").arg(KVConfig::shared().displayName()), Qt::white);
}

void KVWelcomeDetailViewController_WZ::viewWillAppear(bool)
{
    if (NavigationController *navigation = navigationController())
        jLibAdditions::setNavigationBarBackgroundImage(navigation, KVImage::named(QStringLiteral("wz_leftnav_bg")));
}
