// What the account screens write to the log: the SMS verification codes they send (binding,
// registration, reset) are masked like passwords, in the URL lines and in the transport-error texts
// of requests that got no answer.
#include "SettingsTestSupport.h"

#include "Kit/UI/Loading.h"
#include "Platform/UI/TextField.h"
#include "Shell/KVBindViewControllers.h"
#include "Shell/KVRegViewController.h"

#include <QRegularExpression>
#include <QScopeGuard>

namespace {

// A message handler is a plain function pointer with no context argument, so the list it fills has
// to be reachable from file scope. Null means nobody is collecting, and keepLine then drops the
// line.
QStringList *logSink = nullptr;

void keepLine(QtMsgType, const QMessageLogContext &, const QString &text)
{
    if (logSink)
        logSink->append(text);
}

} // namespace

class TestSecretsInLog : public QObject, private SettingsTestSupport
{
    Q_OBJECT
public:
    // Bases are constructed before members, so the base constructor is handed an environment whose
    // own constructor has not run yet; it must not use it there.
    TestSecretsInLog()
        : SettingsTestSupport(environment)
    {}

    // Returns null both when the button can't be tapped and when the window's root controller is
    // not a Screen afterwards, so callers must check the result.
    template <typename Screen> Screen *openFromLogin(const QString &button)
    {
        env.reset(Device::Phone);
        env.launch();
        if (!UITest::tap(button))
            return nullptr;
        UITest::settle();
        return qobject_cast<Screen *>(env.window->rootViewController());
    }

    // Sends the form (number, code, password twice) and waits for the screen's answer to a request
    // the server never answers.
    static void sendUnanswered(KVSmsAccountViewController *screen, const QStringList &texts, const QString &button)
    {
        // The order must match the texts of the form table, since they are paired by index;
        // value() gives an empty text if the list is shorter.
        const QList<TextField *> fields{screen->txtTel(), screen->txtValidate(), screen->txtPWd(),
                                        screen->txtPwdConfirm()};
        for (int i = 0; i < fields.size(); ++i) {
            fields.at(i)->clear();
            UITest::type(fields.at(i), texts.value(i));
        }
        QVERIFY(UITest::tap(button));
        QTRY_VERIFY(UITest::visibleToasts().contains(KorvelNoNetworkMessage()));
        // The toast alone is not the end: the loading display must be gone too before the caller
        // closes the environment.
        QTRY_VERIFY(!screen->requests().loading()->hud()->isVisible());
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(env.startServer(&error), qPrintable(error));
    }
    void cleanup() { env.close(); }

    void noCodeAndNoPasswordIsLogged()
    {
        // Declared before the scope guard, so it is destroyed after it: the handler is put back
        // and logSink cleared while the list still exists. The guard also covers the early return
        // of a failed QVERIFY.
        QStringList logged;
        logSink = &logged;
        const QtMessageHandler previous = qInstallMessageHandler(keepLine);
        const auto restore = qScopeGuard([previous] {
            qInstallMessageHandler(previous);
            logSink = nullptr;
        });

        // A binding of the mobile number: its code is the one the server checks.
        KVSetupViewController *settings = openSettings(Device::Phone, QStringLiteral("unbound"),
                                                       QStringLiteral("unbound1"));
        QVERIFY(settings);
        UITest::settle(100);
        settings->tableView()->tapRow({1, 0});
        UITest::settle();
        auto *mobile = qobject_cast<KVBindMobileViewController *>(top(settings));
        QVERIFY(mobile);
        UITest::type(mobile->txtCheckCode(), QStringLiteral("123456"));
        UITest::type(mobile->txtMobile(), QStringLiteral("13700000000"));
        QVERIFY(UITest::tap(QStringLiteral("获取验证码")));
        QTRY_VERIFY(UITest::visibleToasts().contains(QStringLiteral("  请注意查收您的手机短信  ")));
        QTRY_VERIFY(!mobile->requests().loading()->hud()->isVisible());
        QVERIFY(UITest::tap(QStringLiteral("绑定")));
        QTRY_COMPARE(top(settings), settings);
        QVERIFY(UITest::visibleToasts().contains(QStringLiteral("  绑定成功  ")));
        env.close();

        // A registration and a reset whose requests get no answer.
        const struct
        {
            const char *opener, *method, *button;
            QStringList texts; // number, code, password twice
        } unanswered[] = {
            {"注册新帐号", "qorta_register_mobile", "注册", {"13900003333", "864209", "regpass77", "regpass77"}},
            {"忘记密码", "qorta_resetpwd_mobile", "重置密码", {"13900003333", "531976", "resetpw88", "resetpw88"}},
        };
        for (const auto &form : unanswered) {
            auto *screen = openFromLogin<KVSmsAccountViewController>(QString::fromUtf8(form.opener));
            QVERIFY(screen);
            // Set only once the screen is open and before its button is tapped, so the form's own
            // request is the one dropped.
            QVERIFY(env.server.control(QStringLiteral("%1 drop=before times=5").arg(form.method)));
            sendUnanswered(screen, form.texts, QString::fromUtf8(form.button));
            // A failed check inside sendUnanswered returns from that function only; without this
            // test the loop would go on to the next form.
            if (QTest::currentTestFailed())
                return;
            env.close();
        }

        const QString log = logged.join(u'\n');
        // This and the count below prove that the lines in question were logged at all; on an
        // empty log the searches for secrets would pass without testing anything.
        QVERIFY(log.contains(QStringLiteral("qorta_api_manage_vexa_bind_mobile"))); // the binding's URL line
        // One error text for each of the two dropped forms.
        QCOMPARE(logged.filter(QStringLiteral("request error:")).size(), 2);
        for (const QString secret : {"123456", "864209", "531976", "regpass77", "resetpw88", "unbound1"})
            QVERIFY2(!log.contains(secret), qPrintable(secret));
        // Matches a code parameter whose value does not start with three asterisks:
        // "securityCode=864209" is found, "securityCode=***" is not. This also catches codes
        // missing from the list above.
        static const QRegularExpression anyCode(QStringLiteral("securityCode=(?!\\*\\*\\*)"),
                                                QRegularExpression::CaseInsensitiveOption);
        QVERIFY(!log.contains(anyCode));
    }

private:
    KVScreenTestEnvironment environment;
};

QTEST_MAIN(TestSecretsInLog)
#include "tst_secretsinlog.moc"
