// AVX bodies of the impulse blanker's magnitude and selection passes, four samples a step:
// the squares of two samples in one register, summed by a horizontal add in the SSE2 pass's
// order (re^2 + im^2, each rounded), the square roots four at a time (correctly rounded, as
// the scalar ones), and the selection as a mask that clears both parts of a blanked sample.
#include "engine/dsp/noise/noise_blanker_va.h"

#include <immintrin.h>

#include <cmath>

void va_BlankerMagnitudes(const Vsp64fc* x, double* magnitude, int count) {
    int k = 0;
    for (; k + 4 <= count; k += 4) {
        const __m256d a = _mm256_loadu_pd(&x[k].re);      // samples k, k + 1
        const __m256d b = _mm256_loadu_pd(&x[k + 2].re);  // samples k + 2, k + 3
        // (|x_k|^2, |x_k+2|^2, |x_k+1|^2, |x_k+3|^2)
        const __m256d m = _mm256_sqrt_pd(_mm256_hadd_pd(_mm256_mul_pd(a, a), _mm256_mul_pd(b, b)));
        const __m128d low = _mm256_castpd256_pd128(m), high = _mm256_extractf128_pd(m, 1);
        _mm_storeu_pd(magnitude + k, _mm_unpacklo_pd(low, high));
        _mm_storeu_pd(magnitude + k + 2, _mm_unpackhi_pd(low, high));
    }
    for (; k < count; ++k) {
        const double re2 = x[k].re * x[k].re, im2 = x[k].im * x[k].im;
        magnitude[k] = std::sqrt(re2 + im2);
    }
}

void va_BlankerSelect(const Vsp64fc* x, Vsp64fc* y, const double* magnitude, const double* limit,
                      int count) {
    int k = 0;
    for (; k + 2 <= count; k += 2) {
        // All ones for a blanked sample; a NaN magnitude compares false and passes.
        const __m128d blank =
            _mm_cmp_pd(_mm_loadu_pd(magnitude + k), _mm_loadu_pd(limit + k), _CMP_GT_OQ);
        const __m256d mask = _mm256_insertf128_pd(
            _mm256_castpd128_pd256(_mm_unpacklo_pd(blank, blank)), _mm_unpackhi_pd(blank, blank), 1);
        _mm256_storeu_pd(&y[k].re, _mm256_andnot_pd(mask, _mm256_loadu_pd(&x[k].re)));
    }
    for (; k < count; ++k) {
        const bool blank = magnitude[k] > limit[k];
        y[k] = {blank ? 0.0 : x[k].re, blank ? 0.0 : x[k].im};
    }
}
