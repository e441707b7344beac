// Test signals for the DSP blocks: tones, AM, FM and SSB signals, seeded Gaussian noise.
// Sample n of every signal is taken at time n / rateHz. Complex signals are analytic: a
// tone at +f has no component at -f, so frequency shifts and sidebands keep their sign.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "primitives/vsp_types.h"

namespace testsupport {

// amplitude * e^(j(2 pi hz t + phaseRad)); hz may be negative.
std::vector<Vsp64fc> complexTone(size_t count, double rateHz, double hz, double amplitude = 1.0,
                                 double phaseRad = 0.0);
// amplitude * cos(2 pi hz t + phaseRad).
std::vector<double> realTone(size_t count, double rateHz, double hz, double amplitude = 1.0,
                             double phaseRad = 0.0);

// amplitude * (1 + depth cos(2 pi audioHz t)) * e^(j 2 pi carrierHz t): a carrier of
// `amplitude` with one sideband of amplitude * depth / 2 on each side.
std::vector<Vsp64fc> amSignal(size_t count, double rateHz, double carrierHz, double audioHz,
                              double depth, double amplitude = 1.0);

// amplitude * e^(j(2 pi carrierHz t + (deviationHz / audioHz) sin(2 pi audioHz t))): the
// carrier and its k-th sidebands have amplitudes |J_k(deviationHz / audioHz)| * amplitude.
std::vector<Vsp64fc> fmSignal(size_t count, double rateHz, double carrierHz, double audioHz,
                              double deviationHz, double amplitude = 1.0);

enum class Sideband { kUpper, kLower };

// Audio tones on a suppressed carrier at carrierHz: one tone of `amplitude` at
// carrierHz + audioHz (upper) or carrierHz - audioHz (lower) for each audio frequency.
// Two audio tones make the usual two-tone test signal.
std::vector<Vsp64fc> ssbSignal(size_t count, double rateHz, double carrierHz,
                               const std::vector<double>& audioHz, Sideband sideband,
                               double amplitude = 1.0);

// White Gaussian noise of the given RMS value, the same for the same seed on every machine
// (Box-Muller over a 64-bit Mersenne Twister; no library distribution whose algorithm may
// change). Complex noise has `rms` as the RMS of |z|, split evenly between re and im.
std::vector<Vsp64fc> complexNoise(size_t count, double rms, uint64_t seed);
std::vector<double> realNoise(size_t count, double rms, uint64_t seed);

}  // namespace testsupport
