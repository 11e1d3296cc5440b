#include "Shell/KVSetupViewController.h"

#include "Analytics/KVAnalyticsEvent.h"
#include "Kit/Function.h"
#include "Kit/Setting.h"
#include "Kit/UI/Msg.h"
#include "Kit/UI/jLibAdditions.h"
#include "Model/KVAccountInfo.h"
#include "Platform/Core/KVConfig.h"
#include "Platform/Core/KVLog.h"
#include "Platform/Core/KVMainThread.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Switch.h"
#include "Platform/UI/View.h"
#include "Platform/UI/Window.h"
#include "Shell/KVBindViewControllers.h"
#include "Platform/Core/KVClientEdition.h"
#include "Shell/KVImageBrowseSetupViewController.h"
#include "Shell/korvelAppDelegate.h"
#include "Storage/KVConfSection.h"
#include "Storage/KVLocalDiskManager.h"
#include "Storage/KorvelAccountHelper.h"
#include "Storage/KorvelDBHelper.h"
#include "Transfer/KVUploadTasksInDBManager.h"
#include "UIFrameworks/WZ/KVCachedInfoViewController_WZ.h"
#include "UIFrameworks/WZ/KVImageSaveLevelTableViewController_WZ.h"
#include "UIFrameworks/WZ/KVLoginViewController_WZ.h"

namespace {
const QColor selectedBlue = QColor::fromRgbF(0.09, 0.5569, 0.8588);
const QColor tableBackground = QColor::fromRgbF(0.8627, 0.9176, 0.9647);

enum Section : int { Account = 0, Bindings = 1, Settings = 2, About = 3, Feedback = 4, Logout = 5 };

bool isBrenmo()
{
    return KVClientEditionIs(QLatin1String("Brenmo"));
}

QWidget *selectedBackground(const QColor &color)
{
    auto *background = new QWidget;
    View::setBackgroundColor(background, color);
    return background;
}

double gigabytes(const QString &bytes)
{
    return bytes.toDouble() / double(1 << 30);
}
} // namespace

KVSetupViewController::KVSetupViewController(QObject *parent)
    : TableViewController(TableView::Grouped, parent)
{}

KVSetupViewController::~KVSetupViewController()
{
    delete m_logoutAlert;
}

QString KVSetupViewController::usedSpaceText(const QString &used, const QString &total)
{
    return QString::asprintf("%.2f GB / %.2f GB", gigabytes(used), gigabytes(total));
}

void KVSetupViewController::viewDidLoad()
{
    Setting::sharedSetting().AnalyEvent(KVAnalyticsEventKey::setting_panel);
    TableView *table = tableView();
    setTitle(QStringLiteral("设  置"));
    jLibAdditions::setNavTitle(this, title(), Qt::white);
    table->setBackgroundColor(tableBackground);

    const int height = table->height();
    m_refreshTableHeaderView = new PullRefreshView(PullRefreshView::Header, table);
    table->setSubviewFrame(m_refreshTableHeaderView, {0, -height, table->width(), height});
    m_refreshTableHeaderView->setDelegate(this);
    m_refreshTableHeaderView->setShowsLastUpdated(true);
    m_refreshTableHeaderView->refreshLastUpdatedDate();

    if (canSend())
        sendRequests();
}

void KVSetupViewController::viewWillAppear(bool animated)
{
    TableViewController::viewWillAppear(animated);
    Setting::sharedSetting().checkIsLogin();
    m_wifiOnly = KorvelDBHelper::getSectionValue(KVConfSection::UploadWifiOnly) != QLatin1String("false");
    if (m_wifiSwitch)
        m_wifiSwitch->setOn(m_wifiOnly);
}

bool KVSetupViewController::canSend() const
{
    return Function::sharedFunction().checkInternet() &&
           !Function::sharedFunction().isEmptyOrNil(KVAccountInfo::sharedKVAccountInfo().authCode());
}

void KVSetupViewController::sendRequests()
{
    const QString authCode = KVAccountInfo::sharedKVAccountInfo().authCode();
    m_requests.service().Service_Async_GetDiskInfoAPI(authCode, true, QStringLiteral(""));
    if (isBrenmo())
        m_requests.service().Service_Async_GetUserInfoAPI(authCode);
}

void KVSetupViewController::switchValueChanged(bool on)
{
    m_wifiOnly = on;
    KorvelDBHelper::addSectionValue(KVConfSection::UploadWifiOnly,
                                    on ? QStringLiteral("true") : QStringLiteral("false"));
}

// ---- Replies

void KVSetupViewController::showFailure(const KorvelReplyOutcome &outcome, const char *request)
{
    // Only "error" is refused; the screen shows no overlay, so none goes.
    m_requests.replyIsOk(outcome, KVReplyTexts::errorRefusals(), view());
    if (outcome.isError())
        kvLog(QStringLiteral("%1 error: %2").arg(QLatin1String(request), outcome.message()));
}

