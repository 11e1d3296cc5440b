#pragma once
// The previewers' full-screen button: hides the tablet shell's master pane, or shows it again.
class KVFullscreenSwitcher
{
public:
    static KVFullscreenSwitcher &sharedKVFullscreenSwitcher();

    KVFullscreenSwitcher(const KVFullscreenSwitcher &) = delete;
    KVFullscreenSwitcher &operator=(const KVFullscreenSwitcher &) = delete;

    void switchFullscreen();

private:
    KVFullscreenSwitcher() = default;
};
