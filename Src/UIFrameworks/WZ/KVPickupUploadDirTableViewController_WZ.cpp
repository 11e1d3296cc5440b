/*
 * Lets the user walk down a folder tree and choose where uploads go, one screen per folder.
 * Tapping a row requests that folder's listing, and the successful reply pushes another picker
 * built from it, carrying the same two return screens down, so cancelling or choosing at any depth
 * leaves the whole stack. Creating a folder runs from a rights check through a name dialog and a
 * create request to a fresh listing of the same folder. Listing replies share one callback and are
 * told apart by the tag sent with the request. The chosen folder is handed over through the shared
 * account info.
 */
#include "UIFrameworks/WZ/KVPickupUploadDirTableViewController_WZ.h"

#include "Analytics/KVAnalyticsEvent.h"
#include "Kit/Function.h"
#include "Kit/Setting.h"
#include "Kit/UI/KVFileIcons.h"
#include "Kit/UI/KVImage.h"
#include "Kit/UI/Loading.h"
#include "Kit/UI/Quip.h"
#include "Kit/UI/jLibAdditions.h"
#include "Kit/UI/jiOSUIHelper.h"
#include "Model/KVAccountInfo.h"
#include "Platform/UI/BarItems.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TextField.h"
#include "Platform/UI/Toolbar.h"
#include "Platform/UI/View.h"
#include "Protocol/KorvelWebServiceHelper.h"
#include "UIFrameworks/WZ/KVHelper_WZ.h"

namespace {

// Both listing requests end in onServiceReturn_GetFileList; this tag makes it open the next
// picker, while kTagRefresh makes it replace the rows in place.
const QString kTagOpen = QStringLiteral("GetFileList_Normal");
const QString kTagRefresh = QStringLiteral("refresh");
// The picker's toasts stay 3 seconds, 25 points higher than others.
constexpr int toastDurationMs = 3000;
constexpr int toastOffsetTop = -25;

// Read from the account again for every request, so no picker in the stack holds a copy of its
// own.
QString authCode()
{
    return KVAccountInfo::sharedKVAccountInfo().authCode();
}

Button *toolbarButton(const QString &title)
{
    auto *button = new Button(Button::Custom);
    button->setTitle(title);
    button->setTitleColor(Qt::white);
    button->setFont(View::boldSystemFont(13));
    View::setFrame(button, {0, 0, 84, 30});
    return button;
}

} // namespace

// m_desc stays the folder this screen shows. m_curDesc starts equal to it and moves to the tapped
// row, to become the m_desc of the next picker.
KVPickupUploadDirTableViewController_WZ::KVPickupUploadDirTableViewController_WZ(
    ViewController *cancledToViewCtrl, ViewController *selectedToViewCtrl, const QList<KVFileListItemDescPtr> &items,
    const KVFileListItemDescPtr &desc, QObject *parent)
    : ViewController(parent)
    , m_items(foldersOf(items))
    , m_desc(desc)
    , m_curDesc(desc)
    , m_cancledToViewCtrl(cancledToViewCtrl)
    , m_selectedbackToViewCtrl(selectedToViewCtrl)
{
}

KVPickupUploadDirTableViewController_WZ::~KVPickupUploadDirTableViewController_WZ() = default;

// Drops null entries as well as files, so a listing of two files, one null and one folder gives a
// single row. The order of the folders is kept.
QList<KVFileListItemDescPtr> KVPickupUploadDirTableViewController_WZ::foldersOf(const QList<KVFileListItemDescPtr> &items)
{
    QList<KVFileListItemDescPtr> folders;
    for (const KVFileListItemDescPtr &item : items)
        if (item && item->type() == KVFileListItemTypeFolder)
            folders << item;
    return folders;
}

void KVPickupUploadDirTableViewController_WZ::viewDidLoad()
{
    QWidget *root = view();
    View::setAutoresizingMask(root, View::FlexibleWidth | View::FlexibleHeight);
    m_tableView = new TableView(TableView::Plain, root);
    View::setAutoresizingMask(m_tableView, View::FlexibleWidth | View::FlexibleHeight);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);

    m_toolbarBottom = new Toolbar(root);
    m_createDirBtn = toolbarButton(QStringLiteral("新建目录"));
    m_selectDirBtn = toolbarButton(QStringLiteral("选择此目录"));
    connect(m_createDirBtn, &Button::clicked, this, [this] { createDirBarBtnItemClick(); });
    connect(m_selectDirBtn, &Button::clicked, this, [this] { selectedDirBarBtnItemClick(); });
    // The flexible space between the two buttons pushes them to opposite ends of the bar.
    m_toolbarBottom->setItems({new BarButtonItem(m_createDirBtn), BarButtonItem::flexibleSpace(),
                               new BarButtonItem(m_selectDirBtn)});
    // Called by hand once the table and the toolbar exist, to give both their first frames.
    viewDidLayoutSubviews();
}

