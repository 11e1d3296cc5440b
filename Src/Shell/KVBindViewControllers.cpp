#include "Shell/KVBindViewControllers.h"

#include "Analytics/KVAnalyticsEvent.h"
#include "Kit/CustomString.h"
#include "Kit/Function.h"
#include "Kit/Setting.h"
#include "Kit/UI/KVImage.h"
#include "Kit/UI/Msg.h"
#include "Kit/UI/Quip.h"
#include "Kit/UI/jLibAdditions.h"
#include "Model/KVAccountInfo.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TextField.h"
#include "Platform/UI/View.h"
#include "Shell/KVSetupViewController.h"

namespace {
const QString emptyField = QStringLiteral("输入项不能为空");
const QString bound = QStringLiteral("  绑定成功  ");

constexpr int formTop = 24;
constexpr int fieldHeight = 40;
constexpr int fieldGap = 12;
constexpr int maxFormWidth = 400;

Button *makePrimaryButton(const QString &title, QWidget *parent)
{
    auto *button = new Button(Button::Custom, parent);
    button->setTitle(title);
    button->setTitleColor(Qt::white);
    button->setFont(View::boldSystemFont(17));
    button->setBackgroundImage(KVImage::named(QStringLiteral("wz_login_btn_normal.png")));
    button->setBackgroundImage(KVImage::named(QStringLiteral("wz_login_btn_click.png")), Button::Highlighted);
    return button;
}
} // namespace

// ---- What the four screens share

KVBindViewController::KVBindViewController(QString title, QList<Field> fields, QString buttonTitle,
                                           QObject *parent)
    : ViewController(parent)
    , m_title(std::move(title))
    , m_fields(std::move(fields))
    , m_buttonTitle(std::move(buttonTitle))
{}

KVBindViewController::~KVBindViewController() = default;

QWidget *KVBindViewController::loadView()
{
    QWidget *root = ViewController::loadView();
    View::setBackgroundColor(root, QColor(220, 234, 246));
    m_form = new QWidget(root);
    m_form->setObjectName(QStringLiteral("bindForm"));
    for (const Field &wanted : std::as_const(m_fields)) {
        auto *field = new TextField(m_form);
        field->setBorderStyle(TextField::BorderRoundedRect);
        field->setPlaceholderText(wanted.placeholder);
        field->setFont(View::systemFont(16));
        field->setClearButtonMode(TextField::ClearWhileEditing);
        field->setSecureTextEntry(wanted.secure);
        *wanted.field = field;
    }
    m_bindButton = makePrimaryButton(m_buttonTitle, m_form);
    connect(m_bindButton, &Button::clicked, this, [this] { onBind(); });
    addFieldButtons(m_form);
    return root;
}

// The view is made at the window's width and shown at the width of wherever it is put (the
// tablet's master pane is 320 points): the form follows the width it is shown at.
void KVBindViewController::viewDidLayoutSubviews()
{
    if (!m_form)
        return;
    const int width = view()->width();
    const int formWidth = std::max(0, std::min(width - 40, maxFormWidth));
    const int rows = int(m_fields.size());
    View::setFrame(m_form, QRect((width - formWidth) / 2, formTop, formWidth,
                                 rows * (fieldHeight + fieldGap) + 50));
    QList<QRect> frames;
    int y = 0;
    for (const Field &wanted : std::as_const(m_fields)) {
        const QRect frame(0, y, formWidth, fieldHeight);
        View::setFrame(*wanted.field, frame);
        frames << frame;
        y += fieldHeight + fieldGap;
    }
    View::setFrame(m_bindButton, QRect(0, y + 4, formWidth, 42));
    layoutFieldButtons(frames);
}

void KVBindViewController::viewDidLoad()
{
    jLibAdditions::setNavTitle(this, m_title, Qt::white);
    jLibAdditions::setLeftNavBtnItemBackgroundImage(this, KVImage::named(QStringLiteral("wz_nav_leftbtn.png")), 0,
                                                    QStringLiteral("返回"), [this] { onBtnItemBackClick(); });
    // Made with the view, so that every hide has an overlay to hide.
    m_requests.loading();
}

// Pops only from the top of a stack with something beneath it: settings with this screen above it
// pops, while a stack holding this screen alone, or no stack, leads to a dismissal.
void KVBindViewController::onBtnItemBackClick()
{
    NavigationController *navigation = navigationController();
    if (navigation && navigation->viewControllers().size() > 1 && navigation->topViewController() == this)
        navigation->popViewController(true);
    else
        dismissViewController(true);
}

// Read from the shared account for each request, so the screen never holds on to an older code.
QString KVBindViewController::authCode() const
{
    return KVAccountInfo::sharedKVAccountInfo().authCode();
}

void KVBindViewController::toastTop(const QString &text)
{
    Msg::show(text, QuipGravityTop, view());
}

// The screen closes right after its success: the toast stands over the stack, so that it is still
// seen on the screen below.
void KVBindViewController::toastAfterClosing(const QString &text)
{
    NavigationController *navigation = navigationController();
    Msg::show(text, QuipGravityTop, navigation ? navigation->view() : view());
}

