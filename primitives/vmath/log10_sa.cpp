// SSE2 decimal logarithm: the 26-bit class (257-entry table, polynomial of degree 2) and the
// 53-bit class (513-entry table, polynomial of degree 5, split reconstruction).
//
// Both take the vector in blocks of four (two vectors of two) from index 0 and fall back to
// one element at a time for blocks that hold an argument other than a positive normal number,
// and for the last zero to three elements. One element goes through the same vector
// arithmetic in lane 0, so a result never depends on the path that computed it. A block is
// read completely before any of it is written, so source and destination may coincide.
#include <emmintrin.h>

#include "primitives/vmath/log10_element.h"

namespace {

// 26-bit class.
constexpr double kA26C1 = vmFromBits(0x3FDBCB7B1526E50E);
constexpr double kA26C2 = vmFromBits(0xBFCBCB7B1526B6BB);
constexpr double kA26L2 = vmFromBits(0x3FD34413509F8000);  // log10(2) on a grid of 2^-39

// 53-bit class.
constexpr double kA53L2Hi = vmFromBits(0x3FD34413509F7800);
constexpr double kA53L2Lo = vmFromBits(0x3D1FEF311F12B358);
constexpr double kA53Q[5] = {
    vmFromBits(0x3F5A7A6CBF2E4108), vmFromBits(0xBFF27AF2DC77AF28), vmFromBits(0x3FFC6A02DC962E0F),
    vmFromBits(0xC008930AAC7D7C50), vmFromBits(0x4016ABA0F9751EC1),
};
constexpr double kA53Sc52 = vmFromBits(0x4330000000000000);  // 2^52
constexpr double kA53E52 = vmFromBits(0x402F4E9F6303263E);   // 52*log10(2)

// A block of four, or one element in lane 0 of x[0].
struct Block {
    __m128d x[2];
};

inline __m128i bitsOf(__m128d x) { return _mm_castpd_si128(x); }

// The high 32 bits of both lanes in the two low 32-bit lanes.
inline __m128i highWords(__m128d x) {
    return _mm_shuffle_epi32(bitsOf(x), _MM_SHUFFLE(3, 1, 3, 1));
}

// Bit mask of the lanes that hold a positive normal number: (high word - 0x80100000) below
// -0x00200000 as a signed number, that is high word - 0x00100000 below 0x7FE00000 unsigned.
inline int positiveNormalLanes(const Block& b) {
    const __m128i high = _mm_castps_si128(
        _mm_shuffle_ps(_mm_castpd_ps(b.x[0]), _mm_castpd_ps(b.x[1]), _MM_SHUFFLE(3, 1, 3, 1)));
    const __m128i biased = _mm_sub_epi32(high, _mm_set1_epi32(static_cast<int32_t>(0x80100000u)));
    return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(biased, _mm_set1_epi32(-0x00200000))));
}

// The significand of x with the exponent of 1.0.
inline __m128i significandBits(__m128d x) {
    return _mm_or_si128(_mm_and_si128(bitsOf(x), _mm_set1_epi64x(kVmMantissa)),
                        _mm_set1_epi64x(kVmOneBits));
}

inline int lane0(__m128i v) { return _mm_cvtsi128_si32(v); }
inline int lane1(__m128i v) { return _mm_cvtsi128_si32(_mm_unpackhi_epi64(v, v)); }

// Field `column` of rows a and b of a table of four doubles per row.
inline __m128d column(const double (*table)[4], int a, int b, int col) {
    return _mm_loadh_pd(_mm_load_sd(&table[a][col]), &table[b][col]);
}

