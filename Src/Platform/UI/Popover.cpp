/*
 * Shows a content screen in a framed panel over a window and takes it down again. Both entry
 * points turn their anchor into window coordinates for present(), which picks a side, places the
 * panel, lays a tap-catching layer over the window and moves the content's view into the panel.
 * dismiss() takes the view out before the layer goes. m_overlay is set while the pop-over is
 * shown, so it serves as the visibility flag and keeps present() from stacking a second panel.
 */
#include "Platform/UI/Popover.h"

#include "Platform/UI/BarItems.h"
#include "Platform/UI/Presentation.h"
#include "Platform/UI/View.h"
#include "Platform/UI/ViewController.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int arrowLength = 13;
constexpr int arrowHalfWidth = 13;
constexpr int border = 8;
constexpr int screenMargin = 5;

// The dark frame with its arrow; the content sits inside the frame.
class PopoverPanel : public QWidget
{
public:
    int arrow = Popover::ArrowUp;
    // An x for the up and down arrows, a y for the left and right ones; present() sets it together
    // with arrow.
    int arrowAt = 0; // along the panel's edge

    QRect contentRect() const
    {
        QRect box = boxRect();
        return box.adjusted(border, border, -border, -border);
    }

    QRect boxRect() const
    {
        QRect box = rect();
        switch (arrow) {
        case Popover::ArrowUp:
            return box.adjusted(0, arrowLength, 0, 0);
        case Popover::ArrowDown:
            return box.adjusted(0, 0, 0, -arrowLength);
        case Popover::ArrowLeft:
            return box.adjusted(arrowLength, 0, 0, 0);
        case Popover::ArrowRight:
            return box.adjusted(0, 0, -arrowLength, 0);
        }
        return box;
    }

protected:
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(boxRect(), 8, 8);
        QPolygonF tip;
        const QRect box = boxRect();
        switch (arrow) {
        case Popover::ArrowUp:
            tip << QPointF(arrowAt - arrowHalfWidth, box.top() + 1) << QPointF(arrowAt, 0)
                << QPointF(arrowAt + arrowHalfWidth, box.top() + 1);
            break;
        case Popover::ArrowDown:
            tip << QPointF(arrowAt - arrowHalfWidth, box.bottom()) << QPointF(arrowAt, height())
                << QPointF(arrowAt + arrowHalfWidth, box.bottom());
            break;
        case Popover::ArrowLeft:
            tip << QPointF(box.left() + 1, arrowAt - arrowHalfWidth) << QPointF(0, arrowAt)
                << QPointF(box.left() + 1, arrowAt + arrowHalfWidth);
            break;
        case Popover::ArrowRight:
            tip << QPointF(box.right(), arrowAt - arrowHalfWidth) << QPointF(width(), arrowAt)
                << QPointF(box.right(), arrowAt + arrowHalfWidth);
            break;
        }
        QPainterPath arrowPath;
        arrowPath.addPolygon(tip);
        // The arrow's base reaches one pixel into the box, so that united() joins both into one
        // outline with no line between them.
        path = path.united(arrowPath);
        painter.fillPath(path, QColor(22, 38, 64, 245));
        painter.setPen(QColor(0, 0, 0, 120));
        painter.drawPath(path);
    }
};
} // namespace

Popover::Popover(ViewController *content, QObject *parent)
    : QObject(parent)
{
    setContentViewController(content);
}

Popover::~Popover()
{
    // The content's view is not the pop-over's to destroy.
    if (m_overlay && m_content && m_content->isViewLoaded())
        m_content->view()->setParent(nullptr);
    delete m_overlay;
}

void Popover::setContentViewController(ViewController *content)
{
    m_content = content;
    if (content && !content->parent())
        content->setParent(this);
}

void Popover::setPopoverContentSize(QSize size, bool)
{
    m_contentSize = size;
}

QWidget *Popover::panel() const
{
    // Looked up by object name, since just the overlay is kept as a member; the name must match
    // the one present() sets.
    return m_overlay ? m_overlay->findChild<QWidget *>(QStringLiteral("KVPopoverPanel")) : nullptr;
}

void Popover::presentFromBarButtonItem(BarButtonItem *item, int arrowDirections, bool)
{
    QWidget *shown = item ? item->view() : nullptr;
    if (!shown)
        return;
    present(Presentation::inWindow(shown, shown->rect()), shown->window(), arrowDirections);
}

void Popover::presentFromRect(const QRect &rect, QWidget *view, int arrowDirections, bool)
{
    if (!view)
        return;
    present(Presentation::inWindow(view, rect), view->window(), arrowDirections);
}

