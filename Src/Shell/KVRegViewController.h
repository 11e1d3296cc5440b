#pragma once
// Registration and password reset with a mobile number and an SMS code. The login screen makes
// either one the window's root; each gives the window back to a new login screen when cancelled
// or when the server accepts: after a registration that screen logs the new account in at once,
// after a reset it waits for the new password.
#include "Platform/UI/TextField.h"
#include "Platform/UI/ViewController.h"
#include "Kit/UI/KVScreenRequests.h"

class Button;
class ImageView;
class NavigationBar;

// What the two screens share: the form, its checks, the replies' common steps.
class KVSmsAccountViewController : public ViewController, public KorvelWebServiceDelegate, public TextFieldDelegate
{
    Q_OBJECT
public:
    ~KVSmsAccountViewController() override;

    QString nibName() const { return m_nibName; }
    ImageView *backgroundImageView() const { return m_imgv; }
    TextField *txtTel() const { return m_txtTel; }
    TextField *txtValidate() const { return m_txtValidate; }
    TextField *txtPWd() const { return m_txtPWd; }
    TextField *txtPwdConfirm() const { return m_txtPwdConfirm; }
    Button *btnValidate() const { return m_btnValidate; }
    Button *btnMain() const { return m_btnMain; }
    Button *btnCancel() const { return m_btnCancel; }
    NavigationBar *navbar() const { return m_navbar; }
    KVScreenRequests &requests() { return m_requests; }

    void onValidateBtnClick();
    void onMainBtnClick();
    void onCancelBtnClick();

    bool handlesServiceFailures() const override { return true; }
    void onServiceReturnFailed(const QVariant &tag) override;
    bool textFieldShouldReturn(TextField *field) override;

    bool shouldAutorotateToInterfaceOrientation(int orientation) override;
    int supportedInterfaceOrientations() override;

protected:
    struct Texts
    {
        QString title;
        QString mainButton;
        QString succeeded;
    };
    KVSmsAccountViewController(QString nibName, Texts texts, QObject *parent);

    QWidget *loadView() override;
    void viewDidLoad() override;

    // The two requests; -1 when the sender refused.
    virtual int sendCheckNum(const QString &number) = 0;
    virtual int sendMain(const QString &number, const QString &password, const QString &code) = 0;
    // The login screen that follows a success, given the number and the password sent.
    virtual void afterSuccess(class KVLoginViewController_WZ *login, const QString &number,
                              const QString &password) = 0;

    KorvelWebService &webService() { return m_requests.service(); }
    void handleCheckNumReply(int status, const KorvelServiceReply &result);
    void handleMainReply(int status, const KorvelServiceReply &result);

private:
    // Reply toasts stand at the top of the background view.
    void toastTop(const QString &text);
    bool refuse(const QString &toast, TextField *focus);
    // The typed number without surrounding whitespace and without any blank; put back in its field.
    QString cleanedNumber();
    // A new login screen (no automatic login) as the window's root.
    class KVLoginViewController_WZ *backToLogin();

    QString m_nibName;
    Texts m_texts;
    // What the main request sent, for the login screen after a success.
    QString m_sentNumber;
    QString m_sentPassword;

    ImageView *m_imgv = nullptr;
    TextField *m_txtTel = nullptr;
    TextField *m_txtValidate = nullptr;
    TextField *m_txtPWd = nullptr;
    TextField *m_txtPwdConfirm = nullptr;
    Button *m_btnValidate = nullptr;
    Button *m_btnMain = nullptr;
    Button *m_btnCancel = nullptr;
    NavigationBar *m_navbar = nullptr;
    KVScreenRequests m_requests{this, this};
};

class KVRegViewController : public KVSmsAccountViewController
{
    Q_OBJECT
public:
    static inline const QString phoneLayout = QStringLiteral("KVRegViewController");
    static inline const QString tabletLayout = QStringLiteral("KVRegViewController_iPad");
    static QString layoutForDevice();

    explicit KVRegViewController(const QString &nibName = layoutForDevice(), QObject *parent = nullptr);

    ImageView *imgvReg() const { return backgroundImageView(); }
    Button *btnReg() const { return btnMain(); }
    void onRegBtnClick() { onMainBtnClick(); }

    void onServiceReturn_GetSMSCheckNumForReg(int status, const KorvelServiceReply &result,
                                              const QVariant &tag) override;
    void onServiceReturn_Reg(int status, const KorvelServiceReply &result, const QVariant &tag) override;

protected:
    int sendCheckNum(const QString &number) override;
    int sendMain(const QString &number, const QString &password, const QString &code) override;
    void afterSuccess(KVLoginViewController_WZ *login, const QString &number, const QString &password) override;
};

class KVResetPwdViewController : public KVSmsAccountViewController
{
    Q_OBJECT
public:
    static inline const QString phoneLayout = QStringLiteral("KVResetPwdViewController");
    static inline const QString tabletLayout = QStringLiteral("KVResetPwdViewController_iPad");
    static QString layoutForDevice();

    explicit KVResetPwdViewController(const QString &nibName = layoutForDevice(), QObject *parent = nullptr);

    ImageView *imgvResetPwd() const { return backgroundImageView(); }
    Button *btnResetPwd() const { return btnMain(); }
    void onResetPwdBtnClick() { onMainBtnClick(); }

    void onServiceReturn_GetSMSCheckNumForResetPwd(int status, const KorvelServiceReply &result) override;
    void onServiceReturn_ResetPwd(int status, const KorvelServiceReply &result) override;

protected:
    int sendCheckNum(const QString &number) override;
    int sendMain(const QString &number, const QString &password, const QString &code) override;
    void afterSuccess(KVLoginViewController_WZ *login, const QString &number, const QString &password) override;
};
