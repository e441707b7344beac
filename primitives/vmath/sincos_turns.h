// The 53-bit sine and cosine of the SIMD kernels: a 512-entry table of angles j*pi/256,
// short polynomials, and for large or non-finite arguments an exact reduction in turns
// with the bits of 1/(2*pi): the constants and the exact reduction of one element. The
// vector forms are in sincos_blocks.h.
#pragma once

#include <cstdint>

#include "primitives/vmath/trig_tables.h"
#include "primitives/vmath/vm_frame.h"

namespace {

// Largest |x| of the table path. Up to 2^16 every product N*Q1 below is exact (N*Q1 < 2^16
// and Q1's lowest bit has weight 2^-37); above it the product rounds, which would cost up
// to 2^-37 of absolute error, so larger arguments take the exact reduction.
constexpr double kVmTableLimit = vmFromBits(0x40F0000000000000);  // 65536
// With the first step of the reduction fused nothing rounds below 2^23 multiples of pi/256,
// so the kernels with fused multiply-add keep the table path a little further.
constexpr double kVmFusedTableLimit = vmFromBits(0x40F0020000000000);  // 65568
constexpr double kVmK256 = vmFromBits(0x40545F306DC9C883);             // 256/pi
constexpr double kVmQ1 = vmFromBits(0x3F8921FB54400000);               // pi/256, leading bits
constexpr double kVmQ2 = vmFromBits(0x3D60B4611A600000);               // next bits
constexpr double kVmQ3 = vmFromBits(0x3B33198A2E037073);               // rest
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

}  // namespace
