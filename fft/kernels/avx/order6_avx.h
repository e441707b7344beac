// The 64-point transform of the va and vb columns: an 8 x 8 decomposition with the input
// index n = j + 8m and the output index k = k1 + 8k2. Pass 1 runs the 8-point butterfly
// along the rows j (two rows per register), 50 of the 64 intermediate values take a
// twiddle from own_vsp_FftOrder6Tab, the 8 x 8 matrix is transposed in 2 x 2 blocks, and
// pass 2 runs the butterfly down the columns. The whole input is read before the first
// output is written, so src and dst may overlap in any way. Internal linkage: included by
// variant units only.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "fft/kernels/avx/avx_kernels.h"
#include "fft/kernels/avx/avx_ops.h"

namespace {

// Entry t of the table: cosine vector at 4*(2t), sine vector at 4*(2t+1) doubles.
template <bool kFused>
inline __m256d order6Twiddle(__m256d v, int t) {
    const double* e = own_vsp_FftOrder6Tab.v + 8 * t;
    return avxTwiddle<kFused>(v, _mm256_load_pd(e), _mm256_load_pd(e + 4));
}

// Pass 1 twiddles of the column pairs (k1, k1+1) for the row pair (j, j+1): `pre` entries
// act on the register (Y[j][k1], Y[j+1][k1]) of column k1, `post` entries on
// (Y[row][k1], Y[row][k1+1]) after the exchange of halves ([row - j][k1 / 2]). 0: none.
struct Order6RowPair {
    int pre[8];
    int post[2][4];
};
constexpr Order6RowPair kOrder6Rows[4] = {
    {{0, 0, 0, 0, 0, 0, 0, 0}, {{0, 0, 0, 0}, {1, 2, 3, 4}}},
    {{0, 2, 5, 6, 0, 0, 0, 0}, {{0, 0, 7, 9}, {0, 0, 8, 10}}},
    {{0, 3, 7, 8, 0, 0, 0, 0}, {{0, 0, 11, 13}, {0, 0, 12, 14}}},
    {{0, 4, 9, 10, 13, 14, 15, 16}, {{0, 0, 0, 0}, {0, 0, 0, 0}}},
};

// kScale: 0 none; 1 (va) every input times f as loaded; 2 (vb) f fused into the first sums
// of pass 1: t = f*second rounded, then fma(f, first, t) and fma(f, first, -t).
template <bool kFused, int kScale, bool kWhole>
inline void order6Body(const double* src, double* dst, double f) {
    alignas(32) double z[128];  // Z[row][col] after pass 1, row-major complex values
    const __m256d r = _mm256_load_pd(own_vsp_FftOrder6Tab.v);
    const __m256d ff = _mm256_set1_pd(f);

#pragma GCC unroll 4
    for (int pair = 0; pair < 4; ++pair) {
        const int j = 2 * pair;
        __m256d e[8];
#pragma GCC unroll 8
        for (int m = 0; m < 8; ++m) {
            e[m] = avxLoad32<kWhole>(src + 2 * (j + 8 * m));
            if constexpr (kScale == 1) e[m] = _mm256_mul_pd(e[m], ff);
        }
        __m256d y[8];
        if constexpr (kScale == 2) {
            const __m256d t4 = _mm256_mul_pd(ff, e[4]), t5 = _mm256_mul_pd(ff, e[5]);
            const __m256d t2 = _mm256_mul_pd(ff, e[2]), t3 = _mm256_mul_pd(ff, e[3]);
            avxButterfly8<kFused>(_mm256_fmadd_pd(ff, e[0], t4), _mm256_fmsub_pd(ff, e[0], t4),
                                  _mm256_fmadd_pd(ff, e[1], t5), _mm256_fmsub_pd(ff, e[1], t5),
                                  _mm256_fmadd_pd(ff, e[6], t2), _mm256_fmsub_pd(ff, e[6], t2),
                                  _mm256_fmadd_pd(ff, e[7], t3), _mm256_fmsub_pd(ff, e[7], t3), r,
                                  y);
        } else {
            avxButterfly8<kFused>(e, r, y);
        }
        const Order6RowPair& plan = kOrder6Rows[pair];
#pragma GCC unroll 8
        for (int k1 = 0; k1 < 8; ++k1)
            if (plan.pre[k1] != 0) y[k1] = order6Twiddle<kFused>(y[k1], plan.pre[k1]);
#pragma GCC unroll 8
        for (int k1 = 0; k1 < 8; k1 += 2) {
            const __m256d rows[2] = {_mm256_permute2f128_pd(y[k1], y[k1 + 1], 0x20),
                                     _mm256_permute2f128_pd(y[k1], y[k1 + 1], 0x31)};
#pragma GCC unroll 8
            for (int row = 0; row < 2; ++row) {
                const int t = plan.post[row][k1 / 2];
                const __m256d v = t != 0 ? order6Twiddle<kFused>(rows[row], t) : rows[row];
                _mm256_store_pd(z + 2 * (8 * (j + row) + k1), v);
            }
        }
    }

#pragma GCC unroll 4
    for (int k1 = 0; k1 < 8; k1 += 2) {
        __m256d e[8];
#pragma GCC unroll 8
        for (int m = 0; m < 8; ++m) e[m] = _mm256_load_pd(z + 2 * (8 * m + k1));
        __m256d x[8];
        avxButterfly8<kFused>(e, r, x);
#pragma GCC unroll 8
        for (int k2 = 0; k2 < 8; ++k2) avxStore32<kWhole>(dst + 2 * (k1 + 8 * k2), x[k2]);
    }
}

template <bool kFused, int kScale>
inline void order6Kernel(const Vsp64fc* src, Vsp64fc* dst, double f) {
    const double* s = &src->re;
    double* d = &dst->re;
    if (((reinterpret_cast<uintptr_t>(s) | reinterpret_cast<uintptr_t>(d)) & 31) == 0)
        order6Body<kFused, kScale, true>(s, d, f);
    else
        order6Body<kFused, kScale, false>(s, d, f);
}

}  // namespace
