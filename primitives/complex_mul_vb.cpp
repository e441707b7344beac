// AVX2 complex multiply with fused multiply-add, multiply-accumulate and conjugate.
#include "primitives/complex_mul.h"
#include "primitives/complex_mul_avx.h"
#include "primitives/complex_mul_sse3.h"
#include "primitives/vector_checks.h"

namespace {

// From this many elements on, the multiply aligns its destination and runs 8-element
// blocks; from kMulBlockCount to one below it, one block from the start.
constexpr size_t kMulAlignCount = 15;
constexpr size_t kMulBlockCount = 8;

// re = fma(ar, br, -(ai*bi)), im = fma(ai, br, ar*bi): the inner product is rounded, the
// fused operation rounds once more.
inline __m128d fusedProduct(__m128d a, __m128d b) {
    const __m128d inner =
        _mm_mul_pd(_mm_permute_pd(a, 0x1), _mm_permute_pd(b, 0x3));  // ai*bi, ar*bi
    return _mm_fmaddsub_pd(a, _mm_movedup_pd(b), inner);
}

inline __m256d fusedProduct(__m256d a, __m256d b) {
    const __m256d inner = _mm256_mul_pd(_mm256_permute_pd(a, 0x5), _mm256_permute_pd(b, 0xF));
    return _mm256_fmaddsub_pd(a, _mm256_movedup_pd(b), inner);
}

inline void mulOne(const Vsp64fc* s1, const Vsp64fc* s2, Vsp64fc* d) {
    _mm_storeu_pd(reinterpret_cast<double*>(d), fusedProduct(loadElement(s1), loadElement(s2)));
}

inline void mulTwo(const Vsp64fc* s1, const Vsp64fc* s2, Vsp64fc* d) {
    const __m256d a = _mm256_loadu_pd(reinterpret_cast<const double*>(s1));
    const __m256d b = _mm256_loadu_pd(reinterpret_cast<const double*>(s2));
    _mm256_storeu_pd(reinterpret_cast<double*>(d), fusedProduct(a, b));
}

inline void mulEight(const Vsp64fc* s1, const Vsp64fc* s2, Vsp64fc* d) {
    for (int k = 0; k < 8; k += 2) mulTwo(s1 + k, s2 + k, d + k);
}

inline size_t byteDistance(const void* a, const void* b) {
    return addressOf(a) > addressOf(b) ? addressOf(a) - addressOf(b) : addressOf(b) - addressOf(a);
}

void vb_ownMul_64fc(const Vsp64fc* s1, const Vsp64fc* s2, Vsp64fc* d, size_t len) {
    size_t i = 0;
    if (byteDistance(d, s1) < 16 * len || byteDistance(d, s2) < 16 * len) {
        // The destination is (or lies close to) a source: each element is read just before
        // it is written, two per step.
        for (; i + 2 <= len; i += 2) {
            const __m128d p0 = fusedProduct(loadElement(s1 + i), loadElement(s2 + i));
            const __m128d p1 = fusedProduct(loadElement(s1 + i + 1), loadElement(s2 + i + 1));
            _mm_storeu_pd(reinterpret_cast<double*>(d + i), p0);
            _mm_storeu_pd(reinterpret_cast<double*>(d + i + 1), p1);
        }
        if (i < len) mulOne(s1 + i, s2 + i, d + i);
        return;
    }
    if (len >= kMulAlignCount) {
        const size_t head = (addressOf(d) & 31) == 16 ? 1 : 0;
        if (!aligned16(d) || len < head + 8) {
            for (; i < len; ++i) mulOne(s1 + i, s2 + i, d + i);
            return;
        }
        if (head != 0) {
            mulOne(s1, s2, d);
            i = 1;
        }
        for (; i + 8 <= len; i += 8) mulEight(s1 + i, s2 + i, d + i);
    } else if (len >= kMulBlockCount) {
        mulEight(s1, s2, d);
        i = 8;
    } else {
        for (; i < len; ++i) mulOne(s1 + i, s2 + i, d + i);
        return;
    }
    for (; i + 2 <= len; i += 2) mulTwo(s1 + i, s2 + i, d + i);
    if (i < len) mulOne(s1 + i, s2 + i, d + i);
}

void vb_ownMulAccumulate_64fc(const Vsp64fc* s1, const Vsp64fc* s2, Vsp64fc* d, size_t len) {
    avxMulAccumulate<true>(s1, s2, d, len);
}

}  // namespace

extern "C" {

VspStatus vb_vspMul_64fc(const Vsp64fc* src1, const Vsp64fc* src2, Vsp64fc* dst, int32_t len) {
    return checkThenRun(vb_ownMul_64fc, len, src1, src2, dst);
}

VspStatus vb_vspMulAccumulate_64fc(const Vsp64fc* src1, const Vsp64fc* src2, Vsp64fc* srcDst,
                                   int32_t len) {
    return checkThenRun(vb_ownMulAccumulate_64fc, len, src1, src2, srcDst);
}

VspStatus vb_vspConj_64fc_I(Vsp64fc* srcDst, int32_t len) {
    return checkThenRun(conjugateByBytes, len, srcDst);
}

}  // extern "C"
