// What the AVX and AVX2 decimal-logarithm kernels share: the walk over the vector, the special
// pass and the start of the arithmetic.
//
// For x = 2^(E - 1023)*(1 + f): m = (1 + f)*2^-10 and r the single-precision reciprocal
// estimate of m (relative error at most 1.5*2^-12), widened. Lanes that hold no positive
// normal finite number are computed like the others and then replaced by the result of the
// kernel's per-element routine.
//
// Walk: the elements before the source reaches a 32-byte boundary (at most three) form a
// head group, whole blocks follow, and the rest forms tail groups of up to four. A group
// loads and stores only its own elements (masked) and fills its other lanes with 0.75, which
// never needs the per-element routine; a block is read completely before any of it is written,
// so source and destination may coincide. The block loads are unaligned, so a source on any
// address is accepted; from an 8-byte-aligned source they fall on 32-byte boundaries.
#pragma once

#include <immintrin.h>

#include "primitives/vmath/log10_element.h"

namespace {

constexpr uint64_t kAvxScaleBits = 0x3F50000000000000ull;    // 2^-10
constexpr uint64_t kAvxHighBits = 0xFFFFFFFFFC000000ull;     // clears the low 26 bits
constexpr double kAvxFill = vmFromBits(0x3FE8000000000000);  // 0.75
constexpr double kAvxMinNormal = vmFromBits(0x0010000000000000);
constexpr double kAvxMaxFinite = vmFromBits(0x7FEFFFFFFFFFFFFF);
// Loaded from entry 4 - count: the mask of the first count lanes.
alignas(32) constexpr int64_t kAvxLaneMasks[8] = {-1, -1, -1, -1, 0, 0, 0, 0};

// Family A: the reciprocal rounded to an integer c indexes log10(512/c) or log10(1024/c).
constexpr double kAvxP[5] = {
    vmFromBits(0x3FDBCB7B1526E50E), vmFromBits(0xBFCBCB7B1526DE36), vmFromBits(0x3FC287A7636F341E),
    vmFromBits(0xBFBBCB7D4EFBE80B), vmFromBits(0x3FB63C65231FBD16),
};
constexpr double kAvxL2 = vmFromBits(0x3FD34413509F79FF);  // log10(2) rounded
constexpr double kAvxLimit = 724.0;

// Family B: the reciprocal times K rounded to an integer c' indexes log10(444/c'), with the
// exponent bias folded in, as a head and a tail.
constexpr double kAvxL2Hi = vmFromBits(0x3FD34413509F0000);  // 37 bits: E*kAvxL2Hi is exact
constexpr double kAvxL2Lo = vmFromBits(0x3D7E7FBCC47C0000);  // 35 bits: E*kAvxL2Lo is exact
constexpr double kAvxB[6] = {
    vmFromBits(0x3F5A7A6CBF2E410C), vmFromBits(0xBFF27AF2DC77B115), vmFromBits(0x3FFC6A02DC954978),
    vmFromBits(0xC008930964D2FA9B), vmFromBits(0x4016ABA863A166DB), vmFromBits(0xC025C91A15F7EB9F),
};

inline __m256d avxBits(uint64_t bits) { return _mm256_castsi256_pd(_mm256_set1_epi64x(bits)); }

inline __m256d avxSignificand(__m256d x) {
    return _mm256_or_pd(_mm256_and_pd(x, avxBits(kVmMantissa)), avxBits(kAvxScaleBits));
}

inline __m256d avxReciprocalEstimate(__m256d m) {
    return _mm256_cvtps_pd(_mm_rcp_ps(_mm256_cvtpd_ps(m)));
}

inline __m256d avxRoundToEven(__m256d v) {
    return _mm256_round_pd(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
}

// The biased exponent field of each lane (of a positive x), as a double.
inline __m256d avxBiasedExponent(__m256d x) {
    const __m256 words = _mm256_castpd_ps(x);
    const __m128 high = _mm_shuffle_ps(_mm256_castps256_ps128(words),
                                       _mm256_extractf128_ps(words, 1), _MM_SHUFFLE(3, 1, 3, 1));
    return _mm256_cvtepi32_pd(_mm_srli_epi32(_mm_castps_si128(high), 20));
}

// Entries t[c - base] for the four 32-bit integers c of `c`: four scalar loads, which outrun
// a gather here; two indices per general register.
inline __m256d avxTableAt(const double* t, __m128i c, uint32_t base) {
    const auto c01 = static_cast<uint64_t>(_mm_cvtsi128_si64(c));
    const auto c23 = static_cast<uint64_t>(_mm_extract_epi64(c, 1));
    const __m128d t01 =
        _mm_loadh_pd(_mm_load_sd(&t[static_cast<uint32_t>(c01) - base]), &t[(c01 >> 32) - base]);
    const __m128d t23 =
        _mm_loadh_pd(_mm_load_sd(&t[static_cast<uint32_t>(c23) - base]), &t[(c23 >> 32) - base]);
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(t01), t23, 1);
}

// Family B table pairs (T_hi, T_lo) for the four integers c' of `c`.
inline void avxHiLoPairs(__m128i c, __m256d* hi, __m256d* lo) {
    const auto c01 = static_cast<uint64_t>(_mm_cvtsi128_si64(c));
    const auto c23 = static_cast<uint64_t>(_mm_extract_epi64(c, 1));
    const double(*t)[2] = own_vsp_VmLog10HiLoTab;
    const __m128d p0 = _mm_load_pd(t[static_cast<uint32_t>(c01) - 222]);
    const __m128d p1 = _mm_load_pd(t[(c01 >> 32) - 222]);
    const __m128d p2 = _mm_load_pd(t[static_cast<uint32_t>(c23) - 222]);
    const __m128d p3 = _mm_load_pd(t[(c23 >> 32) - 222]);
    const __m256d a = _mm256_insertf128_pd(_mm256_castpd128_pd256(p0), p2, 1);
    const __m256d b = _mm256_insertf128_pd(_mm256_castpd128_pd256(p1), p3, 1);
    *hi = _mm256_unpacklo_pd(a, b);
    *lo = _mm256_unpackhi_pd(a, b);
}

// Bit l set for each lane l that holds a zero, a negative or subnormal number, an infinity or
// a NaN: x < MINNORM, or not x <= MAXFIN.
inline int avxSpecialLanes(__m256d x) {
    const __m256d low = _mm256_cmp_pd(x, _mm256_set1_pd(kAvxMinNormal), _CMP_LT_OQ);
    const __m256d high = _mm256_cmp_pd(x, _mm256_set1_pd(kAvxMaxFinite), _CMP_NLE_UQ);
    return _mm256_movemask_pd(_mm256_or_pd(low, high));
}

// Replaces the results of the flagged lanes of elements i .. i + count - 1 (inputs xs, results
// ys) by the per-element routine's, reporting each that carries a status, in element order.
template <typename Kernel>
void avxSpecialPass(const double* xs, double* ys, int count, int flagged, int32_t i,
                    VmSpecials& specials) {
    for (int l = 0; l < count; ++l) {
        if (!(flagged & (1 << l))) continue;
        const VspStatus status = Kernel::scalar(&xs[l], &ys[l]);
        if (status != vspStatusOk) ys[l] = specials.report(i + l, ys[l], status);
    }
}

// Elements i .. i + count - 1, count 1 to 4, as one masked group.
template <typename Kernel>
inline void avxGroup(const double* src, double* dst, int32_t i, int count, VmSpecials& specials) {
    const __m256i mask =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kAvxLaneMasks + 4 - count));
    const __m256d x = _mm256_blendv_pd(_mm256_set1_pd(kAvxFill), _mm256_maskload_pd(src + i, mask),
                                       _mm256_castsi256_pd(mask));
    __m256d y = Kernel::compute(x);
    const int flagged = Kernel::specialLanes(x);
    if (flagged != 0) {
        double xs[4], ys[4];
        _mm256_storeu_pd(xs, x);
        _mm256_storeu_pd(ys, y);
        avxSpecialPass<Kernel>(xs, ys, count, flagged, i, specials);
        y = _mm256_loadu_pd(ys);
    }
    _mm256_maskstore_pd(dst + i, mask, y);
}