void KVSetupViewController::onServiceReturn_GetDiskInfo(int status, const KorvelServiceReply &result,
                                                        const QVariant &)
{
    const KorvelReplyOutcome outcome = KorvelReplyOutcome::of(status, result);
    if (outcome.isOk()) {
        m_diskMaxsize = KorvelReply::textAt(result, u"disk/capacity");
        m_diskUsedSize = KorvelReply::textAt(result, u"disk/used_capacity");
        tableView()->reloadData();
    } else {
        showFailure(outcome, "GetDiskInfo");
    }
    doneLoadingOnNextTurn();
}

void KVSetupViewController::onServiceReturn_GetUserInfo(int status, const KorvelServiceReply &result,
                                                        const QVariant &)
{
    const KorvelReplyOutcome outcome = KorvelReplyOutcome::of(status, result);
    if (outcome.isOk()) {
        const KorvelReplyNode info = KorvelReplyNode::root(result).child(u"user_info");
        m_userName = info.textAt(u"user_name");
        m_mobile = info.textAt(u"mobile");
        m_email = info.textAt(u"email");
        m_ZRB = info.textAt(u"bm_login_name");
        if (KVKorvelUserInfoPtr user = KVAccountInfo::sharedKVAccountInfo().KVUserInfo())
            user->setBindZRB(m_ZRB);
        tableView()->reloadData();
    } else {
        showFailure(outcome, "GetUserInfo");
    }
    doneLoadingOnNextTurn();
}

void KVSetupViewController::onServiceReturnFailed(const QVariant &)
{
    Msg::show(KorvelNoNetworkMessage(), view());
    doneLoadingOnNextTurn();
}

// ---- Pull-to-refresh

void KVSetupViewController::doneLoadingOnNextTurn()
{
    afterDelay(0, this, [this] { doneLoadingTableViewData(); });
}

void KVSetupViewController::pullRefreshDidTrigger(PullRefreshView *, int)
{
    reloadTableViewDataSource();
    afterDelay(0, this, [this] { refreshFileList(); });
}

void KVSetupViewController::reloadTableViewDataSource()
{
    m_reloading = true;
}

void KVSetupViewController::refreshFileList()
{
    // Offline, or without a session, nothing can be asked: the pull ends at once.
    if (!canSend()) {
        doneLoadingTableViewData();
        return;
    }
    sendRequests();
}

void KVSetupViewController::doneLoadingTableViewData()
{
    m_reloading = false;
    m_refreshTableHeaderView->dataSourceDidFinishLoading(tableView());
    tableView()->reloadData();
}

void KVSetupViewController::scrollViewDidScroll(ScrollView *scrollView)
{
    m_refreshTableHeaderView->scrollViewDidScroll(scrollView);
}

void KVSetupViewController::scrollViewDidEndDragging(ScrollView *scrollView, bool)
{
    m_refreshTableHeaderView->scrollViewDidEndDragging(scrollView);
}

// ---- Table

int KVSetupViewController::numberOfRowsInSection(TableView *, int section)
{
    switch (section) {
    case Account:
        return 2;
    case Bindings:
        return isBrenmo() ? 3 : 0;
    case Settings:
        return 4;
    case Feedback:
        return isBrenmo() ? 1 : 0;
    default:
        return 1;
    }
}

QString KVSetupViewController::titleForHeaderInSection(TableView *, int section)
{
    switch (section) {
    case Account:
        return QStringLiteral("帐号信息");
    case Bindings:
        return isBrenmo() ? QStringLiteral("绑定") : QString();
    case Settings:
        return QStringLiteral("设置");
    case About:
        return QStringLiteral("关于");
    case Feedback:
        return isBrenmo() ? QStringLiteral("用户反馈") : QString();
    default:
        return {};
    }
}

int KVSetupViewController::heightForHeaderInSection(TableView *, int section)
{
    if ((section == Bindings || section == Feedback) && !isBrenmo())
        return 0;
    return 44;
}

