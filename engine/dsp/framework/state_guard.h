// Guards of a block's recursive state, applied once per block, never per sample.
//
// One NaN or infinite sample (a bad file, a remote client), or one whose square overflows
// (above about 1e154), turns a recursive state non-finite, and it would stay so: the block
// would be silent or broken until the program restarts. A block therefore checks its state at
// the end of each block and, when it is no longer finite (or beyond any real level, see
// kMaxState), returns to its initial state and outputs silence for that block.
//
// Leaky states that decay through exact silence (x <- 0.999 x) end up subnormal, where they
// stick (0.999 k 2^-1074 rounds back to k 2^-1074) and each operation costs up to a hundred
// times as much. They are flushed to zero at the block boundary once below kFlushBelow, far
// below any level that can be heard or seen and far above where subnormal numbers start, so
// the blocks run alike on threads with and without flush-to-zero set.
#pragma once

#include <cmath>

#include "primitives/vsp_types.h"

namespace dspguard {

// Largest magnitude a state may take: its square still fits a double. No signal the receiver
// handles comes near it (full scale is about 1), and a filter state above it, though finite,
// would take seconds to ring down and overflow whatever squares it.
constexpr double kMaxState = 1e150;

// A leaky state falls by at most 0.2 % per sample: from here it needs about 350 000 samples
// (many blocks) to reach the subnormal range below 2.2e-308.
constexpr double kFlushBelow = 1e-100;

// True when every value is finite: v x 0 is 0 for a finite v and NaN otherwise.
inline bool AllFinite(const double* v, int n) {
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += v[i] * 0.0;
    return sum == 0.0;
}

// True when no value is NaN or above kMaxState in magnitude.
inline bool AllSane(const double* v, int n) {
    double peak = 0.0;
    for (int i = 0; i < n; ++i) peak = std::fmax(peak, std::fabs(v[i]));
    bool nan = false;
    for (int i = 0; i < n; ++i) nan |= std::isnan(v[i]);
    return !nan && peak <= kMaxState;
}

inline bool AllSane(const Vsp64fc* v, int n) {
    return AllSane(reinterpret_cast<const double*>(v), 2 * n);
}

template <typename... T>
inline bool AllSaneValues(T... v) {
    const double values[] = {static_cast<double>(v)...};
    return AllSane(values, static_cast<int>(sizeof...(T)));
}

inline void Silence(Vsp64fc* y, int count) {
    for (int i = 0; i < count; ++i) y[i] = {0.0, 0.0};
}

inline void Flush(double& v) {
    if (std::fabs(v) < kFlushBelow) v = 0.0;
}

inline void Flush(double* v, int n) {
    for (int i = 0; i < n; ++i) Flush(v[i]);
}

inline void Flush(Vsp64fc* v, int n) {
    for (int i = 0; i < n; ++i) {
        Flush(v[i].re);
        Flush(v[i].im);
    }
}

}  // namespace dspguard