// Elements i .. i + 4*kVectors - 1 as one block. The vectors stay in registers; only a block
// with a flagged lane goes through memory.
template <typename Kernel, int kVectors>
inline void avxBlock(const double* src, double* dst, int32_t i, VmSpecials& specials) {
    __m256d x[kVectors], y[kVectors];
    int flagged = 0;
#pragma GCC unroll 4
    for (int v = 0; v < kVectors; ++v) {
        x[v] = _mm256_loadu_pd(src + i + 4 * v);
        y[v] = Kernel::compute(x[v]);
        flagged |= Kernel::specialLanes(x[v]) << (4 * v);
    }
    if (flagged != 0) [[unlikely]] {
        double xs[4 * kVectors], ys[4 * kVectors];
#pragma GCC unroll 4
        for (int v = 0; v < kVectors; ++v) {
            _mm256_storeu_pd(xs + 4 * v, x[v]);
            _mm256_storeu_pd(ys + 4 * v, y[v]);
        }
        avxSpecialPass<Kernel>(xs, ys, 4 * kVectors, flagged, i, specials);
#pragma GCC unroll 4
        for (int v = 0; v < kVectors; ++v) y[v] = _mm256_loadu_pd(ys + 4 * v);
    }
#pragma GCC unroll 4
    for (int v = 0; v < kVectors; ++v) _mm256_storeu_pd(dst + i + 4 * v, y[v]);
}

// Kernel provides `static __m256d compute(__m256d x)`, the vector formula,
// `static int specialLanes(__m256d x)`, the mask of the lanes to recompute, and
// `static VspStatus scalar(const double* x, double* y)`, its per-element routine.
template <typename Kernel, int kVectors>
VspStatus avxLog10Kernel(const double* src, double* dst, int32_t len) {
    return vmRunKernel<VmEnvironment::kSse>(
        src, dst, len, "", [src, dst, len](VmSpecials& specials) {
            constexpr int32_t kBlock = 4 * kVectors;
            const auto address = reinterpret_cast<uintptr_t>(src);
            const auto toBoundary = static_cast<int32_t>(((32 - (address & 31)) & 31) / 8);
            int32_t i = toBoundary < len ? toBoundary : len;
            if (i > 0) avxGroup<Kernel>(src, dst, 0, i, specials);
            for (; len - i >= kBlock; i += kBlock)
                avxBlock<Kernel, kVectors>(src, dst, i, specials);
            for (; i < len; i += 4)
                avxGroup<Kernel>(src, dst, i, len - i < 4 ? len - i : 4, specials);
        });
}

}  // namespace
