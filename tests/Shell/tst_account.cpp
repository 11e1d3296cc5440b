// Registration, password reset and the account bindings against the development server: the
// field checks in order, the SMS requests, "ok" and "error" replies and the login screen that
// follows; each binding screen's empty-field check, request and success.
#include "SettingsTestSupport.h"

#include "Kit/UI/Loading.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Popover.h"
#include "Platform/UI/TextField.h"
#include "Shell/KVBindViewControllers.h"
#include "Shell/KVRegViewController.h"
#include "Storage/KorvelAccountHelper.h"

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the one it is named after. The server process is started once and shared,
// so accounts registered and bindings made in one test are still there for the next. A new test
// therefore needs phone numbers of its own, and nothing placed before
// theBindingScreensCheckSendAndRecord may bind the "unbound" account.
class TestAccount : public QObject, private SettingsTestSupport
{
    Q_OBJECT
public:
    // Base classes are constructed before members, so the environment passed here does not exist
    // yet. The base constructor may keep the reference but must not use the object through it.
    TestAccount()
        : SettingsTestSupport(environment)
    {}

    // The login screen's button opens the screen as the window's root.
    template <typename Screen> Screen *openFromLogin(Device::Idiom idiom, const QString &button)
    {
        // Each call starts from a reset environment and a newly launched window, so a test that
        // calls this twice gets an unused form the second time.
        env.reset(idiom);
        env.launch();
        // The QVERIFY macros return without a value and cannot be used in a function that returns
        // one. A failure is passed back as null instead, both for a missing button and for a root
        // screen of another type, and the caller has to check it.
        if (!UITest::tap(button))
            return nullptr;
        UITest::settle();
        return qobject_cast<Screen *>(env.window->rootViewController());
    }

    // Puts the texts into the form by position: number, code, password, confirmation. Each field
    // is cleared first, so the form can be filled again after a refused attempt. A list shorter
    // than four leaves the remaining fields empty, because value() returns an empty string past
    // the end.
    static void fill(KVSmsAccountViewController *screen, const QStringList &texts)
    {
        const QList<TextField *> fields{screen->txtTel(), screen->txtValidate(), screen->txtPWd(),
                                        screen->txtPwdConfirm()};
        for (int i = 0; i < fields.size(); ++i) {
            fields.at(i)->clear();
            UITest::type(fields.at(i), texts.value(i));
        }
    }

    // The overlay fades out after a reply; taps meanwhile land on it.
    static void waitForOverlay(KVScreenRequests &requests)
    {
        // Polls until the overlay is hidden. On a timeout the macro returns from this helper only:
        // the test is marked as failed, but the caller continues with its next line.
        QTRY_VERIFY(!requests.loading()->hud()->isVisible());
    }

    // Counts whole names, so "qorta_register_mobile" is not confused with "qorta_register_code".
    // The cast gives QCOMPARE an int to set against the int literals in the tests.
    int sent(const QString &method) const { return int(env.requestNames().count(method)); }

private slots:
    // Runs once before the other tests. If the server does not start, Qt Test skips them all, and
    // the server's own error text is what gets reported.
    void initTestCase()
    {
        QString error;
        QVERIFY2(env.startServer(&error), qPrintable(error));
    }
    // Runs after every test and every data row, including those that stopped early at a failed
    // check, so no window is left open for the next one.
    void cleanup() { env.close(); }

