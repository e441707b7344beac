// The SSSE3 and SSE4 slot-0 decimal logarithm, shared by their variant units: the
// approximate reciprocal of the significand picks an entry of a 513-entry table, and a
// polynomial of degree 5 adds the rest.
//
// For x = 2^(E - 1023)*(1 + f): m = (1 + f)*2^-10; c = the single-precision reciprocal
// estimate of m rounded to an integer (512 .. 1024); z = m*c - 1, |z| at most about 0.0017;
// log10 x = e*log10(2) + T[c - 512] + log10(1 + z), with e = E - 1023 and T = log10(1024/c)
// above c = 724, else e = E - 1022 and T = log10(512/c).
//
// The source is taken from its first 16-byte boundary in blocks of four, the element before
// that boundary and the last zero to three elements in pairs whose unused lane holds 0.75.
// Every load is unaligned, so a source on any address is accepted. Lanes that hold no positive
// normal finite number go to the variant's per-element routine.
#pragma once

#include <emmintrin.h>

#include "primitives/vmath/log10_element.h"

namespace {

constexpr double kRcpP[5] = {
    vmFromBits(0x3FDBCB7B1526E50E), vmFromBits(0xBFCBCB7B1526DE36), vmFromBits(0x3FC287A7636F341E),
    vmFromBits(0xBFBBCB7D4EFBE80B), vmFromBits(0x3FB63C65231FBD16),
};
constexpr double kRcpL2 = vmFromBits(0x3FD34413509F79FF);    // log10(2) rounded
constexpr uint64_t kRcpScaleBits = 0x3F50000000000000ull;    // 2^-10
constexpr uint64_t kRcpHighBits = 0xFFFFFFFFFC000000ull;     // clears the low 26 bits
constexpr double kRcpFill = vmFromBits(0x3FE8000000000000);  // 0.75
constexpr double kRcpMinNormal = vmFromBits(0x0010000000000000);
constexpr double kRcpMaxFinite = vmFromBits(0x7FEFFFFFFFFFFFFF);
constexpr double kRcpLimit = 724.0;  // about 512*sqrt(2)

inline __m128d constantBits(uint64_t bits) { return _mm_castsi128_pd(_mm_set1_epi64x(bits)); }

// Lanes that hold no positive normal finite number.
inline int specialLanes(__m128d x) {
    return _mm_movemask_pd(_mm_or_pd(_mm_cmplt_pd(x, _mm_set1_pd(kRcpMinNormal)),
                                     _mm_cmpnle_pd(x, _mm_set1_pd(kRcpMaxFinite))));
}

// Round(r) rounds the reciprocal estimate to an integer.
template <typename Round>
inline __m128d rcpPair(__m128d x) {
    const __m128d m =
        _mm_or_pd(_mm_and_pd(x, constantBits(kVmMantissa)), constantBits(kRcpScaleBits));
    // The estimate lies within 0.375 of [512, 1024]; rounded up or down in a directed
    // rounding mode it can leave that range by one, past either end of the table. Held at the
    // ends, c stays within one of 1/m, which the polynomial covers.
    const __m128d c = _mm_min_pd(
        _mm_max_pd(Round::apply(_mm_cvtps_pd(_mm_rcp_ps(_mm_cvtpd_ps(m)))), _mm_set1_pd(512.0)),
        _mm_set1_pd(1024.0));
    // mh*c has at most 38 bits and lies within 0.002 of 1: the product and the difference
    // are exact. (m - mh)*c is the one rounded product.
    const __m128d mh = _mm_and_pd(m, constantBits(kRcpHighBits));
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d z =
        _mm_add_pd(_mm_sub_pd(_mm_mul_pd(mh, c), one), _mm_mul_pd(_mm_sub_pd(m, mh), c));

    const __m128i index = _mm_sub_epi32(_mm_cvttpd_epi32(c), _mm_set1_epi32(512));
    const __m128d table =
        _mm_loadh_pd(_mm_load_sd(&own_vsp_VmLog10RcpTab513[_mm_cvtsi128_si32(index)]),
                     &own_vsp_VmLog10RcpTab513[_mm_cvtsi128_si32(_mm_srli_si128(index, 4))]);

    // The biased exponent, less 1022, less one more above the limit.
    const __m128i high = _mm_shuffle_epi32(_mm_castpd_si128(x), _MM_SHUFFLE(3, 1, 3, 1));
    const __m128d biased = _mm_cvtepi32_pd(_mm_srli_epi32(high, 20));
    const __m128d above = _mm_and_pd(_mm_cmpgt_pd(c, _mm_set1_pd(kRcpLimit)), one);
    const __m128d e = _mm_sub_pd(_mm_sub_pd(biased, _mm_set1_pd(1022.0)), above);

    const __m128d z2 = _mm_mul_pd(z, z);
    const __m128d odd = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(kRcpP[4]), z), _mm_set1_pd(kRcpP[3]));
    const __m128d even = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(kRcpP[2]), z), _mm_set1_pd(kRcpP[1]));
    const __m128d poly = _mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(odd, z2), even), z2),
                                    _mm_mul_pd(_mm_set1_pd(kRcpP[0]), z));
    return _mm_add_pd(_mm_add_pd(poly, table), _mm_mul_pd(e, _mm_set1_pd(kRcpL2)));
}