// 26-bit class, positive normal lanes: mh is m rounded to a multiple of 1/256, ties upward,
// j = 256*(mh - 1), v = (m - mh)/mh; log10 x = E*log10(2) + log10(mh) + log10(1 + v). mh is
// rounded on the bit pattern, so it agrees with j in every rounding mode.
inline __m128d a26Pair(__m128d x) {
    const __m128i m = significandBits(x);
    const __m128i rounded = _mm_add_epi64(m, _mm_set1_epi64x(int64_t{1} << 43));
    const __m128i mh = _mm_and_si128(rounded, _mm_set1_epi64x(~((int64_t{1} << 44) - 1)));
    const __m128i j = _mm_sub_epi64(_mm_srli_epi64(rounded, 44), _mm_set1_epi64x(0x3FF00));
    const int ja = lane0(j), jb = lane1(j);
    const __m128d lh = column(own_vsp_VmLog10Tab257, ja, jb, 0);
    const __m128d r = column(own_vsp_VmLog10Tab257, ja, jb, 2);
    const __m128d e =
        _mm_cvtepi32_pd(_mm_sub_epi32(_mm_srli_epi32(highWords(x), 20), _mm_set1_epi32(1023)));
    const __m128d v = _mm_mul_pd(_mm_sub_pd(_mm_castsi128_pd(m), _mm_castsi128_pd(mh)), r);
    const __m128d poly = _mm_add_pd(_mm_mul_pd(_mm_mul_pd(v, _mm_set1_pd(kA26C2)), v),
                                    _mm_mul_pd(v, _mm_set1_pd(kA26C1)));
    return _mm_add_pd(poly, _mm_add_pd(_mm_mul_pd(e, _mm_set1_pd(kA26L2)), lh));
}

// 53-bit class, positive normal lanes; `offset` is subtracted from the sum of the small parts
// (52*log10(2) for a subnormal argument scaled by 2^52, else 0).
inline __m128d a53Pair(__m128d x, __m128d offset) {
    const __m128i m = significandBits(x);
    const __m128i j =
        _mm_sub_epi64(_mm_srli_epi64(_mm_add_epi64(m, _mm_set1_epi64x(int64_t{1} << 42)), 43),
                      _mm_set1_epi64x(0x3FF << 9));
    const int ja = lane0(j), jb = lane1(j);
    const __m128d r = column(own_vsp_VmLog10Tab513, ja, jb, 0);
    const __m128d lh = column(own_vsp_VmLog10Tab513, ja, jb, 2);
    const __m128d ll = column(own_vsp_VmLog10Tab513, ja, jb, 3);
    const __m128d e = _mm_cvtepi32_pd(
        _mm_srai_epi32(_mm_sub_epi32(highWords(x), _mm_set1_epi32(0x3FF00000)), 20));
    const __m128d mh =
        _mm_castsi128_pd(_mm_and_si128(m, _mm_set1_epi64x(~((int64_t{1} << 31) - 1))));  // 22 bits
    const __m128d ml = _mm_sub_pd(_mm_castsi128_pd(m), mh);
    const __m128d o = _mm_sub_pd(_mm_mul_pd(mh, r), _mm_set1_pd(kVmLog10K));  // exact
    const __m128d a = _mm_mul_pd(ml, r);
    const __m128d t = _mm_add_pd(a, o);
    const __m128d u = _mm_add_pd(_mm_mul_pd(e, _mm_set1_pd(kA53L2Hi)), lh);
    const __m128d w = _mm_add_pd(_mm_mul_pd(e, _mm_set1_pd(kA53L2Lo)), ll);
    __m128d q = _mm_set1_pd(kA53Q[4]);
    for (int k = 3; k >= 0; --k) q = _mm_add_pd(_mm_mul_pd(q, t), _mm_set1_pd(kA53Q[k]));
    // w is zero only within about 2^-10 of 1 (E = 0 with j = 0, E = -1 with j = 512), where
    // u is zero too: a then joins o, whose sum with it is the leading part of the result.
    const __m128d wZero = _mm_cmpeq_pd(w, _mm_setzero_pd());
    const __m128d a1 = _mm_andnot_pd(wZero, a);
    const __m128d a2 = _mm_and_pd(wZero, a);
    const __m128d small = _mm_sub_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(t, q), w), a1), offset);
    return _mm_add_pd(small, _mm_add_pd(_mm_add_pd(o, u), a2));
}

inline double lowLane(__m128d v) { return _mm_cvtsd_f64(v); }

