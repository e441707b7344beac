// What the carrier suites share: the signals, the receiver's set-up for a class and a mode,
// and the measurement of the audio that leaves the output shifter at 31.25 kS/s.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <vector>

#include "engine/control/controller_tables.h"
#include "engine/control/local/tolvane_dsp_local.h"
#include "engine/control/status.h"
#include "testsupport/dsp_measure.h"
#include "testsupport/signal_gen.h"

namespace localtest {

constexpr int kOffsetHz = 5000;    // FreqOffset: the tuned frequency lies 5 kHz below the centre
constexpr double kSeconds = 0.3;   // of signal pushed
constexpr size_t kMeasured = 4096;  // audio samples measured, the last ones
constexpr double kAudioRateHz = 31250.0;

// Makes `count` samples at `rateHz` of a signal placed relative to the tuned frequency.
using Signal = std::function<std::vector<Vsp64fc>(size_t count, double rateHz, double tunedHz)>;

inline Signal Tone(double hzFromTuned) {
    return [hzFromTuned](size_t n, double rate, double tuned) {
        return testsupport::complexTone(n, rate, tuned + hzFromTuned, 0.01);
    };
}

// The signal of kSeconds at the input rate, the tuned frequency kOffsetHz below the centre.
inline std::vector<Vsp64fc> Generate(const Signal& signal, double inputRateHz) {
    return signal(static_cast<size_t>(kSeconds * inputRateHz), inputRateHz, -kOffsetHz);
}

// Class t of demodulator `mode`'s group, the demodulator with its output shift, tuned.
inline void Tune(CTolvaneDspLocal& dsp, CStatus& settings, int t, int mode) {
    settings.CWPitch = 700;
    settings.DemIdx = mode;
    settings.DemBwIdx[controllertables::DemodulatorGroup(mode)] = t;
    EXPECT_EQ(dsp.SetBandwidthIndex(t), 1);
    dsp.SetDemodulator(mode);
    dsp.SetModeShift(mode);
    dsp.SetFrequencyOffset(kOffsetHz);
}

// The strongest tone of the last kMeasured samples; checks that the audio came at 31.25 kS/s.
inline testsupport::ToneMeasurement MeasureAudio(const std::vector<double>& audio) {
    EXPECT_GT(audio.size(), kMeasured);
    EXPECT_LE(audio.size(), static_cast<size_t>(kSeconds * kAudioRateHz));
    if (audio.size() <= kMeasured) return {};
    return testsupport::measureTone(std::span<const double>(audio).last(kMeasured), kAudioRateHz);
}

// A tone a tenth of the IF rate of class t above the passband's middle (1500 Hz above the
// carrier in USB): well inside every filter of the class.
inline double UsbAudioHz(int t) { return 1500.0 + 0.1 * 62500.0 / (1 << t); }

}  // namespace localtest