// Elements i .. i + count - 1 (count 1 to 4) as one group of two pairs.
template <typename Round, VspStatus (*Scalar)(const double*, double*)>
inline void rcpGroup(const double* src, double* dst, int32_t i, int count, VmSpecials& specials) {
    const __m128d fill = _mm_set1_pd(kRcpFill);
    __m128d x[2];
    if (count == 4) {
        x[0] = _mm_loadu_pd(src + i);
        x[1] = _mm_loadu_pd(src + i + 2);
    } else {
        x[0] = count >= 2 ? _mm_loadu_pd(src + i) : _mm_loadl_pd(fill, src + i);
        x[1] = count == 3 ? _mm_loadl_pd(fill, src + i + 2) : fill;
    }
    const int pairs = (count + 1) / 2;
    __m128d y[2];
    int special = 0;
    for (int p = 0; p < pairs; ++p) {
        y[p] = rcpPair<Round>(x[p]);
        special |= specialLanes(x[p]) << (2 * p);
    }
    if (special != 0) {
        double xs[4], ys[4];
        for (int p = 0; p < pairs; ++p) {
            _mm_storeu_pd(xs + 2 * p, x[p]);
            _mm_storeu_pd(ys + 2 * p, y[p]);
        }
        for (int l = 0; l < count; ++l) {
            if (!(special & (1 << l))) continue;
            const VspStatus status = Scalar(&xs[l], &ys[l]);
            if (status != vspStatusOk) ys[l] = specials.report(i + l, ys[l], status);
        }
        for (int p = 0; p < pairs; ++p) y[p] = _mm_loadu_pd(ys + 2 * p);
    }
    if (count >= 2) {
        _mm_storeu_pd(dst + i, y[0]);
        if (count == 4) _mm_storeu_pd(dst + i + 2, y[1]);
        if (count == 3) _mm_store_sd(dst + i + 2, y[1]);
    } else {
        _mm_store_sd(dst + i, y[0]);
    }
}

template <typename Round, VspStatus (*Scalar)(const double*, double*)>
VspStatus vmLog10RcpKernel(const double* src, double* dst, int32_t len) {
    return vmRunKernel<VmEnvironment::kSse>(src, dst, len, "", [&](VmSpecials& specials) {
        const auto address = reinterpret_cast<uintptr_t>(src);
        int32_t i = 0;
        if ((address & 15) != 0) rcpGroup<Round, Scalar>(src, dst, i++, 1, specials);
        for (; len - i >= 4; i += 4) rcpGroup<Round, Scalar>(src, dst, i, 4, specials);
        for (; i < len; i += 2)
            rcpGroup<Round, Scalar>(src, dst, i, len - i >= 2 ? 2 : 1, specials);
    });
}

}  // namespace
