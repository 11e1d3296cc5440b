// Alerts (button indexes, delegate order, the text-input style) and the screen bridge built on them.
#include "Platform/UI/AlertView.h"
#include "Platform/UI/Device.h"
#include "Shell/KVUIScreenBridge.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/SplitViewController.h"
#include "Platform/UI/TabBarController.h"
#include "Platform/UI/TextField.h"
#include "common/UITest.h"
#include "Platform/UI/Window.h"

#include <QPointer>
#include <QtTest>
#include <atomic>
#include <thread>

namespace {
// Keeps the delegate calls in the order they arrive, so one list comparison checks both the order
// and the button indexes.
struct RecordingDelegate : AlertViewDelegate
{
    QStringList calls;
    QString textAtPresent;
    bool allSelectedAtPresent = false;
    bool selectAllOnPresent = false;
    void clickedButtonAtIndex(AlertView *, int index) override
    {
        calls << QStringLiteral("clicked%1").arg(index);
    }
    void willDismissWithButtonIndex(AlertView *alert, int index) override
    {
        calls << QStringLiteral("will%1").arg(index);
        // An alert without a text field logs just the index. The text is read before the
        // didDismiss call, while the field still has to be there.
        if (alert->textFieldAtIndex(0))
            calls << QStringLiteral("text=") + alert->textFieldAtIndex(0)->text();
    }
    void didDismissWithButtonIndex(AlertView *, int index) override
    {
        calls << QStringLiteral("did%1").arg(index);
    }
    void didPresentAlertView(AlertView *alert) override
    {
        calls << QStringLiteral("presented");
        // Needs an alert with a text field, as the pointer is used unchecked; set the flag for the
        // text-input style only.
        if (selectAllOnPresent)
            alert->textFieldAtIndex(0)->selectAll();
    }
};

// Each tab is a navigation stack over an empty screen, with its title set through the stack's own
// tab item.
ViewController *tab(const QString &title)
{
    auto *nav = new NavigationController(new ViewController);
    nav->tabBarItem()->setTitle(title);
    return nav;
}
} // namespace

