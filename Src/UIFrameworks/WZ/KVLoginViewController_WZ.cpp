/*
 * Shows the login form and runs the chain of requests that leads from an account to the main
 * shell. A tap on the login button, or automatic login with a stored account, starts login(); each
 * successful reply handler then stores what it learnt in the shared session and sends the next
 * request: login, Connect, disk information, root listing. The listing and the root folder's
 * description are kept in the screen until the tab bar or split view replaces it a moment later.
 * Offline mode skips the requests and goes straight to that last step. A failure at any step
 * brings the form back for another try.
 */
#include "UIFrameworks/WZ/KVLoginViewController_WZ.h"

#include "Analytics/KVAnalyticsEvent.h"
#include "Kit/Function.h"
#include "Kit/KVCurInterfaceOrientation.h"
#include "Kit/Setting.h"
#include "Kit/UI/KVImage.h"
#include "Kit/UI/jLibAdditions.h"
#include "Kit/UI/jiOSUIHelper.h"
#include "Model/KVAccountInfo.h"
#include "Platform/Core/KVConfig.h"
#include "Platform/Core/KVLog.h"
#include "Platform/Core/KVMainThread.h"
#include "Platform/Core/KVUserDefaults.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Keyboard.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/View.h"
#include "Platform/UI/Window.h"
#include "Protocol/KorvelReplyOutcome.h"
#include "Protocol/KorvelWebServiceHelper.h"
#include "Platform/Core/KVClientEdition.h"
#include "Shell/KVMainTabs.h"
#include "Shell/KVMainViewSplitViewController.h"
#include "Shell/KVRegViewController.h"
#include "Shell/MainTabViewController.h"
#include "Storage/KorvelAccountHelper.h"
#include "Storage/KorvelDBHelper.h"
#include "Transfer/KVUploadTasksInDBManager.h"
#include "UIFrameworks/WZ/KVWelcomeDetailViewController_WZ.h"

#include <QRegularExpression>

namespace {
// The tag tells willDismissWithButtonIndex which address a confirmed dialog sets; the single
// server button and the private-network button share the first one.
constexpr int setupAlertTag = 100;
constexpr int publicSetupAlertTag = 101;
constexpr int shellDelayMs = 200;

// The vertical centre the form takes while the keyboard is shown; shared by every login screen.
int raisedFormPosition = 0;

// Raising and lowering the form must use the same distance, or it would end up somewhere else
// after the keyboard closes. On a phone the form starts at y 184 and is 250 high, so its centre
// moves from 309 to 219 and back.
int keyboardLift(bool tablet)
{
    return tablet ? 150 : 90;
}

// The tags travel with the requests and come back with the replies. The handlers here compare only
// the file list tag, as the other steps go by the handler that is called.
const QString tagLogin = QStringLiteral("reg");
const QString tagConnect = QStringLiteral("connect");
const QString tagDiskInfo = QStringLiteral("getDiskInfoAPI");
const QString tagFileList = QStringLiteral("getFileListAPI");

// Leading and trailing whitespace and newlines go, then every blank inside.
QString cleanedAccountName(const QString &typed)
{
    // " li ming " becomes "liming". Inside the name only the space character is removed; a tab in
    // the middle stays.
    return typed.trimmed().remove(QLatin1Char(' '));
}

// Addresses are kept as "host" or "host:port": a typed scheme is dropped wherever it stands.
QString withoutScheme(QString address)
{
    // login() puts its own scheme in front of the stored address, so one left in would appear
    // twice. The match ignores case, and the expression is compiled once because it is static.
    static const QRegularExpression scheme(QStringLiteral("https?://"),
                                           QRegularExpression::CaseInsensitiveOption);
    return address.remove(scheme);
}

Button *makeTextButton(const QString &title, QWidget *parent)
{
    auto *button = new Button(Button::Custom, parent);
    button->setTitle(title);
    button->setTitleColor(QColor(0x2f, 0x7d, 0xb3));
    button->setTitleColor(QColor(0x9a, 0xa6, 0xb2), Button::Highlighted);
    button->setFont(View::systemFont(14));
    return button;
}

TextField *makeField(const QString &placeholder, QWidget *parent)
{
    auto *field = new TextField(parent);
    field->setBorderStyle(TextField::BorderRoundedRect);
    field->setPlaceholderText(placeholder);
    field->setFont(View::systemFont(16));
    return field;
}
} // namespace