void KVPickupUploadDirTableViewController_WZ::viewDidLayoutSubviews()
{
    // A layout pass can come before viewDidLoad has built the table; there is nothing to place
    // then.
    if (!m_tableView)
        return;
    const QRect bounds = View::bounds(view());
    View::setFrame(m_tableView, {0, 0, bounds.width(), bounds.height() - Toolbar::barHeight});
    View::setFrame(m_toolbarBottom, {0, bounds.height() - Toolbar::barHeight, bounds.width(), Toolbar::barHeight});
}

// Runs again when a deeper picker is popped, so the title and the bar buttons are set anew on
// return.
void KVPickupUploadDirTableViewController_WZ::viewWillAppear(bool)
{
    updateUI(true);
}

void KVPickupUploadDirTableViewController_WZ::updateUI(bool show)
{
    if (!show)
        return;
    jLibAdditions::setNavTitle(this, QStringLiteral("选择上传目录"), Qt::white);
    jLibAdditions::setLeftNavBtnItemBackgroundImage(this, KVImage::named(QStringLiteral("wz_nav_leftbtn.png")), 0,
                                                    QStringLiteral("返回"), [this] { btnBackClick(); });
    jLibAdditions::setRightNavBtnItemBackgroundImage(this, KVImage::named(QStringLiteral("wz_nav_rightbtn.png")), 0,
                                                     QStringLiteral("取消"), [this] { btnCancledClick(); });
    jLibAdditions::setBackgroundImage_jLib(m_toolbarBottom, KVImage::named(QStringLiteral("wz_leftnav_bg.png")));
    const QPixmap plate = KVImage::named(QStringLiteral("wz_nav_rightbtn.png"));
    m_createDirBtn->setBackgroundImage(plate);
    m_selectDirBtn->setBackgroundImage(plate);
}

void KVPickupUploadDirTableViewController_WZ::btnBackClick()
{
    if (NavigationController *nav = navigationController())
        nav->popViewController(true);
}

// Leaves all the pickers at once, unlike btnBackClick, which goes up a single folder. Without a
// target screen or a navigation controller nothing happens.
void KVPickupUploadDirTableViewController_WZ::btnCancledClick()
{
    NavigationController *nav = navigationController();
    if (nav && m_cancledToViewCtrl)
        nav->popToViewController(m_cancledToViewCtrl, true);
}

void KVPickupUploadDirTableViewController_WZ::selectedDirBarBtnItemClick()
{
    // Stores the folder on display, not a tapped row, and does so before the pop, so the screen
    // that returns to view can already read the choice.
    KVAccountInfo::sharedKVAccountInfo().setCurUploadItemDesc(m_desc);
    NavigationController *nav = navigationController();
    if (nav && m_selectedbackToViewCtrl)
        nav->popToViewController(m_selectedbackToViewCtrl, true);
}

// ---- Rows

TableViewCell *KVPickupUploadDirTableViewController_WZ::cellForRowAtIndexPath(TableView *table, const IndexPath &path)
{
    TableViewCell *cell = table->dequeueReusableCellWithIdentifier(QStringLiteral("Cell_Dir"));
    if (!cell) {
        cell = new TableViewCell(TableViewCell::Default, QStringLiteral("Cell_Dir"));
        auto *selected = new QWidget;
        View::setBackgroundColor(selected, KVHelper_WZ::selectionBlue);
        cell->setSelectedBackgroundView(selected);
    }
    // value() gives a null pointer for a row outside the list instead of asserting, hence the
    // check that follows.
    const KVFileListItemDescPtr item = m_items.value(path.row);
    if (item) {
        cell->textLabel()->setText(item->itemName());
        cell->imageView()->setImage(KVFileIcons::getImageIconFromFileName(item->itemName(), true));
    }
    return cell;
}

void KVPickupUploadDirTableViewController_WZ::didSelectRowAtIndexPath(TableView *table, const IndexPath &path)
{
    const KVFileListItemDescPtr item = m_items.value(path.row);
    if (!item)
        return;
    m_requests.showBusy();
    // Remembered until the reply, which passes it to the next picker as its folder.
    m_curDesc = item;
    m_requests.service().Service_Async_GetFileListAPI(authCode(), item->diskID(), item->dirID(), true, kTagOpen);
    // The path is built from this screen's folder: "/a" and a row named "b" give "/a/b". It is
    // written into the object that m_curDesc also points to, so the next picker can extend it in
    // turn. The two-argument arg() replaces both places in one pass, so a "%1" inside a folder
    // name is left alone.
    item->setFullPath(QStringLiteral("%1/%2").arg(m_desc->fullPath(), item->itemName()));
    table->deselectRowAtIndexPath(path, true);
}

// ---- Create folder

