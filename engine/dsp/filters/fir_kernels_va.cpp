// AVX bodies of the symmetric FIR and the half-band decimator: two outputs to a 256-bit
// register, output i's (re, im) in the low half and output i + 1's in the high half. Each
// output is still one running sum taken in its filter's order, every term multiplied and then
// added on its own (no fused multiply-add), so the outputs equal the SSE2 kernels' to the bit;
// the wider registers only halve the instructions per output. Eight outputs are computed at
// a time so that the four add chains overlap, then single pairs, then a last odd output in a
// 128-bit register.
#include "engine/dsp/filters/fir_kernels_va.h"

#include <immintrin.h>

namespace {

constexpr int kRegisters = 4;  // 256-bit accumulators in flight, two outputs each

inline __m256d LoadTwo(const Vsp64fc* p) { return _mm256_loadu_pd(&p->re); }
// x[0] in the low half, x[2] in the high half: the inputs of two outputs of a decimator.
inline __m256d LoadSpread(const Vsp64fc* p) {
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(&p->re)),
                                _mm_loadu_pd(&p[2].re), 1);
}
inline __m128d LoadOne(const Vsp64fc* p) { return _mm_loadu_pd(&p->re); }

inline __m256d MulAdd(__m256d acc, double c, __m256d x) {
    return _mm256_add_pd(acc, _mm256_mul_pd(_mm256_set1_pd(c), x));
}
inline __m128d MulAdd(__m128d acc, double c, __m128d x) {
    return _mm_add_pd(acc, _mm_mul_pd(_mm_set1_pd(c), x));
}

// Runs group.operator()<R>(i) for outputs i .. i + 2R - 1: R = kRegisters while whole groups
// remain, then R = 1 for each remaining pair. Returns the first output not run (count - 1
// for an odd count, else count).
template <typename Group>
inline int InPairs(int count, Group&& group) {
    int i = 0;
    for (; i + 2 * kRegisters <= count; i += 2 * kRegisters) group.template operator()<kRegisters>(i);
    for (; i + 2 <= count; i += 2) group.template operator()<1>(i);
    return i;
}

}  // namespace

void va_FirSymmetricTaps(Vsp64fc* y, const Vsp64fc* x, const double* h, int taps, int count) {
    const int last = InPairs(count, [&]<int R>(int i) {
        __m256d acc[R];
#pragma GCC unroll 8
        for (int r = 0; r < R; ++r) acc[r] = _mm256_setzero_pd();
        for (int k = 0; k < taps / 2; ++k) {
            const double c = h[taps - 1 - k];
#pragma GCC unroll 8
            for (int r = 0; r < R; ++r) {
                const Vsp64fc* xi = x + i + 2 * r;
                acc[r] = MulAdd(acc[r], c, _mm256_add_pd(LoadTwo(xi + k), LoadTwo(xi + taps - 1 - k)));
            }
        }
#pragma GCC unroll 8
        for (int r = 0; r < R; ++r) _mm256_storeu_pd(&y[i + 2 * r].re, acc[r]);
    });
    if (last < count) {
        __m128d acc = _mm_setzero_pd();
        const Vsp64fc* xi = x + last;
        for (int k = 0; k < taps / 2; ++k) {
            acc = MulAdd(acc, h[taps - 1 - k], _mm_add_pd(LoadOne(xi + k), LoadOne(xi + taps - 1 - k)));
        }
        _mm_storeu_pd(&y[last].re, acc);
    }
}

void va_FirHalfBandDecimate(Vsp64fc* y, const Vsp64fc* x, const double* c, int sideTaps,
                            int count) {
    const int k = sideTaps;
    const int last = InPairs(count, [&]<int R>(int m) {
        __m256d acc[R];
#pragma GCC unroll 8
        for (int r = 0; r < R; ++r) acc[r] = _mm256_setzero_pd();
        // Outputs m + 2r and m + 2r + 1 read from x[2m + 4r] and x[2m + 4r + 2] on.
        const Vsp64fc* xm = x + 2 * m;
        for (int j = 0; j < k; ++j) {
#pragma GCC unroll 8
            for (int r = 0; r < R; ++r) acc[r] = MulAdd(acc[r], c[j], LoadSpread(xm + 4 * r + 2 * j));
        }
#pragma GCC unroll 8
        for (int r = 0; r < R; ++r) acc[r] = MulAdd(acc[r], c[k], LoadSpread(xm + 4 * r + 2 * k - 1));
        for (int j = 0; j < k; ++j) {
#pragma GCC unroll 8
            for (int r = 0; r < R; ++r) {
                acc[r] = MulAdd(acc[r], c[k + 1 + j], LoadSpread(xm + 4 * r + 2 * k + 2 * j));
            }
        }
#pragma GCC unroll 8
        for (int r = 0; r < R; ++r) _mm256_storeu_pd(&y[m + 2 * r].re, acc[r]);
    });
    if (last < count) {
        __m128d acc = _mm_setzero_pd();
        const Vsp64fc* xm = x + 2 * last;
        for (int j = 0; j < k; ++j) acc = MulAdd(acc, c[j], LoadOne(xm + 2 * j));
        acc = MulAdd(acc, c[k], LoadOne(xm + 2 * k - 1));
        for (int j = 0; j < k; ++j) acc = MulAdd(acc, c[k + 1 + j], LoadOne(xm + 2 * k + 2 * j));
        _mm_storeu_pd(&y[last].re, acc);
    }
}