inline Block loadBlock(const double* src) { return {{_mm_loadu_pd(src), _mm_loadu_pd(src + 2)}}; }

inline void storeBlock(double* dst, __m128d y0, __m128d y1) {
    _mm_storeu_pd(dst, y0);
    _mm_storeu_pd(dst + 2, y1);
}

// One element at a time: the routine's result, reported when it carries a status.
template <VspStatus (*Element)(const double*, double*)>
inline void oneElement(const double* src, double* dst, int32_t i, VmSpecials& specials) {
    double y;
    const VspStatus status = Element(&src[i], &y);
    if (status != vspStatusOk) y = specials.report(i, y, status);
    dst[i] = y;
}

}  // namespace

extern "C" {

VspStatus sa_ownVmLog10Scalar(const double* x, double* y) {
    const __m128d v = _mm_set_sd(*x);
    if (positiveNormalLanes({{v, _mm_set1_pd(1.0)}}) & 1) {
        *y = lowLane(a26Pair(v));
        return vspStatusOk;
    }
    *y = sa_ownVmLog10X87(*x);
    if (*x == 0.0) return vspStatusLogOfZero;
    return *x < 0.0 ? vspStatusOutOfDomain : vspStatusOk;
}

VspStatus sa_ownVmLog10Special(const double* x, double* y) {
    const double v = *x;
    const uint32_t field = vmExponentField(v);
    if (v > 0.0 && field != 0x7FF) {
        const bool subnormal = field == 0;
        *y = lowLane(a53Pair(_mm_set_sd(subnormal ? v * kA53Sc52 : v),
                             _mm_set_sd(subnormal ? kA53E52 : 0.0)));
        return vspStatusOk;
    }
    if (v == 0.0) {
        *y = -INFINITY;
        return vspStatusLogOfZero;
    }
    if (v < 0.0) {
        *y = kVmDefaultNaN;
        return vspStatusOutOfDomain;
    }
    *y = v * v;  // plus infinity, or the NaN made quiet
    return vspStatusOk;
}

VspStatus sa_ownVmLog10_A26(const double* src, double* dst, int32_t len) {
    return vmRunKernel<VmEnvironment::kSse>(src, dst, len, "vdLog10", [&](VmSpecials& specials) {
        const int32_t savedX87 = sa_ownVmX87MaskExceptions();
        int32_t i = 0;
        while (len - i >= 4) {
            const Block b = loadBlock(src + i);
            if (positiveNormalLanes(b) == 0xF) {
                storeBlock(dst + i, a26Pair(b.x[0]), a26Pair(b.x[1]));
                i += 4;
                continue;
            }
            // One element at a time until the number left is a multiple of four again; at
            // least one, or a block whose count left is already a multiple of four would be
            // tried again for ever.
            do {
                oneElement<sa_ownVmLog10Scalar>(src, dst, i, specials);
                ++i;
            } while ((len - i) % 4 != 0);
        }
        for (; i < len; ++i) oneElement<sa_ownVmLog10Scalar>(src, dst, i, specials);
        sa_ownVmX87Restore(savedX87);
    });
}

VspStatus sa_ownVmLog10_A53(const double* src, double* dst, int32_t len) {
    return vmRunKernel<VmEnvironment::kSse>(src, dst, len, "", [&](VmSpecials& specials) {
        const __m128d noOffset = _mm_setzero_pd();
        int32_t i = 0;
        for (; len - i >= 4; i += 4) {
            const Block b = loadBlock(src + i);
            if (positiveNormalLanes(b) == 0xF) {
                storeBlock(dst + i, a53Pair(b.x[0], noOffset), a53Pair(b.x[1], noOffset));
                continue;
            }
            for (int32_t k = i; k < i + 4; ++k) {
                oneElement<sa_ownVmLog10Special>(src, dst, k, specials);
            }
        }
        for (; i < len; ++i) oneElement<sa_ownVmLog10Special>(src, dst, i, specials);
    });
}

}  // extern "C"
