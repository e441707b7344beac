#pragma once

// The ranges a received command's arguments must lie in before anything applies. Each
// argument below becomes an index, a divisor, a buffer size or a time further down, where a
// value outside these ranges would read past a table, divide by zero or allocate without
// bound; a command that breaks one is refused whole. Arguments not listed are flags, levels
// or frequencies that every value leaves harmless.

#include <algorithm>

namespace cmdlimits {

struct IntRange {
    int lo, hi;
    constexpr bool Holds(int v) const { return v >= lo && v <= hi; }
};

// ---- Board (object 0) ----
// 0 SetAttenuator: indexes the four attenuator codes (0, 10, 20, 30 dB).
constexpr IntRange kAttenuator{0, 3};
// 4 SetAdcClock, Hz: the tuning word and every rate divide by the ADC clock; the converter
// runs within 10 % of its nominal 80 MHz.
constexpr IntRange kAdcClockHz{72000000, 88000000};

// ---- DSP (object 1) ----
// 0 SetDemodulator: indexes the demodulator group table and the chain's demodulator stages.
constexpr IntRange kDemodulator{0, 8};
// 1 SetBandwidthIndex: selects one of seven decimator outputs and the per-group filter rows.
constexpr IntRange kBandwidthIndex{0, 6};
// 16 SetAgcRiseTime, ms: the AGC's time constants divide by it; the settings' own range.
constexpr IntRange kAgcRiseTimeMs{5, 100};
// 20 SetNoiseBlanker: indexes the three blankers.
constexpr IntRange kNoiseBlanker{0, 2};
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
// The server adds the floor of its mode.
constexpr int kSpectrumIntervalLowestMs = 1;
// 29 SetMainSpectrumRatio: 1/k delivers the mean of every k frames; k must be at least 1.
constexpr bool IsSpectrumRatio(double r) { return r > 0.0 && r <= 1.0; }
// 37 SetSampleRate: rate index of 125 x 2^index kS/s and of the converter files.
constexpr IntRange kRateIndex{0, 4};
// 38 SetAgcMode: indexes the four AGC speeds.
constexpr IntRange kAgcMode{0, 3};
// 41 SetStreamDelayIndex: indexes the server's twelve delay steps.
constexpr IntRange kStreamDelayIndex{0, 11};
// 43 SetMainSpectrumZoom: the spectrum shows the input rate / 2^z.
constexpr IntRange kMainSpectrumZoom{0, 8};

}  // namespace cmdlimits
