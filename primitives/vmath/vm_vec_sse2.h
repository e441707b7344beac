// Two-lane vectors of doubles with SSE2, in the form the vector-mathematics kernel templates
// take their arithmetic: `V` the vector, `kLanes` its doubles, `kFused` whether `mulAdd`
// rounds once. Every operation is one IEEE operation per lane, so a kernel template gives
// the same bits with any of these types that shares `kFused`.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "primitives/vmath/vm_frame.h"

namespace {

struct VmSse2 {
    using V = __m128d;
    static constexpr int kLanes = 2;
    static constexpr bool kFused = false;

    static V set1(double v) { return _mm_set1_pd(v); }
    static V pattern(uint64_t bits) {
        return _mm_castsi128_pd(_mm_set1_epi64x(static_cast<long long>(bits)));
    }
    static V load(const double* p) { return _mm_loadu_pd(p); }
    static void store(double* p, V v) { _mm_storeu_pd(p, v); }
    // One element in lane 0, zeros in the other lane.
    static V loadOne(const double* p) { return _mm_load_sd(p); }
    static void storeOne(double* p, V v) { _mm_store_sd(p, v); }

    static V add(V a, V b) { return _mm_add_pd(a, b); }
    static V sub(V a, V b) { return _mm_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm_mul_pd(a, b); }
    static V mulAdd(V a, V b, V c) { return _mm_add_pd(_mm_mul_pd(a, b), c); }     // a*b + c
    static V negMulAdd(V a, V b, V c) { return _mm_sub_pd(c, _mm_mul_pd(a, b)); }  // c - a*b
    static V bitAnd(V a, V b) { return _mm_and_pd(a, b); }
    static V bitXor(V a, V b) { return _mm_xor_pd(a, b); }

    // Bit l set where a <= b in lane l; a NaN in either compares false.
    static int le(V a, V b) { return _mm_movemask_pd(_mm_cmple_pd(a, b)); }

    // The lowest bit of each lane's pattern moved to the sign bit, the other bits cleared.
    static V lowBitToSign(V t) { return _mm_castsi128_pd(_mm_slli_epi64(_mm_castpd_si128(t), 63)); }

    // Fields 0 .. 3 of the rows j[0], j[1] of a table of four doubles per row.
    static void rows(const double (*table)[4], const int32_t* j, V f[4]) {
        const __m128d a01 = _mm_loadu_pd(&table[j[0]][0]), b01 = _mm_loadu_pd(&table[j[1]][0]);
        const __m128d a23 = _mm_loadu_pd(&table[j[0]][2]), b23 = _mm_loadu_pd(&table[j[1]][2]);
        f[0] = _mm_unpacklo_pd(a01, b01);
        f[1] = _mm_unpackhi_pd(a01, b01);
        f[2] = _mm_unpacklo_pd(a23, b23);
        f[3] = _mm_unpackhi_pd(a23, b23);
    }
};

}  // namespace
