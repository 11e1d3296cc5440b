#pragma once
// The device the screens believe they run on: its idiom (phone or tablet), its screen in points and
// the interface orientation. A point is one Qt logical pixel; the readable size on a desktop comes
// from Qt's own scaling (prepareDisplayScale), never from multiplying frames.
#include <QSize>
#include <QStringList>

class Device
{
public:
    enum Idiom : int { Phone = 0, Tablet = 1 };

    // The platform's interface-orientation codes.
    enum Orientation : int {
        Unknown = 0,
        Portrait = 1,
        PortraitUpsideDown = 2,
        LandscapeRight = 3, // home button on the right
        LandscapeLeft = 4,  // home button on the left
    };

    // Orientation masks: bit (1 << code) for each accepted orientation.
    static constexpr int MaskPortrait = 1 << Portrait;
    static constexpr int MaskLandscape = (1 << LandscapeRight) | (1 << LandscapeLeft);
    static constexpr int MaskAllButUpsideDown = MaskPortrait | MaskLandscape;
    static constexpr int MaskAll = MaskAllButUpsideDown | (1 << PortraitUpsideDown);

    // The idiom: set by setIdiom, else from "--idiom phone|tablet" among the arguments, else from
    // KORVEL_IDIOM, else from the primary screen (tablet when it has at least 1280x800 pixels).
    // Once decided it is also recorded for the core services (kvDeviceIdiom).
    static Idiom idiom();
    static bool isTablet() { return idiom() == Tablet; }
    static void setIdiom(Idiom idiom);

    // The idiom named on the command line or in KORVEL_IDIOM; -1 when none is named.
    static int namedIdiom(const QStringList &arguments);

    // Call before the QApplication is made: a phone window is shown at twice its size unless the
    // user chose a scale (QT_SCALE_FACTOR) already. A tablet's 1024x768 points fit most screens.
    static void prepareDisplayScale(int argc, char **argv);

    // The screen in points for an orientation: a phone is 320x480 in portrait, a tablet 768x1024.
    static QSize screenSize(int orientation);

    // The orientation the interface shows now (set by the window when a screen accepts a turn).
    static int interfaceOrientation();
    static void setInterfaceOrientation(int orientation);
    // The orientation a person has turned the device to (the window asks the screens about it).
    static int defaultOrientation(); // portrait on a phone, landscape (home right) on a tablet

    static bool isLandscape(int orientation)
    {
        return orientation == LandscapeRight || orientation == LandscapeLeft;
    }
    static bool isPortrait(int orientation)
    {
        return orientation == Portrait || orientation == PortraitUpsideDown;
    }
};
