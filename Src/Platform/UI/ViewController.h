#pragma once
// A screen: owns its view (made on the first view() call, then viewDidLoad), receives the appearance
// calls in the order will-appear, did-appear, will-disappear, did-disappear, answers the rotation
// questions, carries a navigation item and a tab bar item, and can present another screen modally.
// Containers (navigation, tab bar, split view, window) own the screens they hold; a screen they let
// go of is destroyed on a later turn of the event loop, so its own code may still be running.
#include "Platform/UI/BarItems.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class NavigationController;
class TabBarController;
class SplitViewController;
class Window;

class ViewController : public QObject
{
    Q_OBJECT
public:
    explicit ViewController(QObject *parent = nullptr);
    ~ViewController() override;

    QWidget *view();
    bool isViewLoaded() const { return m_view; }

    QString title() const { return m_title; }
    // Also the navigation item's title.
    void setTitle(const QString &title);
    NavigationItem *navigationItem();
    virtual TabBarItem *tabBarItem();

    ViewController *parentViewController() const { return m_parentController; }
    // The nearest container of that kind above this screen; null when there is none.
    NavigationController *navigationController() const;
    TabBarController *tabBarController() const;
    SplitViewController *splitViewController() const;
    // The window that shows this screen's view; null while it is not on one.
    Window *window() const;

    // Modal presentation over the whole window; the screen below disappears meanwhile.
    void presentViewController(ViewController *controller, bool animated);
    // Dismisses what this screen presented or, when it presents nothing, this screen (or the
    // presented container it sits in).
    void dismissViewController(bool animated);
    ViewController *presentedViewController() const { return m_presented; }
    ViewController *presentingViewController() const { return m_presenting; }

    // Rotation questions. The window asks the visible screen before it turns the interface. By
    // default a screen takes what the application's screens mostly take: portrait on a phone, the
    // two landscape orientations on a tablet.
    virtual bool shouldAutorotateToInterfaceOrientation(int orientation);
    virtual bool shouldAutorotate() { return true; }
    virtual int supportedInterfaceOrientations();
    int interfaceOrientation() const;

    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    Appearance appearance() const { return m_appearance; }
    bool isVisible() const { return m_appearance == Appearance::Appeared; }

    // Containers' side: adopt a child screen, let one go, and drive the appearance calls (each
    // forwarded to the visible children).
    void adoptChild(ViewController *child);
    static void release(ViewController *controller);
    void beginAppearance(bool appearing, bool animated);
    void endAppearance();
    // Tells the visible screens that the interface turned.
    void interfaceDidRotate(int fromOrientation);
    // The screens whose appearance follows this one's.
    virtual QList<ViewController *> visibleChildren() const;

protected:
    // Makes the view; the default is a plain white view of the screen's size in points.
    virtual QWidget *loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool) {}
    virtual void viewDidAppear(bool) {}
    virtual void viewWillDisappear(bool) {}
    virtual void viewDidDisappear(bool) {}
    // After the view changed size; containers place their children here.
    virtual void viewDidLayoutSubviews() {}
    virtual void didRotateFromInterfaceOrientation(int) {}
    // For containers that show one child at a time: its view fills container, the others' views
    // are hidden.
    static void showChild(ViewController *shown, const QList<ViewController *> &children, QWidget *container);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ViewController *coveredByPresentation();
    void dismissPresented(bool animated);

    QPointer<QWidget> m_view;
    QString m_title;
    NavigationItem *m_navigationItem = nullptr;
    TabBarItem *m_tabBarItem = nullptr;
    QPointer<ViewController> m_parentController;
    QPointer<ViewController> m_presented;
    QPointer<ViewController> m_presenting;
    Appearance m_appearance = Appearance::Disappeared;
    bool m_animatedTransition = false;
};
