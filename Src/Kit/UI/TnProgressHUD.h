#pragma once
// The busy overlay: a full-size transparent layer that swallows every touch, with a dark
// rounded box in its middle holding a spinner (or a round progress indicator, or a custom
// view) and up to two lines of text. It is made hidden, and can be shown and hidden again any
// number of times.
#include <QFont>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <stdexcept>

class QGraphicsOpacityEffect;
class QPropertyAnimation;
class TnProgressHUD;

class TnProgressHUDDelegate
{
public:
    virtual ~TnProgressHUDDelegate() = default;
    // Once hidden. By default hands over to the form without the overlay.
    virtual void hudWasHidden(TnProgressHUD *) { hudWasHidden(); }
    virtual void hudWasHidden() {}
    // A tap anywhere on the shown overlay.
    virtual void tapped(TnProgressHUD *) {}
};

// Making an overlay without a view to cover is a programming error.
class TnProgressHUDViewIsNillException : public std::invalid_argument
{
public:
    TnProgressHUDViewIsNillException()
        : std::invalid_argument("The view used in the TnProgressHUD initializer is nil.")
    {}
};

// The determinate indicator: a white ring with a pie that grows clockwise from 12 o'clock.
class TnRoundProgressView : public QWidget
{
    Q_OBJECT
public:
    explicit TnRoundProgressView(QWidget *parent = nullptr);
    float progress() const { return m_progress; }
    void setProgress(float progress);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    float m_progress = 0;
};

enum TnProgressHUDMode : int {
    TnProgressHUDModeIndeterminate = 0, // a large white spinner
    TnProgressHUDModeDeterminate = 1,   // a TnRoundProgressView driven by progress
    TnProgressHUDModeCustomView = 2,    // the custom view (the spinner without one)
};

class TnProgressHUD : public QWidget
{
    Q_OBJECT
public:
    // Made hidden over view's bounds, as its subview. Throws for a null view.
    explicit TnProgressHUD(QWidget *view);
    // Made and shown.
    static TnProgressHUD *showHUDAddedTo(QWidget *view, bool animated);

    void show(bool animated);
    void hide(bool animated);

    // These four may be called from any thread; off the main thread they act later on it.
    void setMode(int mode);
    void setLabelText(const QString &text);
    void setDetailsLabelText(const QString &text);
    void setProgress(float progress);

    int mode() const { return m_mode; }
    QString labelText() const { return m_labelText; }
    QString detailsLabelText() const { return m_detailsLabelText; }
    float progress() const { return m_progress; }

    void setDelegate(TnProgressHUDDelegate *delegate) { m_delegate = delegate; }
    TnProgressHUDDelegate *delegate() const { return m_delegate; }
    // Shown in mode 2; the overlay takes it over.
    void setCustomView(QWidget *view);

    QFont labelFont() const { return m_labelFont; }
    void setLabelFont(const QFont &font);
    QFont detailsLabelFont() const { return m_detailsLabelFont; }
    void setDetailsLabelFont(const QFont &font);
    float opacity() const { return m_opacity; }
    void setOpacity(float opacity);
    float margin() const { return m_margin; }
    void setMargin(float margin);
    float xOffset() const { return m_xOffset; }
    float yOffset() const { return m_yOffset; }
    void setOffset(float x, float y);
    bool removeFromSuperViewOnHide() const { return m_removeOnHide; }
    void setRemoveFromSuperViewOnHide(bool remove) { m_removeOnHide = remove; }

    // The box as the last layout made it, and the views inside it.
    QRectF boxRect() const;
    QWidget *indicator() const { return m_indicator; }
    const QLabel *label() const { return m_label; }
    const QLabel *detailsLabel() const { return m_detailsLabel; }
    // 0 hidden, 1 shown; in between while fading.
    qreal alpha() const { return m_alpha; }

    static constexpr int fadeMs = 300;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void updateIndicators();
    void layoutSubviews();
    void setAlpha(qreal alpha);
    void fadeTo(qreal alpha, std::function<void()> completion);
    void finishFade();
    void done();
    bool handOverToMain(std::function<void()> work);

    int m_mode = TnProgressHUDModeIndeterminate;
    QString m_labelText;
    QString m_detailsLabelText;
    QFont m_labelFont;
    QFont m_detailsLabelFont;
    float m_progress = 0;
    float m_opacity = 0.8f;
    float m_margin = 20;
    float m_xOffset = 0;
    float m_yOffset = 0;
    QSizeF m_boxSize;
    bool m_removeOnHide = false;
    TnProgressHUDDelegate *m_delegate = nullptr;
    QPointer<QWidget> m_indicator;
    QPointer<QWidget> m_customView;
    QLabel *m_label;
    QLabel *m_detailsLabel;
    QRect m_tapArea; // the covered view's bounds when the overlay was made
    qreal m_alpha = 0;
    QGraphicsOpacityEffect *m_opacityEffect;
    QPointer<QPropertyAnimation> m_fadeAnimation;
    std::function<void()> m_fadeCompletion;
    int m_fadeGeneration = 0;
};
