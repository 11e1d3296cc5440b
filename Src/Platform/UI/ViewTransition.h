#pragma once
// Transitions of a view's contents: the changes are made at once (the view's state is the end state
// from then on), and the change is drawn over the view for the duration, from a picture of what it
// showed before to what it shows now: a cross-fade, a push (the new contents slide in from a side
// while the old slide out) or a flip (the view turns about its vertical axis). The drawing takes no
// touches: what lies under it is the real view. The completion runs once the drawing ends (on a
// later turn, also when transitions are instant), while its context lives.
//
// Transitions are instant where the environment asks for it (KORVEL_INSTANT_TRANSITIONS=1, which
// every test has) or after setInstant(true): nothing is drawn and the completion runs on the next turn.
#include <QObject>
#include <QWidget>
#include <functional>
#include <optional>

class ViewTransition
{
public:
    enum Type : int { Fade = 0, Push = 1, Flip = 2 };
    // The side the new contents come from (a push) or the edge that turns towards the viewer (a
    // flip from the left turns the left edge forward). A fade has none.
    enum Subtype : int { FromRight = 0, FromLeft = 1, FromTop = 2, FromBottom = 3 };

    static void run(QWidget *view, Type type, Subtype subtype, int durationMs,
                    const std::function<void()> &changes, std::function<void()> completion = {},
                    const QObject *context = nullptr);

    static bool isInstant();
    static void setInstant(bool instant);
    // Ends the drawing over the view now (its completion follows on the next turn).
    static void finish(QWidget *view);
    // Whether a transition is being drawn over the view now.
    static bool isRunning(const QWidget *view);
    // The object that draws a running transition over the view (null when none); tests look at it.
    static QWidget *overlayOf(const QWidget *view);
    // How far the running transition over the view has come, eased, from 0 to 1 (-1 when none).
    static qreal progressOf(const QWidget *view);

    // The last transition asked of the view, also when it was instant; tests look at it.
    struct Request
    {
        Type type = Fade;
        Subtype subtype = FromRight;
        int durationMs = 0;
        bool operator==(const Request &) const = default;
    };
    static std::optional<Request> lastRequest(const QWidget *view);
};
