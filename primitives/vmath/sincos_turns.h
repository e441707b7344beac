// The 53-bit sine and cosine of the SIMD kernels: a 512-entry table of angles j*pi/256,
// short polynomials, and for large or non-finite arguments an exact reduction in turns
// with the bits of 1/(2*pi). SSE2 forms, two lanes per vector.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "primitives/vmath/trig_tables.h"
#include "primitives/vmath/vm_frame.h"

namespace {

// Largest |x| of the table path. Up to 2^16 every product N*Q1 below is exact (N*Q1 < 2^16
// and Q1's lowest bit has weight 2^-37); above it the product rounds, which would cost up
// to 2^-37 of absolute error, so larger arguments take the exact reduction.
constexpr double kVmTableLimit = vmFromBits(0x40F0000000000000);  // 65536
constexpr double kVmK256 = vmFromBits(0x40545F306DC9C883);        // 256/pi
constexpr double kVmQ1 = vmFromBits(0x3F8921FB54400000);          // pi/256, leading bits
constexpr double kVmQ2 = vmFromBits(0x3D60B4611A600000);          // next bits
constexpr double kVmQ3 = vmFromBits(0x3B33198A2E037073);          // rest
constexpr double kVmTs3 = vmFromBits(0xBFC5555555554448);
constexpr double kVmTs5 = vmFromBits(0x3F81110FABB3551C);
constexpr double kVmTc2 = vmFromBits(0xBFE0000000000000);
constexpr double kVmTc4 = vmFromBits(0x3FA5555555554CCF);
constexpr double kVmTc6 = vmFromBits(0xBF56C16AB163B2D7);
constexpr double kVmTurnShifter = vmFromBits(0x42A8000000000000);  // 1.5*2^43: 1/512 turn
constexpr double kVmTwoPi = vmFromBits(0x401921FB54442D18);
constexpr double kVmTwoPiHi = vmFromBits(0x401921FB54000000);
constexpr double kVmTwoPiLo = vmFromBits(0x3E310B4611A62633);
constexpr double kVmTurnTiny = vmFromBits(0x3EB0000000000000);  // 2^-20
constexpr double kVmTwoMinus104 = vmFromBits(0x3970000000000000);
constexpr double kVmTwoMinus128 = vmFromBits(0x37F0000000000000);

// A reduced argument: the angle j*pi/256 of the table plus r + rlo.
struct VmTurnArg {
    int32_t j;
    double r;
    double rlo;
};

// Reduces x modulo 2*pi exactly. For the sine x is taken without its sign; for the cosine
// (`keepSign`) the sign of x goes into the turn fraction, so j and r carry it. Any bit
// pattern is accepted; the results for infinities and NaNs are replaced by the caller.
inline VmTurnArg vmReduceTurns(double x, bool keepSign) {
    const uint64_t bits = vmBits(x);
    const uint32_t e = static_cast<uint32_t>((bits >> 52) & 0x7FF);
    const uint64_t M = (bits & 0x000FFFFFFFFFFFFFull) | (uint64_t{1} << 52);
    const uint64_t* W = own_vsp_VmInvTwoPiTab[e];
    // F = M*W mod 2^192; F/2^192 is the fraction of a turn. Only its upper 128 bits matter.
    unsigned __int128 p = static_cast<unsigned __int128>(M) * W[2];
    p = static_cast<unsigned __int128>(M) * W[1] + static_cast<uint64_t>(p >> 64);
    const uint64_t F1 = static_cast<uint64_t>(p);
    const uint64_t F0 = M * W[0] + static_cast<uint64_t>(p >> 64);

    double f1 = vmFromBits(0x3FF0000000000000ull | (F0 >> 12));  // 1 + bits 191..140
    double f2 = static_cast<double>(((F0 & 0xFFF) << 40) | (F1 >> 24)) * kVmTwoMinus104;
    double f3 = static_cast<double>(F1 & 0xFFFFFF) * kVmTwoMinus128;
    if (keepSign && (bits & kVmSignBit)) {
        f1 = -f1;
        f2 = -f2;
        f3 = -f3;
    }
    const double g = f1 + kVmTurnShifter;
    VmTurnArg out;
    out.j = static_cast<int32_t>(static_cast<uint32_t>(vmBits(g)) & 511);
    const double d1 = f1 - (g - kVmTurnShifter);  // within 1/1024 of a turn
    const double t = d1 + f2;
    const double lo = (f2 + (d1 - t)) + f3;
    const double th = vmFromBits(vmBits(t) & ~((uint64_t{1} << 27) - 1));
    const double tl = t - th;
    const double rh = th * kVmTwoPiHi;
    const double rm = (kVmTwoPiHi * tl + th * kVmTwoPiLo) + (lo * kVmTwoPi + tl * kVmTwoPiLo);
    out.r = rm + rh;
    out.rlo = (rh - out.r) + rm;
    const double a = vmFromBits(bits & ~kVmSignBit);
    if (a <= kVmTurnTiny) {
        out.j = 0;
        out.r = keepSign ? x : a;
        out.rlo = 0.0;
    }
    return out;
}

// sin(j*pi/256 + r + rlo) from the rows j0, j1 of `table` (the cosine table gives the
// cosine), two lanes.
inline __m128d vmEvaluateTurns(__m128d r, __m128d rlo, int32_t j0, int32_t j1,
                               const double (*table)[4]) {
    const __m128d row0lo = _mm_loadu_pd(&table[j0][0]), row1lo = _mm_loadu_pd(&table[j1][0]);
    const __m128d row0hi = _mm_loadu_pd(&table[j0][2]), row1hi = _mm_loadu_pd(&table[j1][2]);
    const __m128d Clo = _mm_unpacklo_pd(row0lo, row1lo), Chi = _mm_unpackhi_pd(row0lo, row1lo);
    const __m128d Shi = _mm_unpacklo_pd(row0hi, row1hi), Slo = _mm_unpackhi_pd(row0hi, row1hi);

    const __m128d Ca = _mm_add_pd(Clo, Chi);
    const __m128d r2 = _mm_mul_pd(r, r);
    const __m128d h1 = _mm_mul_pd(r, Chi);
    const __m128d h2 = _mm_add_pd(Shi, h1);
    const __m128d h3 = _mm_mul_pd(r, Clo);
    const __m128d h4 = _mm_add_pd(h3, h2);

    __m128d pc = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(kVmTc6), r2), _mm_set1_pd(kVmTc4));
    pc = _mm_add_pd(_mm_mul_pd(pc, r2), _mm_set1_pd(kVmTc2));
    pc = _mm_mul_pd(_mm_mul_pd(pc, r2), Shi);
    __m128d ps = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(kVmTs5), r2), _mm_set1_pd(kVmTs3));
    ps = _mm_mul_pd(_mm_mul_pd(_mm_mul_pd(ps, r2), r), Ca);

    // h4 + ((pc + (ps + (((h2 - h4) + h3) + ((Shi - h2) + h1)))) + ((rlo*(Ca - r*Shi)) + Slo))
    const __m128d tail =
        _mm_add_pd(_mm_add_pd(_mm_sub_pd(h2, h4), h3), _mm_add_pd(_mm_sub_pd(Shi, h2), h1));
    const __m128d low = _mm_add_pd(_mm_mul_pd(rlo, _mm_sub_pd(Ca, _mm_mul_pd(r, Shi))), Slo);
    return _mm_add_pd(h4, _mm_add_pd(_mm_add_pd(pc, _mm_add_pd(ps, tail)), low));
}

// The table-path reduction of two lanes by pi/256 in three parts: v = N*pi/256 + r + rlo.
inline void vmReduceTable(__m128d v, __m128d* r, __m128d* rlo, int32_t* j0, int32_t* j1) {
    const __m128d shifter = _mm_set1_pd(kVmShifter);
    const __m128d t = _mm_add_pd(_mm_mul_pd(v, _mm_set1_pd(kVmK256)), shifter);
    const __m128d N = _mm_sub_pd(t, shifter);
    const __m128i ti = _mm_and_si128(_mm_castpd_si128(t), _mm_set1_epi64x(511));
    *j0 = _mm_cvtsi128_si32(ti);
    *j1 = _mm_cvtsi128_si32(_mm_unpackhi_epi64(ti, ti));
    const __m128d nq2 = _mm_mul_pd(N, _mm_set1_pd(kVmQ2));
    const __m128d u = _mm_sub_pd(v, _mm_mul_pd(N, _mm_set1_pd(kVmQ1)));
    *r = _mm_sub_pd(u, nq2);
    *rlo = _mm_sub_pd(_mm_sub_pd(_mm_sub_pd(u, *r), nq2), _mm_mul_pd(N, _mm_set1_pd(kVmQ3)));
}

}  // namespace
