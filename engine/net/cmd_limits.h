#pragma once

// The ranges a received command's arguments must lie in before anything applies: one entry
// per argument of every command. An argument becomes an index, a divisor, a size, a time, a
// level or a frequency further down, and one outside its range would read past a table,
// divide by zero, overflow a sum or leave the receiver in a state the next client inherits
// (a mute level no signal can pass). The ranges are what the receiver program can send: its
// controls' and dialogs' ranges, and where a value is also loaded from the settings, the
// range the load holds it to. A command that breaks one is refused whole.
//
// Reals arrive with six decimals; those the server reads in single precision (the AGC
// threshold, the spectrum ratio, the passband edges) are compared as the single-precision
// numbers the client's values become, so that the client's own limits pass.

#include <algorithm>

namespace cmdlimits {

struct IntRange {
    int lo, hi;
    constexpr bool Holds(int v) const { return v >= lo && v <= hi; }
};

struct RealRange {
    double lo, hi;
    // False for NaN.
    constexpr bool Holds(double v) const { return v >= lo && v <= hi; }
};

// A bound as the single-precision reading of its six-decimal text gives it back.
constexpr double AsSingle(double v) { return static_cast<double>(static_cast<float>(v)); }

// On/off arguments: the client sends 0 or 1 (the settings load stores every switch as 0 or 1).
constexpr IntRange kSwitch{0, 1};
// An argument every int of which is harmless: stored and used by nothing (the input's spare
// value), or taken as a switch by its "not 0" (the stream delay's on, as the command says).
constexpr IntRange kAnyInt{-2147483647 - 1, 2147483647};

// ---- Board (object 0) ----
// 0 SetAttenuator: indexes the four attenuator codes (0, 10, 20, 30 dB).
constexpr IntRange kAttenuator{0, 3};
// 1 SetPreselector, 3 SetAdcOptions (preamplifier, dither): kSwitch.
// 4 SetAdcClock, Hz: the tuning word and every rate divide by the ADC clock; the converter
// runs within 10 % of its nominal 80 MHz.
constexpr IntRange kAdcClockHz{72000000, 88000000};

// ---- DSP (object 1) ----
// 0 SetDemodulator: indexes the demodulator group table and the chain's demodulator stages.
constexpr IntRange kDemodulator{0, 8};
// 1 SetBandwidthIndex: selects one of seven decimator outputs and the per-group filter rows.
constexpr IntRange kBandwidthIndex{0, 6};
// 2, 6, 7, 8, 9, 18, 19 (notch, AM rejection, AFC, automatic notch, CW peak, post AGC,
// Drake mode), 12 SetSpectrumSource (wideband, IF), 24 SetTuneMode, 39 SetSmeterMode: kSwitch.
// 3 SetNotchFrequency and 5 SetAmRejectLevel: positions in the passband display, fractions
// of the IF rate.
constexpr RealRange kIfFraction{-0.5, 0.5};
// 4 SetNotchWidth: the notch's high-pass cut-off, a fraction of the IF rate, within what the
// filter designs (its poles stay inside the unit circle).
constexpr RealRange kNotchWidth{1e-6, 0.499};
// 10 SetAutoNotchGain and 11 SetCwPeakGain: exponents of the adaptation steps, the ranges of
// the "AutoNotch" and "CWPeak" sliders.
constexpr RealRange kAutoNotchGain{-3.0, -0.2};
constexpr RealRange kCwPeakGain{-4.0, -1.0};
// 13 SetAgcThreshold, linear: the settings' 0..1000 millionths.
constexpr RealRange kAgcThreshold{0.0, AsSingle(1000e-6)};
// 14 SetMuteAbove and 15 SetSquelch (on, level in dBm): the levels the S-meter's scales
// offer, -130..0 dBm without and -150..-20 dBm behind a down-converter.
constexpr IntRange kMuteLevelDbm{-150, 0};
// 16 SetAgcRiseTime, ms: the AGC's time constants divide by it; the settings' own range.
constexpr IntRange kAgcRiseTimeMs{5, 100};
// 20 SetNoiseBlanker (blanker, on): indexes the three blankers.
constexpr IntRange kNoiseBlanker{0, 2};
// 21 SetNoiseBlankerLevel: the settings' range of the blankers' threshold.
constexpr IntRange kNoiseBlankerLevel{-200, -50};
// 22 SetFrequencyOffset, Hz: the tuned frequency lies inside the band shown around the
// centre, which no rate makes wider than 2000 kS/s (the settings' range).
constexpr IntRange kFrequencyOffsetHz{-2000000, 2000000};
// 23 SetInputValue: kAnyInt.
// 25 SetFrequency, Hz: the centre the receiver shows, 0..40 MHz behind a down-converter LO of
// up to 960 MHz either way (the settings' range); the input clamps it into the receiver's.
constexpr IntRange kCentreHz{-40000000, 1000000000};
// 26, 17, 34: no arguments.
// 27 and 30: blocks per spectrum frame, which divide the frame into transforms.
constexpr bool IsBlockCount(int blocks) { return blocks == 1 || blocks == 2 || blocks == 4; }
constexpr bool IsPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }
// 27 SetMainFFTSize: the transform and its buffers are sized by it.
constexpr IntRange kMainFFTSize{1024, 262144};
// 27: spectrum points sent to the client. The wavelet encoder's coarsest level needs at
// least 10 inputs, which takes 73 points; the record holds at most 4094, and no more points
// than the transform gives.
constexpr int kMainPointsLowest = 73;
constexpr int kMainPointsHighest = 4094;
constexpr bool IsMainFFT(int size, int blocks, int points) {
    return kMainFFTSize.Holds(size) && IsPowerOfTwo(size) && IsBlockCount(blocks) &&
           points >= kMainPointsLowest && points <= std::min(size, kMainPointsHighest);
}
// 30 SetSecFFTSize: sizes the passband transform and its buffers.
constexpr IntRange kSecFFTSize{256, 8192};
constexpr bool IsSecFFT(int size, int blocks) {
    return kSecFFTSize.Holds(size) && IsPowerOfTwo(size) && IsBlockCount(blocks);
}
// 28 and 31, ms: frames per second are computed from the interval; 0 would divide by zero.
// The client asks for at most 0.125 s; the queues start at 1 s. The server adds the floor of
// its mode.
constexpr IntRange kSpectrumIntervalMs{1, 1000};
// 29 SetMainSpectrumRatio: 1/k delivers the mean of every k frames. The client's slowest
// waterfall asks for 1/256 x 10 % x 0.16 (6.25e-5); the smallest ratio its six decimals
// carry is 1e-6.
constexpr RealRange kSpectrumRatio{AsSingle(1e-6), 1.0};
// 32 SetMainAveraging and 33 SetSecAveraging: 0 (off) or the settings' 50..800.
constexpr bool IsAveraging(int a) { return a == 0 || (a >= 50 && a <= 800); }
// 35 SetPassband (low, high): fractions of the IF rate, low below high.
constexpr bool IsPassband(double low, double high) {
    return kIfFraction.Holds(low) && kIfFraction.Holds(high) && low < high;
}
// 36 SetModeShift (shift in Hz, real-output switch): the output shifter moves the audio
// within the highest audio rate's band, 31250 Hz; the modes' shifts (pitches up to 3000 Hz,
// 8000 Hz for DRM) lie well inside.
constexpr IntRange kOutputShiftHz{-15625, 15625};
// 37 SetSampleRate: rate index of 125 x 2^index kS/s and of the converter files.
constexpr IntRange kRateIndex{0, 4};
// 38 SetAgcMode: indexes the four AGC speeds.
constexpr IntRange kAgcMode{0, 3};
// 40 SetStreamDelayEnable: kAnyInt ("not 0" switches the delay on).
// 41 SetStreamDelayIndex: indexes the six delay steps (1, 2, 5, 10, 20, 30 s).
constexpr IntRange kStreamDelayIndex{0, 5};
// 42 SetFmDeemphasis, us: 0 (off) or the settings' time constants up to 300.
constexpr IntRange kFmDeemphasisUs{0, 300};
// 43 SetMainSpectrumZoom: the spectrum shows the input rate / 2^z.
constexpr IntRange kMainSpectrumZoom{0, 8};

}  // namespace cmdlimits
