#include "Shell/KVRegViewController.h"

#include "Kit/CustomString.h"
#include "Kit/UI/KVImage.h"
#include "Kit/UI/Msg.h"
#include "Kit/UI/Quip.h"
#include "Platform/Core/KVLog.h"
#include "Platform/UI/BarItems.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/View.h"
#include "Platform/UI/Window.h"
#include "Shell/MainTabViewController.h"
#include "UIFrameworks/WZ/KVLoginViewController_WZ.h"

#include <QDebug>

namespace {
// Tags sent with the two registration requests. The replies are not told apart by them here, as
// each kind arrives in its own method.
const QString regTag = QStringLiteral("reg");
const QString regCheckNumTag = QStringLiteral("reg_checknum");

TextField *makeField(const QString &placeholder, QWidget *parent)
{
    auto *field = new TextField(parent);
    field->setBorderStyle(TextField::BorderRoundedRect);
    field->setPlaceholderText(placeholder);
    field->setFont(View::systemFont(16));
    field->setClearButtonMode(TextField::ClearWhileEditing);
    return field;
}

// The font set here is a default: the code button gets a smaller one after it is made.
Button *makeButton(const QString &title, bool primary, QWidget *parent)
{
    auto *button = new Button(Button::Custom, parent);
    button->setTitle(title);
    if (primary) {
        button->setTitleColor(Qt::white);
        button->setFont(View::boldSystemFont(16));
        button->setBackgroundImage(KVImage::named(QStringLiteral("wz_login_btn_normal.png")));
        button->setBackgroundImage(KVImage::named(QStringLiteral("wz_login_btn_click.png")), Button::Highlighted);
    } else {
        button->setTitleColor(QColor(0x2f, 0x7d, 0xb3));
        button->setTitleColor(QColor(0x9a, 0xa6, 0xb2), Button::Highlighted);
        button->setFont(View::systemFont(15));
    }
    return button;
}

QString replyDescription(const KorvelServiceReply &reply)
{
    QString text;
    // Borrows the reply's debug output as log text. The temporary stream ends with this statement,
    // so the text is complete when it is returned.
    QDebug(&text).noquote() << reply;
    return text;
}
} // namespace

// ---- The shared form

KVSmsAccountViewController::KVSmsAccountViewController(QString nibName, Texts texts, QObject *parent)
    : ViewController(parent)
    , m_nibName(std::move(nibName))
    , m_texts(std::move(texts))
{}

KVSmsAccountViewController::~KVSmsAccountViewController() = default;

QWidget *KVSmsAccountViewController::loadView()
{
    QWidget *root = ViewController::loadView();
    // The layout follows the name's ending, not the device. viewDidLoad() tests the same ending
    // for the bar's look, so the two tests must stay alike.
    const bool tablet = m_nibName.endsWith(QLatin1String("_iPad"));
    const int width = root->width();

    // Everything stands in the background view, so that its toasts come above the form.
    m_imgv = new ImageView(root);
    m_imgv->setUserInteractionEnabled(true);
    View::setFrame(m_imgv, View::bounds(root));
    View::setAutoresizingMask(m_imgv, View::FlexibleWidth | View::FlexibleHeight);
    View::setBackgroundColor(m_imgv, QColor(0xea, 0xf3, 0xfa));

    m_navbar = new NavigationBar(m_imgv);
    View::setFrame(m_navbar, QRect(0, 0, width, NavigationBar::barHeight));
    View::setAutoresizingMask(m_navbar, View::FlexibleWidth);
    navigationItem()->setTitle(m_texts.title);
    m_navbar->showItem(navigationItem(), QString(), nullptr);

    // Centred by halving what is left: a 320 wide phone view gives (320 - 280) / 2 = 20 on each
    // side. The flexible margins keep it centred when the width changes.
    const int formWidth = tablet ? 360 : 280;
    auto *form = new QWidget(m_imgv);
    View::setFrame(form, QRect((width - formWidth) / 2, tablet ? 140 : 70, formWidth, 300));
    View::setAutoresizingMask(form, View::FlexibleLeftMargin | View::FlexibleRightMargin);

    m_txtTel = makeField(QStringLiteral("手机号"), form);
    View::setFrame(m_txtTel, QRect(0, 0, formWidth, 40));
    // On the phone the code field gets 280 - 110 - 8 = 162, and the button starts at 170 after a
    // gap of 8.
    const int validateWidth = 110;
    m_txtValidate = makeField(QStringLiteral("短信验证码"), form);
    View::setFrame(m_txtValidate, QRect(0, 50, formWidth - validateWidth - 8, 40));
    m_btnValidate = makeButton(QStringLiteral("获取验证码"), true, form);
    m_btnValidate->setFont(View::boldSystemFont(14));
    View::setFrame(m_btnValidate, QRect(formWidth - validateWidth, 50, validateWidth, 40));
    m_txtPWd = makeField(QStringLiteral("密码(6-16位)"), form);
    View::setFrame(m_txtPWd, QRect(0, 100, formWidth, 40));
    m_txtPwdConfirm = makeField(QStringLiteral("确认密码"), form);
    View::setFrame(m_txtPwdConfirm, QRect(0, 150, formWidth, 40));
    m_btnMain = makeButton(m_texts.mainButton, true, form);
    View::setFrame(m_btnMain, QRect(0, 204, formWidth, 42));
    m_btnCancel = makeButton(QStringLiteral("返回登录"), false, form);
    View::setFrame(m_btnCancel, QRect(0, 256, formWidth, 30));

    connect(m_btnValidate, &Button::clicked, this, &KVSmsAccountViewController::onValidateBtnClick);
    connect(m_btnMain, &Button::clicked, this, &KVSmsAccountViewController::onMainBtnClick);
    connect(m_btnCancel, &Button::clicked, this, &KVSmsAccountViewController::onCancelBtnClick);
    return root;
}

