/*
 * Makes a change to a widget look gradual while applying it at once: run() takes a picture of the
 * widget, calls the changes, and lays an overlay on it that paints from the old picture to one of
 * the new state. A dynamic property on the view points to its running overlay, and finish(), the
 * queries and the next run() find it there. The overlay ends when its animation finishes, or
 * earlier when the view is hidden, destroyed or given another transition. The completion sits in a
 * shared Completion, which hands it on at most once.
 */
#include "Platform/UI/ViewTransition.h"

#include "Platform/Core/KVMainThread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QTransform>
#include <QVariantAnimation>
#include <memory>

namespace {

int instantSetting = -1; // -1: not set, the environment decides

const char overlayProperty[] = "kvTransitionOverlay";
const char requestProperty[] = "kvTransitionRequest";

// The completion of one transition, run once: when the drawing ends, or on the next turn when it
// was cut short (its view went, was hidden, or took another transition).
struct Completion
{
    std::function<void()> fn;
    QPointer<const QObject> context;
    // Tells no context apart from a context that has been destroyed, since the QPointer is null in
    // both cases; only the second drops the completion.
    bool hasContext = false;
    bool done = false;

    void runLater(int ms)
    {
        if (done)
            return;
        // Set before the checks below, so a completion dropped for a dead context stays dropped,
        // and the overlay's destructor cannot send it again after end().
        done = true;
        if (!fn || (hasContext && !context))
            return;
        const QObject *on = hasContext ? context.data() : QCoreApplication::instance();
        afterDelay(ms, on, std::move(fn));
    }
};

// Draws the change over the view, from the picture before to the view as it is now. It stands just
// above the view among its siblings (or inside a view without a parent) and follows its frame.
class TransitionOverlay : public QWidget
{
public:
    TransitionOverlay(QWidget *view, const QPixmap &before, ViewTransition::Type type,
                      ViewTransition::Subtype subtype, int durationMs, std::shared_ptr<Completion> completion)
        : QWidget(view->parentWidget() ? view->parentWidget() : view)
        , m_view(view)
        , m_before(before)
        , m_type(type)
        , m_subtype(subtype)
        , m_completion(std::move(completion))
    {
        setObjectName(QStringLiteral("KVTransition"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        follow();
        stackAboveView();
        view->installEventFilter(this);
        // A sibling overlay outlives the view when the view alone is deleted; without this its
        // picture would stay on the parent.
        QObject::connect(view, &QObject::destroyed, this, [this] { end(0); });
        view->setProperty(overlayProperty, QVariant::fromValue(static_cast<QObject *>(this)));
        show();

        m_animation.setStartValue(0.0);
        m_animation.setEndValue(1.0);
        m_animation.setDuration(qMax(1, durationMs));
        m_animation.setEasingCurve(QEasingCurve::InOutQuad);
        QObject::connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_progress = value.toReal();
            update();
        });
        QObject::connect(&m_animation, &QVariantAnimation::finished, this, [this] { end(0); });
        // The picture of the end state is taken on the next turn, once what the changes posted
        // (layouts, deferred showing) has run; until then the old picture stands.
        QTimer::singleShot(0, this, [this] {
            if (!m_view)
                return;
            // Starting the animation only after this grab keeps m_progress at 0 until m_after is
            // taken, and at 0 paintEvent() shows the old picture unmoved for all three types.
            m_after = grabView();
            m_animation.start();
        });
    }

    ~TransitionOverlay() override
    {
        // Reached through deleteLater() after end(), or directly when the parent deletes its
        // children mid-transition. The property is compared first because a newer overlay may own
        // it: after overlay A ends and B starts, A's late destructor finds B there and must leave
        // it.
        if (m_view) {
            m_view->removeEventFilter(this);
            if (m_view->property(overlayProperty).value<QObject *>() == this)
                m_view->setProperty(overlayProperty, QVariant());
        }
        m_completion->runLater(0);
    }

