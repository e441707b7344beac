// The swap-list permutation of the va and vb large-order path: the bit reversal of one
// gathered 32 x 32 block (1024 points) in the work buffer. With h = len/2, list entry 4k
// names the points 2k, 2k + 1, h + 2k and h + 2k + 1; a pair (k, k') exchanges them with
// the points of k' transposed, a self-reversed k exchanges 2k + 1 with h + 2k. Either way it
// is a 2 x 2 transpose of 16-byte halves between two 32-byte pieces, done in registers; the
// values move bit for bit. Internal linkage: included by variant units only.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "fft/bitrev_count.h"
#include "primitives/vsp_types.h"

namespace {

// (a, b) = ((a.lo, b.lo), (a.hi, b.hi)) for the 32-byte pieces at a and b.
inline void avxTransposeHalves(double* a, double* b) {
    const __m256d x = _mm256_loadu_pd(a), y = _mm256_loadu_pd(b);
    _mm256_storeu_pd(a, _mm256_permute2f128_pd(x, y, 0x20));
    _mm256_storeu_pd(b, _mm256_permute2f128_pd(x, y, 0x31));
}

// The walk counts the entries of each section from the order rather than stopping at the
// zeros, so it never reads past the list.
inline void avxBitRevBySwapList(Vsp64fc* data, int32_t len, const int32_t* list) {
    if (len < 4) return;
    double* d = reinterpret_cast<double*>(data);
    const ptrdiff_t h = len;  // len/2 points in doubles
    const FftSwapListCounts counts = fftSwapListCounts(fftOrderOf(len));
    for (int64_t i = 0; i < counts.pairs; ++i, list += 2) {
        double* a = d + list[0];  // entry 4k: point 2k, 4k doubles in
        double* c = d + list[1];
        const __m256d pa = _mm256_loadu_pd(a), pb = _mm256_loadu_pd(a + h);
        const __m256d pc = _mm256_loadu_pd(c), pd = _mm256_loadu_pd(c + h);
        _mm256_storeu_pd(a, _mm256_permute2f128_pd(pc, pd, 0x20));
        _mm256_storeu_pd(a + h, _mm256_permute2f128_pd(pc, pd, 0x31));
        _mm256_storeu_pd(c, _mm256_permute2f128_pd(pa, pb, 0x20));
        _mm256_storeu_pd(c + h, _mm256_permute2f128_pd(pa, pb, 0x31));
    }
    avxTransposeHalves(d, d + h);  // k = 0, the entry that ends the pairs
    for (int64_t i = 1; i <= counts.singles; ++i) {
        double* a = d + list[i];
        avxTransposeHalves(a, a + h);
    }
}

}  // namespace