// The form's layout follows the device alone, not the current size of the window.
QString KVLoginViewController_WZ::layoutForDevice()
{
    return Device::isTablet() ? tabletLayout : phoneLayout;
}

KVLoginViewController_WZ::KVLoginViewController_WZ(const QString &nibName, QObject *parent)
    : ViewController(parent)
    , m_nibName(nibName)
    , m_helper(KorvelAccountHelper::sharedKorvelAccountHelper())
{}

KVLoginViewController_WZ::~KVLoginViewController_WZ()
{
    // The screen owns the address dialog, which is created on demand; deleting a null pointer here
    // does nothing.
    delete m_setupAlertView;
}

// The form's widgets are built together with the root view because viewDidLoad shows, hides and
// fills them straight away.
QWidget *KVLoginViewController_WZ::loadView()
{
    QWidget *root = ViewController::loadView();
    View::setBackgroundColor(root, QColor(0xea, 0xf3, 0xfa));
    buildForm(root);
    return root;
}

// The layout: the mark and the name at the top, the form below, the same on both devices but
// for the width of the screen.
void KVLoginViewController_WZ::buildForm(QWidget *root)
{
    // Positions are worked out once from the root's width and are not updated here later. On a
    // 320-point phone the mark starts at (320 - 80) / 2 = 120 and the form at (320 - 280) / 2 =
    // 20.
    const bool tablet = isTabletLayout();
    const int width = root->width();
    const int formWidth = tablet ? 360 : 280;
    const int top = tablet ? 150 : 44;

    auto *mark = new ImageView(KVImage::named(QStringLiteral("wz_myfile")), root);
    mark->setContentMode(ImageView::ScaleAspectFit);
    View::setFrame(mark, QRect((width - 80) / 2, top, 80, 80));
    auto *name = new Label(KVConfig::shared().displayName(), root);
    name->setFont(View::boldSystemFont(24));
    name->setTextColor(QColor(0x2f, 0x7d, 0xb3));
    name->setAlignment(Qt::AlignCenter);
    View::setFrame(name, QRect(0, top + 88, width, 32));
    // Kept so the keyboard handlers can hide the mark and the name while the raised form needs
    // their space.
    m_headerViews = {mark, name};

    // The fields and buttons share this one parent so that they move as a unit with the keyboard.
    // The toasts are shown over it as well.
    m_dynamicView = new QWidget(root);
    View::setFrame(m_dynamicView, QRect((width - formWidth) / 2, top + 140, formWidth, 250));

    m_accountNameTextField = makeField(QStringLiteral("帐号"), m_dynamicView);
    View::setFrame(m_accountNameTextField, QRect(0, 0, formWidth, 40));
    m_pwdTextField = makeField(QStringLiteral("密码"), m_dynamicView);
    View::setFrame(m_pwdTextField, QRect(0, 50, formWidth, 40));
    // This field overlaps the login button, at y 100 to 140 against 106 to 148, so it must stay
    // hidden; prepareUI hides it, and addresses are entered through a dialog.
    m_networkAddressTextField = makeField(QStringLiteral("服务器地址"), m_dynamicView);
    View::setFrame(m_networkAddressTextField, QRect(0, 100, formWidth, 40));

    m_btnLogin = new Button(Button::Custom, m_dynamicView);
    m_btnLogin->setTitle(QStringLiteral("登录"));
    m_btnLogin->setTitleColor(Qt::white);
    m_btnLogin->setFont(View::boldSystemFont(17));
    m_btnLogin->setBackgroundImage(KVImage::named(QStringLiteral("wz_login_btn_normal.png")));
    m_btnLogin->setBackgroundImage(KVImage::named(QStringLiteral("wz_login_btn_click.png")),
                                   Button::Highlighted);
    // The disabled picture appears while a login started by the button is running, between
    // disableViews and enableViews.
    m_btnLogin->setBackgroundImage(KVImage::named(QStringLiteral("wz_login_btn_disable.png")),
                                   Button::Disabled);
    View::setFrame(m_btnLogin, QRect(0, 106, formWidth, 42));

    // Two buttons with a gap of 20 between them: with a form width of 280 each is 130 wide, and
    // the right one starts at 150.
    const int half = (formWidth - 20) / 2;
    m_btnReg = makeTextButton(QStringLiteral("注册新帐号"), m_dynamicView);
    View::setFrame(m_btnReg, QRect(0, 158, half, 30));
    m_btnResetPwd = makeTextButton(QStringLiteral("忘记密码"), m_dynamicView);
    View::setFrame(m_btnResetPwd, QRect(formWidth - half, 158, half, 30));
    // The single server button uses the same row as the private and public pair, so the two kinds
    // must not be visible together.
    m_btnSetup = makeTextButton(QStringLiteral("服务器设置"), m_dynamicView);
    View::setFrame(m_btnSetup, QRect(0, 198, formWidth, 30));
    m_btnSetupPrivateNet = makeTextButton(QStringLiteral("内网服务器"), m_dynamicView);
    View::setFrame(m_btnSetupPrivateNet, QRect(0, 198, half, 30));
    m_btnSetupPublicNet = makeTextButton(QStringLiteral("外网服务器"), m_dynamicView);
    View::setFrame(m_btnSetupPublicNet, QRect(formWidth - half, 198, half, 30));
    // The layout shows the server buttons only where the edition uses them.
    m_btnSetupPrivateNet->hide();
    m_btnSetupPublicNet->hide();

    connect(m_btnLogin, &Button::clicked, this, &KVLoginViewController_WZ::onBtnLoginClick);
    connect(m_btnSetup, &Button::clicked, this, &KVLoginViewController_WZ::onBtnSetupClick);
    connect(m_btnReg, &Button::clicked, this, &KVLoginViewController_WZ::onBtnRegClick);
    connect(m_btnResetPwd, &Button::clicked, this, &KVLoginViewController_WZ::onBtnResetPwdClick);
    connect(m_btnSetupPrivateNet, &Button::clicked, this,
            &KVLoginViewController_WZ::onBtnSetupPrivateNetClick);
    connect(m_btnSetupPublicNet, &Button::clicked, this, &KVLoginViewController_WZ::onBtnSetupPublicNetClick);
}

