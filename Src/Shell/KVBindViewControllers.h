#pragma once
// The four binding screens: a mobile number (with an SMS code), an e-mail address, a Selvane
// account and a TV account. Each sends one binding request with the session's auth code and, on
// success, records the binding (in the settings screen at the root of its stack, in the profile,
// or both) and closes itself. They are plain screens made without arguments: push one onto any
// navigation stack (the settings tab, the TV space, a file's actions) or present it; it closes
// by popping when it was pushed, else by dismissing.
#include "Platform/UI/ViewController.h"
#include "Kit/UI/KVScreenRequests.h"

#include <functional>

class Button;
class TextField;

class KVBindViewController : public ViewController, public KorvelWebServiceDelegate
{
    Q_OBJECT
public:
    ~KVBindViewController() override;

    KVScreenRequests &requests() { return m_requests; }
    // Back: pop (or dismiss when presented).
    void onBtnItemBackClick();

    bool handlesServiceFailures() const override { return true; }
    void onServiceReturnFailed(const QVariant &tag) override;

protected:
    struct Field
    {
        TextField **field;
        QString placeholder;
        bool secure = false;
    };
    KVBindViewController(QString title, QList<Field> fields, QString buttonTitle, QObject *parent);

    QWidget *loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    // The bind button was tapped.
    virtual void onBind() = 0;
    // Extra buttons of a screen (the SMS code): made once in the form, then placed beside their
    // fields (the fields' frames in the form) whenever the form is laid out.
    virtual void addFieldButtons(QWidget *form) { Q_UNUSED(form); }
    virtual void layoutFieldButtons(const QList<QRect> &fieldFrames) { Q_UNUSED(fieldFrames); }

    KorvelWebService &webService() { return m_requests.service(); }
    QString authCode() const;
    // Every toast but the transport failure's stands at the top of the view.
    void toastTop(const QString &text);
    void toastAfterClosing(const QString &text);
    // The fields in order: the first empty one gets "输入项不能为空" and the focus; false then.
    bool checkNotEmpty(const QList<TextField *> &fields);
    // Shows the overlay; a sender that refuses the request (-1) hides it again at once.
    void send(const std::function<int()> &sender);
    // The shared reply steps: overlay hidden, non-200 or a server error toasted (the error focuses
    // errorFocus); succeeded runs on "ok".
    void handleBindReply(int status, const KorvelServiceReply &result, TextField *errorFocus,
                         const std::function<void()> &succeeded);
    // The screen at the root of this screen's stack when it is the settings screen.
    class KVSetupViewController *settingsRoot() const;

private:
    QString m_title;
    QList<Field> m_fields;
    QString m_buttonTitle;
    QWidget *m_form = nullptr;
    Button *m_bindButton = nullptr;
    KVScreenRequests m_requests{this, this};
};

class KVBindMobileViewController : public KVBindViewController
{
    Q_OBJECT
public:
    explicit KVBindMobileViewController(QObject *parent = nullptr);

    TextField *txtMobile() const { return m_txtMobile; }
    TextField *txtCheckCode() const { return m_txtCheckCode; }
    Button *btnCheckCode() const { return m_btnCheckCode; }

    void onBtnCheckCodeClick();
    void onBtnBindMobileClick() { onBind(); }

    void onServiceReturn_GetBindCheckCode(int status, const KorvelServiceReply &result,
                                          const QVariant &tag) override;
    void onServiceReturn_BindMobile(int status, const KorvelServiceReply &result, const QVariant &tag) override;

protected:
    void onBind() override;
    void addFieldButtons(QWidget *form) override;
    void layoutFieldButtons(const QList<QRect> &fieldFrames) override;

private:
    TextField *m_txtMobile = nullptr;
    TextField *m_txtCheckCode = nullptr;
    Button *m_btnCheckCode = nullptr;
};

class KVBindEmailViewController : public KVBindViewController
{
    Q_OBJECT
public:
    explicit KVBindEmailViewController(QObject *parent = nullptr);

    TextField *txtEmail() const { return m_txtEmail; }
    void onBtnBindEmailClick() { onBind(); }

    void onServiceReturn_BindEmail(int status, const KorvelServiceReply &result, const QVariant &tag) override;

protected:
    void onBind() override;

private:
    TextField *m_txtEmail = nullptr;
};

class KVBindZRBViewController : public KVBindViewController
{
    Q_OBJECT
public:
    explicit KVBindZRBViewController(QObject *parent = nullptr);

    TextField *txtZRB() const { return m_txtZRB; }
    TextField *txtPwd() const { return m_txtPwd; }
    void onBtnBindZRBClick() { onBind(); }

    void onServiceReturn_BindZRB(int status, const KorvelServiceReply &result, const QVariant &tag) override;

protected:
    void onBind() override;

private:
    TextField *m_txtZRB = nullptr;
    TextField *m_txtPwd = nullptr;
};

class KVBindTVViewController : public KVBindViewController
{
    Q_OBJECT
public:
    explicit KVBindTVViewController(QObject *parent = nullptr);

    TextField *txtTV() const { return m_txtTV; }
    TextField *txtPwd() const { return m_txtPwd; }
    void onBtnBind() { onBind(); }

    void onServiceReturn_BindTV(int status, const KorvelServiceReply &result, const QVariant &tag) override;

protected:
    void onBind() override;

private:
    TextField *m_txtTV = nullptr;
    TextField *m_txtPwd = nullptr;
};
