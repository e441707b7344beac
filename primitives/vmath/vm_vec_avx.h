// Four-lane vectors of doubles with AVX for the vector-mathematics kernel templates (see
// vm_vec_sse2.h for the form). AVX has no 256-bit integer operations: the few integer steps
// run on the two 128-bit halves. Loads and stores are split into two 16-byte halves, which
// costs nothing on aligned data and avoids the penalty of unaligned 32-byte accesses on the
// first processors with AVX.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "primitives/vmath/vm_frame.h"

namespace {

// What the AVX and the AVX2 forms share.
struct VmAvxArith {
    using V = __m256d;
    static constexpr int kLanes = 4;

    static V set1(double v) { return _mm256_set1_pd(v); }
    static V pattern(uint64_t bits) {
        return _mm256_castsi256_pd(_mm256_set1_epi64x(static_cast<long long>(bits)));
    }
    // One element in lane 0, zeros in the other lanes.
    static V loadOne(const double* p) {
        return _mm256_insertf128_pd(_mm256_setzero_pd(), _mm_load_sd(p), 0);
    }
    static void storeOne(double* p, V v) { _mm_store_sd(p, _mm256_castpd256_pd128(v)); }

    static V add(V a, V b) { return _mm256_add_pd(a, b); }
    static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
    static V bitAnd(V a, V b) { return _mm256_and_pd(a, b); }
    static V bitXor(V a, V b) { return _mm256_xor_pd(a, b); }

    static int le(V a, V b) { return _mm256_movemask_pd(_mm256_cmp_pd(a, b, _CMP_LE_OS)); }

    // Fields 0 .. 3 of the rows j[0] .. j[3]: one 32-byte row per lane, transposed.
    static void rows(const double (*table)[4], const int32_t* j, V f[4]) {
        const __m256d r0 = _mm256_loadu_pd(table[j[0]]), r1 = _mm256_loadu_pd(table[j[1]]);
        const __m256d r2 = _mm256_loadu_pd(table[j[2]]), r3 = _mm256_loadu_pd(table[j[3]]);
        const __m256d even01 = _mm256_unpacklo_pd(r0, r1), odd01 = _mm256_unpackhi_pd(r0, r1);
        const __m256d even23 = _mm256_unpacklo_pd(r2, r3), odd23 = _mm256_unpackhi_pd(r2, r3);
        f[0] = _mm256_permute2f128_pd(even01, even23, 0x20);
        f[1] = _mm256_permute2f128_pd(odd01, odd23, 0x20);
        f[2] = _mm256_permute2f128_pd(even01, even23, 0x31);
        f[3] = _mm256_permute2f128_pd(odd01, odd23, 0x31);
    }
};

struct VmAvx : VmAvxArith {
    static constexpr bool kFused = false;

    static V load(const double* p) {
        return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p)), _mm_loadu_pd(p + 2),
                                    1);
    }
    static void store(double* p, V v) {
        _mm_storeu_pd(p, _mm256_castpd256_pd128(v));
        _mm_storeu_pd(p + 2, _mm256_extractf128_pd(v, 1));
    }

    static V mulAdd(V a, V b, V c) { return _mm256_add_pd(_mm256_mul_pd(a, b), c); }
    static V negMulAdd(V a, V b, V c) { return _mm256_sub_pd(c, _mm256_mul_pd(a, b)); }

    static V lowBitToSign(V t) {
        const __m128i lo = _mm_slli_epi64(_mm_castpd_si128(_mm256_castpd256_pd128(t)), 63);
        const __m128i hi = _mm_slli_epi64(_mm_castpd_si128(_mm256_extractf128_pd(t, 1)), 63);
        return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_castsi128_pd(lo)),
                                    _mm_castsi128_pd(hi), 1);
    }
};

}  // namespace
