#pragma once
// The main window's operations that the skinned controls call. The main window implements this
// interface; tests use a recording fake. Controls that need more add their operations here.

#include <cstdint>

namespace ui::controls {

// What decides whether a wheel turn over a slider re-applies its setting.
struct SliderWheelStates {
    bool mainAvgOn = false;       // main-spectrum averaging
    bool secAvgOn = false;        // secondary-spectrum averaging
    bool noiseBlankerOn = false;
    bool noiseReductionOn = false;
    bool volumeChecked = false;   // the volume button
    bool waterfallShown = false;  // the main display shows the waterfall, not the spectrum
};

class CMainWndOwner {
public:
    virtual ~CMainWndOwner() = default;

    // Tunes by 10^digit Hz (digit 0..7) in the direction of the wheel delta (+-120 a notch).
    virtual void StepFrequencyDigit(int digit, int wheelDelta) = 0;

    // Playback from the record bar, in the playback input's position units (bytes).
    virtual void SetPlaybackLoop(std::uint64_t start, std::uint64_t end) = 0;
    virtual void SeekPlayback(std::uint64_t position) = 0;

    // The S-meter's marks: on 0/1 and the mark's level in whole dBm.
    virtual void SetUpperMute(int on, int levelDbm) = 0;
    virtual void SetSquelch(int on, int levelDbm) = 0;

    virtual SliderWheelStates GetSliderWheelStates() const = 0;
    // Each re-applies its slider's value as if the slider had been moved (ids 330..337).
    virtual void OnMainAvgSlider() = 0;
    virtual void OnSecAvgSlider() = 0;
    virtual void OnNoiseBlankerSlider() = 0;
    virtual void OnNoiseRedSlider() = 0;
    virtual void OnVolumeSlider() = 0;
    virtual void OnVelSlider() = 0;
    virtual void OnBrightnessSlider() = 0;
    virtual void OnContrastSlider() = 0;

    // The function lists' entries: the FFT list's and the Snap list's entry index, and the
    // audio delayer's new state (0/1).
    virtual void SetFftPhases(int index) = 0;
    virtual void SetSnap(int index) = 0;
    virtual void EnableAudioDelay(int on) = 0;
};

}  // namespace ui::controls