void KVLoginViewController_WZ::viewDidLoad()
{
    // There is no navigation controller when the screen itself is the window's root, so the bars
    // are hidden only if one exists.
    if (NavigationController *navigation = navigationController()) {
        navigation->setNavigationBarHidden(true);
        navigation->setToolbarHidden(true);
    }
    // Tied to the view: a screen replaced as the window's root loses its view before it goes, and
    // a keyboard change in between must not move the form's gone widgets.
    connect(&Keyboard::shared(), &Keyboard::willShow, view(), [this] { keyboardWillShow(); });
    connect(&Keyboard::shared(), &Keyboard::willHide, view(), [this] { keyboardWillHide(); });

    // Describes the root folder that the shell opens. The folder id and the root mark are added
    // when the disk information arrives, and the finished description becomes the session's
    // current folder and upload target.
    m_curDesc = std::make_shared<KVFileListItemDesc>();
    m_curDesc->setType(1);
    m_curDesc->setFullPath(QStringLiteral("/"));
    m_curDesc->setImage(KVImage::named(QStringLiteral("wz_myfile")).toImage());
    m_curDesc->setItemName(QLatin1String(""));
    KVKorvelUserInfoPtr user = KVAccountInfo::sharedKVAccountInfo().KVUserInfo();
    // "0" is the id under which the root folder is listed later in the chain.
    user->setMyStorageDirID(QStringLiteral("0"));

    m_btnReg->show();
    m_btnResetPwd->show();
    m_btnSetup->hide();
    // Only this edition works with separate private and public server addresses, so only it shows
    // the two buttons.
    if (KVClientEditionIs(QLatin1String("Falvik"))) {
        m_btnSetupPrivateNet->show();
        m_btnSetupPublicNet->show();
    }

    const bool accountStored = m_helper.loadAccount();
    if (accountStored) {
        // Rows belong to the server's name of the user: offline mode finds them under the name
        // its last login remembered.
        const QString serverName = KorvelAccountHelper::serverUserName(m_helper.curName());
        // Without a remembered server name, as when no Connect has succeeded yet for this account,
        // the stored login name is used.
        user->setUserName(serverName.isEmpty() ? m_helper.curName() : serverName);
        // The picture exists only when an account is stored, which is why the failure handlers
        // test the pointer before hiding it.
        m_loadImageView = new ImageView(view());
        if (jiOSUIHelper::isiPadDevice()) {
            View::setFrame(m_loadImageView, QRect(0, -20, 1024, 768));
            m_loadImageView->setImage(KVImage::named(QStringLiteral("Default-Landscape~ipad.png")));
        } else if (Device::screenSize(Device::Portrait).height() >= 568) {
            View::setFrame(m_loadImageView, QRect(0, -20, 320, 568));
            m_loadImageView->setImage(KVImage::named(QStringLiteral("Default-568h.png")));
        } else {
            View::setFrame(m_loadImageView, QRect(0, -20, 320, 480));
            m_loadImageView->setImage(KVImage::named(QStringLiteral("Default.png")));
        }
        // Automatic login covers the form with the launch picture and uses the stored name and
        // password as they are, without the field checks of onBtnLoginClick. The failure handlers
        // hide the picture again, which uncovers the form.
        if (m_isAutoLogin) {
            View::addSubview(view(), m_loadImageView);
            if (Function::sharedFunction().checkInternet())
                login();
            else
                enterOfflineMode();
        } else {
            m_loadImageView->hide();
        }
    }
    // Runs for each start, including one where the login is already under way, so the form is
    // filled and ready if the chain fails and the picture goes.
    prepareUI(accountStored);
}

