// The per-element sine and cosine: a table of 64 angles, a three-part reduction by pi/32,
// Taylor polynomials for the remainder and a compensated reconstruction; arguments of
// magnitude 2^17 and above are first reduced modulo pi/2 exactly. The portable kernels run
// it on every element, the SIMD kernels on the elements their vector path cannot take.
// Every operation is one IEEE double operation rounded to nearest, in the order written;
// the order is part of the result.
#pragma once

#include <cstdint>

#include "primitives/vmath/trig_tables.h"
#include "primitives/vmath/vm_frame.h"

namespace {

// Evaluation.
constexpr double kVmK32 = vmFromBits(0x40245F306DC9C883);  // 32/pi
constexpr double kVmP1 = vmFromBits(0x3FB921FB54400000);   // pi/32, leading 31 bits
constexpr double kVmP2 = vmFromBits(0x3D90B4611A600000);   // next 32 bits
constexpr double kVmP3 = vmFromBits(0x3B63198A2E037073);   // rest
constexpr double kVmS3 = -1.0 / 6.0, kVmS5 = 1.0 / 120.0, kVmS7 = -1.0 / 5040.0,
                 kVmS9 = 1.0 / 362880.0;
constexpr double kVmC2 = -1.0 / 2.0, kVmC4 = 1.0 / 24.0, kVmC6 = -1.0 / 720.0,
                 kVmC8 = 1.0 / 40320.0;
constexpr double kVmTwo55 = vmFromBits(0x4360000000000000);
constexpr double kVmTwoMinus55 = vmFromBits(0x3C80000000000000);

// Reduction below 2^30: pi/4 in four parts (below 2^23) or five (below 2^30); the first
// parts have so few bits that their products with the multiple n are exact.
constexpr double kVmR4 = vmFromBits(0x3FF45F306DC9C883);  // 4/pi
constexpr double kVmA1 = vmFromBits(0x3FE921FB54000000);
constexpr double kVmA2 = vmFromBits(0x3E010B4612000000);
constexpr double kVmA3 = vmFromBits(0xBC2676733C000000);
constexpr double kVmA4 = vmFromBits(0x3A61701B839A2520);
constexpr double kVmB1 = vmFromBits(0x3FE921FA00000000);
constexpr double kVmB2 = vmFromBits(0x3EA5444300000000);
constexpr double kVmB3 = vmFromBits(0xBD373DCA00000000);
constexpr double kVmB4 = vmFromBits(0xBBF3B39A00000000);
constexpr double kVmB5 = vmFromBits(0x3A845C06E0E68948);
// Reduction from 2^30 with the bits of 4/pi.
constexpr double kVmSplitter = vmFromBits(0x4198000000000000);  // 1.5*2^26
constexpr double kVmQ4H = vmFromBits(0x3FE921FB40000000);       // pi/4, leading 23 bits
constexpr double kVmQ4L = vmFromBits(0x3E64442D18469899);       // pi/4 - Q4H

constexpr uint32_t kVmExpTiny = 0x303;   // below: |x| < 2^-252
constexpr uint32_t kVmExpLarge = 0x410;  // from here: |x| >= 2^17
constexpr uint32_t kVmExp2Pow23 = 0x416;
constexpr uint32_t kVmExp2Pow30 = 0x41D;

inline double vmWithBitsCleared(double x, int lowBits) {
    return vmFromBits(vmBits(x) & ~((uint64_t{1} << lowBits) - 1));
}

// s + p into (s, c) with the rounding error of the sum carried in c.
inline void vmCompensatedAdd(double& s, double& c, double p) {
    const double sum = s + p;
    c = ((s - sum) + p) + c;
    s = sum;
}

// x = (4M + q)*pi/2 + out[0] + out[1]; returns q. x finite, |x| >= 2^17.
inline int vmReduceLarge(double x, double out[2]) {
    const double sigma = x < 0.0 ? -1.0 : 1.0;
    const int sign = x < 0.0 ? -1 : 1;
    const double X = x < 0.0 ? -x : x;
    const uint32_t e = vmExponentField(X);
    double hi, lo;
    int64_t q;

    if (e < kVmExp2Pow30) {
        const double y = X * kVmR4;
        const int64_t k = static_cast<int64_t>(y);
        const int64_t nInt = (k & 1) ? k + 1 : k;  // n*pi/4: the multiple of pi/2 nearest X
        q = nInt / 2;
        const double n = static_cast<double>(nInt);
        if (e < kVmExp2Pow23) {
            const double a1 = X - kVmA1 * n;
            const double a2 = a1 - kVmA2 * n;
            const double a3 = a2 - kVmA3 * n;
            hi = a3;
            lo = (((a1 - a2) - kVmA2 * n) + ((a2 - a3) - kVmA3 * n)) - n * kVmA4;
        } else {
            const double b1 = X - kVmB1 * n;
            const double b2 = b1 - kVmB2 * n;
            const double b3 = b2 - kVmB3 * n;
            const double err = ((b1 - b2) - kVmB2 * n) + ((b2 - b3) - kVmB3 * n);
            const double b4 = b3 + err;
            hi = b4 - kVmB4 * n;
            lo = (((b3 - b4) + err) + ((b4 - hi) - kVmB4 * n)) - n * kVmB5;
        }
        const double h = hi * sigma, l = lo * sigma;
        out[0] = h + l;
        out[1] = l + (h - out[0]);
    } else {
        // X*4/pi modulo 8 from the runs of 4/pi that matter at this exponent; X' = X*2^-200
        // is split so that every product below is exact.
        const int i = static_cast<int>(((e - 1052) * 83886) >> 21);  // (e - 1053) div 25
        const double* Q = own_vsp_VmFourOverPiTab + i;
        const double Xs = vmFromBits((vmBits(X) & ~kVmExponentField) | (uint64_t{e - 200} << 52));
        const double H = vmWithBitsCleared(Xs, 27);
        const double L = Xs - H;

        const double a = Q[0] * L;
        const double b = H * Q[1];
        double s = a + b;
        double c = (a - s) + b;
        // The dropped high part is a multiple of at least 2^12, so of 8.
        const double v = s + c;
        s = s - vmWithBitsCleared(v, 38 - static_cast<int>(e - 1052 - 25 * i));
        vmCompensatedAdd(s, c, Q[1] * L);
        vmCompensatedAdd(s, c, H * Q[2]);

        const double w = ((s + c) + Q[2] * L) + H * Q[3];
        const int64_t N = static_cast<int64_t>(w);
        s = s - static_cast<double>(N);
        const double sc = s + c;
        c = (s - sc) + c;
        s = sc;
        if (N & 1) s = s - 1.0;  // the fraction in [-1, 1)
        q = (N + 1) / 2;

        vmCompensatedAdd(s, c, Q[2] * L);
        vmCompensatedAdd(s, c, H * Q[3]);
        vmCompensatedAdd(s, c, Q[3] * L);
        vmCompensatedAdd(s, c, H * Q[4]);
        vmCompensatedAdd(s, c, Q[4] * L);
        vmCompensatedAdd(s, c, H * Q[5]);
        vmCompensatedAdd(s, c, Q[5] * L + H * Q[6]);
        vmCompensatedAdd(s, c, Q[6] * L + H * Q[7]);
        const double z = L * Q[7] + H * Q[8];
        const double f = s + z;

        const double g = f * kVmSplitter;
        hi = (f + g) - g;  // f to about 26 bits, so hi*Q4H is exact
        lo = ((s - hi) + z) + c;
        const double rh = hi * kVmQ4H;
        const double rl = kVmQ4H * lo + (lo + hi) * kVmQ4L;
        const double r = rh + rl;
        out[0] = r * sigma;
        out[1] = ((rh - r) + rl) * sigma;
    }
    return static_cast<int>(((sign * q) % 4 + 4) % 4);
}

// The forms of the final sums: the portable kernels' and the scalar routines' of the SIMD
// kernels, the latter also with its multiply-adds fused (the AVX2 variant's copy: the
// quotient, the polynomials and the rlo term round once). All compute sin(a + r + rlo) of
// the same table angle a.
enum class VmSumForm { kPortable, kScalar, kScalarFused };

// a*b + c, rounded once when kFused (used only by code built for processors with FMA).
template <bool kFused>
inline double vmMulAdd(double a, double b, double c) {
    if constexpr (kFused) {
        return __builtin_fma(a, b, c);
    } else {
        return a * b + c;
    }
}

// c - a*b, likewise.
template <bool kFused>
inline double vmNegMulAdd(double a, double b, double c) {
    if constexpr (kFused) {
        return __builtin_fma(-a, b, c);
    } else {
        return c - a * b;
    }
}

// sin(x + xlo + m*pi/2) for |x| below about 2^17 (the sine a quarter turn on for cosine).
template <VmSumForm kForm>
inline double vmEvaluate(double x, double xlo, int m, bool cosine) {
    constexpr bool kFused = kForm == VmSumForm::kScalarFused;
    const double t = vmMulAdd<kFused>(x, kVmK32, kVmShifter);
    const double k = t - kVmShifter;
    const int32_t kInt = static_cast<int32_t>(static_cast<uint32_t>(vmBits(t)));
    const int j = (16 * m + kInt + (cosine ? 16 : 0)) & 63;

    const double u = x - k * kVmP1;  // exact
    const double r = u - k * kVmP2;
    double rlo;
    if constexpr (kForm == VmSumForm::kPortable) {
        rlo = (((u - r) - k * kVmP2) - k * kVmP3) + xlo;
    } else {
        rlo = (((xlo - k * kVmP2) - k * kVmP3) - r) + u;
    }

    const double* row = own_vsp_VmTrigTab[j];
    const double Clo = row[0], Shi = row[1], Slo = row[2], Chi = row[3];
    const double Ca = Clo + Chi;
    const double r2 = r * r;
    const double sinPoly = vmMulAdd<kFused>(
        vmMulAdd<kFused>(vmMulAdd<kFused>(kVmS9, r2, kVmS7), r2, kVmS5), r2, kVmS3);
    const double cosPoly = vmMulAdd<kFused>(
        vmMulAdd<kFused>(vmMulAdd<kFused>(kVmC8, r2, kVmC6), r2, kVmC4), r2, kVmC2);
    const double ps = ((sinPoly * r2) * r) * Ca;  // (sin r - r)*cos a
    const double pc = (cosPoly * r2) * Shi;       // (cos r - 1)*sin a
    const double h1 = Chi * r;                    // exact: Chi is a power of two
    const double h2 = h1 + Shi;
    const double h3 = Clo * r;
    const double h4 = h3 + h2;
    if constexpr (kForm == VmSumForm::kPortable) {
        return h4 +
               (((((h1 + (Shi - h2)) + ((rlo * (Ca - r * Shi)) + Slo)) + (h3 + (h2 - h4))) + ps) +
                pc);
    } else {
        const double s = ((((((ps + pc) + h1) + h3) + h2) - h2) + h4) - h4;
        return (vmMulAdd<kFused>(rlo, vmNegMulAdd<kFused>(r, Shi, Ca), s) + Slo) + Shi;
    }
}

// One element of the sine or cosine. *status becomes vspStatusOutOfDomain for an infinite x
// and stays as it was otherwise.
template <VmSumForm kForm>
inline double vmSinCosElement(double x, bool cosine, VspStatus* status) {
    const uint32_t e = vmExponentField(x);
    if (e == 0x7FF) {
        if ((vmBits(x) & ~kVmSignBit) == kVmExponentField) {
            *status = vspStatusOutOfDomain;
            return x * 0.0;  // the default NaN
        }
        return x * x;  // quiets a signalling NaN
    }
    if (e < kVmExpTiny) {
        if (cosine) return 1.0 - (x < 0.0 ? -x : x);
        if (x == 0.0) return x;
        return (x * kVmTwo55 - x) * kVmTwoMinus55;  // equals x, raising inexact
    }
    if (e < kVmExpLarge) return vmEvaluate<kForm>(x, 0.0, 0, cosine);
    double reduced[2];
    const int q = vmReduceLarge(x, reduced);
    return vmEvaluate<kForm>(reduced[0], reduced[1], q, cosine);
}

// The body of every scalar routine of the 26-bit kernels: always writes *y, returns
// vspStatusOutOfDomain for an infinite *x, else 0; calls no hook.
template <VmSumForm kForm, bool kCosine>
inline VspStatus vmSinCosScalar(const double* x, double* y) noexcept {
    VspStatus status = vspStatusOk;
    *y = vmSinCosElement<kForm>(*x, kCosine, &status);
    return status;
}

}  // namespace
