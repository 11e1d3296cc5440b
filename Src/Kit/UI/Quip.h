#pragma once
// The toast: a small dark rounded box with white text that stands over a view for a while,
// then fades. Used as
//   Quip::makeText(text)->setDuration(1500)->setGravity(QuipGravityBottom, 0, -25)->show(view);
// The toast lives until its last timer has fired; its box dies with the view it stands in.
// A box shown directly in a portrait window turns to the landscape interface orientation the
// screens recorded (KVCurInterfaceOrientation), as the window's own coordinates did not turn.
// Main thread only.
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

// Where the toast stands; any other value means the settings' position point.
enum QuipGravity : int {
    QuipGravityTop = 1000001,    // centre 45 points below the top edge
    QuipGravityBottom = 1000002, // centre 45 points above the bottom edge
    QuipGravityCenter = 1000003,
};

struct QuipSettings
{
    int duration = 1000; // milliseconds shown before the fade
    int gravity = QuipGravityCenter;
    QPointF postition; // the centre when the gravity is none of the three codes

    // The process-wide defaults, which a toast copies before changing its own.
    static QuipSettings &getSharedSettings();
};

// The box on screen: objectName "KVToast", its text also its accessible name.
class QuipBox : public QWidget
{
    Q_OBJECT
public:
    QuipBox(const QString &text, QWidget *parent);

    // The size of the unturned box, its centre in the parent's coordinates and its turn.
    QSizeF boxSize() const { return m_size; }
    QPointF center() const { return m_center; }
    int turnDegrees() const { return m_turn; }
    void place(QPointF center, int turnDegrees);

    // Fades out; from then on the box takes no touches.
    void fade();
    bool isFading() const { return m_fading; }

signals:
    void touchedDown();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QString m_text;
    QSizeF m_textSize;
    QSizeF m_size;
    QPointF m_center;
    int m_turn = 0;
    bool m_fading = false;
};

class Quip : public std::enable_shared_from_this<Quip>
{
public:
    static std::shared_ptr<Quip> makeText(const QString &text);

    Quip *setDuration(int milliseconds);
    Quip *setGravity(int gravity);
    Quip *setGravity(int gravity, int offsetLeft, int offsetTop);
    Quip *setPostion(QPointF position);
    // The toast's own settings, copied from the shared defaults on first use.
    QuipSettings &theSettings();

    // Builds, places and shows the box in view (nothing is shown without one; the timers run).
    void show(QWidget *view);
    // In the application's first window.
    void show();
    // Fades the box, then removes it half a second later.
    void hideToast();
    void removeToast();

    QuipBox *view() const { return m_view; }
    QString text() const { return m_text; }

    // The box's centre in a W by H view for the orientation case: 0 unturned, or the recorded
    // landscape code (3 or 4) when the view is a window.
    static QPointF boxCenter(int gravity, QPointF position, int offsetLeft, int offsetTop, QSizeF viewSize,
                             int orientation);

    // The gap between the fade and the removal of the box.
    static constexpr int removalDelayMs = 500;

private:
    explicit Quip(const QString &text);

    QString m_text;
    std::unique_ptr<QuipSettings> m_settings;
    int m_offsetLeft = 0;
    int m_offsetTop = 0;
    QPointer<QuipBox> m_view;
};
