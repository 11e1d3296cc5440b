#pragma once
// The application's window: a status bar and the root screen below it, modal screens over the root,
// and on top the overlays (alerts, sheets, pop-overs, toasts). The root can be replaced from inside
// the old root's own code: the old root is destroyed on a later turn of the event loop.
// A person turns the device with Ctrl+Left / Ctrl+Right or the status bar's menu; the visible
// screen is asked whether the interface may follow.
#include <QPointer>
#include <QWidget>

class ViewController;

class Window : public QWidget
{
    Q_OBJECT
public:
    static constexpr int statusBarHeight = 20;

    explicit Window(QWidget *parent = nullptr);
    ~Window() override;

    ViewController *rootViewController() const;
    void setRootViewController(ViewController *controller);
    void makeKeyAndVisible();

    // The windows in the order they were made; the key window is the last made key (else the first).
    static QList<Window *> windows();
    static Window *keyWindow();

    bool isStatusBarHidden() const { return m_statusBarHidden; }
    void setStatusBarHidden(bool hidden);
    // Where the root and modal screens sit, in window points.
    QRect contentFrame() const;

    // The screen the interface answers to: the top modal screen, else the root.
    ViewController *topViewController() const;
    // A person turned the device: the interface turns when the top screen accepts.
    void turnDevice(int orientation);
    int deviceOrientation() const { return m_deviceOrientation; }

    // While a screen asks (a transition it must not see disturbed), the window takes no input:
    // taps, drags, the wheel, keys and shortcuts meant for it are dropped, not kept for later.
    // Counted: input comes back once every begin has had its end.
    void beginIgnoringInteractionEvents();
    void endIgnoringInteractionEvents();
    bool isIgnoringInteractionEvents() const { return m_ignoringInteraction > 0; }

    // Layers used by the layer itself.
    void showPresentedView(QWidget *view);
    void hidePresentedView(QWidget *view);
    // Adds a full-window overlay above everything else.
    void addOverlay(QWidget *overlay);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyOrientation(int orientation);
    void adoptOrientationOfRoot();
    void layoutContent();
    QWidget *topContentView() const;

    QPointer<ViewController> m_root;
    QWidget *m_statusBar = nullptr;
    QWidget *m_content = nullptr;
    QList<QPointer<QWidget>> m_presented;
    QObject *m_inputBlocker = nullptr;
    int m_ignoringInteraction = 0;
    bool m_statusBarHidden = false;
    int m_deviceOrientation = 0;
};
