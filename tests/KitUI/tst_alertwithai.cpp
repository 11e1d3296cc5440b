/*
 * Checks an alert that can carry a spinner: with the flag set it shows an animated one and has no
 * buttons, so it stays up until code dismisses it, and without the flag it has none.
 */
#include "Kit/UI/jUIAlertViewWithAI.h"
#include "Platform/UI/ActivityIndicatorView.h"
#include "common/UITest.h"
#include "Platform/UI/Window.h"

#include <QtTest>

class TestAlertWithAI : public QObject
{
    Q_OBJECT
private slots:
    void aSpinnerWithoutButtonsUntilDismissed()
    {
        Window window;
        window.makeKeyAndVisible();
        // Created with new because the alert is released after its dismissal; the guarded pointer
        // turns null when that happens.
        auto *alert = new jUIAlertViewWithAI(QString::fromUtf8("正在保存到相册..."), true);
        QPointer<jUIAlertViewWithAI> alive(alert);
        alert->show();
        QCOMPARE(UITest::visibleAlerts(), QList<AlertView *>{alert});
        QCOMPARE(alert->numberOfButtons(), 0);
        QVERIFY(alert->message().isNull());
        QVERIFY(!alert->delegate());
        ActivityIndicatorView *spinner = alert->activityIndicator();
        QVERIFY(spinner && spinner->isAnimating());
        QCOMPARE(spinner->geometry(), QRect(125, 50, 30, 30));
        QVERIFY(spinner->parentWidget()->rect().contains(spinner->geometry()));

        alert->dismissWithClickedButtonIndex(0, true);
        QVERIFY(UITest::visibleAlerts().isEmpty());
        // The release comes later, from the event loop, and not inside the dismiss call, hence the
        // retrying check.
        QTRY_VERIFY(!alive); // released with its spinner
    }

    void withoutTheFlagThereIsNoSpinner()
    {
        Window window;
        window.makeKeyAndVisible();
        jUIAlertViewWithAI alert(QString::fromUtf8("请稍候"), false);
        alert.show();
        QVERIFY(!alert.activityIndicator());
        // Searching the panel's children as well catches a spinner that exists but is not reported
        // by activityIndicator().
        QVERIFY(alert.panel()->findChildren<ActivityIndicatorView *>().isEmpty());
    }
};

QTEST_MAIN(TestAlertWithAI)
#include "tst_alertwithai.moc"