class TestAlerts : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Runs before each test and each data row. bridgeEnablesTheShellsTabItems leaves the idiom
        // at Tablet, so it has to be set back before the window is made.
        Device::setIdiom(Device::Phone);
        window = new Window;
        window->makeKeyAndVisible();
        window->setRootViewController(new ViewController);
    }
    void cleanup()
    {
        delete window;
        // Turns the event loop so that deletions put off by the test happen before the next one
        // starts.
        UITest::settle();
    }

    // The cancel button takes index 0 and the others follow in order, so with two others the last
    // is 2. Without a cancel button the others start at 0.
    void buttonsAreIndexedFromTheCancelButton_data()
    {
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QStringList>("others");
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<int>("index");
        QTest::newRow("cancel of two") << "取消" << QStringList{"确定"} << "取消" << 0;
        QTest::newRow("other of two") << "取消" << QStringList{"确定"} << "确定" << 1;
        QTest::newRow("last of three") << "取消" << QStringList{"系统相册", "收藏夹"} << "收藏夹" << 2;
        QTest::newRow("no cancel") << QString() << QStringList{"确定"} << "确定" << 0;
    }
    void buttonsAreIndexedFromTheCancelButton()
    {
        QFETCH(QString, cancel);
        QFETCH(QStringList, others);
        QFETCH(QString, pressed);
        QFETCH(int, index);
        RecordingDelegate delegate;
        // The alert has no owner and destroys itself, so a guarded pointer is needed to ask about
        // it afterwards.
        QPointer<AlertView> alert = new AlertView("提醒", "您确定要注销帐号吗？", &delegate, cancel, others);
        alert->setTag(100);
        // A null cancel title means that there is no such button, which the index reports as -1.
        QCOMPARE(alert->cancelButtonIndex(), cancel.isNull() ? -1 : 0);
        alert->show();
        QCOMPARE(UITest::topAlert(), alert.data());
        QVERIFY(UITest::findView("您确定要注销帐号吗？"));
        QVERIFY(UITest::pressAlertButton(pressed));
        // For "last of three" the list reads presented, clicked2, will2, did2.
        QCOMPARE(delegate.calls,
                 QStringList({"presented", QStringLiteral("clicked%1").arg(index),
                              QStringLiteral("will%1").arg(index), QStringLiteral("did%1").arg(index)}));
        QVERIFY(UITest::visibleAlerts().isEmpty());
        UITest::settle();
        QVERIFY(!alert); // no owner: gone once dismissed
    }

    void textInputStyleOffersItsFieldAndSelectAll()
    {
        RecordingDelegate delegate;
        delegate.selectAllOnPresent = true;
        // The owner keeps the alert from deleting itself on dismissal, which would be fatal for an
        // object on the stack.
        AlertView alert("请输入新文件名:", QString(), &delegate, "取消", {"确定"}, this);
        alert.setAlertViewStyle(AlertView::PlainTextInput);
        QVERIFY(alert.textFieldAtIndex(0));
        // This style has a single field, and asking past it gives null.
        QVERIFY(!alert.textFieldAtIndex(1));
        alert.textFieldAtIndex(0)->setText("报告");
        alert.show();
        TextField *field = alert.textFieldAtIndex(0);
        QVERIFY(field->isVisible());
        // The delegate selected the text during show(), so the selection is already in place here.
        QCOMPARE(field->selectedText(), QString("报告"));
        // Typing replaces the selection: the field ends as "二", where an unselected one would have
        // kept "报告" as well.
        UITest::type(field, "二");
        QVERIFY(UITest::pressAlertButton("确定"));
        QCOMPARE(delegate.calls, QStringList({"presented", "clicked1", "will1", "text=二", "did1"}));

        // An owned alert can be shown again, and keeps its field.
        delegate.calls.clear();
        delegate.selectAllOnPresent = false;
        alert.show();
        // Dismissal from code skips the clicked call but still makes the will and did calls. The
        // text typed in the first round is still in the field.
        alert.dismissWithClickedButtonIndex(0, true);
        QCOMPARE(delegate.calls, QStringList({"presented", "will0", "text=二", "did0"}));
    }

    void newerAlertStandsOnTop()
    {
        auto *first = new AlertView("一", QString(), nullptr, "好");
        auto *second = new AlertView("二", QString(), nullptr, "好");
        first->show();
        second->show();
        QCOMPARE(UITest::visibleAlerts(), (QList<AlertView *>{first, second}));
        // Both alerts have a button with this title, so the press must go to the newer one on top.
        QVERIFY(UITest::pressAlertButton("好"));
        QCOMPARE(UITest::visibleAlerts(), (QList<AlertView *>{first}));
    }

    void bridgeShowsAlertsAndReportsTheButton()
    {
        KVUIScreenBridge bridge;
        int pressed = -1;
        // The bridge is given no cancel title, so its first button has index 0. The initial -1
        // shows whether the callback ran.
        bridge.showAlert("提示", "没有权限", {"确定"}, 7, [&](int index) { pressed = index; });
        QCOMPARE(UITest::topAlert()->tag(), 7);
        QCOMPARE(UITest::topAlert()->message(), QString("没有权限"));
        QVERIFY(UITest::pressAlertButton("确定"));
        QCOMPARE(pressed, 0);
    }

    void bridgeEnablesTheShellsTabItems()
    {
        KVUIScreenBridge bridge;
        QVERIFY(!bridge.enableTabItems()); // not a shell

        auto *tabs = new TabBarController;
        tabs->setViewControllers({tab("网盘"), tab("收藏夹")});
        tabs->viewControllers().first()->tabBarItem()->setEnabled(false);
        window->setRootViewController(tabs);
        // The flag is atomic because the main thread polls it while the worker runs. fromWorker
        // can be a plain bool, as it is read only after the join.
        std::atomic<bool> done{false};
        bool fromWorker = false;
        std::thread worker([&] {
            fromWorker = bridge.enableTabItems();
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents(); // the call waits for the main thread
        worker.join();
        QVERIFY(fromWorker);
        QVERIFY(tabs->viewControllers().first()->tabBarItem()->isEnabled());

        // On the tablet the tab bar is the master inside a split view, so the bridge has to look
        // one level below the root. This call comes from the main thread and must not wait for
        // itself.
        Device::setIdiom(Device::Tablet);
        auto *master = new TabBarController;
        master->setViewControllers({tab("网盘"), tab("上传")});
        master->viewControllers().last()->tabBarItem()->setEnabled(false);
        auto *split = new SplitViewController;
        split->setViewControllers({master, new NavigationController(new ViewController)});
        window->setRootViewController(split);
        QVERIFY(bridge.enableTabItems());
        QVERIFY(master->viewControllers().last()->tabBarItem()->isEnabled());
    }

    void bridgeReplacesTheRootWithTheRegisteredLoginScreen()
    {
        KVUIScreenBridge bridge;
        // Guarded, so that the end of the replaced root can be seen once the event loop has
        // turned.
        QPointer<ViewController> old = window->rootViewController();
        bridge.showLoginScreen(); // nothing registered yet
        QCOMPARE(window->rootViewController(), old.data());

        ViewController *made = nullptr;
        KVUIScreenBridge::setLoginScreenFactory([&] { return made = new ViewController; });
        bridge.showLoginScreen();
        QVERIFY(made);
        QCOMPARE(window->rootViewController(), made);
        UITest::settle();
        QVERIFY(!old);
        // The factory is shared by all bridges and its lambda refers to a local of this test, so
        // it must be cleared before that local goes.
        KVUIScreenBridge::setLoginScreenFactory({});
    }

private:
    Window *window = nullptr;
};

QTEST_MAIN(TestAlerts)
#include "tst_alerts.moc"