void KVPickupUploadDirTableViewController_WZ::createDirBarBtnItemClick()
{
    Function &function = Function::sharedFunction();
    // Checked against the folder on display before the dialog opens; the later steps don't ask
    // again.
    if (!function.hasRights(m_desc->rights(), KVRightsTypeUpload)) {
        function.AlertView(QStringLiteral("没有权限"));
        return;
    }
    Setting::sharedSetting().AnalyEvent(KVAnalyticsEventKey::add_dir);
    AlertView *alert = jLibAdditions::alertWithFieldText(QStringLiteral("创建目录"), QStringLiteral("请输入目录名:"), this,
                                                         QStringLiteral("取消"), {QStringLiteral("确定")});
    alert->show();
}

void KVPickupUploadDirTableViewController_WZ::clickedButtonAtIndex(AlertView *alert, int buttonIndex)
{
    // Index 1 is the confirming button; any other index ends the dialog without a request.
    if (buttonIndex != 1)
        return;
    TextField *field = jLibAdditions::textFieldAtIndex_jLib(alert, 0);
    if (!field)
        return;
    // Blanks and tabs only: other white space (a full-width blank, say) belongs to the name.
    const QString typed = field->text();
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    // Narrows [from, to) from both ends. For " \tab " the size is 5, from stops at 2 and to at 4,
    // so mid(2, 2) yields "ab". Blanks inside the name stay. In an all-blank text from reaches to,
    // the name is empty and no request goes out.
    qsizetype from = 0, to = typed.size();
    while (from < to && isBlank(typed.at(from)))
        ++from;
    while (to > from && isBlank(typed.at(to - 1)))
        --to;
    const QString name = typed.mid(from, to - from);
    if (name.isEmpty())
        return;
    m_requests.showBusy();
    m_requests.service().Service_Async_CreateDirAPI(authCode(), m_desc->diskID(), m_desc->dirID(), name, true,
                                            QStringLiteral("createDirAPI"));
}

// ---- Replies

void KVPickupUploadDirTableViewController_WZ::showToast(QWidget *inView, const QString &msg)
{
    // Pads the message with two blanks on each side, so callers pass the bare text.
    KVScreenRequests::toast(QStringLiteral("  %1  ").arg(msg), inView, QuipGravityBottom, toastDurationMs,
                            toastOffsetTop);
}

void KVPickupUploadDirTableViewController_WZ::onServiceReturnFailed(const QVariant &)
{
    m_requests.hideBusy();
    jiOSUIHelper::popupMessage_Quip(QStringLiteral(" 操作错误 "), 2500, QuipGravityTop, 0, 245);
}

void KVPickupUploadDirTableViewController_WZ::onServiceReturn_GetFileList(int status, const KorvelServiceReply &result,
                                                                         const QVariant &tag)
{
    // Comes before the status check, so the busy sign goes away for a failed listing too.
    m_requests.hideBusy();
    // By hand: a listing that fails shows nothing here, the picker stays where it is.
    if (!KorvelReplyOutcome::of(status, result).isOk())
        return;
    if (tag.toString() == kTagOpen) {
        // The new picker gets no parent. Pushing hands it to the navigation controller; with none
        // to take it, it is deleted below.
        auto *picker = new KVPickupUploadDirTableViewController_WZ(m_cancledToViewCtrl, m_selectedbackToViewCtrl,
                                                                  KorvelWebServiceHelper::parseGetFileListResult(result),
                                                                  m_curDesc);
        if (NavigationController *nav = navigationController())
            nav->pushViewController(picker, true);
        else
            delete picker;
    } else if (tag.toString() == kTagRefresh) {
        // The rows are drawn from m_items, so the list has to be replaced before the reload.
        m_items = foldersOf(KorvelWebServiceHelper::parseGetFileListResult(result));
        m_tableView->reloadData();
    }
}

void KVPickupUploadDirTableViewController_WZ::onServiceReturn_CreateDir(int status, const KorvelServiceReply &result,
                                                                       const QVariant &)
{
    // Its texts are showToast's, blanks and all.
    if (!m_requests.replyIsOk(KorvelReplyOutcome::of(status, result),
                              {QStringLiteral("  创建目录云服务失效  "), QStringLiteral("  创建目录失败  ")}, view(),
                              QuipGravityBottom, toastDurationMs, toastOffsetTop))
        return;
    // Counted after the server accepted the folder, whereas add_dir is counted when the name
    // dialog is about to open.
    Setting::sharedSetting().AnalyEvent(KVAnalyticsEventKey::add_dir_submit);
    showToast(view(), QStringLiteral("创建目录成功"));
    // The new folder isn't added to m_items by hand; it shows up as a row once this listing
    // returns under the refresh tag.
    m_requests.service().Service_Async_GetFileListAPI(authCode(), m_desc->diskID(), m_desc->dirID(), true,
                                                      kTagRefresh);
}
