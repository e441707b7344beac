// Every operation of a DSP controller with valid arguments, in slot order, for the suites
// that call them all while a chain streams. Some operations appear more than once with
// different arguments, so that switches and block lengths really change.
//
// The spectrum frames are a second of signal apart: a spectrum worker that falls behind an
// unpaced stream keeps its queue's lock for as long as blocks arrive, and the operations that
// take that lock would wait for the stream to end.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include "engine/control/tolvane_dsp.h"
#include "engine/control/tolvane_out.h"

namespace localtest {

using Operation = std::function<void(CTolvaneDsp&)>;

// `out`: the stage AttachOutput attaches to. `recording`: a path StartRecording may use.
inline std::vector<Operation> EveryOperation(CTolvaneOut& out, std::filesystem::path recording) {
    // A callback that ignores every frame, so that the two spectrum-callback operations below have
    // something to install; it captures nothing and is copied into each of those lambdas, so it
    // still exists when they run after this function has returned.
    auto spectrum = [](const double*, int32_t, double, void*) {};
    // The list is built fresh on each call, in slot order. Only the AttachOutput entry captures
    // `out` by reference, so the caller's output stage must outlive the returned vector.
    // `recording` is captured by value, so a temporary path passed here stays usable.
    return {
        [&out](CTolvaneDsp& d) { d.AttachOutput(&out); },
        [](CTolvaneDsp& d) { d.GetSignalLevel(); },
        [](CTolvaneDsp& d) { d.GetInput(); },
        [](CTolvaneDsp& d) { d.GetOutput(); },
        [](CTolvaneDsp& d) { d.StartInput(""); },
        [](CTolvaneDsp& d) { d.GetMainSpectrumPeriod(); },
        [](CTolvaneDsp& d) { d.GetSecSpectrumPeriod(); },
        [](CTolvaneDsp& d) { d.KeepAlive(); },
        [](CTolvaneDsp& d) { d.GetNoiseFloor(); },
        [](CTolvaneDsp& d) { d.SetAgcThreshold(2e-6); },
        [](CTolvaneDsp& d) { d.SetMuteAbove(1, -20); },
        [](CTolvaneDsp& d) { d.SetSquelch(1, -120); },
        [](CTolvaneDsp& d) { d.SetAgcRiseTime(30); },
        [](CTolvaneDsp& d) { d.ResetAgc(); },
        [](CTolvaneDsp& d) { d.SetAmPostAgc(1); },
        [](CTolvaneDsp& d) { d.SetAgcDrakeMode(1); },
        [](CTolvaneDsp& d) { d.SetAgcMode(1); },
        [](CTolvaneDsp& d) { d.SetSmeterMode(1); },
        [](CTolvaneDsp& d) { d.SetNoiseBlanker(0, 1); },
        [](CTolvaneDsp& d) { d.SetNoiseBlanker(1, 1); },
        [](CTolvaneDsp& d) { d.SetNoiseBlanker(2, 1); },
        [](CTolvaneDsp& d) { d.SetNoiseBlankerLevel(-100); },
        [](CTolvaneDsp& d) { d.SetSampleRate(0); },
        // Loading a rate stops the receiver's stream: start it again.
        [](CTolvaneDsp& d) { d.StartInput(""); },
        [](CTolvaneDsp& d) { d.SetFrequencyOffset(2500); },
        [](CTolvaneDsp& d) { d.GetFrequencyOffset(); },
        [](CTolvaneDsp& d) { d.SetInputValue(3); },
        [](CTolvaneDsp& d) { d.SetTuneMode(0); },
        [](CTolvaneDsp& d) { d.SetFrequency(7100000); },
        [](CTolvaneDsp& d) { d.SetInputShift(100); },
        [](CTolvaneDsp& d) { d.GetInputShift(); },
        [](CTolvaneDsp& d) { d.ResetDemodulator(); },
        [](CTolvaneDsp& d) { d.GetAfcFrequency(); },
        [](CTolvaneDsp& d) { d.SetFmDeemphasis(75); },
        [](CTolvaneDsp& d) { d.GetRecordedBytes(); },
        [](CTolvaneDsp& d) { d.GetRecordFolder(); },
        [](CTolvaneDsp& d) { d.GetRecordFileName(); },
        [](CTolvaneDsp& d) { d.SetRecordBits(16); },
        [](CTolvaneDsp& d) { d.SetRecordFileTime(600); },
        [](CTolvaneDsp& d) { d.GetRecordFileLimit(); },
        [](CTolvaneDsp& d) { d.RefreshMainDisplay(); },
        [](CTolvaneDsp& d) { d.RefreshSecDisplay(); },
        [](CTolvaneDsp& d) { d.SetNotchFrequency(0.1); },
        [](CTolvaneDsp& d) { d.SetNotchEnable(0); },
        [](CTolvaneDsp& d) { d.SetNotchWidth(0.02); },
        [](CTolvaneDsp& d) { d.SetCwPeak(1); },
        [](CTolvaneDsp& d) { d.SetCwPeakGain(-2.0); },
        [](CTolvaneDsp& d) { d.SetAutoNotch(1); },
        [](CTolvaneDsp& d) { d.SetAutoNotchGain(-1.5); },
        [](CTolvaneDsp& d) { d.SetDemodulator(1); },
        [](CTolvaneDsp& d) { d.SetAfcEnable(1); },
        [](CTolvaneDsp& d) { d.SetPassband(-0.1, 0.1); },
        [](CTolvaneDsp& d) { d.SetBandwidthIndex(3); },
        [](CTolvaneDsp& d) { d.SetOutputShift(700, 1); },
        [](CTolvaneDsp& d) { d.SetModeShift(5); },
        [](CTolvaneDsp& d) { d.UpdatePassband(1500, 2400); },
        [](CTolvaneDsp& d) { d.OnInputChanged(); },
        [](CTolvaneDsp& d) { d.SetSpectrumSource(1); },
        [](CTolvaneDsp& d) { d.SetAmRejectEnable(1); },
        [](CTolvaneDsp& d) { d.SetAmRejectLevel(0.05); },
        [](CTolvaneDsp& d) { d.UpdateSMeter(); },
        [](CTolvaneDsp& d) { d.GetSMeterValue(); },
        [](CTolvaneDsp& d) { d.StopRecording(); },
        [recording](CTolvaneDsp& d) { d.StartRecording(recording); },
        [](CTolvaneDsp& d) { d.ClosePlayback(); },
        [](CTolvaneDsp& d) { d.OpenPlayback("no-such-recording.wav"); },
        [](CTolvaneDsp& d) { d.StopPlayback(); },
        [](CTolvaneDsp& d) { d.StartPlayback(); },
        [spectrum](CTolvaneDsp& d) { d.SetMainSpectrumCallback(spectrum, nullptr); },
        [spectrum](CTolvaneDsp& d) { d.SetSecSpectrumCallback(spectrum, nullptr); },
        [](CTolvaneDsp& d) {
            // Taking and releasing the main spectrum's lock in one operation leaves the lock as it
            // was found. Any other operation, or a later round of the whole list, can then run
            // next in whatever order the suite chooses.
            d.LockMainSpectrum();
            // The release must follow the lock in the same call. Otherwise every later operation
            // that takes this lock would run with it already held by the suite's own thread.
            d.UnlockMainSpectrum();
        },
        [](CTolvaneDsp& d) {
            // The same balanced pair for the secondary spectrum's lock, which belongs to the other
            // queue. It is kept as a separate operation so that either lock can be exercised while
            // the other spectrum worker carries on.
            d.LockSecSpectrum();
            // Released at once, as for the main spectrum, so that SetSecSpectrumCallback and
            // SetSecFFTSize further down can take this lock.
            d.UnlockSecSpectrum();
        },
        [](CTolvaneDsp& d) { d.GetMainSpectrumRate(); },
        [](CTolvaneDsp& d) { d.GetSecSpectrumRate(); },
        [](CTolvaneDsp& d) { d.SetMainFFTSize(512, 2, 512); },
        [](CTolvaneDsp& d) { d.SetMainSpectrumZoom(2); },
        [](CTolvaneDsp& d) { d.SetSecFFTSize(256, 1); },
        [](CTolvaneDsp& d) { d.SetMainSpectrumInterval(1.0); },
        [](CTolvaneDsp& d) { d.SetMainSpectrumRatio(0.5); },
        [](CTolvaneDsp& d) { d.SetSecSpectrumInterval(1.0); },
        [](CTolvaneDsp& d) { d.SetMainAveraging(100); },
        [](CTolvaneDsp& d) { d.SetSecAveraging(50); },
        [](CTolvaneDsp& d) { d.GetMainSpectrumInterval(); },
        [](CTolvaneDsp& d) { d.GetSecSpectrumInterval(); },
        [](CTolvaneDsp& d) { d.GetMainSpectrumRatio(); },
        [](CTolvaneDsp& d) { d.GetSecSpectrumRatio(); },
        [](CTolvaneDsp& d) { d.SetStreamDelayIndex(0); },
        [](CTolvaneDsp& d) { d.SetStreamDelayEnable(1); },
        [](CTolvaneDsp& d) { d.UpdateLowPass(-0.1, 0.1); },
        // The other way round, so that the next round changes them again.
        [](CTolvaneDsp& d) { d.SetStreamDelayEnable(0); },
        [](CTolvaneDsp& d) { d.SetMainSpectrumZoom(0); },
        [](CTolvaneDsp& d) { d.SetSpectrumSource(0); },
        [](CTolvaneDsp& d) { d.SetBandwidthIndex(0); },
        [](CTolvaneDsp& d) { d.SetDemodulator(4); },
        [](CTolvaneDsp& d) { d.SetModeShift(4); },
        [](CTolvaneDsp& d) { d.SetNotchEnable(1); },
        [](CTolvaneDsp& d) { d.SetAmRejectEnable(0); },
        [](CTolvaneDsp& d) { d.SetBandwidthIndex(6); },
        [](CTolvaneDsp& d) { d.SetNoiseBlanker(1, 0); },
        [](CTolvaneDsp& d) { d.SetAmPostAgc(0); },
    };
}

}  // namespace localtest