    // Takes the drawing away; the completion follows after delayMs.
    void end(int delayMs)
    {
        if (m_ended)
            return;
        m_ended = true;
        m_animation.stop();
        hide();
        if (m_view && m_view->property(overlayProperty).value<QObject *>() == this)
            m_view->setProperty(overlayProperty, QVariant());
        m_completion->runLater(delayMs);
        // Deferred because end() can be running inside this object's own event filter or a signal
        // of its m_animation member.
        deleteLater();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_view) {
            switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
                follow();
                break;
            case QEvent::Hide:
                end(0);
                break;
            default:
                break;
            }
        }
        return false;
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const qreal t = m_progress;
        const QPixmap &after = m_after;
        const int w = width(), h = height();
        switch (m_type) {
        case ViewTransition::Fade:
            // The new picture goes underneath at full opacity and the old one fades above it: at t
            // = 0.25 the mix is 75% old and 25% new. Fading both would let the real view show
            // through.
            if (!after.isNull())
                painter.drawPixmap(0, 0, after);
            painter.setOpacity(1.0 - t);
            painter.drawPixmap(0, 0, m_before);
            break;
        case ViewTransition::Push: {
            // The direction the contents move in.
            QPointF step;
            switch (m_subtype) {
            case ViewTransition::FromRight:
                step = QPointF(-w, 0);
                break;
            case ViewTransition::FromLeft:
                step = QPointF(w, 0);
                break;
            case ViewTransition::FromTop:
                step = QPointF(0, h);
                break;
            case ViewTransition::FromBottom:
                step = QPointF(0, -h);
                break;
            }
            // Both pictures move by the same step and stay edge to edge. With FromRight, w = 320
            // and t = 0.25, step is -320, the old picture stands at x = -80 and the new one at
            // -320 * -0.75 = 240, where the old one ends.
            painter.drawPixmap(step * t, m_before);
            if (!after.isNull())
                painter.drawPixmap(step * (t - 1.0), after);
            break;
        }
        case ViewTransition::Flip: {
            painter.fillRect(rect(), Qt::black);
            // Half a turn; the front shows the old contents, the back the new ones.
            const qreal sign =
                m_subtype == ViewTransition::FromRight || m_subtype == ViewTransition::FromBottom ? -1.0
                                                                                                  : 1.0;
            // True stands for the top and bottom edges, and the picture then turns about the X
            // axis.
            const bool vertical =
                m_subtype == ViewTransition::FromTop || m_subtype == ViewTransition::FromBottom;
            const qreal angle = 180.0 * t;
            const bool front = angle < 90.0;
            QTransform turn;
            turn.translate(w / 2.0, h / 2.0);
            // Past the half-way point 180 is taken off, so the new picture is not drawn mirrored:
            // at t = 0.75 the angle 135 becomes -45, and both halves meet edge-on at 90 degrees.
            turn.rotate(sign * (front ? angle : angle - 180.0), vertical ? Qt::XAxis : Qt::YAxis);
            turn.translate(-w / 2.0, -h / 2.0);
            painter.setTransform(turn);
            const QPixmap &shown = front ? m_before : after;
            if (!shown.isNull())
                painter.drawPixmap(0, 0, shown);
            break;
        }
        }
    }

