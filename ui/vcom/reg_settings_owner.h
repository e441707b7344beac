#pragma once

// The main window's operations that the software settings dialog calls to apply what it
// stored. The main window implements this interface; tests use a recording fake.

#include <string_view>

class CStatus;

namespace ui::vcom {

class VCom;

class RegSettingsOwner {
public:
    virtual ~RegSettingsOwner() = default;

    // The program's settings record, which the dialog reads and writes.
    virtual CStatus& Status() = 0;
    // The main display's waterfall drawing mode: 0 legacy, 1 current.
    virtual int GetWaterfallMode() = 0;
    virtual void SetWaterfallMode(int mode) = 0;

    virtual void SetFmDeemphasisTau(int microseconds) = 0;
    // Switches FM de-emphasis and keeps the switch in FMDeEmphEnable.
    virtual void EnableFmDeemphasis(int on) = 0;
    virtual void SetSMeterUnits(int units) = 0;  // 0 dBm, 1 dBuV
    // The main display takes what it reads from the settings record (the level labels'
    // place, the units of its labels, readout and markers, the waterfall's AGC) now, not at
    // the next change of one of its own controls.
    virtual void ApplyDisplaySettings() = 0;
    // Re-applies the current demodulator (Status().DemIdx), so new pitches and filters count.
    virtual void SetDemodMode() = 0;
    // On the active DSP controller.
    virtual void SetAgcRiseTime(int ms) = 0;
    virtual void SetAgcThreshold(double threshold) = 0;  // linear
    virtual void SetAmPostAgc(int on) = 0;
    // The output stage's sound output latency, in output buffers.
    virtual void SetLatency(int buffers) = 0;
    virtual void SetWaterfallSpeed(int speed) = 0;  // the main display's, from WFVel
    // Switches the audio stream delay (StrDelayIdx chooses its length).
    virtual void EnableAudioDelay(int on) = 0;

    // The serial control port, the program's title (for the port's device setting) and the
    // port strip, which shows "VCom On" or "VCom Off".
    virtual VCom& ControlPort() = 0;
    virtual std::string_view ApplicationTitle() = 0;
    virtual void ShowPortState(std::string_view text) = 0;
};

}  // namespace ui::vcom