void KVSmsAccountViewController::viewDidLoad()
{
    if (!m_nibName.endsWith(QLatin1String("_iPad")))
        m_navbar->setBackgroundImage(KVImage::named(QStringLiteral("wz_leftnav_bg")));
    else
        View::setBackgroundColor(m_navbar, QColor(0x44, 0x98, 0xcd));
    m_requests.loading();
    m_txtPWd->setSecureTextEntry(true);
    m_txtPwdConfirm->setSecureTextEntry(true);
    // The key labels match the focus chain in textFieldShouldReturn(): Next on three fields, Done
    // on the last. Change both together.
    m_txtTel->setReturnKeyType(TextField::ReturnNext);
    m_txtValidate->setReturnKeyType(TextField::ReturnNext);
    m_txtPWd->setReturnKeyType(TextField::ReturnNext);
    m_txtPwdConfirm->setReturnKeyType(TextField::ReturnDone);
    for (TextField *field : {m_txtTel, m_txtValidate, m_txtPWd, m_txtPwdConfirm})
        field->setDelegate(this);
}

// Return walks from number to code to password to confirmation, and on the last field only gives
// up the focus; it does not send the form.
bool KVSmsAccountViewController::textFieldShouldReturn(TextField *field)
{
    if (field == m_txtTel)
        m_txtValidate->becomeFirstResponder();
    else if (field == m_txtValidate)
        m_txtPWd->becomeFirstResponder();
    else if (field == m_txtPWd)
        m_txtPwdConfirm->becomeFirstResponder();
    else if (field == m_txtPwdConfirm)
        m_txtPwdConfirm->resignFirstResponder();
    else
        return false;
    return true;
}

bool KVSmsAccountViewController::shouldAutorotateToInterfaceOrientation(int orientation)
{
    return KVAcceptMainOrientation(orientation);
}

int KVSmsAccountViewController::supportedInterfaceOrientations()
{
    return Device::isTablet() ? Device::MaskAll : Device::MaskPortrait;
}

void KVSmsAccountViewController::toastTop(const QString &text)
{
    Msg::show(text, QuipGravityTop, m_imgv);
}

// Shows why the input was refused and puts the cursor where it has to be mended. The result is
// always false; the click handlers return nothing and drop it, hence their void(...).
bool KVSmsAccountViewController::refuse(const QString &toast, TextField *focus)
{
    Msg::show(toast, view());
    focus->becomeFirstResponder();
    return false;
}

QString KVSmsAccountViewController::cleanedNumber()
{
    // Blanks inside the number go too: "12 34 5" becomes "12345". Other separators, such as a
    // hyphen, stay. The result is written back, so the user sees exactly what is sent.
    const QString number = CustomString::trim(m_txtTel->text()).remove(QLatin1Char(' '));
    m_txtTel->setText(number);
    return number;
}

