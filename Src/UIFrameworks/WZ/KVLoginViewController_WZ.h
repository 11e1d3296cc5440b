#pragma once
// The first screen: the account form, automatic login with a stored account, offline mode, the
// server-address dialogs, and the login chain (login, Connect, disk information, the root folder's
// listing) that ends in the main shell, phone tab bar or tablet split view.
#include "Model/KVFileListItemDesc.h"
#include "Kit/UI/KVScreenRequests.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/TextField.h"
#include "Platform/UI/ViewController.h"
#include "Protocol/KorvelWebServiceDelegate.h"

#include <QPointer>

class Button;
class KorvelAccountHelper;

class KVLoginViewController_WZ : public ViewController,
                                 public KorvelWebServiceDelegate,
                                 public TextFieldDelegate,
                                 public AlertViewDelegate
{
    Q_OBJECT
public:
    // The layouts by device: the phone's and the tablet's.
    static inline const QString phoneLayout = QStringLiteral("KVLoginViewController_WZ_iPhone");
    static inline const QString tabletLayout = QStringLiteral("KVLoginViewController_WZ");
    static QString layoutForDevice();

    explicit KVLoginViewController_WZ(const QString &nibName, QObject *parent = nullptr);
    ~KVLoginViewController_WZ() override;

    QString nibName() const { return m_nibName; }
    bool isAutoLogin() const { return m_isAutoLogin; }
    void setIsAutoLogin(bool autoLogin) { m_isAutoLogin = autoLogin; }

    QWidget *dynamicView() const { return m_dynamicView; }
    TextField *accountNameTextField() const { return m_accountNameTextField; }
    TextField *pwdTextField() const { return m_pwdTextField; }
    Button *btnLogin() const { return m_btnLogin; }
    Button *btnReg() const { return m_btnReg; }
    Button *btnResetPwd() const { return m_btnResetPwd; }
    Button *btnSetup() const { return m_btnSetup; }
    Button *btnSetupPrivateNet() const { return m_btnSetupPrivateNet; }
    Button *btnSetupPublicNet() const { return m_btnSetupPublicNet; }
    ImageView *loadImageView() const { return m_loadImageView; }

    // Actions.
    void onBtnLoginClick();
    void onBtnSetupClick();
    // The registration and password-reset screens take the window in place of this one.
    void onBtnRegClick();
    void onBtnResetPwdClick();
    void onBtnSetupPrivateNetClick();
    void onBtnSetupPublicNetClick();
    bool checkAccountPwd(const QString &name, const QString &pwd);

    // The login chain.
    void login();
    void disableViews();
    void enableViews();
    void presentTabBarViewController();
    void presentSplitViewController();

    bool shouldAutorotateToInterfaceOrientation(int orientation) override;
    int supportedInterfaceOrientations() override;

    // KorvelWebServiceDelegate
    bool handlesServiceFailures() const override { return true; }
    void onServiceReturn_Login(int status, const KorvelServiceReply &result, const QVariant &tag) override;
    void onServiceReturn_Connect(int status, const KorvelServiceReply &result, const QVariant &tag) override;
    void onServiceReturn_GetDiskInfo(int status, const KorvelServiceReply &result,
                                     const QVariant &tag) override;
    void onServiceReturn_GetFileList(int status, const KorvelServiceReply &result,
                                     const QVariant &tag) override;
    void onServiceReturnFailed(const QVariant &tag) override;

    // TextFieldDelegate
    bool textFieldShouldReturn(TextField *field) override;

    // AlertViewDelegate
    void willDismissWithButtonIndex(AlertView *alert, int buttonIndex) override;

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

private:
    bool isTabletLayout() const { return m_nibName == tabletLayout; }
    // Fills the form with the account that viewDidLoad found stored (one keychain read, not two).
    void prepareUI(bool accountStored);
    void buildForm(QWidget *root);
    void enterOfflineMode();
    void showAddressDialog(const QString &title, int tag, const QString &prefill);
    void keyboardWillShow();
    void keyboardWillHide();
    // Every failure of the chain: the splash goes, the toast shows, the form is usable again.
    void failChain(const QString &toast);
    void logServiceFailure(int line);
    void scheduleShell();
    static void startUploadQueue();

    QString m_nibName;
    bool m_isAutoLogin = true;
    KorvelAccountHelper &m_helper;
    KVFileListItemDescPtr m_curDesc;
    QList<KVFileListItemDescPtr> m_items;

    QWidget *m_dynamicView = nullptr;
    // The mark and the name above the form; the raised form would cover them.
    QList<QWidget *> m_headerViews;
    TextField *m_accountNameTextField = nullptr;
    TextField *m_pwdTextField = nullptr;
    TextField *m_networkAddressTextField = nullptr;
    Button *m_btnLogin = nullptr;
    Button *m_btnReg = nullptr;
    Button *m_btnResetPwd = nullptr;
    Button *m_btnSetup = nullptr;
    Button *m_btnSetupPrivateNet = nullptr;
    Button *m_btnSetupPublicNet = nullptr;
    QPointer<ImageView> m_loadImageView;
    QPointer<AlertView> m_setupAlertView;
    // Last: its requests are cancelled before the views go.
    KVScreenRequests m_requests{this, this};
};
