/*
 * Gives plain widgets the properties of a platform view: centre, tag, alpha, background, resizing
 * rules and subview handling. The functions take any QWidget and keep extra state in dynamic
 * properties on it, so no common base class is needed. Resizing rules and patterns work through
 * event filters, each a child of the widget it watches and destroyed with it. Frames follow a
 * superview only after setAutoresizingMask has recorded the size they were made for.
 */
#include "Platform/UI/View.h"

#include "Platform/Core/KVMainThread.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QResizeEvent>

namespace {
const char *tagProperty = "kvTag";
const char *maskProperty = "kvAutoresizing";
const char *filterProperty = "kvAutoresizingFilter";
const char *baseProperty = "kvAutoresizingBase";
const char *patternProperty = "kvPattern";

// Keeps the resizing rules of a superview's children when the superview changes size. Each child
// remembers the superview size its frame was made for: a superview resized while it was not on
// screen gets a single resize event when it is shown, without the size it had before, and its
// children must still follow (a list loaded at the screen's size, then put in a narrower pane).
class AutoresizingFilter : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Resize)
            return false;
        auto *resize = static_cast<QResizeEvent *>(event);
        for (QObject *child : watched->children()) {
            auto *view = qobject_cast<QWidget *>(child);
            if (!view || view->isWindow())
                continue;
            const int mask = View::autoresizingMask(view);
            if (!mask)
                continue;
            const QVariant base = view->property(baseProperty);
            // The event's old size serves only a child with no recorded size. If that is invalid
            // too, as on a first resize, the frame stays and the new size becomes the base for the
            // next change.
            const QSize from = base.isValid() ? base.toSize() : resize->oldSize();
            view->setProperty(baseProperty, resize->size());
            if (from.isValid() && from != resize->size())
                view->setGeometry(adjusted(view->geometry(), mask, resize->size() - from));
        }
        return false;
    }

private:
    // Spreads a change of the superview's size over the flexible parts of one axis.
    static void spread(int delta, bool flexLead, bool flexSize, bool flexTrail, int &pos, int &size)
    {
        const int parts = int(flexLead) + int(flexSize) + int(flexTrail);
        if (parts == 0)
            return;
        // A superview growing from 320 to 480 with both side margins flexible gives 80 to each: a
        // child at 100 with width 120 moves to 180 and stays centred. A flexible trailing part
        // needs no update, since it is whatever remains, including the remainder of the division.
        const int share = delta / parts;
        if (flexLead)
            pos += share;
        if (flexSize)
            size += share;
    }

    static QRect adjusted(QRect frame, int mask, QSize delta)
    {
        int x = frame.x(), y = frame.y(), w = frame.width(), h = frame.height();
        spread(delta.width(), mask & View::FlexibleLeftMargin, mask & View::FlexibleWidth,
               mask & View::FlexibleRightMargin, x, w);
        spread(delta.height(), mask & View::FlexibleTopMargin, mask & View::FlexibleHeight,
               mask & View::FlexibleBottomMargin, y, h);
        return QRect(x, y, qMax(0, w), qMax(0, h));
    }
};

// Paints a tiled image behind a view's contents.
class PatternPainter : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            auto *view = static_cast<QWidget *>(watched);
            const auto pattern = view->property(patternProperty).value<QPixmap>();
            if (!pattern.isNull()) {
                // The painter ends with this block, before the view's own paintEvent opens another
                // on the same widget. Returning false below lets that event run and draw over the
                // pattern.
                QPainter painter(view);
                painter.drawTiledPixmap(view->rect(), pattern);
            }
        }
        return false;
    }
};
} // namespace

QPointF View::center(const QWidget *view)
{
    const QRect g = view->geometry();
    // Halves are kept, unlike in QRect::center(): a view at x = 10 with width 25 has its centre at
    // 22.5, and setCenter turns that back into 10.
    return QPointF(g.x() + g.width() / 2.0, g.y() + g.height() / 2.0);
}

void View::setCenter(QWidget *view, const QPointF &center)
{
    const QSize size = view->size();
    view->move(qRound(center.x() - size.width() / 2.0), qRound(center.y() - size.height() / 2.0));
}

void View::setTag(QWidget *view, int tag)
{
    view->setProperty(tagProperty, tag);
}

int View::tag(const QWidget *view)
{
    return view->property(tagProperty).toInt();
}

// Tests the root first, then its descendants at any depth. A view without a tag reads as 0, so a
// search for 0 finds the first untagged view, often the root itself.
QWidget *View::withTag(QWidget *root, int tag)
{
    if (!root)
        return nullptr;
    if (View::tag(root) == tag)
        return root;
    for (QWidget *child : root->findChildren<QWidget *>()) {
        if (View::tag(child) == tag)
            return child;
    }
    return nullptr;
}