void KVSmsAccountViewController::onValidateBtnClick()
{
    const QString number = cleanedNumber();
    if (number.isEmpty()) {
        refuse(QStringLiteral("  请填写手机号  "), m_txtTel);
        return;
    }
    m_requests.showBusy();
    // A negative result means that no request is under way and no reply will come to end the busy
    // state, so it ends here. Otherwise the reply or failure handler does it.
    if (sendCheckNum(number) < 0)
        m_requests.hideBusy();
}

// The first check that fails ends the attempt with its own message and focus, so the order runs
// from the general to the particular: an empty password is reported as missing, not as too short.
// Nothing is sent until all checks have passed.
void KVSmsAccountViewController::onMainBtnClick()
{
    const QString number = cleanedNumber();
    // The password goes as typed, blanks and all: its length is that of what is sent.
    const QString password = m_txtPWd->text();
    const QString confirmation = m_txtPwdConfirm->text();
    if (number.isEmpty())
        return void(refuse(QStringLiteral("  请您完成帐号填写  "), m_txtTel));
    if (password.isEmpty())
        return void(refuse(QStringLiteral("  请您完成密码的填写  "), m_txtPWd));
    // Both limits are allowed: 6 and 16 pass, 5 and 17 do not. size() counts UTF-16 units, so an
    // emoji counts as two or more.
    if (password.size() < 6 || password.size() > 16)
        return void(refuse(QStringLiteral("  请您填写6-16位长的密码  "), m_txtPWd));
    if (confirmation.isEmpty())
        return void(refuse(QStringLiteral("  请您完成确认密码的填写  "), m_txtPwdConfirm));
    if (password != confirmation)
        return void(refuse(QStringLiteral("  密码和确认密码不相同，请重新输入  "), m_txtPwdConfirm));
    // The sender would refuse an empty code and no reply would come.
    const QString code = m_txtValidate->text();
    if (code.isEmpty())
        return void(refuse(QStringLiteral("输入项不能为空"), m_txtValidate));
    m_requests.showBusy();
    // Kept for handleMainReply(): the fields may have been edited by the time the reply comes, and
    // the login form must get what was really sent.
    m_sentNumber = number;
    m_sentPassword = password;
    if (sendMain(number, password, code) < 0)
        m_requests.hideBusy();
}

void KVSmsAccountViewController::onCancelBtnClick()
{
    backToLogin();
}

// Puts a new login screen in place of this one and returns it for filling in. The result is null
// when this screen is in no window, so callers have to check it.
KVLoginViewController_WZ *KVSmsAccountViewController::backToLogin()
{
    // Fetched once, before the root is exchanged: afterwards this screen no longer stands in the
    // window.
    Window *shown = window();
    if (!shown)
        return nullptr;
    auto *login = new KVLoginViewController_WZ(KVLoginViewController_WZ::layoutForDevice());
    login->setIsAutoLogin(false);
    shown->setRootViewController(login);
    // Asking for the view gets it loaded now, so that the caller can put a toast on it and fill
    // its text fields.
    login->view();
    return login;
}

void KVSmsAccountViewController::handleCheckNumReply(int status, const KorvelServiceReply &result)
{
    const KorvelReplyOutcome outcome = KorvelReplyOutcome::of(status, result);
    if (m_requests.replyIsOk(outcome, KVReplyTexts::errorRefusals(), m_imgv, QuipGravityTop)) {
        kvLog(QStringLiteral("checksum:%1").arg(replyDescription(result)));
        toastTop(QStringLiteral("  请注意查收您的手机短信  "));
    } else if (outcome.isError()) {
        kvLog(QStringLiteral("checksum error:%1").arg(outcome.message()));
        m_txtValidate->becomeFirstResponder();
    } else if (!outcome.isHttpFailure()) {
        kvLog(replyDescription(result));
    }
}

