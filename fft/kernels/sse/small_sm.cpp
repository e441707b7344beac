// Straight-line transforms of orders 0 to 5 for the sm variant. Every real and imaginary
// part is its own scalar operation, so a product with +-i is only a choice of which part is
// added to which. Order 3 is a split-radix 8-point scheme, order 4 radix-4 by radix-4, order
// 5 radix-4 with stride 8 followed by four split-radix 8-point transforms; the 45-degree
// twiddles take two real products instead of four. The scaled kernels multiply the first
// butterfly level (x[n] +- x[n + N/2]) by the factor. Each kernel reads all its input before
// it writes, so src and dst may be the same array.
#include "fft/complex_ops.h"
#include "fft/kernels/kernels_sm.h"

namespace {

// The doubles nearest to the exact values, except kS16: sin(pi/16) one unit in the last
// place below the nearest double. Each constant is kept in the sign it is used with.
constexpr double kR = 0.7071067811865476;    // cos(pi/4)
constexpr double kC8 = 0.9238795325112867;   // cos(pi/8)
constexpr double kS8 = 0.3826834323650898;   // sin(pi/8)
constexpr double kC16 = 0.9807852804032304;  // cos(pi/16)
constexpr double kS16 = 0.19509032201612825;
constexpr double kC316 = 0.8314696123025452;  // cos(3*pi/16)
constexpr double kS316 = 0.5555702330196022;  // sin(3*pi/16)

// z * W with W = c - i*s: both products rounded before the one sum.
struct Rotation {
    double c;
    double s;
};
inline FftCx rotate(FftCx z, Rotation w) {
    return {z.re * w.c + z.im * w.s, z.im * w.c - z.re * w.s};
}
// z * r(1 - i) and z * r(-1 - i).
inline FftCx rotateW8(FftCx z) { return {kR * (z.re + z.im), kR * (z.im - z.re)}; }
inline FftCx rotateW8Cubed(FftCx z) { return {kR * (z.im - z.re), -kR * (z.re + z.im)}; }

// W32^t for the t that order 5 (t = n*k) and order 4 (t = 2*n*k) reach: 1, -i and the two
// 45-degree angles have their cheap forms, every other t a general rotation.
enum class Turn { kOne, kMinusI, kW8, kW8Cubed, kGeneral };
struct Twiddle32 {
    Turn turn;
    Rotation w;
};
constexpr Twiddle32 kW32[22] = {
    {Turn::kOne, {}},
    {Turn::kGeneral, {kC16, kS16}},
    {Turn::kGeneral, {kC8, kS8}},
    {Turn::kGeneral, {kC316, kS316}},
    {Turn::kW8, {}},
    {Turn::kGeneral, {kS316, kC316}},
    {Turn::kGeneral, {kS8, kC8}},
    {Turn::kGeneral, {kS16, kC16}},
    {Turn::kMinusI, {}},
    {Turn::kGeneral, {-kS16, kC16}},
    {Turn::kGeneral, {-kS8, kC8}},
    {Turn::kGeneral, {}},  // 11: not reached
    {Turn::kW8Cubed, {}},
    {Turn::kGeneral, {}},  // 13: not reached
    {Turn::kGeneral, {-kC8, kS8}},
    {Turn::kGeneral, {-kC16, kS16}},
    {Turn::kGeneral, {}},  // 16, 17: not reached
    {Turn::kGeneral, {}},
    {Turn::kGeneral, {-kC8, -kS8}},
    {Turn::kGeneral, {}},  // 19, 20: not reached
    {Turn::kGeneral, {}},
    {Turn::kGeneral, {-kS316, -kC316}},
};

inline FftCx twiddle32(FftCx z, int t) {
    switch (kW32[t].turn) {
        case Turn::kOne: return z;
        case Turn::kMinusI: return cxMulNegI(z);
        case Turn::kW8: return rotateW8(z);
        case Turn::kW8Cubed: return rotateW8Cubed(z);
        case Turn::kGeneral: break;
    }
    return rotate(z, kW32[t].w);
}

// 4-point transform of (x0, x1, x2, x3): a = x0 + x2, b = x0 - x2, e = x1 + x3,
// g = x1 - x3 (times the factor when kScale), then a + e, b - i*g, a - e, b + i*g.
template <bool kScale>
inline void dft4(FftCx x0, FftCx x1, FftCx x2, FftCx x3, double factor, FftCx* out) {
    FftCx a = cxAdd(x0, x2), b = cxSub(x0, x2), e = cxAdd(x1, x3), g = cxSub(x1, x3);
    if constexpr (kScale) {
        a = cxScale(a, factor);
        b = cxScale(b, factor);
        e = cxScale(e, factor);
        g = cxScale(g, factor);
    }
    out[0] = cxAdd(a, e);
    out[1] = {b.re + g.im, b.im - g.re};
    out[2] = cxSub(a, e);
    out[3] = {b.re - g.im, b.im + g.re};
}

// Split-radix 8-point transform: sums s and differences d over the halves (times the factor
// when kScale); the even outputs are the 4-point transform of s, the odd ones
// (d0 -+ i*d2) +- W8*(d1 - i*d3) and (d0 + i*d2) +- W8^3*(d1 + i*d3).
template <bool kScale>
inline void dft8(const FftCx* y, double factor, FftCx* out) {
    FftCx s[4], d[4];
    for (int n = 0; n < 4; ++n) {
        s[n] = cxAdd(y[n], y[n + 4]);
        d[n] = cxSub(y[n], y[n + 4]);
        if constexpr (kScale) {
            s[n] = cxScale(s[n], factor);
            d[n] = cxScale(d[n], factor);
        }
    }
    FftCx even[4];
    dft4<false>(s[0], s[1], s[2], s[3], factor, even);
    for (int m = 0; m < 4; ++m) out[2 * m] = even[m];

    const FftCx e1 = {d[0].re + d[2].im, d[0].im - d[2].re};
    const FftCx e3 = {d[0].re - d[2].im, d[0].im + d[2].re};
    const FftCx u = {d[1].re + d[3].im, d[1].im - d[3].re};
    const FftCx w = {d[1].re - d[3].im, d[1].im + d[3].re};
    const double m1 = kR * u.re, m2 = kR * u.im, m3 = -kR * w.re, m4 = -kR * w.im;
    const FftCx w8u = {m1 + m2, m2 - m1};
    const FftCx w8w = {m3 - m4, m3 + m4};
    out[1] = cxAdd(e1, w8u);
    out[5] = cxSub(e1, w8u);
    out[3] = cxAdd(e3, w8w);
    out[7] = cxSub(e3, w8w);
}

template <int kOrder>
inline void load(const Vsp64fc* src, FftCx* x) {
    for (int i = 0; i < (1 << kOrder); ++i) x[i] = src[i];
}

template <bool kScale>
inline void order1(const Vsp64fc* src, Vsp64fc* dst, double factor) {
    const FftCx x0 = src[0], x1 = src[1];
    FftCx s = cxAdd(x0, x1), d = cxSub(x0, x1);
    if constexpr (kScale) {
        s = cxScale(s, factor);
        d = cxScale(d, factor);
    }
    dst[0] = s;
    dst[1] = d;
}

template <bool kScale>
inline void order2(const Vsp64fc* src, Vsp64fc* dst, double factor) {
    FftCx x[4], out[4];
    load<2>(src, x);
    dft4<kScale>(x[0], x[1], x[2], x[3], factor, out);
    for (int k = 0; k < 4; ++k) dst[k] = out[k];
}

template <bool kScale>
inline void order3(const Vsp64fc* src, Vsp64fc* dst, double factor) {
    FftCx x[8], out[8];
    load<3>(src, x);
    dft8<kScale>(x, factor, out);
    for (int k = 0; k < 8; ++k) dst[k] = out[k];
}

// Radix-4 with stride N/4 into z[k][n] (the sub-transforms k of the residues n), the
// twiddles W_N^(n*k), then the 4- or 8-point transforms of each z[k]: X[4m + k].
template <bool kScale, int kOrder>
inline void radix4Small(const Vsp64fc* src, Vsp64fc* dst, double factor) {
    constexpr int kN = 1 << kOrder;
    constexpr int kQ = kN / 4;
    constexpr int kTurnStep = 32 / kN;  // W_N^t = W32^(t * kTurnStep)
    FftCx x[kN], z[4][kQ];
    load<kOrder>(src, x);
#pragma GCC unroll 8
    for (int n = 0; n < kQ; ++n) {
        FftCx b[4];
        dft4<kScale>(x[n], x[n + kQ], x[n + 2 * kQ], x[n + 3 * kQ], factor, b);
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) z[k][n] = twiddle32(b[k], n * k * kTurnStep);
    }
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
        FftCx out[kQ];
        if constexpr (kQ == 4)
            dft4<false>(z[k][0], z[k][1], z[k][2], z[k][3], factor, out);
        else
            dft8<false>(z[k], factor, out);
        for (int m = 0; m < kQ; ++m) dst[4 * m + k] = out[m];
    }
}

}  // namespace