void View::setAlpha(QWidget *view, qreal alpha)
{
    alpha = qBound(0.0, alpha, 1.0);
    if (alpha >= 1.0) {
        // Full opacity removes the effect, and Qt deletes it, so an opaque view is not drawn
        // through an effect. alpha() reads a missing effect as 1.
        view->setGraphicsEffect(nullptr);
    } else {
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(view->graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(view);
            view->setGraphicsEffect(effect);
        }
        effect->setOpacity(alpha);
    }
    // A view that is practically invisible lets clicks through to what lies behind it: 0.01 does,
    // 0.02 does not.
    view->setAttribute(Qt::WA_TransparentForMouseEvents, alpha <= 0.01);
}

qreal View::alpha(const QWidget *view)
{
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(view->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

void View::setUserInteractionEnabled(QWidget *view, bool enabled)
{
    view->setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
}

bool View::isUserInteractionEnabled(const QWidget *view)
{
    return !view->testAttribute(Qt::WA_TransparentForMouseEvents);
}

void View::setBackgroundColor(QWidget *view, const QColor &color)
{
    // The role a widget fills its background with (buttons use their own).
    QPalette palette = view->palette();
    palette.setColor(view->backgroundRole(), color);
    view->setPalette(palette);
    // A fully transparent colour turns filling off, which backgroundColor() reports as
    // transparent.
    view->setAutoFillBackground(color.alpha() > 0);
}

QColor View::backgroundColor(const QWidget *view)
{
    return view->autoFillBackground() ? view->palette().color(view->backgroundRole()) : QColor(Qt::transparent);
}

void View::setBackgroundPattern(QWidget *view, const QPixmap &pattern)
{
    // The property doubles as the sign that the filter is installed, so changing the pattern adds
    // no second one. A null pattern stops the drawing but leaves the filter in place.
    if (!view->property(patternProperty).isValid())
        view->installEventFilter(new PatternPainter(view));
    view->setProperty(patternProperty, pattern);
    view->update();
}

void View::addSubview(QWidget *superview, QWidget *subview)
{
    // Read before setParent, which hides the widget. A new widget also counts as hidden, so the
    // attribute tells whether someone hid it on purpose; only then does it stay hidden.
    const bool hidden = subview->isHidden() && subview->testAttribute(Qt::WA_WState_ExplicitShowHide);
    subview->setParent(superview);
    subview->raise();
    subview->setVisible(!hidden);
    // Its resizing rules now refer to the new superview.
    if (const int mask = autoresizingMask(subview))
        setAutoresizingMask(subview, mask);
}

// Destroys the view as well as detaching it, so the caller must not use it afterwards; to move a
// view, pass it to addSubview of the new parent. A view without a parent is left alone.
void View::removeFromSuperview(QWidget *view)
{
    if (!view || !view->parentWidget())
        return;
    view->hide();
    view->setParent(nullptr);
    view->deleteLater();
}

QList<QWidget *> View::subviews(const QWidget *view)
{
    return view->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
}

void View::setAutoresizingMask(QWidget *view, int mask)
{
    view->setProperty(maskProperty, mask);
    QWidget *superview = view->parentWidget();
    // The current frame is taken to fit the superview's size at this moment, so set the frame for
    // that size first. One filter per superview serves all its children.
    if (superview)
        view->setProperty(baseProperty, superview->size());
    // Marked by a property: findChild cannot tell a filter (no meta-object of its own) from any
    // other child, the view itself among them.
    if (superview && !superview->property(filterProperty).toBool()) {
        superview->setProperty(filterProperty, true);
        superview->installEventFilter(new AutoresizingFilter(superview));
    }
}

int View::autoresizingMask(const QWidget *view)
{
    return view->property(maskProperty).toInt();
}

void View::animate(int durationMs, const std::function<void()> &changes, std::function<void()> completion,
                   const QObject *context)
{
    // The changes apply at once, with no steps in between; only the completion waits for the
    // duration, so work chained to it keeps its timing.
    changes();
    if (completion)
        afterDelay(durationMs, context ? context : QCoreApplication::instance(), std::move(completion));
}

QFont View::systemFont(int size)
{
    QFont font;
    // Pixels rather than points, so text heights do not depend on the screen's dots per inch.
    font.setPixelSize(size);
    font.setBold(false);
    return font;
}

QFont View::boldSystemFont(int size)
{
    QFont font = systemFont(size);
    font.setBold(true);
    return font;
}
