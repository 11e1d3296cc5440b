#pragma once
// The tablet's two panes: the master on the left (320 points) and the detail to its right, one point
// apart. The master pane can be hidden; while hidden it is reached through a bar button and a
// pop-over, both handed to the delegate to place.
#include "Platform/UI/Popover.h"
#include "Platform/UI/ViewController.h"

class SplitViewController;

class SplitViewControllerDelegate
{
public:
    virtual ~SplitViewControllerDelegate() = default;
    virtual void willHideViewController(SplitViewController *, ViewController * /*master*/,
                                        BarButtonItem * /*barButton*/, Popover * /*popover*/)
    {}
    virtual void willShowViewController(SplitViewController *, ViewController * /*master*/,
                                        BarButtonItem * /*invalidatedBarButton*/)
    {}
};

class SplitViewController : public ViewController
{
    Q_OBJECT
public:
    static constexpr int masterWidth = 320;
    static constexpr int dividerWidth = 1;

    explicit SplitViewController(QObject *parent = nullptr);

    QList<ViewController *> viewControllers() const;
    // The master and the detail, in that order; a screen left out is destroyed later.
    virtual void setViewControllers(const QList<ViewController *> &controllers);
    ViewController *masterViewController() const { return m_master; }
    ViewController *detailViewController() const { return m_detail; }

    SplitViewControllerDelegate *delegate() const { return m_delegate; }
    void setDelegate(SplitViewControllerDelegate *delegate) { m_delegate = delegate; }

    bool isMasterHidden() const { return m_masterHidden; }
    // Hides the master pane when it is shown and shows it when it is hidden.
    void toggleMasterVisible();
    // Places the panes again.
    void layoutPanes();
    // The bar button and pop-over of the hidden master (null while it is shown).
    BarButtonItem *masterBarButtonItem() const { return m_barButton; }
    Popover *masterPopover() const { return m_popover; }

    bool shouldAutorotateToInterfaceOrientation(int orientation) override;
    QList<ViewController *> visibleChildren() const override;

protected:
    QWidget *loadView() override;
    void viewDidLayoutSubviews() override;

private:
    void setMasterHidden(bool hidden);

    QPointer<ViewController> m_master;
    QPointer<ViewController> m_detail;
    SplitViewControllerDelegate *m_delegate = nullptr;
    bool m_masterHidden = false;
    QPointer<BarButtonItem> m_barButton;
    QPointer<Popover> m_popover;
};