extern "C" {

void sm_ownFftFwdOrder1(const Vsp64fc* src, Vsp64fc* dst) { order1<false>(src, dst, 1.0); }
void sm_ownFftFwdOrder2(const Vsp64fc* src, Vsp64fc* dst) { order2<false>(src, dst, 1.0); }
void sm_ownFftFwdOrder3(const Vsp64fc* src, Vsp64fc* dst) { order3<false>(src, dst, 1.0); }
void sm_ownFftFwdOrder4(const Vsp64fc* src, Vsp64fc* dst) { radix4Small<false, 4>(src, dst, 1.0); }
void sm_ownFftFwdOrder5(const Vsp64fc* src, Vsp64fc* dst) { radix4Small<false, 5>(src, dst, 1.0); }

void sm_ownFftFwdOrder0Scaled(const Vsp64fc* src, Vsp64fc* dst, double factor) {
    dst[0] = cxScale(src[0], factor);
}
void sm_ownFftFwdOrder1Scaled(const Vsp64fc* src, Vsp64fc* dst, double factor) {
    order1<true>(src, dst, factor);
}
void sm_ownFftFwdOrder2Scaled(const Vsp64fc* src, Vsp64fc* dst, double factor) {
    order2<true>(src, dst, factor);
}
void sm_ownFftFwdOrder3Scaled(const Vsp64fc* src, Vsp64fc* dst, double factor) {
    order3<true>(src, dst, factor);
}
void sm_ownFftFwdOrder4Scaled(const Vsp64fc* src, Vsp64fc* dst, double factor) {
    radix4Small<true, 4>(src, dst, factor);
}
void sm_ownFftFwdOrder5Scaled(const Vsp64fc* src, Vsp64fc* dst, double factor) {
    radix4Small<true, 5>(src, dst, factor);
}

}  // extern "C"
