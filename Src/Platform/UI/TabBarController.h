/*
 * Declares the bar widget, its controller and the delegate that can refuse or follow a tap. The
 * controller holds the screens and the selected index; the bar points back to it to read them and
 * reports taps through itemTapped.
 */
#pragma once
// Screens side by side behind a tab bar: one tab item per screen (title, image, enabled), one
// selected. A disabled item does not react to taps.
#include "Platform/UI/ViewController.h"

#include <QPixmap>

class TabBarController;

class TabBar : public QWidget
{
    Q_OBJECT
public:
    // Used for layout, item rectangles and painting alike, so these agree only while the bar is
    // this high.
    static constexpr int barHeight = 49;

    explicit TabBar(TabBarController *owner);

    QList<TabBarItem *> items() const;
    int selectedIndex() const;
    QPixmap backgroundImage() const { return m_background; }
    void setBackgroundImage(const QPixmap &image);
    // The item's rectangle on the bar (for taps and pop-overs).
    QRect itemRect(int index) const;

signals:
    void itemTapped(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    // Used without a null check; the controller deletes the bar in its destructor, so the bar does
    // not outlive it.
    TabBarController *m_owner;
    QPixmap m_background;
};

// By default a tap is allowed and nothing more happens.
class TabBarControllerDelegate
{
public:
    virtual ~TabBarControllerDelegate() = default;
    virtual bool shouldSelectViewController(TabBarController *, ViewController *) { return true; }
    virtual void didSelectViewController(TabBarController *, ViewController *) {}
};

class TabBarController : public ViewController
{
    Q_OBJECT
public:
    explicit TabBarController(QObject *parent = nullptr);
    ~TabBarController() override;

    QList<ViewController *> viewControllers() const;
    void setViewControllers(const QList<ViewController *> &controllers, bool animated = false);
    int selectedIndex() const { return m_selected; }
    void setSelectedIndex(int index);
    ViewController *selectedViewController() const;
    void setSelectedViewController(ViewController *controller);
    TabBar *tabBar() const { return m_tabBar; }
    TabBarControllerDelegate *delegate() const { return m_delegate; }
    void setDelegate(TabBarControllerDelegate *delegate) { m_delegate = delegate; }

    bool shouldAutorotateToInterfaceOrientation(int orientation) override;
    QList<ViewController *> visibleChildren() const override;

protected:
    QWidget *loadView() override;
    void viewDidLayoutSubviews() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void tapped(int index);
    void showSelectedView();
    void watchItems();

    QList<QPointer<ViewController>> m_controllers;
    // Index of the selected screen, or -1 while there are none.
    int m_selected = -1;
    // Once the view is loaded the bar is its child and can be destroyed with it; the QPointer then
    // turns null.
    QPointer<TabBar> m_tabBar;
    QWidget *m_container = nullptr;
    // Not owned, and its end goes unnoticed here, so clear it with setDelegate before the delegate
    // is destroyed.
    TabBarControllerDelegate *m_delegate = nullptr;
};
