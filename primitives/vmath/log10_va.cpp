// AVX decimal logarithm: slot 0 (and 2) of the VA table, family A with a polynomial of degree
// 5, and slot 1, family B; blocks of eight. Without fused multiply-add, the products of m
// with c (11 bits) and c' (9 bits) are made exact by splitting m after 27 bits.
#include "primitives/vmath/log10_avx.h"

namespace {

struct VaFamilyA {
    static __m256d compute(__m256d x) {
        const __m256d m = avxSignificand(x);
        const __m256d c = avxRoundToEven(avxReciprocalEstimate(m));
        const __m256d one = _mm256_set1_pd(1.0);
        const __m256d mh = _mm256_and_pd(m, avxBits(kAvxHighBits));
        // z = m*c - 1 in two parts: m is split after 27 bits and c has 11, so mh*c is exact and
        // only (m - mh)*c is rounded.
        const __m256d z = _mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(mh, c), one),
                                        _mm256_mul_pd(_mm256_sub_pd(m, mh), c));

        const __m256d table = avxTableAt(own_vsp_VmLog10RcpTab513, _mm256_cvttpd_epi32(c), 512);
        // Above 724 the entry is log10(1024/c), so e drops to E - 1023; at c = 683, e stays E -
        // 1022 with log10(512/683), and for x = 1.5 (E = 1023) that sums to log10(1024/683).
        const __m256d above =
            _mm256_and_pd(_mm256_cmp_pd(c, _mm256_set1_pd(kAvxLimit), _CMP_GT_OQ), one);
        const __m256d e =
            _mm256_sub_pd(_mm256_sub_pd(avxBiasedExponent(x), _mm256_set1_pd(1022.0)), above);

        const __m256d z2 = _mm256_mul_pd(z, z);
        // odd and even do not depend on each other; (odd*z2 + even)*z2 + P0*z gives P0 z + P1 z^2
        // + P2 z^3 + P3 z^4 + P4 z^5.
        const __m256d odd =
            _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(kAvxP[4]), z), _mm256_set1_pd(kAvxP[3]));
        const __m256d even =
            _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(kAvxP[2]), z), _mm256_set1_pd(kAvxP[1]));
        const __m256d poly =
            _mm256_add_pd(_mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(odd, z2), even), z2),
                          _mm256_mul_pd(_mm256_set1_pd(kAvxP[0]), z));
        return _mm256_add_pd(_mm256_add_pd(poly, table), _mm256_mul_pd(e, _mm256_set1_pd(kAvxL2)));
    }
    static int specialLanes(__m256d x) { return avxSpecialLanes(x); }
    static VspStatus scalar(const double* x, double* y) { return va_ownVmLog10Scalar(x, y); }
};

struct VaFamilyB {
    static __m256d compute(__m256d x) {
        const __m256d m = avxSignificand(x);
        const __m256d k = _mm256_set1_pd(kVmLog10K);
        // c' is the reciprocal estimate scaled by K = 111/256 and rounded to even; the HiLo table
        // covers c' = 222 .. 444.
        const __m256d c = avxRoundToEven(_mm256_mul_pd(avxReciprocalEstimate(m), k));
        __m256d tHi, tLo;
        avxHiLoPairs(_mm256_cvttpd_epi32(c), &tHi, &tLo);
        // u = c'*m - K exactly: 1 + f = (444/c')*(1 + u/K).
        const __m256d mh = _mm256_and_pd(m, avxBits(kAvxHighBits));
        const __m256d u = _mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(mh, c), k),
                                        _mm256_mul_pd(_mm256_sub_pd(m, mh), c));
        // e is the biased exponent itself, since T_hi + T_lo already subtract 1023*log10(2).
        const __m256d e = avxBiasedExponent(x);
        const __m256d s = _mm256_add_pd(_mm256_mul_pd(e, _mm256_set1_pd(kAvxL2Hi)), tHi);  // exact
        const __m256d lo = _mm256_add_pd(_mm256_mul_pd(e, _mm256_set1_pd(kAvxL2Lo)), tLo);

        const __m256d u2 = _mm256_mul_pd(u, u);
        auto linear = [u](int k0) {
            return _mm256_add_pd(_mm256_set1_pd(kAvxB[k0]),
                                 _mm256_mul_pd(_mm256_set1_pd(kAvxB[k0 + 1]), u));
        };
        // p = B0 + B1 u + B2 u^2 + B3 u^3 + B4 u^4 + B5 u^5, built from three linear pieces in
        // powers of u2.
        const __m256d p = _mm256_add_pd(
            linear(0), _mm256_mul_pd(u2, _mm256_add_pd(linear(2), _mm256_mul_pd(u2, linear(4)))));

        const __m256d s2 = _mm256_add_pd(s, u);
        // err is the part of u lost when forming s + u; it joins lo and p*u, and s2 is added last.
        const __m256d err = _mm256_sub_pd(u, _mm256_sub_pd(s2, s));
        return _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(p, u), _mm256_add_pd(lo, err)), s2);
    }
    static int specialLanes(__m256d x) { return avxSpecialLanes(x); }
    static VspStatus scalar(const double* x, double* y) { return va_ownVmLog10Scalar(x, y); }
};

}  // namespace

extern "C" {

// Both families name this routine as their scalar; it multiplies and adds separately, as nothing
// in this file uses fused multiply-add.
VspStatus va_ownVmLog10Scalar(const double* x, double* y) {
    return vmLog10Scalar<VmSeparateMulAdd>(x, y);
}

VspStatus va_ownVmLog10_Slot0(const double* src, double* dst, int32_t len) {
    return avxLog10Kernel<VaFamilyA, 2>(src, dst, len);
}

VspStatus va_ownVmLog10_A53(const double* src, double* dst, int32_t len) {
    return avxLog10Kernel<VaFamilyB, 2>(src, dst, len);
}

}  // extern "C"
