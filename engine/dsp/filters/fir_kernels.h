// Inner loops of the FIR-type blocks. Every output is one running sum taken in the order its
// filter defines, so the results are the same to the bit however the outputs are grouped:
// outputs are computed several at a time only so that their independent add chains overlap,
// and a complex sample is one SSE2 register, its two components multiplied and added alike.
// x points at the oldest input an output may read (the start of the block's history).
#pragma once

#include <emmintrin.h>

#include "primitives/vsp_types.h"

namespace firkernel {

constexpr int kLanes = 4;

// Runs group.operator()<kLanes>(i) for each whole group of kLanes outputs from output 0,
// then group.operator()<1>(i) for each remaining output.
template <typename Group>
inline void InGroups(int count, Group&& group) {
    int i = 0;
    for (; i + kLanes <= count; i += kLanes) group.template operator()<kLanes>(i);
    for (; i < count; ++i) group.template operator()<1>(i);
}

inline __m128d Load(const Vsp64fc* p) { return _mm_loadu_pd(&p->re); }
inline void Store(Vsp64fc* p, __m128d v) { _mm_storeu_pd(&p->re, v); }

// acc + c x, both components.
inline __m128d MulAdd(__m128d acc, double c, __m128d x) {
    return _mm_add_pd(acc, _mm_mul_pd(_mm_set1_pd(c), x));
}

// y[i] = sum over j = 0..N-1 of h[N-1-j] x[stride i + j], real taps on both components.
inline void RealTaps(Vsp64fc* y, const Vsp64fc* x, const double* h, int taps, int count,
                     int stride) {
    InGroups(count, [&]<int L>(int i) {
        __m128d acc[L];
#pragma GCC unroll 8
        for (int l = 0; l < L; ++l) acc[l] = _mm_setzero_pd();
        const Vsp64fc* xi = x + stride * i;
        for (int j = 0; j < taps; ++j) {
            const double c = h[taps - 1 - j];
#pragma GCC unroll 8
            for (int l = 0; l < L; ++l) acc[l] = MulAdd(acc[l], c, Load(xi + stride * l + j));
        }
#pragma GCC unroll 8
        for (int l = 0; l < L; ++l) Store(y + i + l, acc[l]);
    });
}

// The same with symmetric taps (h[k] = h[N-1-k], N even): the two inputs that share a tap
// are added first, y = sum over k < N/2 of h[N-1-k] (x[k] + x[N-1-k]).
inline void SymmetricTaps(Vsp64fc* y, const Vsp64fc* x, const double* h, int taps, int count) {
    InGroups(count, [&]<int L>(int i) {
        __m128d acc[L];
#pragma GCC unroll 8
        for (int l = 0; l < L; ++l) acc[l] = _mm_setzero_pd();
        for (int k = 0; k < taps / 2; ++k) {
            const double c = h[taps - 1 - k];
#pragma GCC unroll 8
            for (int l = 0; l < L; ++l) {
                const __m128d pair =
                    _mm_add_pd(Load(x + i + l + k), Load(x + i + l + taps - 1 - k));
                acc[l] = MulAdd(acc[l], c, pair);
            }
        }
#pragma GCC unroll 8
        for (int l = 0; l < L; ++l) Store(y + i + l, acc[l]);
    });
}

// The symmetric sum over the real parts only, for a real signal carried in them; the result
// is written to both output components. Two outputs share a register.
inline void SymmetricTapsRealPart(Vsp64fc* y, const Vsp64fc* x, const double* h, int taps,
                                  int count) {
    constexpr int kPairs = kLanes / 2;
    int i = 0;
    for (; i + 2 * kPairs <= count; i += 2 * kPairs) {
        __m128d acc[kPairs];
#pragma GCC unroll 8
        for (int p = 0; p < kPairs; ++p) acc[p] = _mm_setzero_pd();
        for (int k = 0; k < taps / 2; ++k) {
            const double c = h[taps - 1 - k];
#pragma GCC unroll 8
            for (int p = 0; p < kPairs; ++p) {
                const Vsp64fc* a = x + i + 2 * p + k;
                const Vsp64fc* b = x + i + 2 * p + taps - 1 - k;
                // (a0.re, a1.re) + (b0.re, b1.re) for the outputs i + 2p and i + 2p + 1.
                const __m128d older = _mm_unpacklo_pd(Load(a), Load(a + 1));
                const __m128d newer = _mm_unpacklo_pd(Load(b), Load(b + 1));
                acc[p] = MulAdd(acc[p], c, _mm_add_pd(older, newer));
            }
        }
#pragma GCC unroll 8
        for (int p = 0; p < kPairs; ++p) {
            Store(y + i + 2 * p, _mm_unpacklo_pd(acc[p], acc[p]));
            Store(y + i + 2 * p + 1, _mm_unpackhi_pd(acc[p], acc[p]));
        }
    }
    for (; i < count; ++i) {
        double acc = 0.0;
        for (int k = 0; k < taps / 2; ++k) {
            acc += h[taps - 1 - k] * (x[i + k].re + x[i + taps - 1 - k].re);
        }
        y[i] = {acc, acc};
    }
}

}  // namespace firkernel
