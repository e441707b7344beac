// Level conversions of the AGC blocks and the meters. Amplitudes, not powers: 20 dB per decade.
#pragma once

#include <cmath>

// 20 log10(x + 1e-80): the offset keeps an amplitude of 0 at -1600 dB instead of -infinity.
inline double LinearToDb(double x) { return 20.0 * std::log10(x + 1e-80); }

// 10^(0.05 x), the inverse of LinearToDb (apart from its offset).
inline double DbToLinear(double x) { return std::pow(10.0, 0.05 * x); }
