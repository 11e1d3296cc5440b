#pragma once
// The on-screen keyboard's notifications. The desktop has a real keyboard, so none is drawn; the
// notifications still come when a text field takes the focus and when the last one gives it up,
// with the frame (in window points) the platform's keyboard would cover.
#include <QObject>
#include <QPointer>
#include <QRect>

class QWidget;

class Keyboard : public QObject
{
    Q_OBJECT
public:
    static Keyboard &shared();

    bool isVisible() const { return m_visible; }
    // The frame a keyboard would cover in the window of this widget.
    static QRect frameInWindowOf(const QWidget *widget);

    // Called by text fields.
    void fieldDidBeginEditing(QWidget *field);
    void fieldDidEndEditing(QWidget *field);

signals:
    void willShow(QRect endFrame, int durationMs);
    void didShow(QRect endFrame);
    void willHide(QRect endFrame, int durationMs);
    void didHide(QRect endFrame);

private:
    Keyboard() = default;
    void hideUnlessEditing();

    bool m_visible = false;
    QPointer<QWidget> m_editing;
    QRect m_frame;
};
