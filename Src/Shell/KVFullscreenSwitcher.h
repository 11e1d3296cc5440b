#pragma once
// The previewers' full-screen button: hides the tablet shell's master pane, or shows it again.
class KVFullscreenSwitcher
{
public:
    static KVFullscreenSwitcher &sharedKVFullscreenSwitcher();

    KVFullscreenSwitcher(const KVFullscreenSwitcher &) = delete;
    KVFullscreenSwitcher &operator=(const KVFullscreenSwitcher &) = delete;

    void switchFullscreen();
    // Whether the tablet shell's master pane is hidden now (false without a split view).
    bool isFullscreen() const;

private:
    KVFullscreenSwitcher() = default;
};
