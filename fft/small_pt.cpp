// Straight-line transforms of orders 0 to 5 by decimation in frequency: each stage forms
// x[n] + x[n+h] and (x[n] - x[n+h]) * W^n over halves h, the output lands in bit-reversed
// order and is written out in natural order. Every input is read before the first output
// is written, so the kernels work in place.
#include <utility>

#include "fft/complex_ops.h"
#include "fft/kernels_pt.h"

namespace {

// The doubles nearest to the constants of W32^t, except kSin16: sin(pi/16) is stored one
// unit in the last place below the nearest double, as in every variant's order-5 kernels.
constexpr double kCos4 = 0.7071067811865476;    // cos(pi/4)
constexpr double kCos8 = 0.9238795325112867;    // cos(pi/8)
constexpr double kSin8 = 0.3826834323650898;    // sin(pi/8)
constexpr double kCos16 = 0.9807852804032304;   // cos(pi/16)
constexpr double kSin16 = 0.19509032201612825;  // sin(pi/16)
constexpr double kCos316 = 0.8314696123025452;  // cos(3*pi/16)
constexpr double kSin316 = 0.5555702330196022;  // sin(3*pi/16)

// W32^t = (cos 2*pi*t/32, -sin 2*pi*t/32), t < 16, for the angles without a cheaper form.
constexpr FftCx kW32[16] = {
    {1.0, 0.0},       {kCos16, -kSin16},    {kCos8, -kSin8},  {kCos316, -kSin316},
    {kCos4, -kCos4},  {kSin316, -kCos316},  {kSin8, -kCos8},  {kSin16, -kCos16},
    {0.0, -1.0},      {-kSin16, -kCos16},   {-kSin8, -kCos8}, {-kSin316, -kCos316},
    {-kCos4, -kCos4}, {-kCos316, -kSin316}, {-kCos8, -kSin8}, {-kCos16, -kSin16},
};

// a * W32^t: 1 and -i exactly, W8 and W8^3 by sum and difference, the rest in full.
template <int kT>
inline FftCx mulW32(FftCx a) {
    if constexpr (kT == 0)
        return a;
    else if constexpr (kT == 8)
        return cxMulNegI(a);
    else if constexpr (kT == 4)
        return cxMulW8(a, kCos4);
    else if constexpr (kT == 12)
        return cxMulW8Cubed(a, -kCos4);
    else
        return cxMul(a, kW32[kT]);
}

template <int... kI, typename F>
inline void unrolled(std::integer_sequence<int, kI...>, F&& f) {
    (f(std::integral_constant<int, kI>{}), ...);
}
template <int kCount, typename F>
inline void unrolled(F&& f) {
    unrolled(std::make_integer_sequence<int, kCount>{}, f);
}

constexpr int reverseBits(int v, int bits) {
    int r = 0;
    for (int b = 0; b < bits; ++b) r |= ((v >> b) & 1) << (bits - 1 - b);
    return r;
}

// One stage over every block of kLen points of x[0..kN).
template <int kN, int kLen, bool kScale>
inline void difStage(FftCx* x, double factor) {
    constexpr int kHalf = kLen / 2;
    unrolled<kN / kLen>([&](auto block) {
        FftCx* b = x + decltype(block)::value * kLen;
        unrolled<kHalf>([&](auto kc) {
            constexpr int k = decltype(kc)::value;
            FftCx s = cxAdd(b[k], b[k + kHalf]);
            FftCx d = cxSub(b[k], b[k + kHalf]);
            if constexpr (kScale) {
                s = cxScale(s, factor);
                d = cxScale(d, factor);
            }
            b[k] = s;
            b[k + kHalf] = mulW32<k*(32 / kLen)>(d);
        });
    });
}

template <int kOrder, bool kScale>
inline void smallTransform(const FftCx* src, FftCx* dst, double factor) {
    constexpr int kN = 1 << kOrder;
    FftCx x[kN];
    unrolled<kN>([&](auto i) { x[decltype(i)::value] = src[decltype(i)::value]; });
    if constexpr (kOrder == 0) {
        if constexpr (kScale) x[0] = cxScale(x[0], factor);
    } else {
        difStage<kN, kN, kScale>(x, factor);
        if constexpr (kOrder >= 2) difStage<kN, kN / 2, false>(x, factor);
        if constexpr (kOrder >= 3) difStage<kN, kN / 4, false>(x, factor);
        if constexpr (kOrder >= 4) difStage<kN, kN / 8, false>(x, factor);
        if constexpr (kOrder >= 5) difStage<kN, kN / 16, false>(x, factor);
    }
    unrolled<kN>([&](auto i) {
        constexpr int k = decltype(i)::value;
        dst[reverseBits(k, kOrder)] = x[k];
    });
}

}  // namespace

extern "C" {

void pt_ownFftFwdOrder0(const Vsp64fc* src, Vsp64fc* dst) {
    smallTransform<0, false>(src, dst, 1.0);
}
void pt_ownFftFwdOrder1(const Vsp64fc* src, Vsp64fc* dst) {
    smallTransform<1, false>(src, dst, 1.0);
}
void pt_ownFftFwdOrder2(const Vsp64fc* src, Vsp64fc* dst) {
    smallTransform<2, false>(src, dst, 1.0);
}
void pt_ownFftFwdOrder3(const Vsp64fc* src, Vsp64fc* dst) {
    smallTransform<3, false>(src, dst, 1.0);
}
void pt_ownFftFwdOrder4(const Vsp64fc* src, Vsp64fc* dst) {
    smallTransform<4, false>(src, dst, 1.0);
}
void pt_ownFftFwdOrder5(const Vsp64fc* src, Vsp64fc* dst) {
    smallTransform<5, false>(src, dst, 1.0);
}
void pt_ownFftFwdOrder0Scaled(const Vsp64fc* src, Vsp64fc* dst, double factor) {
    smallTransform<0, true>(src, dst, factor);
}
void pt_ownFftFwdOrder1Scaled(const Vsp64fc* src, Vsp64fc* dst, double factor) {
    smallTransform<1, true>(src, dst, factor);
}
void pt_ownFftFwdOrder2Scaled(const Vsp64fc* src, Vsp64fc* dst, double factor) {
    smallTransform<2, true>(src, dst, factor);
}
void pt_ownFftFwdOrder3Scaled(const Vsp64fc* src, Vsp64fc* dst, double factor) {
    smallTransform<3, true>(src, dst, factor);
}
void pt_ownFftFwdOrder4Scaled(const Vsp64fc* src, Vsp64fc* dst, double factor) {
    smallTransform<4, true>(src, dst, factor);
}
void pt_ownFftFwdOrder5Scaled(const Vsp64fc* src, Vsp64fc* dst, double factor) {
    smallTransform<5, true>(src, dst, factor);
}

}  // extern "C"