void Popover::present(const QRect &anchor, QWidget *window, int arrows)
{
    if (!m_content || m_overlay)
        return;
    // The full-window layer: catches taps outside the panel.
    auto *overlay = new Presentation::TapCatcher;
    overlay->onTap = [this] { tappedOutside(); };
    auto *panel = new PopoverPanel;
    panel->setObjectName(QStringLiteral("KVPopoverPanel"));
    panel->setParent(overlay);

    const QSize box = m_contentSize + QSize(2 * border, 2 * border);
    const QRect area =
        QRect(QPoint(), window->size()).adjusted(screenMargin, screenMargin, -screenMargin, -screenMargin);
    // The first allowed side with room for the panel, in the platform's order of preference.
    struct Choice
    {
        int arrow;
        bool fits;
    };
    // ArrowUp means that the arrow points up, so the panel stands below the anchor; ArrowLeft puts
    // it to the right.
    const Choice choices[] = {
        {ArrowUp, anchor.bottom() + arrowLength + box.height() <= area.bottom()},
        {ArrowDown, anchor.top() - arrowLength - box.height() >= area.top()},
        {ArrowLeft, anchor.right() + arrowLength + box.width() <= area.right()},
        {ArrowRight, anchor.left() - arrowLength - box.width() >= area.left()},
    };
    m_arrow = ArrowUnknown;
    for (const Choice &choice : choices) {
        if ((arrows & choice.arrow) && choice.fits) {
            m_arrow = choice.arrow;
            break;
        }
    }
    // No allowed side has room: the first allowed one is taken all the same, and ArrowUp when the
    // mask is empty.
    if (m_arrow == ArrowUnknown)
        m_arrow = (arrows & ArrowUp) || !arrows
                      ? ArrowUp
                      : (arrows & ArrowDown ? ArrowDown : (arrows & ArrowLeft ? ArrowLeft : ArrowRight));
    panel->arrow = m_arrow;
    QRect frame;
    const bool vertical = m_arrow == ArrowUp || m_arrow == ArrowDown;
    if (vertical) {
        frame.setSize(box + QSize(0, arrowLength));
        // Centred on the anchor, then pushed inside the margins. In a window 768 wide with the
        // default content size, an anchor centred at 700 asks for x = 532; the limit is 762 - 336
        // = 426, so arrowAt becomes 274 and the tip still points at 700. The inner qMax keeps the
        // upper bound from falling below the lower one when the window is narrower than the panel.
        int x = qBound(area.left(), anchor.center().x() - frame.width() / 2,
                       qMax(area.left(), area.right() - frame.width()));
        int y = m_arrow == ArrowUp ? anchor.bottom() + 1 : anchor.top() - frame.height();
        frame.moveTo(x, y);
        // Held 21 from each end, so that the arrow's base stays clear of the corners, which are
        // rounded by 8.
        panel->arrowAt =
            qBound(arrowHalfWidth + 8, anchor.center().x() - x, frame.width() - arrowHalfWidth - 8);
    } else {
        frame.setSize(box + QSize(arrowLength, 0));
        int y = qBound(area.top(), anchor.center().y() - frame.height() / 2,
                       qMax(area.top(), area.bottom() - frame.height()));
        int x = m_arrow == ArrowLeft ? anchor.right() + 1 : anchor.left() - frame.width();
        frame.moveTo(x, y);
        panel->arrowAt =
            qBound(arrowHalfWidth + 8, anchor.center().y() - y, frame.height() - arrowHalfWidth - 8);
    }
    panel->setGeometry(frame);

    m_overlay = overlay;
    Presentation::cover(window, overlay);
    m_content->beginAppearance(true, false);
    QWidget *view = m_content->view();
    view->setParent(panel);
    view->setGeometry(panel->contentRect());
    // setParent() hides a widget, so the view needs its own show().
    view->show();
    m_content->endAppearance();
}

void Popover::dismiss(bool)
{
    if (!m_overlay)
        return;
    QWidget *overlay = m_overlay;
    // Cleared first, so a dismiss() called from the appearance calls below returns at once.
    m_overlay = nullptr;
    if (m_content) {
        m_content->beginAppearance(false, false);
        QWidget *view = m_content->view();
        view->hide();
        // Out of the panel before the overlay is destroyed, or Qt would delete the view along with
        // its parent.
        view->setParent(nullptr);
        m_content->endAppearance();
    }
    overlay->hide();
    // Deferred, because a tap outside runs this from within the overlay's own mouse handler.
    overlay->deleteLater();
}

// Reached through the overlay's onTap. The delegate may refuse; without one the tap dismisses.
// Nothing of the pop-over is touched after popoverDidDismiss().
void Popover::tappedOutside()
{
    if (m_delegate && !m_delegate->popoverShouldDismiss(this))
        return;
    dismiss(true);
    if (m_delegate)
        m_delegate->popoverDidDismiss(this);
}