void KVLoginViewController_WZ::viewDidAppear(bool)
{
    // The keyboard comes only when a person taps a field, not with the window. The view takes no
    // focus from clicks: a press on a button must leave the keyboard, and so the form, in place.
    view()->setFocus();
}

// Sets how the fields behave and fills in a stored account. It must run while the form is in its
// resting place, because the raised position is measured from there.
void KVLoginViewController_WZ::prepareUI(bool accountStored)
{
    m_accountNameTextField->setClearButtonMode(TextField::ClearWhileEditing);
    m_accountNameTextField->setReturnKeyType(TextField::ReturnNext);
    m_accountNameTextField->setDelegate(this);
    m_pwdTextField->setClearButtonMode(TextField::ClearWhileEditing);
    m_pwdTextField->setSecureTextEntry(true);
    m_pwdTextField->setReturnKeyType(TextField::ReturnDone);
    m_pwdTextField->setDelegate(this);

    // Taken once, before the keyboard can move the form. Measured while the form was raised, it
    // would lift the form a second time and bring it back too high.
    raisedFormPosition = int(View::center(m_dynamicView).y()) - keyboardLift(isTabletLayout());

    if (accountStored) {
        m_accountNameTextField->setText(m_helper.curName());
        m_pwdTextField->setText(m_helper.curPwd());
    }
    m_networkAddressTextField->hide();
}

void KVLoginViewController_WZ::onBtnLoginClick()
{
    // The checks go from the general to the particular: a server address, then the network, then
    // the fields. Without an address there is nowhere to send a login, so that is reported first.
    if (Function::sharedFunction().isEmptyOrNil(m_helper.curNetworkAddress())) {
        m_accountNameTextField->resignFirstResponder();
        m_pwdTextField->resignFirstResponder();
        KVScreenRequests::toast(QStringLiteral("  请先设置服务器  "), m_dynamicView);
        return;
    }
    if (!Function::sharedFunction().checkInternet()) {
        enterOfflineMode();
        return;
    }
    // The check runs on the name as it will be sent, so blanks alone count as no name.
    const QString name = cleanedAccountName(m_accountNameTextField->text());
    if (!checkAccountPwd(name, m_pwdTextField->text()))
        return;
    // Keeps a second tap from starting another chain while this one runs. The fields come back
    // through enableViews on each failure and after the listing.
    disableViews();
    // The name and password must be in the helper before login(), which reads them from there and
    // not from the fields. They are saved only once the server has accepted them.
    m_helper.setCurName(name);
    m_helper.setCurPwd(m_pwdTextField->text());
    // Shows the name as it is sent, so the user sees any blanks that were removed.
    m_accountNameTextField->setText(name);
    login();
}

// Expects the cleaned name. The password is taken as typed, so blanks count as characters in it.
// When one entry is missing, the focus goes to its field; when both are, only the message appears.
bool KVLoginViewController_WZ::checkAccountPwd(const QString &name, const QString &pwd)
{
    if (name.isEmpty() && pwd.isEmpty()) {
        KVScreenRequests::toast(QStringLiteral("  请填写帐号和密码  "), m_dynamicView);
        return false;
    }
    if (name.isEmpty()) {
        KVScreenRequests::toast(QStringLiteral("  请填写帐号  "), m_dynamicView);
        m_accountNameTextField->becomeFirstResponder();
        return false;
    }
    if (pwd.isEmpty()) {
        KVScreenRequests::toast(QStringLiteral("  请填写密码  "), m_dynamicView);
        m_pwdTextField->becomeFirstResponder();
        return false;
    }
    return true;
}

