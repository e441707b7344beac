// The tables and small computations of the controllers that run a chain of their own (the
// local one and the server's), beside the bookkeeping every controller shares
// (controller_tables.h: groups, passband records, mode shifts, S-meter level): stream delays,
// spectrum periods and averaging, the AM filters' cut-offs, and the index ranges.
//
// Every lookup checks its index first: a value outside its range gives std::nullopt (or
// false), never a read past a table.
#pragma once

#include <array>
#include <cmath>
#include <optional>

class CStatus;

namespace dsptables {

// Demodulators 0..8 (AM, SAM, CW, RTTY, USB, LSB, FM, DRM, USER) and bandwidth classes 0..6.
constexpr int kDemodulators = 9;
constexpr int kBandwidthClasses = 7;
// Receiver rate indices 0..4: 125 x 2^index kS/s.
constexpr int kRateIndices = 5;

// Attenuator steps 0..3 and preselector bands 0..10 (10: none selected).
constexpr int kAttenuatorSteps = 4;
constexpr int kPreselectorBands = 11;
// Audio delay of the stream-delay steps 0..5, seconds.
constexpr std::array<int, 6> kStreamDelaySeconds = {1, 2, 5, 10, 20, 30};
// Seconds between main spectrum frames by the display's refresh setting 0..2.
constexpr std::array<double, 3> kMainSpectrumPeriod = {0.032768, 0.016384, 0.008192};
// Seconds between passband spectrum frames.
constexpr double kSecSpectrumPeriod = 0.049;

constexpr bool InRange(int index, int count) { return index >= 0 && index < count; }

constexpr std::optional<int> StreamDelaySeconds(int index) {
    if (!InRange(index, static_cast<int>(kStreamDelaySeconds.size()))) return std::nullopt;
    return kStreamDelaySeconds[index];
}

// The spectrum estimator's smoothing for the averaging setting a: 1 - 2^(-0.01 a), 0 (off)
// for a = 0. Negative settings give a negative factor, which the estimator ignores.
inline double AveragingFactor(int a) { return a == 0 ? 0.0 : 1.0 - std::exp2(-0.01 * a); }

// The AM low-pass cut-off, a fraction of half its sample rate, for filter edges low < high
// (fractions of the IF rate) and bandwidth class t, with c = 1.15 max(high, -low): the
// low-pass runs at half the IF rate in class 0 (the audio is decimated), at the IF rate in
// class 1 and at twice it above (interpolated), so c becomes 4c, 2c or c in its units.
constexpr double AmLowPassCutoff(double low, double high, int t) {
    const double c = 1.15 * (high > -low ? high : -low);
    return t == 0 ? 4.0 * c : t == 1 ? 2.0 * c : c;
}

// The AM high-pass cut-off, a fraction of its sample rate, for a corner of highPassHz at an
// IF rate of ifRateHz: the high-pass runs at half the IF rate in class 0, at the IF rate in
// class 1 and at twice it above.
constexpr double AmHighPassCutoff(int highPassHz, double ifRateHz, int t) {
    const double f = highPassHz / ifRateHz;
    return t == 0 ? 2.0 * f : t == 1 ? f : 0.5 * f;
}

// Whether the attenuator index and, with the preselector on, its band lie in their tables.
bool FrontEndIndicesValid(const CStatus& settings);

}  // namespace dsptables