// Stops at the first empty field in the caller's order, so one tap gives at most one toast.
bool KVBindViewController::checkNotEmpty(const QList<TextField *> &fields)
{
    for (TextField *field : fields) {
        if (Function::sharedFunction().isEmptyOrNil(field->text())) {
            toastTop(emptyField);
            field->becomeFirstResponder();
            return false;
        }
    }
    return true;
}

// The overlay goes up before the sender runs, so that a refusal, reported by a negative result,
// can take it down here without waiting for a reply. The sender has finished when this returns,
// which is why callers may capture their locals by reference.
void KVBindViewController::send(const std::function<int()> &sender)
{
    m_requests.showBusy();
    if (sender() < 0)
        m_requests.hideBusy();
}

void KVBindViewController::handleBindReply(int status, const KorvelServiceReply &result, TextField *errorFocus,
                                           const std::function<void()> &succeeded)
{
    const KorvelReplyOutcome outcome = KorvelReplyOutcome::of(status, result);
    // Only "error" is refused: any other status shows nothing.
    if (m_requests.replyIsOk(outcome, KVReplyTexts::errorRefusals(), view(), QuipGravityTop))
        succeeded();
    else if (outcome.isError() && errorFocus)
        errorFocus->becomeFirstResponder();
}

void KVBindViewController::onServiceReturnFailed(const QVariant &)
{
    m_requests.hideBusy();
    Msg::show(KorvelNoNetworkMessage(), view());
}

// Looks only at the bottom of the stack. Null without a stack or over another root, such as a file
// list; tellSettings then does nothing and the binding still counts as a success.
KVSetupViewController *KVBindViewController::settingsRoot() const
{
    NavigationController *navigation = navigationController();
    if (!navigation || navigation->viewControllers().isEmpty())
        return nullptr;
    return qobject_cast<KVSetupViewController *>(navigation->viewControllers().constFirst());
}

namespace {
// The settings screen shows the new value in its bindings rows.
void tellSettings(KVSetupViewController *settings, void (KVSetupViewController::*set)(const QString &),
                  const QString &value)
{
    if (!settings)
        return;
    (settings->*set)(value);
    settings->tableView()->reloadData();
}
} // namespace

// ---- Mobile number

KVBindMobileViewController::KVBindMobileViewController(QObject *parent)
    : KVBindViewController(QStringLiteral("手机号绑定"),
                           {{&m_txtMobile, QStringLiteral("手机号")}, {&m_txtCheckCode, QStringLiteral("验证码")}},
                           QStringLiteral("绑定"), parent)
{
    Setting::sharedSetting().AnalyEvent(KVAnalyticsEventKey::mobile_bind_panel);
}

void KVBindMobileViewController::addFieldButtons(QWidget *form)
{
    m_btnCheckCode = makePrimaryButton(QStringLiteral("获取验证码"), form);
    m_btnCheckCode->setFont(View::boldSystemFont(14));
    connect(m_btnCheckCode, &Button::clicked, this, &KVBindMobileViewController::onBtnCheckCodeClick);
}

void KVBindMobileViewController::layoutFieldButtons(const QList<QRect> &fieldFrames)
{
    // The code field leaves room for its button on the right.
    const QRect code = fieldFrames.at(1);
    const int buttonWidth = 110;
    View::setFrame(m_txtCheckCode, code.adjusted(0, 0, -(buttonWidth + 8), 0));
    View::setFrame(m_btnCheckCode, QRect(code.right() + 1 - buttonWidth, code.y(), buttonWidth, code.height()));
}

void KVBindMobileViewController::onBtnCheckCodeClick()
{
    // Goes to the service directly, not through send, so no busy overlay is shown for the SMS
    // code. handleBindReply still hides one when the reply comes, which the early loading() in
    // viewDidLoad allows for.
    Setting::sharedSetting().AnalyEvent(KVAnalyticsEventKey::mb_code);
    // As typed; an empty number is the sender's to refuse.
    webService().Service_Async_GetBindCheckCodeAPI(authCode(), m_txtMobile->text());
}

void KVBindMobileViewController::onServiceReturn_GetBindCheckCode(int status, const KorvelServiceReply &result,
                                                                  const QVariant &)
{
    handleBindReply(status, result, m_txtCheckCode,
                    [this] { toastTop(QStringLiteral("  请注意查收您的手机短信  ")); });
}

void KVBindMobileViewController::onBind()
{
    Setting::sharedSetting().AnalyEvent(KVAnalyticsEventKey::mobile_bind);
    // The focus is given up before the check, which may hand it to an empty field; the other way
    // round it would be lost again at once.
    m_txtMobile->resignFirstResponder();
    m_txtCheckCode->resignFirstResponder();
    // The code is listed first, so with both fields empty the focus goes to the code, not to the
    // number above it.
    if (!checkNotEmpty({m_txtCheckCode, m_txtMobile}))
        return;
    const QString mobile = m_txtMobile->text();
    const QString code = m_txtCheckCode->text();
    send([&] { return webService().Service_Async_BindMobileAPI(authCode(), mobile, code); });
}

