// AVX2 decimal logarithm with fused multiply-add: slot 0 of the VF table, family A with a
// polynomial of degree 5; slot 2, the same with degree 3 (the kernel behind the dispatch
// entry); slot 1, family B. Blocks of eight, sixteen for family B.
#include "primitives/vmath/log10_avx.h"

namespace {

// a*b + c rounded once.
struct VmFusedMulAdd {
    static double apply(double a, double b, double c) {
        return _mm_cvtsd_f64(_mm_fmadd_sd(_mm_set_sd(a), _mm_set_sd(b), _mm_set_sd(c)));
    }
};

inline __m256d fma(__m256d a, __m256d b, __m256d c) { return _mm256_fmadd_pd(a, b, c); }
inline __m256d fma(double a, __m256d b, double c) {
    return _mm256_fmadd_pd(_mm256_set1_pd(a), b, _mm256_set1_pd(c));
}

// The lanes that hold no positive normal finite number, by one integer comparison: adding
// 0x7FF0000000000000 takes the patterns 0x0010000000000000 .. 0x7FEFFFFFFFFFFFFF, and only
// them, to signed values below -0x0020000000000000.
inline int vbSpecialLanes(__m256d x) {
    const __m256i shifted =
        _mm256_add_epi64(_mm256_castpd_si256(x), _mm256_set1_epi64x(0x7FF0000000000000));
    const __m256i normal = _mm256_cmpgt_epi64(_mm256_set1_epi64x(-0x0020000000000000), shifted);
    return _mm256_movemask_pd(_mm256_castsi256_pd(normal)) ^ 0xF;
}

// The biased exponent field of each lane (of a positive x) as a double: 2^52 + E as a pattern,
// less 2^52.
inline __m256d vbBiasedExponent(__m256d x) {
    const __m256i biased = _mm256_srli_epi64(_mm256_castpd_si256(x), 52);
    return _mm256_sub_pd(
        _mm256_castsi256_pd(_mm256_or_si256(biased, _mm256_set1_epi64x(0x4330000000000000))),
        _mm256_set1_pd(0x1p52));
}

template <bool kDegree5>
struct VbFamilyA {
    static __m256d compute(__m256d x) {
        const __m256d m = avxSignificand(x);
        // The estimate is a float; rounding it to an integer in single precision gives the
        // same c as rounding its widened value.
        const __m128 c4 = _mm_round_ps(_mm_rcp_ps(_mm256_cvtpd_ps(m)),
                                       _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        const __m256d c = _mm256_cvtps_pd(c4);
        const __m128i ci = _mm_cvttps_epi32(c4);
        const __m256d table = avxTableAt(own_vsp_VmLog10RcpTab513, ci, 512);

        // e = E - 1022, less one above the limit, in 64-bit lanes: (2^52 + E - [c > 724])
        // as a pattern, less 2^52 + 1022 as a double.
        const __m256i above =
            _mm256_castpd_si256(_mm256_cmp_pd(c, _mm256_set1_pd(kAvxLimit), _CMP_GT_OQ));
        const __m256i biased =
            _mm256_add_epi64(_mm256_srli_epi64(_mm256_castpd_si256(x), 52), above);
        const __m256d e = _mm256_sub_pd(
            _mm256_castsi256_pd(_mm256_or_si256(biased, _mm256_set1_epi64x(0x4330000000000000))),
            _mm256_set1_pd(0x1p52 + 1022.0));

        const __m256d z = _mm256_fmsub_pd(m, c, _mm256_set1_pd(1.0));
        const __m256d z2 = _mm256_mul_pd(z, z);
        const __m256d z1 = _mm256_mul_pd(z, _mm256_set1_pd(kAvxP[0]));
        __m256d poly;
        if constexpr (kDegree5) {
            const __m256d q = fma(fma(kAvxP[4], z, kAvxP[3]), z2, fma(kAvxP[2], z, kAvxP[1]));
            poly = fma(q, z2, z1);
        } else {
            poly = fma(fma(kAvxP[2], z, kAvxP[1]), z2, z1);
        }
        return fma(e, _mm256_set1_pd(kAvxL2), _mm256_add_pd(poly, table));
    }
    static int specialLanes(__m256d x) { return vbSpecialLanes(x); }
    static VspStatus scalar(const double* x, double* y) { return vb_ownVmLog10Scalar(x, y); }
};

struct VbFamilyB {
    static __m256d compute(__m256d x) {
        const __m256d m = avxSignificand(x);
        const __m256d k = _mm256_set1_pd(kVmLog10K);
        const __m256d c = avxRoundToEven(_mm256_mul_pd(avxReciprocalEstimate(m), k));
        __m256d tHi, tLo;
        avxHiLoPairs(_mm256_cvttpd_epi32(c), &tHi, &tLo);
        const __m256d u = _mm256_fmsub_pd(c, m, k);  // exact: 1 + f = (444/c')*(1 + u/K)
        const __m256d e = vbBiasedExponent(x);
        const __m256d s = fma(e, _mm256_set1_pd(kAvxL2Hi), tHi);  // exact
        const __m256d lo = fma(e, _mm256_set1_pd(kAvxL2Lo), tLo);

        const __m256d u2 = _mm256_mul_pd(u, u);
        const __m256d p = fma(fma(fma(kAvxB[5], u, kAvxB[4]), u2, fma(kAvxB[3], u, kAvxB[2])), u2,
                              fma(kAvxB[1], u, kAvxB[0]));
        const __m256d s2 = _mm256_add_pd(s, u);
        const __m256d err = _mm256_sub_pd(u, _mm256_sub_pd(s2, s));
        return _mm256_add_pd(fma(p, u, _mm256_add_pd(lo, err)), s2);
    }
    static int specialLanes(__m256d x) { return vbSpecialLanes(x); }
    static VspStatus scalar(const double* x, double* y) { return vb_ownVmLog10Scalar(x, y); }
};

}  // namespace

extern "C" {

VspStatus vb_ownVmLog10Scalar(const double* x, double* y) {
    return vmLog10Scalar<VmFusedMulAdd>(x, y);
}

VspStatus vb_ownVmLog10_Slot0(const double* src, double* dst, int32_t len) {
    return avxLog10Kernel<VbFamilyA<true>, 2>(src, dst, len);
}

VspStatus vb_ownVmLog10_A53(const double* src, double* dst, int32_t len) {
    return avxLog10Kernel<VbFamilyB, 4>(src, dst, len);
}

VspStatus vb_ownVmLog10_A26(const double* src, double* dst, int32_t len) {
    return avxLog10Kernel<VbFamilyA<false>, 2>(src, dst, len);
}

}  // extern "C"
