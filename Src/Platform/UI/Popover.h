#pragma once
// A pop-over: a screen shown in a small framed panel over the window, with an arrow that points at
// a bar item or a rectangle. A tap outside the panel dismisses it (when the delegate agrees).
#include "Platform/UI/ViewController.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

class Popover;

class PopoverDelegate
{
public:
    virtual ~PopoverDelegate() = default;
    virtual bool popoverShouldDismiss(Popover *) { return true; }
    // Only after a dismissal by a tap outside; dismiss() does not call it.
    virtual void popoverDidDismiss(Popover *) {}
};

class Popover : public QObject
{
    Q_OBJECT
public:
    enum Arrow : int {
        ArrowUp = 1,
        ArrowDown = 2,
        ArrowLeft = 4,
        ArrowRight = 8,
        ArrowAny = 15,
        ArrowUnknown = 0
    };

    // A content screen without an owner becomes the pop-over's.
    explicit Popover(ViewController *content, QObject *parent = nullptr);
    ~Popover() override;

    ViewController *contentViewController() const { return m_content; }
    void setContentViewController(ViewController *content);
    QSize popoverContentSize() const { return m_contentSize; }
    void setPopoverContentSize(QSize size, bool animated = false);
    PopoverDelegate *delegate() const { return m_delegate; }
    void setDelegate(PopoverDelegate *delegate) { m_delegate = delegate; }

    void presentFromBarButtonItem(BarButtonItem *item, int arrowDirections, bool animated);
    // rect is in view's coordinates.
    void presentFromRect(const QRect &rect, QWidget *view, int arrowDirections, bool animated);
    void dismiss(bool animated);
    bool isPopoverVisible() const { return m_overlay; }
    // The side the arrow points from while shown.
    int arrowDirection() const { return m_arrow; }
    // The framed panel while shown (window coordinates through its geometry).
    QWidget *panel() const;

private:
    void present(const QRect &anchorInWindow, QWidget *window, int arrows);
    void tappedOutside();

    QPointer<ViewController> m_content;
    QSize m_contentSize{320, 480};
    PopoverDelegate *m_delegate = nullptr;
    QPointer<QWidget> m_overlay;
    int m_arrow = ArrowUnknown;
};