TableViewCell *KVSetupViewController::cellForRowAtIndexPath(TableView *table, const IndexPath &path)
{
    if (path.section == Logout) {
        static const QString identifier = QStringLiteral("logout");
        TableViewCell *cell = table->dequeueReusableCellWithIdentifier(identifier);
        if (!cell) {
            cell = new TableViewCell(TableViewCell::Default, identifier);
            cell->setBackgroundColor(QColor(0xe5, 0x48, 0x4d));
            cell->setSelectionStyle(TableViewCell::SelectionGray);
            cell->setSelectedBackgroundView(selectedBackground(QColor(0x9a, 0xa6, 0xb2)));
            cell->textLabel()->setAlignment(Qt::AlignCenter);
            cell->textLabel()->setTextColor(Qt::white);
        }
        cell->textLabel()->setText(QStringLiteral("注销帐号"));
        return cell;
    }

    // Made anew each time: the accessories differ by row and are never reset.
    auto *cell = new TableViewCell(TableViewCell::Value1);
    cell->setSelectedBackgroundView(selectedBackground(selectedBlue));
    const auto inert = [cell] { cell->setSelectionStyle(TableViewCell::SelectionNone); };
    QString text, detail;
    switch (path.section) {
    case Account:
        inert();
        if (path.row == 0) {
            text = QStringLiteral("用户名");
            detail = KorvelAccountHelper::sharedKorvelAccountHelper().curName();
        } else {
            text = QStringLiteral("已用空间");
            detail = usedSpaceText();
        }
        break;
    case Bindings:
        cell->setAccessoryType(TableViewCell::DisclosureIndicator);
        if (path.row == 0) {
            text = QStringLiteral("手机号绑定");
            detail = m_mobile;
        } else if (path.row == 1) {
            text = QStringLiteral("邮箱绑定");
            detail = m_email;
        } else {
            text = QStringLiteral("Selvane账号绑定");
            detail = m_ZRB;
        }
        break;
    case Settings:
        if (path.row == 0) {
            text = QStringLiteral("图片视频上传压缩");
        } else if (path.row == 1) {
            text = QStringLiteral("图片浏览设置");
        } else if (path.row == 2) {
            text = QStringLiteral("本地占用存储");
        } else {
            text = QStringLiteral("仅在WiFi下上传下载");
            inert();
            auto *wifiSwitch = new Switch;
            wifiSwitch->setOn(m_wifiOnly);
            connect(wifiSwitch, &Switch::valueChanged, this, &KVSetupViewController::switchValueChanged);
            cell->setAccessoryView(wifiSwitch);
            m_wifiSwitch = wifiSwitch;
        }
        if (path.row < 3)
            cell->setAccessoryType(TableViewCell::DisclosureIndicator);
        break;
    case About:
        inert();
        text = QStringLiteral("版本");
        detail = KVConfig::shared().bundleVersion();
        break;
    case Feedback:
        inert();
        text = QStringLiteral("邮箱");
        detail = KVConfig::shared().supportEmail();
        break;
    default:
        break;
    }
    cell->textLabel()->setText(text);
    cell->detailTextLabel()->setText(detail);
    return cell;
}

void KVSetupViewController::pushScreen(ViewController *screen)
{
    if (NavigationController *navigation = navigationController())
        navigation->pushViewController(screen, true);
    else
        delete screen;
}

void KVSetupViewController::didSelectRowAtIndexPath(TableView *table, const IndexPath &path)
{
    table->deselectRowAtIndexPath(path, true);
    const Function &function = Function::sharedFunction();
    if (path.section == Bindings) {
        if (path.row == 0 && function.isEmptyOrNil(m_mobile))
            pushScreen(new KVBindMobileViewController);
        else if (path.row == 1 && function.isEmptyOrNil(m_email))
            pushScreen(new KVBindEmailViewController);
        else if (path.row == 2 && function.isEmptyOrNil(m_ZRB))
            pushScreen(new KVBindZRBViewController);
    } else if (path.section == Settings) {
        if (path.row == 0)
            pushScreen(new KVImageSaveLevelTableViewController_WZ);
        else if (path.row == 1)
            pushScreen(new KVImageBrowseSetupViewController);
        else if (path.row == 2)
            pushScreen(new KVCachedInfoViewController_WZ);
    } else if (path.section == Logout) {
        delete m_logoutAlert;
        m_logoutAlert = new AlertView(QStringLiteral("提醒"),
                                      QStringLiteral("您确定要注销帐号吗？注销后，您的收藏夹内的所有文件将被清空！"),
                                      this, QStringLiteral("取消"), {QStringLiteral("确定")}, this);
        m_logoutAlert->show();
    }
}

void KVSetupViewController::clickedButtonAtIndex(AlertView *alert, int buttonIndex)
{
    if (alert == m_logoutAlert && buttonIndex == 1)
        switchUser();
}

// ---- Log-out

void KVSetupViewController::switchUser()
{
    // The user's queue stops first, while the session still names the user: the current upload
    // is cancelled and the waiting rows are kept, stopped, for that user's next login.
    KVUploadTasksInDBManager::sharedKVUploadTasksInDBManager().cancleAllTasks();

    KorvelAccountHelper &account = KorvelAccountHelper::sharedKorvelAccountHelper();
    KVLocalDiskManager::sharedKVLocalDiskManager().cleanCurUserAllCachedFiles();
    KorvelDBHelper::cleanCurUserDirCacheInfo();
    account.clearAccount(account.curName());

    // The session ends: nothing sent later carries the old auth code, and an offline start or the
    // network coming back shows nothing of the old account.
    KVAccountInfo &session = KVAccountInfo::sharedKVAccountInfo();
    session.setAuthCode(QLatin1String(""));
    session.setSessionID(QLatin1String(""));
    session.setKVUserInfo(std::make_shared<KVKorvelUserInfo>());
    session.setCurFileListItemDesc(nullptr);
    session.setCurFileInOperation(nullptr);
    session.setCurUploadItemDesc(nullptr);

    KVLoginViewController_WZ *login = korvelAppDelegate::makeLoginScreen();
    if (Window *shown = window()) {
        shown->setRootViewController(login);
        login->view();
        login->accountNameTextField()->setText(QString());
        login->pwdTextField()->setText(QString());
    } else {
        delete login;
    }
}
