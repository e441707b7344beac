/*
 * Builds the spectrum codec's wavelet filter sets. The base constructor copies four
 * caller-supplied tap arrays into vectors it owns and reverses each one. The 9/7 subclass passes
 * its four fixed 10-tap tables.
 */
#include "engine/net/wave_filter.h"

#include <algorithm>

// Reads exactly `taps` values from each pointer, so every array must hold at least that many. The
// arrays are copied, so they need not outlive the filter.
CQmWaveFilter::CQmWaveFilter(int taps, const double* analysisLow, const double* analysisHigh,
                             const double* synthesisLow, const double* synthesisHigh)
    : taps_(taps),
      analysisLow_(analysisLow, analysisLow + taps),
      analysisHigh_(analysisHigh, analysisHigh + taps),
      synthesisLow_(synthesisLow, synthesisLow + taps),
      synthesisHigh_(synthesisHigh, synthesisHigh + taps) {
    // After reversal, element m is listed tap L-1-m. With 10 taps, analysisLow_[0] is listed tap 9
    // (0.03782846) and analysisLow_[9] is listed tap 0 (0).
    std::reverse(analysisLow_.begin(), analysisLow_.end());
    std::reverse(analysisHigh_.begin(), analysisHigh_.end());
    std::reverse(synthesisLow_.begin(), synthesisLow_.end());
    std::reverse(synthesisHigh_.begin(), synthesisHigh_.end());
}

namespace {

// Taps 0..9 as listed, before the reversal. Both wire ends use these exact values.
constexpr double kAnalysisLow[CQmWaveBior::kTaps] = {
    0,         0.03782846, -0.02384947, -0.1106244,  0.3774029,
    0.8526987, 0.3774029,  -0.1106244,  -0.02384947, 0.03782846};
constexpr double kAnalysisHigh[CQmWaveBior::kTaps] = {
    0, -0.06453888, 0.04068942, 0.4180923, -0.7884856, 0.4180923, 0.04068942, -0.06453888, 0, 0};
constexpr double kSynthesisLow[CQmWaveBior::kTaps] = {
    0, -0.06453888, -0.04068942, 0.4180923, 0.7884856, 0.4180923, -0.04068942, -0.06453888, 0, 0};
constexpr double kSynthesisHigh[CQmWaveBior::kTaps] = {
    0,          -0.03782846, -0.02384947, 0.1106244,   0.3774029,
    -0.8526987, 0.3774029,   0.1106244,   -0.02384947, -0.03782846};

}  // namespace

// kTaps sizes all four tables and is also the `taps` argument, so the copy never reads past a
// table.
CQmWaveBior::CQmWaveBior()
    : CQmWaveFilter(kTaps, kAnalysisLow, kAnalysisHigh, kSynthesisLow, kSynthesisHigh) {}
