#pragma once
// A stack of screens under a navigation bar: push, pop, pop to a screen or to the root, replace the
// stack. Only the top screen's view is shown; popped screens are destroyed on a later turn. An animated
// push or pop slides the screens (ViewTransition); the stack and the appearance calls change at once.
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/Toolbar.h"
#include "Platform/UI/ViewController.h"

class NavigationController : public ViewController
{
    Q_OBJECT
public:
    static constexpr int slideDurationMs = 350;

    explicit NavigationController(ViewController *root = nullptr, QObject *parent = nullptr);
    ~NavigationController() override;

    void pushViewController(ViewController *controller, bool animated);
    // The popped screen; null when only the root is left.
    ViewController *popViewController(bool animated);
    QList<ViewController *> popToRootViewController(bool animated);
    QList<ViewController *> popToViewController(ViewController *controller, bool animated);
    void setViewControllers(const QList<ViewController *> &controllers, bool animated = false);
    QList<ViewController *> viewControllers() const;
    ViewController *topViewController() const;
    // The screen the top one presents, else the top one.
    ViewController *visibleViewController() const;

    NavigationBar *navigationBar() const { return m_bar; }
    bool isNavigationBarHidden() const { return m_barHidden; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    Toolbar *toolbar() const { return m_toolbar; }
    bool isToolbarHidden() const { return m_toolbarHidden; }
    void setToolbarHidden(bool hidden, bool animated = false);

    // The root screen's item, so that what the tab bar shows can be set on either.
    TabBarItem *tabBarItem() override;
    bool shouldAutorotateToInterfaceOrientation(int orientation) override;
    QList<ViewController *> visibleChildren() const override;

protected:
    QWidget *loadView() override;
    void viewDidLayoutSubviews() override;

private:
    void changeStack(const QList<ViewController *> &stack, bool animated);
    void showTopView();
    void updateBar();

    QList<QPointer<ViewController>> m_stack;
    QPointer<NavigationBar> m_bar;
    QPointer<Toolbar> m_toolbar;
    QWidget *m_container = nullptr;
    bool m_barHidden = false;
    bool m_toolbarHidden = true;
};