// Leads to the same shell as a completed login, but without any request of the chain.
void KVLoginViewController_WZ::enterOfflineMode()
{
    Function::sharedFunction().AlertView(QStringLiteral("现在检测不到网络连接，现在进入离线模式"));
    scheduleShell();
}

void KVLoginViewController_WZ::scheduleShell()
{
    // Showing the shell replaces this screen as the window's root. The delay lets the handler that
    // asked for it finish first; the listing handler, for one, still enables the form's fields
    // after this call.
    afterDelay(shellDelayMs, this, [this] {
        if (jiOSUIHelper::isiPadDevice())
            presentSplitViewController();
        else
            presentTabBarViewController();
    });
}

// Every shell starts the upload queue; the engine keeps to one worker however often it is run.
// A log-out stops the user's rows; this start queues them again even when an offline shell of this
// process left the queue running.
void KVLoginViewController_WZ::startUploadQueue()
{
    KVUploadTasksInDBManager &queue = KVUploadTasksInDBManager::sharedKVUploadTasksInDBManager();
    queue.run();
    queue.resumeForLogin();
}

// Step 1: the addresses, then the login request.
void KVLoginViewController_WZ::login()
{
    const QString server = m_helper.curNetworkAddress();
    m_helper.setCurServerAPI(QStringLiteral("http://SERVERURL/%1/rest/api")
                                 .arg(QStringLiteral("orxproxy"))
                                 .replace(QStringLiteral("SERVERURL"), server));
    const QString loginTemplate = QStringLiteral("http://%1/%2/rest/user/login");
    QString loginURL = loginTemplate.arg(server, QStringLiteral("orxauth"));
    if (KVClientEditionIs(QLatin1String("Falvik"))) {
        // Only whether anything answers matters: without an answer the public address is used.
        const KVHttpRequest::Ptr probe = KVHttpRequest::make("GET", loginURL.toUtf8());
        probe->setTimeout(10000);
        // Synchronous, so the login request below waits until the probe has been answered or has
        // timed out.
        probe->startSync();
        if (probe->failed()) {
            kvLog(QStringLiteral("没有网络"));
            loginURL = loginTemplate.arg(m_helper.curPublicAddress(), QStringLiteral("orxauth"));
        } else {
            kvLog(QStringLiteral("网络是通的"));
        }
    }
    // The login address must be set before the request on the next line is sent. That request is
    // asynchronous, and the chain goes on in onServiceReturn_Login.
    KorvelWebServiceHelper::setCommCtrlURL(loginURL);
    m_requests.service().Service_ASync_LoginWZ(m_helper.curName(), m_helper.curPwd(), tagLogin);
}

// By hand, not KVScreenRequests::replyIsOk: the chain's overlay is the launch picture, and the fields
// come back after the toast.
void KVLoginViewController_WZ::failChain(const QString &toast)
{
    if (m_loadImageView)
        m_loadImageView->hide();
    KVScreenRequests::toast(toast, m_dynamicView);
    enableViews();
}

// Callers pass __LINE__ themselves so the log names the step that failed; used in here, the macro
// would give this function's line each time.
void KVLoginViewController_WZ::logServiceFailure(int line)
{
    kvLog(QStringLiteral("(File:%1 Line:%2) WebService is failed !")
              .arg(QStringLiteral("Src/UIFrameworks/WZ/KVLoginViewController_WZ"))
              .arg(line));
}

// Step 3: the login reply; Connect runs inside it.
void KVLoginViewController_WZ::onServiceReturn_Login(int status, const KorvelServiceReply &result,
                                                     const QVariant &)
{
    const KorvelReplyOutcome outcome = KorvelReplyOutcome::of(status, result);
    // A reply can be well-formed and still refuse the account, so "ok" also needs a success text
    // of exactly "true"; a missing one counts as a refusal. This is tested before the general
    // check below, which handles replies that are neither ok nor an error.
    const bool wrongAccount =
        outcome.isError() ||
        (outcome.isOk() && KorvelReply::textAt(result, u"result_info/success") != QLatin1String("true"));
    if (wrongAccount) {
        // Does not use failChain, because a refusal also clears the password and puts the focus in
        // its field for a new attempt.
        if (m_loadImageView)
            m_loadImageView->hide();
        KVScreenRequests::toast(QStringLiteral("  帐号或密码错误  "), m_dynamicView);
        m_pwdTextField->setText(QString());
        enableViews(); // a disabled field cannot take the focus
        m_pwdTextField->becomeFirstResponder();
        return;
    }
    // Neither "ok" nor "error" is no answer the chain can go on with: as a failed status.
    if (!outcome.isOk()) {
        failChain(QStringLiteral("  无法获得云服务  "));
        return;
    }
    KVAccountInfo &session = KVAccountInfo::sharedKVAccountInfo();
    // The typed name stands in for now; the Connect reply replaces it with the server's own name
    // for the user.
    session.KVUserInfo()->setUserName(m_helper.curName());
    KorvelDBHelper::createDBIfNotExist();
    // Reached only after the server accepted the login, so a mistyped password does not overwrite
    // the stored account.
    m_helper.saveAccount();
    // This code serves as the session id, which Connect exchanges for the auth code that the later
    // requests carry.
    const QString sessionID = KorvelReply::textAt(result, u"result_info/code");
    session.setSessionID(sessionID);
    m_requests.service().Service_Async_Connect(sessionID, tagConnect);
}