void KVSmsAccountViewController::handleMainReply(int status, const KorvelServiceReply &result)
{
    const KorvelReplyOutcome outcome = KorvelReplyOutcome::of(status, result);
    if (m_requests.replyIsOk(outcome, KVReplyTexts::errorRefusals(), m_imgv, QuipGravityTop)) {
        const QString number = m_sentNumber;
        const QString password = m_sentPassword;
        const QString succeeded = m_texts.succeeded;
        if (KVLoginViewController_WZ *login = backToLogin()) {
            // This screen leaves the window: the toast stands on the login screen.
            Msg::show(succeeded, QuipGravityTop, login->view());
            afterSuccess(login, number, password);
        }
    } else if (outcome.isError()) {
        m_txtTel->setText(QString());
        m_txtPWd->setText(QString());
        m_txtPwdConfirm->setText(QString());
    }
}

// Serves both requests alike, since the argument is not looked at. The typed fields are kept, so
// the user can simply send again.
void KVSmsAccountViewController::onServiceReturnFailed(const QVariant &)
{
    m_requests.hideBusy();
    Msg::show(KorvelNoNetworkMessage(), view());
}

// ---- Registration

QString KVRegViewController::layoutForDevice()
{
    return Device::isTablet() ? tabletLayout : phoneLayout;
}

// The three texts are the bar title, the main button and the toast after success, in that order.
KVRegViewController::KVRegViewController(const QString &nibName, QObject *parent)
    : KVSmsAccountViewController(nibName, {QStringLiteral("注册新帐号"), QStringLiteral("注册"),
                                           QStringLiteral(" 注册完成 ")},
                                 parent)
{}

int KVRegViewController::sendCheckNum(const QString &number)
{
    return webService().Service_ASync_GetSMSCheckNumForReg(number, regCheckNumTag);
}

int KVRegViewController::sendMain(const QString &number, const QString &password, const QString &code)
{
    // The number goes in twice, as first and third argument. It also serves as the account name,
    // which is why afterSuccess() puts it in the login screen's name field.
    return webService().Service_ASync_Reg(number, password, number, code, regTag);
}

void KVRegViewController::onServiceReturn_GetSMSCheckNumForReg(int status, const KorvelServiceReply &result,
                                                               const QVariant &)
{
    handleCheckNumReply(status, result);
}

void KVRegViewController::onServiceReturn_Reg(int status, const KorvelServiceReply &result, const QVariant &)
{
    handleMainReply(status, result);
}

// The new account logs in at once.
void KVRegViewController::afterSuccess(KVLoginViewController_WZ *login, const QString &number,
                                       const QString &password)
{
    // The login click takes no arguments, so both fields have to be filled before it is called.
    // backToLogin() turned automatic login off, which leaves this call to start it.
    login->accountNameTextField()->setText(number);
    login->pwdTextField()->setText(password);
    login->onBtnLoginClick();
}

// ---- Password reset

QString KVResetPwdViewController::layoutForDevice()
{
    return Device::isTablet() ? tabletLayout : phoneLayout;
}

KVResetPwdViewController::KVResetPwdViewController(const QString &nibName, QObject *parent)
    : KVSmsAccountViewController(nibName, {QStringLiteral("重置密码"), QStringLiteral("重置密码"),
                                           QStringLiteral(" 重置密码完成 ")},
                                 parent)
{}

int KVResetPwdViewController::sendCheckNum(const QString &number)
{
    // Neither reset request carries a tag, and their replies bring no extra argument back. A
    // negative result has the same meaning as for registration: the shared form then ends the busy
    // state itself.
    return webService().Service_ASync_GetSMSCheckNumForResetPwd(number);
}

int KVResetPwdViewController::sendMain(const QString &number, const QString &password, const QString &code)
{
    // Unlike registration, the number is passed once.
    return webService().Service_ASync_ResetPwd(number, password, code);
}

void KVResetPwdViewController::onServiceReturn_GetSMSCheckNumForResetPwd(int status,
                                                                         const KorvelServiceReply &result)
{
    handleCheckNumReply(status, result);
}

void KVResetPwdViewController::onServiceReturn_ResetPwd(int status, const KorvelServiceReply &result)
{
    handleMainReply(status, result);
}

// The user types the new password.
void KVResetPwdViewController::afterSuccess(KVLoginViewController_WZ *login, const QString &number,
                                            const QString &)
{
    login->accountNameTextField()->setText(number);
    // Emptied explicitly, so that nothing the login screen may have filled in while loading stays
    // beside this number.
    login->pwdTextField()->setText(QString());
}
