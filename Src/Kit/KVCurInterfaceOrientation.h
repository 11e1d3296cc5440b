#pragma once
// The interface orientation that a screen accepted last. Screens write it when they answer a
// rotation question with yes; the toast reads it to turn itself in a window, whose own
// coordinates do not turn with the interface. Main thread only.

class KVCurInterfaceOrientation
{
public:
    // The platform's interface-orientation codes.
    enum Code : int {
        Unknown = 0,
        Portrait = 1,
        PortraitUpsideDown = 2,
        LandscapeRight = 3, // home button on the right
        LandscapeLeft = 4,  // home button on the left
    };

    static KVCurInterfaceOrientation &sharedKVCurInterfaceOrientation();

    KVCurInterfaceOrientation(const KVCurInterfaceOrientation &) = delete;
    KVCurInterfaceOrientation &operator=(const KVCurInterfaceOrientation &) = delete;

    // 0 until a screen writes it.
    int cur() const { return m_cur; }
    void setCur(int code) { m_cur = code; }

    static bool isLandscape(int code) { return code == LandscapeRight || code == LandscapeLeft; }

private:
    KVCurInterfaceOrientation() = default;
    int m_cur = Unknown;
};