// Step 4: the Connect reply.
void KVLoginViewController_WZ::onServiceReturn_Connect(int status, const KorvelServiceReply &result,
                                                       const QVariant &)
{
    const KorvelReplyOutcome outcome = KorvelReplyOutcome::of(status, result);
    // An error reply shows the server's own message, while a reply that is neither ok nor an error
    // gets a fixed text.
    if (outcome.isError()) {
        logServiceFailure(__LINE__);
        failChain(outcome.message());
        return;
    }
    if (!outcome.isOk()) {
        logServiceFailure(__LINE__);
        failChain(QStringLiteral("  无法获得我的云服务  "));
        return;
    }
    const KorvelReplyNode user = KorvelReplyNode::root(result).child(u"user_info");
    KVAccountInfo &session = KVAccountInfo::sharedKVAccountInfo();
    const KVKorvelUserInfoPtr profile = session.KVUserInfo();
    session.setAuthCode(user.textAt(u"connect_code"));
    profile->setUserID(user.textAt(u"user_id"));
    profile->setUserName(user.textAt(u"user_name"));
    // Remembered under the login name, so that the next start can find the user's rows before any
    // request has been answered; viewDidLoad reads it back.
    KorvelAccountHelper::setServerUserName(m_helper.curName(), profile->userName());
    Setting::sharedSetting().AnalyEvent(KVAnalyticsEventKey::login);
    m_requests.service().Service_Async_GetDiskInfoAPI(session.authCode(), true, tagDiskInfo);
    if (KVClientEditionIs(QLatin1String("Brenmo"))) {
        profile->setBindZRB(QStringLiteral("YES"));
        profile->setBindTV(QStringLiteral("YES"));
    }
}

// Step 5: the disk information, then the root folder's listing.
void KVLoginViewController_WZ::onServiceReturn_GetDiskInfo(int status, const KorvelServiceReply &result,
                                                           const QVariant &)
{
    const KorvelReplyOutcome outcome = KorvelReplyOutcome::of(status, result);
    // Kept apart from the check below because a failed HTTP exchange gets a fixed text, while a
    // service error brings a message of its own to show.
    if (outcome.isHttpFailure()) {
        logServiceFailure(__LINE__);
        failChain(QStringLiteral("  无法获得我的云服务  "));
        return;
    }
    if (!outcome.isOk()) {
        logServiceFailure(__LINE__);
        // An expired account gets a text that tells the user how to renew; other errors show the
        // message from the reply.
        failChain(outcome.hasCode(KorvelServiceErrorCode::AccountExpired)
                      ? QStringLiteral("您的帐号已到期，请登录PC网页版进行续费")
                      : outcome.message());
        return;
    }
    KVAccountInfo &session = KVAccountInfo::sharedKVAccountInfo();
    const KVKorvelUserInfoPtr profile = session.KVUserInfo();
    // The listing request below needs both the disk id from this reply and the folder id, so they
    // are stored first.
    profile->setDiskID(KorvelReply::textAt(result, u"disk/id"));
    profile->setMyStorageDirID(QStringLiteral("0"));
    // Completes the root description begun in viewDidLoad, before the listing handler hands it to
    // the session.
    m_curDesc->setDirID(profile->myStorageDirID());
    m_curDesc->setIsRoot(true);
    m_requests.service().Service_Async_GetFileListAPI(session.authCode(), profile->diskID(),
                                              profile->myStorageDirID(), true, tagFileList);
}

