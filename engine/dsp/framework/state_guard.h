// Guards of a block's recursive state, applied once per block, never per sample.
//
// One NaN or infinite sample (a bad file, a remote client), or one whose square overflows
// (above about 1e154), turns a recursive state non-finite, and it would stay so: the block
// would be silent or broken until the program restarts. A block therefore checks its state at
// the end of each block and, when it is no longer finite, returns to its initial state and
// outputs silence for that block.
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

// A leaky state falls by at most 0.2 % per sample: from here it needs about 350 000 samples
// (many blocks) to reach the subnormal range below 2.2e-308.
constexpr double kFlushBelow = 1e-100;

// True when every value is finite: v x 0 is 0 for a finite v and NaN otherwise.
inline bool AllFinite(const double* v, int n) {
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += v[i] * 0.0;
    return sum == 0.0;
}

inline bool AllFinite(const Vsp64fc* v, int n) {
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += v[i].re * 0.0 + v[i].im * 0.0;
    return sum == 0.0;
}

template <typename... T>
inline bool AllFiniteValues(T... v) {
    return ((v * 0.0) + ... + 0.0) == 0.0;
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
