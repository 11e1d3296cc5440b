/*
 * Builds the shell's tabs in one fixed order and works out where each of them stands, which
 * depends on whether the edition has a TV space. KVInstallMainTabs fills the bar,
 * KVMainTabPosition gives the matching index, and KVApplyOfflineMode uses that index on the filled
 * bar, so it has to run after the installation. The order in which tabs are appended and the
 * numbering of KVMainTab must agree.
 */
#include "Shell/KVMainTabs.h"

#include "Browse/KVScreenMakers.h"
#include "Kit/Function.h"
#include "Kit/UI/KVImage.h"
#include "Kit/UI/jLibAdditions.h"
#include "Platform/Core/KVConfig.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TabBarController.h"
#include "Platform/UI/ViewController.h"
#include "Platform/Core/KVClientEdition.h"
#include "UIFrameworks/WZ/KVFileListTableViewController_WZ.h"
#include "UIFrameworks/WZ/KVFileListViewController_WZ.h"

namespace {
// The one condition behind both the installed tabs and their positions; separate tests could let
// the indices drift apart.
bool hasTVSpace()
{
    return KVClientEditionIs(QLatin1String("Brenmo"));
}

QString filesTabTitle()
{
    if (KVClientEditionIs(QLatin1String("Rondell")))
        return KVConfig::shared().displayName();
    return QStringLiteral("网盘");
}

// The image name is kept as a bare pointer and must outlive the dress; the callers pass string
// literals.
struct TabDress
{
    KVMainTab tab;
    QString title;
    const char *image;
};

NavigationController *makeTab(ViewController *screen, const TabDress &dress)
{
    auto *navigation = new NavigationController(screen);
    jLibAdditions::setNavigationBarBackgroundImage(navigation,
                                                   KVImage::named(QStringLiteral("wz_leftnav_bg")), 320, 44);
    // The file lists title themselves; the other screens show their tab's title.
    if (dress.tab != KVMainTab::Files)
        jLibAdditions::setNavTitle(screen, dress.title, Qt::white);
    navigation->tabBarItem()->setTitle(dress.title);
    navigation->tabBarItem()->setImage(KVImage::named(QLatin1String(dress.image)));
    return navigation;
}
} // namespace

// Without a TV space the tabs after it move down by one: Favourites is at 3 with it and at 2
// without, while Files stays at 0. The TV space itself then gives -1, which must not be used as an
// index.
int KVMainTabPosition(KVMainTab tab)
{
    const int brenmo = int(tab);
    if (hasTVSpace())
        return brenmo;
    if (tab == KVMainTab::TVSpace)
        return -1;
    return tab == KVMainTab::Files ? brenmo : brenmo - 1;
}

namespace KVMainTabScreens {

ViewController *files(bool tablet, const QList<KVFileListItemDescPtr> &items, const KVFileListItemDescPtr &desc)
{
    if (tablet)
        return new KVFileListTableViewController_WZ(items, desc);
    return new KVFileListViewController_WZ(items, desc);
}
ViewController *tvSpace()
{
    return KVScreenMakers::makeTab(KVMainTab::TVSpace);
}
ViewController *upload()
{
    return KVScreenMakers::makeTab(KVMainTab::Upload);
}
ViewController *favourites()
{
    return KVScreenMakers::makeTab(KVMainTab::Favourites);
}
ViewController *settings()
{
    return KVScreenMakers::makeTab(KVMainTab::Settings);
}
} // namespace KVMainTabScreens

void KVInstallMainTabs(TabBarController *tabBar, bool tablet, const QList<KVFileListItemDescPtr> &items,
                       const KVFileListItemDescPtr &desc)
{
    jLibAdditions::setTabBarBackgroundImage(tabBar, KVImage::named(QStringLiteral("tabbar_bg_01.png")), 320,
                                            49);
    QList<ViewController *> tabs;
    tabs << makeTab(KVMainTabScreens::files(tablet, items, desc),
                    {KVMainTab::Files, filesTabTitle(), "wz_tab_00.png"});
    // Left out rather than disabled, so the later tabs take the earlier places that
    // KVMainTabPosition counts on.
    if (hasTVSpace())
        tabs << makeTab(KVMainTabScreens::tvSpace(),
                        {KVMainTab::TVSpace, QStringLiteral("电视空间"), "wz_tab_05.png"});
    tabs << makeTab(KVMainTabScreens::upload(), {KVMainTab::Upload, QStringLiteral("上传"), "wz_tab_01.png"});
    tabs << makeTab(KVMainTabScreens::favourites(),
                    {KVMainTab::Favourites, QStringLiteral("收藏夹"), "wz_tab_02.png"});
    tabs << makeTab(KVMainTabScreens::settings(),
                    {KVMainTab::Settings, QStringLiteral("设置"), "wz_tab_04.png"});
    tabBar->setViewControllers(tabs);
}

// Offline, Favourites is the one tab left enabled and becomes the selected one. A call made while
// online returns early and enables nothing again.
void KVApplyOfflineMode(TabBarController *tabBar)
{
    if (Function::sharedFunction().checkInternet())
        return;
    const QList<ViewController *> tabs = tabBar->viewControllers();
    const int favourites = KVMainTabPosition(KVMainTab::Favourites);
    for (int i = 0; i < tabs.size(); ++i) {
        if (i != favourites)
            tabs.at(i)->tabBarItem()->setEnabled(false);
    }
    tabBar->setSelectedIndex(favourites);
}