private:
    QPixmap grabView()
    {
        // Inside a view without a parent the drawing would be in its own picture.
        const bool inside = parentWidget() == m_view.data();
        if (inside)
            hide();
        QPixmap picture = m_view->grab();
        if (inside)
            show();
        return picture;
    }

    void follow()
    {
        if (!m_view)
            return;
        // As a child the overlay is placed in the view's own coordinates, as a sibling in the
        // parent's.
        setGeometry(parentWidget() == m_view.data() ? m_view->rect() : m_view->geometry());
    }

    void stackAboveView()
    {
        if (parentWidget() == m_view.data()) {
            raise();
            return;
        }
        // Just above the view: what stands above it (bars over a list) stays above the drawing.
        const QObjectList siblings = parentWidget()->children();
        const qsizetype at = siblings.indexOf(m_view.data());
        // children() lists sibling widgets from bottom to top, so the first one after the view is
        // right above it. If indexOf() gave -1, i would start at 0 and the test i >= 1 would end
        // the loop at once, leaving raise().
        for (qsizetype i = at + 1; i >= 1 && i < siblings.size(); ++i) {
            auto *sibling = qobject_cast<QWidget *>(siblings.at(i));
            if (sibling && sibling != this && !sibling->isWindow()) {
                stackUnder(sibling);
                return;
            }
        }
        raise();
    }

    QPointer<QWidget> m_view;
    QPixmap m_before;
    QPixmap m_after;
    ViewTransition::Type m_type;
    ViewTransition::Subtype m_subtype;
    std::shared_ptr<Completion> m_completion;
    QVariantAnimation m_animation;
    qreal m_progress = 0;
    bool m_ended = false;

public:
    qreal progress() const { return m_progress; }
};

TransitionOverlay *overlayFor(const QWidget *view)
{
    // The static_cast holds because the constructor stores the overlay itself under this property;
    // the class has no Q_OBJECT, so qobject_cast goes only as far as QWidget.
    return view ? static_cast<TransitionOverlay *>(
                      qobject_cast<QWidget *>(view->property(overlayProperty).value<QObject *>()))
                : nullptr;
}

} // namespace

bool ViewTransition::isInstant()
{
    // The environment is read once, on the first call, unless setInstant() came earlier; later
    // changes to the variable have no effect.
    if (instantSetting < 0)
        instantSetting = qEnvironmentVariableIntValue("KORVEL_INSTANT_TRANSITIONS") != 0 ? 1 : 0;
    return instantSetting == 1;
}

void ViewTransition::setInstant(bool instant)
{
    instantSetting = instant ? 1 : 0;
}

void ViewTransition::finish(QWidget *view)
{
    if (TransitionOverlay *running = overlayFor(view))
        running->end(0);
}

bool ViewTransition::isRunning(const QWidget *view)
{
    return overlayFor(view);
}

QWidget *ViewTransition::overlayOf(const QWidget *view)
{
    return overlayFor(view);
}

qreal ViewTransition::progressOf(const QWidget *view)
{
    const TransitionOverlay *running = overlayFor(view);
    return running ? running->progress() : -1;
}

std::optional<ViewTransition::Request> ViewTransition::lastRequest(const QWidget *view)
{
    const QVariantList fields = view ? view->property(requestProperty).toList() : QVariantList();
    if (fields.size() != 3)
        return std::nullopt;
    return Request{Type(fields[0].toInt()), Subtype(fields[1].toInt()), fields[2].toInt()};
}

void ViewTransition::run(QWidget *view, Type type, Subtype subtype, int durationMs,
                         const std::function<void()> &changes, std::function<void()> completion,
                         const QObject *context)
{
    auto pending = std::make_shared<Completion>();
    pending->fn = std::move(completion);
    pending->context = context;
    pending->hasContext = context != nullptr;

    // A transition still drawn over the view ends first: the new one starts from the real view.
    finish(view);
    if (view)
        view->setProperty(requestProperty, QVariantList{int(type), int(subtype), durationMs});

    // Decided before the changes run, because they may hide or resize the view; the old picture
    // too can only be taken now.
    const bool drawn = view && !isInstant() && durationMs > 0 && view->isVisible() && !view->size().isEmpty();
    const QPixmap before = drawn ? view->grab() : QPixmap();
    if (changes)
        changes();
    if (!drawn || !view) {
        pending->runLater(0);
        return;
    }
    // No pointer is kept here: the parent widget owns the overlay, which deletes itself through
    // end().
    new TransitionOverlay(view, before, type, subtype, durationMs, pending);
}