// Step 6: the root listing; the shell follows 0.2 seconds later.
void KVLoginViewController_WZ::onServiceReturn_GetFileList(int status, const KorvelServiceReply &result,
                                                           const QVariant &tag)
{
    const KorvelReplyOutcome outcome = KorvelReplyOutcome::of(status, result);
    // This handler makes the same split as the step before, but a service error shows a general
    // text here and not the reply's message.
    if (outcome.isHttpFailure()) {
        failChain(KorvelNoNetworkMessage());
        return;
    }
    if (!outcome.isOk()) {
        failChain(QStringLiteral(" 获取文件目录发生错误，请重试 "));
        return;
    }
    // Only the listing asked for by the login chain may open the shell; a reply with another tag
    // just enables the fields.
    if (tag.toString() == tagFileList) {
        // Kept in the screen because the shell is built later, from the delayed call, which hands
        // these items to the tabs as the first folder's content.
        m_items = KorvelWebServiceHelper::parseGetFileListResult(result);
        KVAccountInfo &session = KVAccountInfo::sharedKVAccountInfo();
        session.setCurFileListItemDesc(m_curDesc);
        session.setCurUploadItemDesc(m_curDesc);
        scheduleShell();
    }
    enableViews();
}

// Ends the chain whichever request failed. It hides the launch picture too, since an automatic
// login may have been running behind it.
void KVLoginViewController_WZ::onServiceReturnFailed(const QVariant &)
{
    enableViews();
    KVScreenRequests::toast(QStringLiteral("  网络链接发生错误  "), m_dynamicView);
    view()->show();
    if (m_loadImageView)
        m_loadImageView->hide();
}

// Only the two fields and the login button are locked. Registration, password reset and the server
// settings can still be used while a login runs.
void KVLoginViewController_WZ::disableViews()
{
    m_accountNameTextField->setEnabled(false);
    m_pwdTextField->setEnabled(false);
    m_btnLogin->setEnabled(false);
}

void KVLoginViewController_WZ::enableViews()
{
    m_accountNameTextField->setEnabled(true);
    m_pwdTextField->setEnabled(true);
    m_btnLogin->setEnabled(true);
}

// Step 7, phone: the tab bar replaces the login screen.
void KVLoginViewController_WZ::presentTabBarViewController()
{
    // Called after a delay, in which the user may have gone on to registration or password reset.
    // A screen that is no longer in a window must not replace the new root, so it stops here.
    Window *shown = window();
    if (!shown)
        return;
    auto *tabs = new MainTabViewController;
    // The tabs take the items and the root description before the switch. After it nothing reads
    // this screen's own data, because it is no longer the window's root.
    KVInstallMainTabs(tabs, false, m_items, m_curDesc);
    shown->setRootViewController(tabs);
    startUploadQueue();
    KVApplyOfflineMode(tabs);
}

// Step 7, tablet: the split view replaces the login screen.
void KVLoginViewController_WZ::presentSplitViewController()
{
    Window *shown = window();
    if (!shown)
        return;
    auto *split = new KVMainViewSplitViewController;
    auto *master = new TabBarController;
    KVInstallMainTabs(master, true, m_items, m_curDesc);
    auto *detail = new NavigationController(new KVWelcomeDetailViewController_WZ);
    master->setSelectedIndex(1);
    master->setSelectedIndex(0);
    split->setViewControllers({master, detail});
    shown->setRootViewController(split);
    // The panes fill a width of 1024 with a one-point gap: 0 to 320 for the tabs, then 321 + 703 =
    // 1024 for the detail. The frames are set after the split view has become the root, and
    // layoutPanes follows them.
    View::setFrame(master->view(), QRect(0, 0, 320, 768));
    View::setFrame(detail->view(), QRect(321, 0, 703, 768));
    split->layoutPanes();
    startUploadQueue();
    KVApplyOfflineMode(master);
}

bool KVLoginViewController_WZ::shouldAutorotateToInterfaceOrientation(int orientation)
{
    return KVAcceptMainOrientation(orientation);
}

int KVLoginViewController_WZ::supportedInterfaceOrientations()
{
    // Phones stay in portrait, while tablets may turn to any orientation.
    return Device::isTablet() ? Device::MaskAll : Device::MaskPortrait;
}

// Return in the name field moves on to the password. In the password field it only closes the
// keyboard; the login itself needs the button.
bool KVLoginViewController_WZ::textFieldShouldReturn(TextField *field)
{
    if (field == m_accountNameTextField) {
        m_pwdTextField->becomeFirstResponder();
        return true;
    }
    if (field == m_pwdTextField) {
        m_pwdTextField->resignFirstResponder();
        return true;
    }
    return false;
}