    // Each row breaks one rule while satisfying those checked before it, which fixes the order:
    // number, password present, password length, confirmation present, both equal, and the code
    // last.
    void theRegistrationChecksComeInOrder_data()
    {
        QTest::addColumn<QStringList>("texts"); // number, code, password, confirmation
        QTest::addColumn<QString>("toast");
        // An index into the fields in the order fill() uses: 0 number, 1 code, 2 password, 3
        // confirmation.
        QTest::addColumn<int>("focus");
        QTest::newRow("no number") << QStringList{"", "1", "secret1", "secret1"} << "  请您完成帐号填写  " << 0;
        // Three blanks get the same message as an empty field, so the number is judged without its
        // blanks.
        QTest::newRow("blanks for a number") << QStringList{"   ", "1", "secret1", "secret1"}
                                             << "  请您完成帐号填写  " << 0;
        QTest::newRow("no password") << QStringList{"13900000001", "1", "", ""} << "  请您完成密码的填写  " << 2;
        QTest::newRow("5 characters") << QStringList{"13900000001", "1", "12345", "12345"}
                                      << "  请您填写6-16位长的密码  " << 2;
        // The confirmation is empty too, yet the length message is expected: the length is checked
        // before the confirmation is looked at.
        QTest::newRow("17 characters") << QStringList{"13900000001", "1", "12345678901234567", ""}
                                       << "  请您填写6-16位长的密码  " << 2;
        // "  123  " is 2 + 3 + 2 = 7 characters, within the 6 to 16 allowed, so the check moves on
        // to the empty confirmation. Were the password trimmed, its 3 characters would give the
        // length message instead.
        QTest::newRow("blanks count") << QStringList{"13900000001", "1", "  123  ", ""}
                                      << "  请您完成确认密码的填写  " << 3;
        // Six characters is the shortest password that passes the length check. The "no code" row
        // does the same for the longest, with 16.
        QTest::newRow("no confirmation") << QStringList{"13900000001", "1", "123456", ""}
                                         << "  请您完成确认密码的填写  " << 3;
        QTest::newRow("different") << QStringList{"13900000001", "1", "123456", "123457"}
                                   << "  密码和确认密码不相同，请重新输入  " << 3;
        QTest::newRow("no code") << QStringList{"13900000001", "", "1234567890123456", "1234567890123456"}
                                 << "输入项不能为空" << 1;
    }
    void theRegistrationChecksComeInOrder()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, toast);
        QFETCH(int, focus);
        auto *screen = openFromLogin<KVRegViewController>(Device::Phone, QStringLiteral("注册新帐号"));
        QVERIFY(screen);
        QCOMPARE(screen->nibName(), QStringLiteral("KVRegViewController"));
        fill(screen, texts);
        QVERIFY(UITest::tap(QStringLiteral("注册")));
        QTRY_VERIFY(UITest::visibleToasts().contains(toast));
        const QList<TextField *> fields{screen->txtTel(), screen->txtValidate(), screen->txtPWd(),
                                        screen->txtPwdConfirm()};
        QVERIFY(fields.at(focus)->hasFocus());
        // With no overlay showing and no request counted, the form was turned down on the client
        // alone, before anything went to the server.
        QVERIFY(!screen->requests().loading()->hud()->isVisible());
        QCOMPARE(sent(QStringLiteral("qorta_register_mobile")), 0);
    }

    // The code button has its own check on the number: two blanks count as empty, the focus goes
    // to the number field, and the message differs from the one the register button gives.
    void anEmptyNumberSendsNoCodeRequest()
    {
        auto *screen = openFromLogin<KVRegViewController>(Device::Phone, QStringLiteral("注册新帐号"));
        QVERIFY(screen);
        UITest::type(screen->txtTel(), QStringLiteral("  "));
        QVERIFY(UITest::tap(QStringLiteral("获取验证码")));
        QTRY_VERIFY(UITest::visibleToasts().contains(QStringLiteral("  请填写手机号  ")));
        QVERIFY(screen->txtTel()->hasFocus());
        QCOMPARE(sent(QStringLiteral("qorta_register_code")), 0);
    }

    // The number is sent and shown without its blanks; the password goes as typed; the new
    // account then logs in by itself.
    void aRegistrationLogsTheNewAccountIn_data()
    {
        QTest::addColumn<Device::Idiom>("idiom");
        QTest::addColumn<QString>("number");
        // Both rows register with the same server process, so each has a number of its own.
        QTest::newRow("phone") << Device::Phone << "13900001111";
        QTest::newRow("tablet") << Device::Tablet << "13900001112";
    }
    void aRegistrationLogsTheNewAccountIn()
    {
        QFETCH(Device::Idiom, idiom);
        QFETCH(QString, number);
        auto *screen = openFromLogin<KVRegViewController>(idiom, QStringLiteral("注册新帐号"));
        QVERIFY(screen);
        QCOMPARE(screen->nibName(), idiom == Device::Tablet ? QStringLiteral("KVRegViewController_iPad")
                                                            : QStringLiteral("KVRegViewController"));
        // For 13900001111 this types " 139 00001111 ", with a blank before, inside and after the
        // number, so trimming the ends alone would not be enough.
        UITest::type(screen->txtTel(), QStringLiteral(" %1 %2 ").arg(number.left(3), number.mid(3)));
        QVERIFY(UITest::tap(QStringLiteral("获取验证码")));
        // Compared at once, without polling: the field has to be rewritten while the tap is
        // handled, not when the reply arrives.
        QCOMPARE(screen->txtTel()->text(), number);
        QTRY_VERIFY(UITest::visibleToasts().contains(QStringLiteral("  请注意查收您的手机短信  ")));
        waitForOverlay(screen->requests());
        // The number must appear unbroken after "mobileNo=", which shows that the blanks were
        // removed from the request as well as from the field.
        QVERIFY(env.requestLines().join(u'\n').contains(QStringLiteral("mobileNo=%1").arg(number)));
        QVERIFY(UITest::screenshot(env.window.get(), KVScreenTestEnvironment::screenshotPath(
                                                         idiom == Device::Phone ? "register_phone" : "register_tablet")));

        // A wrong code: the server's message, the number and passwords emptied, the code kept.
        fill(screen, {number, QStringLiteral("000000"), QStringLiteral("pass word"), QStringLiteral("pass word")});
        // The form passes every client check here, so the refusal comes from the server. Three
        // fields are emptied by it, which is why the whole form is filled in again for the second
        // attempt.
        QVERIFY(UITest::tap(QStringLiteral("注册")));
        QTRY_VERIFY(UITest::visibleToasts().contains(QStringLiteral("验证码错误")));
        QCOMPARE(screen->txtTel()->text(), QString());
        QCOMPARE(screen->txtPWd()->text(), QString());
        QCOMPARE(screen->txtPwdConfirm()->text(), QString());
        QCOMPARE(screen->txtValidate()->text(), QStringLiteral("000000"));
        waitForOverlay(screen->requests());

        fill(screen, {number, QStringLiteral("123456"), QStringLiteral("pass word"), QStringLiteral("pass word")});
        QVERIFY(UITest::tap(QStringLiteral("注册")));
        // The tabs appear without anything being typed into a login form, so the login was made by
        // the registration itself.
        QTRY_VERIFY(shellTabs());
        QCOMPARE(KorvelAccountHelper::sharedKorvelAccountHelper().curName(), number);
        // The blank inside "pass word" has to survive in the stored password. Removing blanks as
        // is done for the number would store "password".
        QCOMPARE(KorvelAccountHelper::sharedKorvelAccountHelper().curPwd(), QStringLiteral("pass word"));
    }

    void aResetLeavesTheLoginFormForTheNewPassword()
    {
        // An account to reset: registered first.
        auto *reg = openFromLogin<KVRegViewController>(Device::Phone, QStringLiteral("注册新帐号"));
        QVERIFY(reg);
        const QString number = QStringLiteral("13900002222");
        UITest::type(reg->txtTel(), number);
        QVERIFY(UITest::tap(QStringLiteral("获取验证码")));
        QTRY_VERIFY(UITest::visibleToasts().contains(QStringLiteral("  请注意查收您的手机短信  ")));
        waitForOverlay(reg->requests());
        fill(reg, {number, QStringLiteral("123456"), QStringLiteral("oldpass1"), QStringLiteral("oldpass1")});
        QVERIFY(UITest::tap(QStringLiteral("注册")));
        QTRY_VERIFY(shellTabs());
        // The tabs of the first login are closed before the reset screen is opened. The client's
        // data starts afresh there, while the account stays known to the server, as the accepted
        // code request further down shows.
        env.close();

        auto *screen = openFromLogin<KVResetPwdViewController>(Device::Phone, QStringLiteral("忘记密码"));
        QVERIFY(screen);
        QCOMPARE(screen->nibName(), QStringLiteral("KVResetPwdViewController"));
        // A number the server does not know: its message, and the focus on the code.
        UITest::type(screen->txtTel(), QStringLiteral("13900009999"));
        QVERIFY(UITest::tap(QStringLiteral("获取验证码")));
        QTRY_VERIFY(UITest::visibleToasts().contains(QStringLiteral("该手机号未注册")));
        // The focus moves to the code field even though the server refused the number.
        QVERIFY(screen->txtValidate()->hasFocus());
        waitForOverlay(screen->requests());

        screen->txtTel()->clear();
        UITest::type(screen->txtTel(), number);
        QVERIFY(UITest::tap(QStringLiteral("获取验证码")));
        QTRY_VERIFY(UITest::visibleToasts().contains(QStringLiteral("  请注意查收您的手机短信  ")));
        waitForOverlay(screen->requests());
        fill(screen, {number, QStringLiteral("123456"), QStringLiteral("newpass1"), QStringLiteral("newpass1")});
        QVERIFY(UITest::tap(QStringLiteral("重置密码")));
        // After a reset the app shows the login screen, not the tabs: the number is filled in, the
        // password is empty and automatic login is off.
        QTRY_VERIFY(env.loginScreen());
        KVLoginViewController_WZ *login = env.loginScreen();
        QVERIFY(!login->isAutoLogin());
        QCOMPARE(login->accountNameTextField()->text(), number);
        QCOMPARE(login->pwdTextField()->text(), QString());
        QTRY_VERIFY(UITest::visibleToasts().contains(QStringLiteral(" 重置密码完成 ")));
        // The wait gives an unwanted login time to show itself. Polling would prove nothing, since
        // "no tabs" is already true at the first look.
        QTest::qWait(300);
        QVERIFY(!shellTabs()); // no login by itself

        // Logging in with the new password shows that the server really changed it, and did not
        // merely answer "ok".
        env.typeLogin(number, QStringLiteral("newpass1"));
        QTRY_VERIFY(shellTabs());
    }

    void cancelGoesBackWithoutLoggingIn()
    {
        // A stored account: the new login screen fills it in and does not log in.
        env.reset(Device::Phone);
        // The first login stores the account. The second launch, with no reset in between, then
        // logs in from it, which proves that automatic login works here. Without that step, the
        // missing login at the end could simply mean that nothing was stored.
        env.launch();
        env.typeLogin(QStringLiteral("demo"), QStringLiteral("demo1234"));
        QTRY_VERIFY(shellTabs());
        env.close();
        env.launch(); // logs in by itself: the stored account
        QTRY_VERIFY(shellTabs());
        // The reset screen is made the root directly, because the login form that normally leads
        // to it has already given way to the tabs.
        env.window->setRootViewController(new KVResetPwdViewController);
        UITest::settle();
        QVERIFY(UITest::tap(QStringLiteral("返回登录")));
        UITest::settle();
        KVLoginViewController_WZ *login = env.loginScreen();
        QVERIFY(login);
        QVERIFY(!login->isAutoLogin());
        QCOMPARE(login->accountNameTextField()->text(), QStringLiteral("demo"));
        QTest::qWait(300);
        // Compares the same object, not just the type: after the wait the login screen must be the
        // very one that cancel opened.
        QCOMPARE(env.loginScreen(), login);
    }

    // A request that fails (a status other than 200) or gets no answer (the connection closed
    // before any): the no-network toast, the overlay gone, the texts kept, no login.
    void aFailedOrUnansweredRequestKeepsTheForm_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::addColumn<QString>("button");
        // The start of a server control command: the API method, then what goes wrong with it. The
        // test appends the count, giving for example "qorta_register_mobile status=500 times=5".
        QTest::addColumn<QString>("fault");
        const QString reg = QStringLiteral("注册"), reset = QStringLiteral("重置密码"),
                      code = QStringLiteral("获取验证码");
        QTest::newRow("registration, 500") << false << reg << "qorta_register_mobile status=500";
        QTest::newRow("registration, no answer") << false << reg << "qorta_register_mobile drop=before";
        QTest::newRow("registration code, 500") << false << code << "qorta_register_code status=500";
        QTest::newRow("registration code, no answer") << false << code << "qorta_register_code drop=before";
        QTest::newRow("reset, 500") << true << reset << "qorta_resetpwd_mobile status=500";
        QTest::newRow("reset, no answer") << true << reset << "qorta_resetpwd_mobile drop=before";
        QTest::newRow("reset code, no answer") << true << code << "qorta_resetpwd_code drop=before";
    }
    void aFailedOrUnansweredRequestKeepsTheForm()
    {
        QFETCH(bool, reset);
        QFETCH(QString, button);
        QFETCH(QString, fault);
        // The two screen types do not convert to each other, so one branch is cast to the shared
        // base and the other then converts by itself. A null result stays null through the cast
        // and is caught below.
        KVSmsAccountViewController *screen =
            reset ? static_cast<KVSmsAccountViewController *>(
                        openFromLogin<KVResetPwdViewController>(Device::Phone, QStringLiteral("忘记密码")))
                  : openFromLogin<KVRegViewController>(Device::Phone, QStringLiteral("注册新帐号"));
        QVERIFY(screen);
        const QStringList texts{QStringLiteral("13900003333"), QStringLiteral("123456"), QStringLiteral("secret1"),
                                QStringLiteral("secret1")};
        // All four texts are valid, so the register and reset buttons get past the field checks
        // and reach the network. The code buttons need less, but the other texts must be kept
        // there too.
        fill(screen, texts);
        // Several times: a request whose connection closes unanswered is sent once more.
        QVERIFY(env.server.control(fault + QStringLiteral(" times=5")));
        QVERIFY(UITest::tap(button));
        QTRY_VERIFY(UITest::visibleToasts().contains(QStringLiteral("无法连接到网络,请检查相关网络配置")));
        waitForOverlay(screen->requests());
        QCOMPARE(QStringList({screen->txtTel()->text(), screen->txtValidate()->text(), screen->txtPWd()->text(),
                              screen->txtPwdConfirm()->text()}),
                 texts);
        // The same screen is still the root, so the failure led neither to the tabs nor back to
        // the login screen.
        QCOMPARE(env.window->rootViewController(), screen);
        // Drops whatever is left of the five faults, since the server goes on to serve the
        // following tests.
        QVERIFY(env.server.control(QStringLiteral("clear")));
    }

    void theBindingScreensCheckSendAndRecord()
    {
        KVSetupViewController *settings = openSettings(Device::Phone, QStringLiteral("unbound"),
                                                       QStringLiteral("unbound1"));
        QVERIFY(settings);
        // The rows are filled from the user info, so the request is awaited and its reply given
        // time to arrive. Read any earlier, the mobile row could be empty merely because nothing
        // had loaded.
        QTRY_VERIFY(sent(QStringLiteral("qorta_api_manage_vexa_user_info")) > 0);
        UITest::settle(100);
        QCOMPARE(detail(settings, 1, 0), QString());

        // Mobile: the code field is checked first, then the number.
        settings->tableView()->tapRow({1, 0});
        UITest::settle();
        auto *mobile = qobject_cast<KVBindMobileViewController *>(top(settings));
        QVERIFY(mobile);
        QVERIFY(UITest::tap(QStringLiteral("绑定")));
        QTRY_VERIFY(UITest::visibleToasts().contains(QStringLiteral("输入项不能为空")));
        QVERIFY(mobile->txtCheckCode()->hasFocus());
        UITest::type(mobile->txtCheckCode(), QStringLiteral("123456"));
        QVERIFY(UITest::tap(QStringLiteral("绑定")));
        // With the code present, the focus now goes to the number, and the count below shows that
        // neither incomplete attempt was sent.
        QVERIFY(mobile->txtMobile()->hasFocus());
        QCOMPARE(sent(QStringLiteral("qorta_api_manage_vexa_bind_mobile")), 0);
        UITest::type(mobile->txtMobile(), QStringLiteral("13700000000"));
        QVERIFY(UITest::tap(QStringLiteral("获取验证码")));
        QTRY_VERIFY(UITest::visibleToasts().contains(QStringLiteral("  请注意查收您的手机短信  ")));
        QVERIFY(UITest::screenshot(env.window.get(), KVScreenTestEnvironment::screenshotPath("bind_mobile_phone")));
        waitForOverlay(mobile->requests());
        QVERIFY(UITest::tap(QStringLiteral("绑定")));
        // A successful binding closes its own screen. The toast, the settings' own value and the
        // row's text are then checked separately, as each could be missed on its own.
        QTRY_COMPARE(top(settings), settings);
        QVERIFY(UITest::visibleToasts().contains(QStringLiteral("  绑定成功  ")));
        QCOMPARE(settings->mobile(), QStringLiteral("13700000000"));
        QCOMPARE(detail(settings, 1, 0), QStringLiteral("13700000000"));
        settings->tableView()->tapRow({1, 0}); // bound now: inert
        UITest::settle();
        QCOMPARE(top(settings), settings);

        // E-mail: the server's refusal keeps the screen; the success alert outlives it.
        settings->tableView()->tapRow({1, 1});
        UITest::settle();
        auto *email = qobject_cast<KVBindEmailViewController *>(top(settings));
        QVERIFY(email);
        QVERIFY(UITest::tap(QStringLiteral("绑定")));
        QTRY_VERIFY(UITest::visibleToasts().contains(QStringLiteral("输入项不能为空")));
        UITest::type(email->txtEmail(), QStringLiteral("no-at-sign"));
        // A text without an at sign passes the client, which only checks for an empty field. The
        // format is judged by the server.
        QVERIFY(UITest::tap(QStringLiteral("绑定")));
        QTRY_VERIFY(UITest::visibleToasts().contains(QStringLiteral("邮箱格式错误")));
        QVERIFY(email->txtEmail()->hasFocus());
        waitForOverlay(email->requests());
        QCOMPARE(top(settings), email);
        email->txtEmail()->clear();
        UITest::type(email->txtEmail(), QStringLiteral("me@korvel.example"));
        QVERIFY(UITest::tap(QStringLiteral("绑定")));
        QTRY_VERIFY(UITest::topAlert());
        QCOMPARE(UITest::topAlert()->message(), QStringLiteral("系统已经发送一封邮件至您的邮箱，请查收并激活绑定"));
        // The alert is deliberately left open while the screen below it and the row are checked,
        // and is only pressed away afterwards.
        UITest::settle();
        QCOMPARE(top(settings), settings);
        QCOMPARE(detail(settings, 1, 1), QStringLiteral("me@korvel.example"));
        QVERIFY(UITest::pressAlertButton(UITest::topAlert()->buttonTitleAtIndex(0)));

        // Selvane: the profile keeps the trimmed account, the row shows it as typed.
        settings->tableView()->tapRow({1, 2});
        UITest::settle();
        auto *zrb = qobject_cast<KVBindZRBViewController *>(top(settings));
        QVERIFY(zrb);
        QVERIFY(zrb->txtPwd()->isSecureTextEntry());
        UITest::type(zrb->txtZRB(), QStringLiteral(" zrb20002"));
        // The account is filled in and the password is not, so the focus has to move on to the
        // password field.
        QVERIFY(UITest::tap(QStringLiteral("绑定")));
        QTRY_VERIFY(UITest::visibleToasts().contains(QStringLiteral("输入项不能为空")));
        QVERIFY(zrb->txtPwd()->hasFocus());
        UITest::type(zrb->txtPwd(), QStringLiteral("zrbpass"));
        QVERIFY(UITest::tap(QStringLiteral("绑定")));
        QTRY_COMPARE(top(settings), settings);
        QCOMPARE(KVAccountInfo::sharedKVAccountInfo().KVUserInfo()->bindZRB(), QStringLiteral("zrb20002"));
        QCOMPARE(settings->ZRB(), QStringLiteral(" zrb20002"));

        // A transport failure keeps the screen with its input.
        auto *tv = new KVBindTVViewController;
        // Pushed directly onto the settings' navigation, without tapping a row.
        settings->navigationController()->pushViewController(tv, false);
        UITest::settle();
        UITest::type(tv->txtTV(), QStringLiteral("tv20002"));
        UITest::type(tv->txtPwd(), QStringLiteral("tvpass"));
        // Five drops, not one: a request that gets no answer is sent once more, so a single drop
        // would be made good by the second try and no failure would show.
        QVERIFY(env.server.control(QStringLiteral("qorta_api_manage_vexa_bind_tv_user drop=before times=5")));
        QVERIFY(UITest::tap(QStringLiteral("绑定")));
        QTRY_VERIFY(UITest::visibleToasts().contains(QStringLiteral("无法连接到网络,请检查相关网络配置")));
        QCOMPARE(top(settings), tv);
        waitForOverlay(tv->requests());
        QVERIFY(env.server.control(QStringLiteral("clear")));
        // Nothing is typed again, so this success also proves that the account and password
        // outlived the failure.
        QVERIFY(UITest::tap(QStringLiteral("绑定")));
        QTRY_COMPARE(top(settings), settings);
        QCOMPARE(KVAccountInfo::sharedKVAccountInfo().KVUserInfo()->bindTV(), QStringLiteral("tv20002"));

    }
    // In the tablet's 320-point master pane, and again when the pane changes (the pop-over of a
    // hidden master), every field, placeholder and button of the form is shown whole.
    void theTabletBindingScreensFitTheirPane()
    {
        KVSetupViewController *settings = openSettings(Device::Tablet, QStringLiteral("unbound"),
                                                       QStringLiteral("unbound1"));
        QVERIFY(settings);
        auto *split = qobject_cast<KVMainViewSplitViewController *>(env.window->rootViewController());
        QVERIFY(split);
        QTRY_VERIFY(sent(QStringLiteral("qorta_api_manage_vexa_user_info")) > 0);
        UITest::settle(100);
        // Gives a view's rectangle in its window's coordinates, so that widgets nested at
        // different depths can be compared.
        const auto inWindow = [](const QWidget *view) {
            return QRect(view->mapTo(view->window(), QPoint(0, 0)), view->size());
        };
        const auto verifyFits = [&](ViewController *screen) {
            // Read again on every call, because the pane has another place when it is shown in the
            // pop-over.
            const QRect pane = inWindow(split->masterViewCtrl()->view());
            const QList<TextField *> fields = screen->view()->findChildren<TextField *>();
            // Without this, a form whose fields were not found would pass, as the loop would have
            // nothing to check.
            QVERIFY(!fields.isEmpty());
            for (TextField *field : fields) {
                QVERIFY2(pane.contains(inWindow(field)), qPrintable(field->placeholderText()));
                // The 16 points leave room beside the text: a placeholder 200 wide needs a field
                // of at least 216. Buttons are held to the same rule with 8.
                QVERIFY2(field->fontMetrics().horizontalAdvance(field->placeholderText()) + 16 <= field->width(),
                         qPrintable(field->placeholderText()));
            }
            for (Button *button : screen->view()->findChildren<Button *>()) {
                if (!button->isVisible())
                    continue;
                QVERIFY2(pane.contains(inWindow(button)), qPrintable(button->title()));
                QVERIFY2(button->fontMetrics().horizontalAdvance(button->title()) + 8 <= button->width(),
                         qPrintable(button->title()));
            }
        };
        // Pushed as the settings rows push them (the account's bindings may be made by now).
        struct Binding
        {
            // A plain function pointer, which lambdas without captures convert to. Their return
            // type is written out because each would otherwise return its own screen type and no
            // longer match.
            ViewController *(*make)();
            const char *shot;
        };
        const Binding bindings[] = {
            {[]() -> ViewController * { return new KVBindMobileViewController; }, "bind_mobile_tablet"},
            {[]() -> ViewController * { return new KVBindEmailViewController; }, "bind_email_tablet"},
            {[]() -> ViewController * { return new KVBindZRBViewController; }, "bind_zrb_tablet"},
            {[]() -> ViewController * { return new KVBindTVViewController; }, "bind_tv_tablet"},
        };
        for (const Binding &binding : bindings) {
            ViewController *screen = binding.make();
            settings->navigationController()->pushViewController(screen, true);
            UITest::settle();
            QCOMPARE(top(settings), screen);
            QCOMPARE(screen->view()->width(), 320);
            verifyFits(screen);
            QVERIFY(UITest::screenshot(env.window.get(), KVScreenTestEnvironment::screenshotPath(binding.shot)));
            // True for the first form only, as its address is that of the array. The loop has to
            // go by reference for this; a copy would have an address of its own.
            if (&binding == bindings) {
                // Hides the master pane, so that the same form can be measured inside the
                // pop-over. The pop-over is dismissed before the pane is shown again, and the form
                // must then be back at 320 and still fit.
                split->toggleMasterVisible();
                split->masterPopover()->presentFromBarButtonItem(split->masterBarButtonItem(), Popover::ArrowUp,
                                                                 false);
                UITest::settle(50);
                verifyFits(screen);
                split->masterPopover()->dismiss(false);
                split->toggleMasterVisible();
                UITest::settle(50);
                QCOMPARE(screen->view()->width(), 320);
                verifyFits(screen);
            }
            // Takes the form off again, so that the next one is also pushed straight on top of the
            // settings.
            settings->navigationController()->popViewController(false);
            UITest::settle();
        }
    }

private:
    // The base class holds a reference to this object, so it must stay a member and live as long
    // as the test object does.
    KVScreenTestEnvironment environment;
};

// This main creates the application object that widgets need, unlike QTEST_GUILESS_MAIN, which
// does without a GUI.
QTEST_MAIN(TestAccount)
#include "tst_account.moc"