void KVBindMobileViewController::onServiceReturn_BindMobile(int status, const KorvelServiceReply &result,
                                                            const QVariant &)
{
    handleBindReply(status, result, m_txtCheckCode, [this] {
        toastAfterClosing(bound);
        tellSettings(settingsRoot(), &KVSetupViewController::setMobile, m_txtMobile->text());
        // Last, since closing takes this screen off the stack that the two calls above look up.
        onBtnItemBackClick();
    });
}

// ---- E-mail address

KVBindEmailViewController::KVBindEmailViewController(QObject *parent)
    : KVBindViewController(QStringLiteral("邮箱绑定"), {{&m_txtEmail, QStringLiteral("邮箱地址")}},
                           QStringLiteral("绑定"), parent)
{
    Setting::sharedSetting().AnalyEvent(KVAnalyticsEventKey::email_bind_panel);
}

void KVBindEmailViewController::onBind()
{
    Setting::sharedSetting().AnalyEvent(KVAnalyticsEventKey::email_bind);
    m_txtEmail->resignFirstResponder();
    if (!checkNotEmpty({m_txtEmail}))
        return;
    const QString email = m_txtEmail->text();
    send([&] { return webService().Service_Async_BindEmailAPI(authCode(), email); });
}

void KVBindEmailViewController::onServiceReturn_BindEmail(int status, const KorvelServiceReply &result,
                                                          const QVariant &)
{
    // Success here means that the mail was sent: the alert still asks the user to activate the
    // binding, while the settings row shows the address already.
    handleBindReply(status, result, m_txtEmail, [this] {
        // The alert outlives the screen, which closes at once.
        Function::sharedFunction().AlertView(QStringLiteral("系统已经发送一封邮件至您的邮箱，请查收并激活绑定"));
        tellSettings(settingsRoot(), &KVSetupViewController::setEmail, m_txtEmail->text());
        onBtnItemBackClick();
    });
}

// ---- Selvane account

KVBindZRBViewController::KVBindZRBViewController(QObject *parent)
    : KVBindViewController(QStringLiteral("Selvane账号绑定"),
                           {{&m_txtZRB, QStringLiteral("Selvane账号")}, {&m_txtPwd, QStringLiteral("密码"), true}},
                           QStringLiteral("绑定"), parent)
{
    Setting::sharedSetting().AnalyEvent(KVAnalyticsEventKey::vxuser_bind_panel);
}

void KVBindZRBViewController::onBind()
{
    Setting::sharedSetting().AnalyEvent(KVAnalyticsEventKey::vxuser_bind);
    m_txtZRB->resignFirstResponder();
    m_txtPwd->resignFirstResponder();
    if (!checkNotEmpty({m_txtZRB, m_txtPwd}))
        return;
    const QString account = m_txtZRB->text();
    const QString password = m_txtPwd->text();
    send([&] { return webService().Service_Async_BindZRBAPI(authCode(), account, password); });
}

void KVBindZRBViewController::onServiceReturn_BindZRB(int status, const KorvelServiceReply &result,
                                                      const QVariant &)
{
    handleBindReply(status, result, m_txtZRB, [this] {
        toastAfterClosing(bound);
        // The profile, if there is one, takes the name trimmed, so " abc " becomes "abc"; the
        // settings row takes it as typed.
        if (KVKorvelUserInfoPtr user = KVAccountInfo::sharedKVAccountInfo().KVUserInfo())
            user->setBindZRB(CustomString::trim(m_txtZRB->text()));
        tellSettings(settingsRoot(), &KVSetupViewController::setZRB, m_txtZRB->text());
        onBtnItemBackClick();
    });
}

// ---- TV account

KVBindTVViewController::KVBindTVViewController(QObject *parent)
    : KVBindViewController(QStringLiteral("电视账号绑定"),
                           {{&m_txtTV, QStringLiteral("电视账号")}, {&m_txtPwd, QStringLiteral("密码"), true}},
                           QStringLiteral("绑定"), parent)
{}

// Follows the Selvane screen step for step but records no analytics event, neither here nor when
// the screen is made.
void KVBindTVViewController::onBind()
{
    m_txtTV->resignFirstResponder();
    m_txtPwd->resignFirstResponder();
    if (!checkNotEmpty({m_txtTV, m_txtPwd}))
        return;
    const QString account = m_txtTV->text();
    const QString password = m_txtPwd->text();
    send([&] { return webService().Service_Async_BindTVAPI(authCode(), account, password); });
}

void KVBindTVViewController::onServiceReturn_BindTV(int status, const KorvelServiceReply &result,
                                                    const QVariant &)
{
    handleBindReply(status, result, m_txtTV, [this] {
        toastAfterClosing(bound);
        // Only the profile is told; no settings row is updated for a TV account. Without a profile
        // the screen still shows its success and closes.
        if (KVKorvelUserInfoPtr user = KVAccountInfo::sharedKVAccountInfo().KVUserInfo())
            user->setBindTV(CustomString::trim(m_txtTV->text()));
        onBtnItemBackClick();
    });
}