void KVLoginViewController_WZ::keyboardWillShow()
{
    for (QWidget *header : std::as_const(m_headerViews))
        header->hide();
    // Moves to a fixed position rather than by a distance, so a second notification while the
    // keyboard is already up does not lift the form further.
    View::animate(300, [this] {
        View::setCenter(m_dynamicView, QPointF(View::center(m_dynamicView).x(), raisedFormPosition));
    });
}

void KVLoginViewController_WZ::keyboardWillHide()
{
    View::animate(300, [this] {
        // Adds back the lift that prepareUI subtracted: on a phone 219 + 90 = 309, the centre the
        // form had at first.
        View::setCenter(m_dynamicView, QPointF(View::center(m_dynamicView).x(),
                                               raisedFormPosition + keyboardLift(isTabletLayout())));
    });
    for (QWidget *header : std::as_const(m_headerViews))
        header->show();
}

void KVLoginViewController_WZ::onBtnRegClick()
{
    // Replaces the root rather than pushing, so registration does not depend on a navigation
    // controller; without a window the tap does nothing.
    if (Window *shown = window())
        shown->setRootViewController(new KVRegViewController);
}

void KVLoginViewController_WZ::onBtnResetPwdClick()
{
    if (Window *shown = window())
        shown->setRootViewController(new KVResetPwdViewController);
}

void KVLoginViewController_WZ::onBtnSetupClick()
{
    showAddressDialog(QStringLiteral("请输入服务器地址"), setupAlertTag, m_helper.curNetworkAddress());
}

void KVLoginViewController_WZ::onBtnSetupPrivateNetClick()
{
    // Same tag and same address as the single server button: the private address is the main one
    // that login() uses, and only the title differs.
    showAddressDialog(QStringLiteral("请输内网服务器地址"), setupAlertTag, m_helper.curNetworkAddress());
}

void KVLoginViewController_WZ::onBtnSetupPublicNetClick()
{
    const bool hasServer = !m_helper.curNetworkAddress().isEmpty();
    // The stored public address is offered for editing only once a main server address is set;
    // before that the dialog opens empty.
    showAddressDialog(QStringLiteral("请输入外网服务器地址"), publicSetupAlertTag,
                      hasServer ? m_helper.curPublicAddress() : QString());
}

void KVLoginViewController_WZ::showAddressDialog(const QString &title, int tag, const QString &prefill)
{
    // One dialog at a time: the earlier one goes before the member is pointed at its successor, so
    // it is neither leaked nor left to report a late answer.
    delete m_setupAlertView;
    m_setupAlertView = jLibAdditions::alertWithFieldText(title, QString(), this, QStringLiteral("取消"),
                                                         {QStringLiteral("确定")});
    // Tag and text are set before the dialog is shown, since the dismiss handler depends on the
    // tag to know which address was meant.
    m_setupAlertView->setTag(tag);
    m_setupAlertView->textFieldAtIndex(0)->setText(prefill);
    m_setupAlertView->show();
}

void KVLoginViewController_WZ::willDismissWithButtonIndex(AlertView *alert, int buttonIndex)
{
    // Index 1 is the confirming button. Cancelling, or an alert other than the current address
    // dialog, changes nothing.
    if (alert != m_setupAlertView || buttonIndex != 1)
        return;
    const QString typed = alert->textFieldAtIndex(0)->text().trimmed();
    if (Function::sharedFunction().isEmptyOrNil(typed)) {
        Function::sharedFunction().AlertView(QStringLiteral("输入项不能为空"));
        return;
    }
    const QString address = withoutScheme(typed);
    if (alert->tag() == setupAlertTag) {
        m_helper.setCurNetworkAddress(address);
        // The key carries the edition, so each edition keeps an address of its own: for "Falvik"
        // it is "NetworkAddress_Falvik". The value is read back from the helper, so what is stored
        // matches what the session uses.
        KVUserDefaults::setValue(QStringLiteral("NetworkAddress_%1").arg(KVClientEdition()),
                                 m_helper.curNetworkAddress());
    } else {
        // Reached with the public tag. This address is the one login() falls back to when the
        // probe of the main server fails.
        m_helper.setCurPublicAddress(address);
        KVUserDefaults::setValue(QStringLiteral("PublicAddress_%1").arg(KVClientEdition()),
                                 m_helper.curPublicAddress());
    }
}
