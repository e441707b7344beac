#pragma once
// What the displays call on the main window that holds them. The main window implements this;
// tests use a recording fake.
//
// Frequencies: Hz as whole numbers, kHz as doubles; the main window turns kHz into Hz.
// Threads: every call comes from the GUI thread.

class DisplayOwner {
public:
    virtual ~DisplayOwner() = default;
    // A wheel turn forwarded to the display (delta +-120 a notch, flags 0): tunes.
    virtual void WheelTune(int delta, unsigned flags) = 0;

    // Tuning. The display has stored the settings' FreqOffset (and applied it to the controller
    // where it says so); these tune the input and update the readouts.
    virtual void SetFrequencyOffset(int hz) = 0;
    virtual void SetCenterFrequencyKhz(double kHz) = 0;
    // The centre in Hz; rescale false leaves the main display's scale to the caller.
    virtual void SetCenterFrequency(int hz, bool rescale) = 0;
    // True while a recording runs or a playback file is open or playing.
    virtual bool IsFileModeActive() = 0;
    // True while the main window is in the middle of a retune.
    virtual bool IsRetuning() = 0;
    // AM splatter rejection on (1) or off (0), as the main window's control does it.
    virtual void SetAmSplatterRejection(int on) = 0;
    // Both audio volume controls of the output stage start their fade-in again, so a pan
    // does not click.
    virtual void RestartFadeIn() = 0;
};
