#pragma once
// The application delegate: prepares the analytics database and shows the login screen for the
// device in the window. Nothing is done when the application leaves the foreground or ends.
class Window;

class korvelAppDelegate
{
public:
    explicit korvelAppDelegate(Window *window);

    Window *window() const { return m_window; }

    bool didFinishLaunching();

    // The screen every log-out and login check leads back to, by device.
    static class KVLoginViewController_WZ *makeLoginScreen();

private:
    Window *m_window;
};
