#include "Browse/KVPopFileMoreViewController.h"

#include "Analytics/KVAnalyticsEvent.h"
#include "Browse/KVDetailPane.h"
#include "Browse/KVFileOpener.h"
#include "Browse/KVFileOpenViewController.h"
#include "Kit/Setting.h"
#include "Kit/UI/KVImage.h"
#include "Kit/UI/Msg.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Popover.h"
#include "Platform/UI/SplitViewController.h"
#include "Platform/UI/TabBarController.h"
#include "Platform/UI/View.h"
#include "Platform/UI/Window.h"
#include "UIFrameworks/WZ/KVFolderListController_WZ.h"

KVPopFileMoreViewController::KVPopFileMoreViewController(QObject *parent)
    : ViewController(parent)
{
    m_actions.setFilesOnly(true);
    m_actions.setRecordsDeleteAtConfirmation(false);
    KVItemRenameDelete::Hooks hooks;
    // The previewer's view; once a delete has put the welcome screen in its place, its pane's.
    hooks.toastView = [this]() -> QWidget * {
        if (!m_parent)
            return nullptr;
        NavigationController *pane = m_parent->navigationController();
        // Taken out of the stack, the previewer no longer knows its pane.
        if (KVDetailPane *detail = pane ? nullptr : KVFileOpener::detailPane(m_parent))
            pane = detail->detailNavigationController();
        return m_parent->isVisible() || !pane ? m_parent->view() : pane->view();
    };
    hooks.transportFailed = [this] {
        if (m_parent)
            Msg::show(KorvelNoNetworkMessage(), m_parent->view());
    };
    hooks.renamed = [this](const QString &newName, bool) { renamed(newName); };
    hooks.deleted = [this] { deleted(); };
    m_actions.setHooks(std::move(hooks));
}

KVPopFileMoreViewController::~KVPopFileMoreViewController() = default;

void KVPopFileMoreViewController::viewDidLoad()
{
    QWidget *root = view();
    root->resize(200, 90);
    auto *rename = new Button(root);
    View::setBackgroundColor(rename, Qt::transparent);
    rename->setBackgroundImage(KVImage::named(QStringLiteral("btnRename.png")));
    rename->setTitle(QStringLiteral("重 命 名"));
    rename->setTitleColor(Qt::black);
    View::setFrame(rename, QRect(0, 5, 200, 40));
    connect(rename, &Button::clicked, this, &KVPopFileMoreViewController::onRenameBtnClick);
    auto *remove = new Button(root);
    View::setBackgroundColor(remove, Qt::transparent);
    remove->setBackgroundImage(KVImage::named(QStringLiteral("btnDel.png")));
    remove->setTitle(QStringLiteral("删     除"));
    remove->setTitleColor(Qt::white);
    View::setFrame(remove, QRect(0, 50, 200, 40));
    connect(remove, &Button::clicked, this, &KVPopFileMoreViewController::onDeleteBtnClick);
    View::addSubview(root, rename);
    View::addSubview(root, remove);
    m_requests.loading();
}

void KVPopFileMoreViewController::viewWillAppear(bool)
{
    // Without a previewer the item becomes null, and m_actions is given that null rather than
    // keeping the item of the last appearance.
    m_desc = m_parent ? m_parent->desc() : nullptr;
    m_actions.setItem(m_desc);
    findLeftFileListView();
}

// Walks from the window through the split view and its tab bar to the screen on top of the first
// tab. Each cast yields null when the step before it failed or the type differs, and value(0) does
// so for a tab bar with no screens, so another layout or another screen on top ends in a null
// list.
void KVPopFileMoreViewController::findLeftFileListView()
{
    Window *window = m_parent ? m_parent->window() : nullptr;
    auto *split = window ? qobject_cast<SplitViewController *>(window->rootViewController()) : nullptr;
    auto *master = split ? qobject_cast<TabBarController *>(split->masterViewController()) : nullptr;
    auto *files = master ? qobject_cast<NavigationController *>(master->viewControllers().value(0)) : nullptr;
    m_leftFileListView = files ? qobject_cast<KVFolderListController_WZ *>(files->visibleViewController()) : nullptr;
}

void KVPopFileMoreViewController::onRenameBtnClick()
{
    if (m_popoverController)
        m_popoverController->dismiss(true);
    Setting::sharedSetting().AnalyEvent(KVAnalyticsEventKey::rename_file);
    m_actions.rename();
}

void KVPopFileMoreViewController::onDeleteBtnClick()
{
    if (m_popoverController)
        m_popoverController->dismiss(true);
    Setting::sharedSetting().AnalyEvent(KVAnalyticsEventKey::del_file);
    m_actions.remove();
}

void KVPopFileMoreViewController::renamed(const QString &newName)
{
    if (m_parent)
        m_parent->setToolbarTitle(newName, Qt::white);
    // Looked up again, since the person may have moved to another folder between the pop-over's
    // appearance and the reply.
    findLeftFileListView();
    if (m_leftFileListView)
        m_leftFileListView->tableView()->reloadData();
}

// Works on m_desc, the item taken when the pop-over appeared, and not on the previewer's present
// item, which the first step may change. A root screen that is no KVDetailPane skips that step,
// and the list is still brought up to date.
void KVPopFileMoreViewController::deleted()
{
    Window *window = m_parent ? m_parent->window() : nullptr;
    if (auto *pane = window ? dynamic_cast<KVDetailPane *>(window->rootViewController()) : nullptr)
        pane->refreshDetailViewController(m_desc);
    // The list the person sees now drops the row of this very item, not whatever row is selected.
    findLeftFileListView();
    if (m_leftFileListView)
        m_leftFileListView->deleteDescItem(m_desc);
}

bool KVPopFileMoreViewController::shouldAutorotateToInterfaceOrientation(int orientation)
{
    return orientation == Device::Portrait;
}
