#pragma once
// Helpers that give any QWidget what the screens expect of a view: a frame and centre in its
// superview's points, a tag, an alpha, a background colour, resizing rules, animations and removal
// from the superview. (The application's images by name: KVImage::named.)
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QWidget>
#include <functional>

class View
{
public:
    static QRect frame(const QWidget *view) { return view->geometry(); }
    static void setFrame(QWidget *view, const QRect &frame) { view->setGeometry(frame); }
    static QRect bounds(const QWidget *view) { return view->rect(); }
    static QPointF center(const QWidget *view);
    static void setCenter(QWidget *view, const QPointF &center);

    // Tags tell subviews apart (0 when none was set).
    static void setTag(QWidget *view, int tag);
    static int tag(const QWidget *view);
    // The view itself or its first descendant with the tag; null when there is none.
    static QWidget *withTag(QWidget *root, int tag);

    // 0 is invisible (and lets touches through, as a hidden view does), 1 opaque.
    static void setAlpha(QWidget *view, qreal alpha);
    static qreal alpha(const QWidget *view);

    // A view that takes no touches lets them through to what lies behind it; it keeps its look.
    static void setUserInteractionEnabled(QWidget *view, bool enabled);
    static bool isUserInteractionEnabled(const QWidget *view);

    // A solid background; a transparent colour clears it.
    static void setBackgroundColor(QWidget *view, const QColor &color);
    static QColor backgroundColor(const QWidget *view);
    // The image tiled as the view's background (a bar's pattern view).
    static void setBackgroundPattern(QWidget *view, const QPixmap &pattern);

    // Adds a subview; it is shown unless it was hidden on purpose.
    static void addSubview(QWidget *superview, QWidget *subview);
    // Takes the view out of its superview, which owned it: it is deleted once the current event is
    // handled, so the caller's own code may still use it until then.
    static void removeFromSuperview(QWidget *view);
    static QList<QWidget *> subviews(const QWidget *view);
    static void bringToFront(QWidget *view) { view->raise(); }
    static void sendToBack(QWidget *view) { view->lower(); }

    // Resizing rules, kept when the superview changes size (the platform's flexible margins and
    // sizes). The frame at the time of the call is the reference.
    enum Autoresizing : int {
        FlexibleNone = 0,
        FlexibleLeftMargin = 1,
        FlexibleWidth = 2,
        FlexibleRightMargin = 4,
        FlexibleTopMargin = 8,
        FlexibleHeight = 16,
        FlexibleBottomMargin = 32,
    };
    static void setAutoresizingMask(QWidget *view, int mask);
    static int autoresizingMask(const QWidget *view);

    // Applies the changes at once and calls completion after duration milliseconds (while the
    // context lives). The desktop stand-in does not draw the intermediate frames.
    static void animate(int durationMs, const std::function<void()> &changes,
                        std::function<void()> completion = {}, const QObject *context = nullptr);

    // The system fonts, sized in points.
    static QFont systemFont(int size);
    static QFont boldSystemFont(int size);
};
