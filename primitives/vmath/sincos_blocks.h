// The SIMD sine and cosine kernels, written once for every vector form (vm_vec_*.h: `V`,
// `kLanes`, `kFused` and the lane operations). A kernel takes the elements in blocks of
// `kVecs` vectors from index 0 while a whole block remains, then the rest one at a time in
// lane 0 of a single vector whose other lanes are zero, through the same arithmetic. A block
// is read completely before any of it is written, so source and destination may coincide.
//
// Three algorithms per function:
//  - the table kernels (53-bit class): the angle j*pi/256 of a 512-entry table plus a
//    reduced argument r + rlo, short polynomials, a compensated sum. When any lane of a
//    block lies beyond the table range or is not finite, every lane of the block is reduced
//    exactly, in turns, with the bits of 1/(2*pi);
//  - the polynomial kernels: reduction by the nearest multiple of pi, with pi in four parts
//    (three when fused), and one odd polynomial of degree 15; a lane out of range takes the
//    table kernel's exact reduction and evaluation, the rest of its block does not;
//  - the short kernels (26-bit class): reduction by pi in three parts (two when fused), an
//    odd polynomial of degree 9; a lane out of range is recomputed by a per-element routine.
//
// Forms with `kFused` round every multiply-add once (the table kernel's evaluation is then
// arranged differently, see vmTurnsEvaluate); the others round every product and sum, in
// exactly the order written, so that the SSE2 and AVX forms give the same bits.
#pragma once

#include <cfloat>
#include <cstddef>
#include <cstdint>

#include "primitives/vmath/sincos_turns.h"

namespace {

constexpr double kVmSinLimit = vmFromBits(0x4170000000000000);  // 2^24, largest |x|
constexpr double kVmCosLimit = vmFromBits(0x4160000000000000);  // 2^23, largest |x + pi/2|
constexpr double kVmInvPi = vmFromBits(0x3FD45F306DC9C883);
constexpr double kVmHalfPi = vmFromBits(0x3FF921FB54442D18);

// pi in parts. The leading parts have so few bits that their products with a multiple below
// 2^23 are exact; in the fused splits the fused operation keeps each product exact instead.
constexpr double kVmPiFour[] = {vmFromBits(0x400921FB40000000), vmFromBits(0x3E84442D00000000),
                                vmFromBits(0x3D08469880000000),
                                vmFromBits(0x3B88CC51701B839A)};  // sum within 1.4e-38
constexpr double kVmPiThree[] = {vmFromBits(0x400921FB40000000), vmFromBits(0x3E84442D00000000),
                                 vmFromBits(0x3D08469898CC5170)};  // sum within 1.7e-31
// For a fused reduction: the double nearest pi, the rest cut toward zero, the rest of that.
constexpr double kVmPiFusedThree[] = {
    vmFromBits(0x400921FB54442D18), vmFromBits(0x3CA1A62633145C06), vmFromBits(0x395C1CD129024E09)};
constexpr double kVmPiFusedTwo[] = {kVmPiFusedThree[0], kVmPiFusedThree[1]};

// Odd polynomials r + r*p(r^2), highest coefficient first: degree 15 near the Taylor
// coefficients (each function its own set), and degree 9 fitted to about 2^-27.
constexpr double kVmSinPoly15[] = {vmFromBits(0xBD69F1517E9F65F0), vmFromBits(0x3DE60E6BEE01D83E),
                                   vmFromBits(0xBE5AE6355AAA4A53), vmFromBits(0x3EC71DE3806ADD1A),
                                   vmFromBits(0xBF2A01A019A659DD), vmFromBits(0x3F8111111110A573),
                                   vmFromBits(0xBFC55555555554A8)};
constexpr double kVmCosPoly15[] = {vmFromBits(0xBD69F0D60811AAC8), vmFromBits(0x3DE60E6857A2F220),
                                   vmFromBits(0xBE5AE63546002231), vmFromBits(0x3EC71DE38030FEA0),
                                   vmFromBits(0xBF2A01A019A5B86D), vmFromBits(0x3F8111111110A4A8),
                                   vmFromBits(0xBFC55555555554A7)};
constexpr double kVmPoly9[] = {vmFromBits(0x3EC5DBDF0E4C7DEE), vmFromBits(0xBF29F6FFEEA73463),
                               vmFromBits(0x3F8110ED3804CA96), vmFromBits(0xBFC55554BC836587)};

// A per-element routine for the lanes a vector path cannot finish: reads *x, may write *y,
// returns a status that the kernel reports for the element when it is not 0. It throws
// nothing, so the kernels need no unwinding code around its calls.
using VmLaneRoutine = VspStatus (*)(const double* x, double* y) noexcept;

// For an infinite *x: *y = *x * 0.0 (the default NaN), status 19. For a NaN: *y = *x * *x
// (quieted), status 0. For any other value: *y untouched, status 0.
inline VspStatus vmSpecialValue(const double* x, double* y) noexcept {
    const uint64_t bits = vmBits(*x);
    if ((bits & kVmExponentField) != kVmExponentField) return vspStatusOk;
    if ((bits & ~kVmSignBit) == kVmExponentField) {
        *y = *x * 0.0;
        return vspStatusOutOfDomain;
    }
    *y = *x * *x;
    return vspStatusOk;
}

// Runs `routine` on the lanes of `mask` in lane order, reporting each non-zero status for
// element base + lane.
inline void vmVisitLanes(const double* xs, double* ys, int mask, VmLaneRoutine routine,
                         int32_t base, VmSpecials& specials) {
    for (int l = 0; mask != 0; ++l, mask >>= 1) {
        if ((mask & 1) == 0) continue;
        const VspStatus status = routine(&xs[l], &ys[l]);
        if (status != vspStatusOk) ys[l] = specials.report(base + l, ys[l], status);
    }
}

template <class O>
inline typename O::V vmAbs(typename O::V x) {
    return O::bitAnd(x, O::pattern(~kVmSignBit));
}
template <class O>
inline typename O::V vmSignOf(typename O::V x) {
    return O::bitAnd(x, O::pattern(kVmSignBit));
}

// The lanes of a block spilled to memory, for the per-lane work of the rare paths.
template <class O, int kVecs>
struct VmSpill {
    static constexpr int kSize = kVecs * O::kLanes;
    double v[kSize];

    void put(const typename O::V* from) {
#pragma GCC unroll 16
        for (int p = 0; p < kVecs; ++p) O::store(v + p * O::kLanes, from[p]);
    }
    void get(typename O::V* to) const {
#pragma GCC unroll 16
        for (int p = 0; p < kVecs; ++p) to[p] = O::load(v + p * O::kLanes);
    }
};

// Bit l set for the finite lanes of a block.
template <class O, int kVecs>
inline int vmFiniteLanes(const typename O::V* x) {
    const typename O::V largest = O::set1(DBL_MAX);
    int finite = 0;
#pragma GCC unroll 16
    for (int p = 0; p < kVecs; ++p) finite |= O::le(vmAbs<O>(x[p]), largest) << (p * O::kLanes);
    return finite;
}

// --- Reduction by the nearest multiple of pi and an odd polynomial (polynomial and short
// kernels), one vector.
//
// Sine: |x| = k*pi + r, the result (-1)^k*(r + r*p(r^2)) with the sign of x. Cosine:
// x + pi/2 = k*pi + r, with r formed as x - (k - 1/2)*pi so that the rounding of x + pi/2
// stays out of it; the result (-1)^k*(r + r*p(r^2)). The parity of k is the lowest bit of
// the shifted quotient t. Sets in *inRange the lanes whose tested value, |x| or
// |x + pi/2|, is at most `limit` (a NaN is not).
template <class O, bool kCosine, size_t kParts, size_t kTerms>
inline typename O::V vmPiPolyLanes(typename O::V x, const double (&pi)[kParts],
                                   const double (&poly)[kTerms], double limit, int* inRange) {
    using V = typename O::V;
    const V shifter = O::set1(kVmShifter);
    V t, r;
    if constexpr (!kCosine) {
        const V a = vmAbs<O>(x);
        *inRange = O::le(a, O::set1(limit));
        t = O::mulAdd(a, O::set1(kVmInvPi), shifter);
        const V k = O::sub(t, shifter);
        r = a;
#pragma GCC unroll 16
        for (double part : pi) r = O::negMulAdd(k, O::set1(part), r);
    } else {
        const V y = O::add(x, O::set1(kVmHalfPi));
        *inRange = O::le(vmAbs<O>(y), O::set1(limit));
        t = O::mulAdd(y, O::set1(kVmInvPi), shifter);
        const V h = O::sub(O::sub(t, shifter), O::set1(0.5));
        r = x;
#pragma GCC unroll 16
        for (double part : pi) r = O::negMulAdd(h, O::set1(part), r);
    }
    const V r2 = O::mul(r, r);
    V p = O::set1(poly[0]);
#pragma GCC unroll 16
    for (size_t i = 1; i < kTerms; ++i) p = O::mulAdd(p, r2, O::set1(poly[i]));
    p = O::mul(p, r2);
    const V odd = O::lowBitToSign(t);
    if constexpr (!kCosine) {
        const V v = O::bitXor(r, odd);
        return O::bitXor(O::mulAdd(p, v, v), vmSignOf<O>(x));
    } else {
        return O::bitXor(O::mulAdd(p, r, r), odd);
    }
}

// Every vector of a block through vmPiPolyLanes; returns the lanes of `live` out of range.
template <class O, bool kCosine, int kVecs, size_t kParts, size_t kTerms>
inline int vmPiPolyBlock(const typename O::V* x, typename O::V* y, const double (&pi)[kParts],
                         const double (&poly)[kTerms], int live) {
    const double limit = kCosine ? kVmCosLimit : kVmSinLimit;
    int inRange = 0;
#pragma GCC unroll 16
    for (int p = 0; p < kVecs; ++p) {
        int lanes;
        y[p] = vmPiPolyLanes<O, kCosine>(x[p], pi, poly, limit, &lanes);
        inRange |= lanes << (p * O::kLanes);
    }
    return ~inRange & live;
}

// --- The table kernels' reductions and evaluation, one vector.

// Table indices: the low 9 bits of each lane's pattern of t.
template <class O>
inline void vmLowNineBits(typename O::V t, int32_t* j) {
    double lanes[O::kLanes];
    O::store(lanes, t);
#pragma GCC unroll 16
    for (int l = 0; l < O::kLanes; ++l) j[l] = static_cast<int32_t>(vmBits(lanes[l]) & 511);
}

// v = N*pi/256 + r + rlo with pi/256 in three parts, |v| within the table range.
template <class O>
inline void vmTableReduce(typename O::V v, typename O::V* r, typename O::V* rlo, int32_t* j) {
    using V = typename O::V;
    const V shifter = O::set1(kVmShifter);
    const V t = O::mulAdd(v, O::set1(kVmK256), shifter);
    const V N = O::sub(t, shifter);
    vmLowNineBits<O>(t, j);
    if constexpr (!O::kFused) {
        const V nq2 = O::mul(N, O::set1(kVmQ2));
        const V u = O::negMulAdd(N, O::set1(kVmQ1), v);
        *r = O::sub(u, nq2);
        *rlo = O::sub(O::sub(O::sub(u, *r), nq2), O::mul(N, O::set1(kVmQ3)));
    } else {
        const V q = O::negMulAdd(N, O::set1(kVmQ1), v);
        *r = O::negMulAdd(N, O::set1(kVmQ2), q);
        *rlo = O::negMulAdd(N, O::set1(kVmQ3), O::negMulAdd(N, O::set1(kVmQ2), O::sub(q, *r)));
    }
}

// sin(j*pi/256 + r + rlo) from the rows j of `table` (the cosine table gives the cosine):
// Shi + Ca*r + Ca*(sin r - r) + Shi*(cos r - 1) + rlo*(Ca - r*Shi) + Slo, with the rounding
// errors of the leading sums carried along.
template <class O>
inline typename O::V vmTurnsEvaluate(typename O::V r, typename O::V rlo, const int32_t* j,
                                     const double (*table)[4]) {
    using V = typename O::V;
    V f[4];
    O::rows(table, j, f);
    const V Clo = f[0], Chi = f[1], Shi = f[2], Slo = f[3];
    const V Ca = O::add(Clo, Chi);
    const V r2 = O::mul(r, r);
    if constexpr (!O::kFused) {
        const V h1 = O::mul(r, Chi);  // exact: Chi is a power of two
        const V h2 = O::add(Shi, h1);
        const V h3 = O::mul(r, Clo);
        const V h4 = O::add(h3, h2);
        V pc = O::mulAdd(O::set1(kVmTc6), r2, O::set1(kVmTc4));
        pc = O::mulAdd(pc, r2, O::set1(kVmTc2));
        pc = O::mul(O::mul(pc, r2), Shi);
        V ps = O::mulAdd(O::set1(kVmTs5), r2, O::set1(kVmTs3));
        ps = O::mul(O::mul(O::mul(ps, r2), r), Ca);
        // h4 + ((pc + (ps + (((h2 - h4) + h3) + ((Shi - h2) + h1)))) + (rlo*(Ca - r*Shi) + Slo))
        const V tail = O::add(O::add(O::sub(h2, h4), h3), O::add(O::sub(Shi, h2), h1));
        const V low = O::add(O::mul(rlo, O::sub(Ca, O::mul(r, Shi))), Slo);
        return O::add(h4, O::add(O::add(pc, O::add(ps, tail)), low));
    } else {
        // B = Shi + Chi*r + Clo*r with the errors of both sums in E.
        const V A = O::mulAdd(Chi, r, Shi);
        const V B = O::mulAdd(Clo, r, A);
        const V e1 = O::mulAdd(Chi, r, O::sub(Shi, A));
        const V e2 = O::mulAdd(r, Clo, O::sub(A, B));
        const V E = O::add(e2, e1);
        const V ps = O::mul(O::mul(O::mulAdd(O::set1(kVmTs5), r2, O::set1(kVmTs3)), r2), r);
        const V pc = O::mul(
            O::mulAdd(O::mulAdd(O::set1(kVmTc6), r2, O::set1(kVmTc4)), r2, O::set1(kVmTc2)), r2);
        const V d = O::negMulAdd(Shi, r, Ca);
        const V t1 = O::mulAdd(ps, Ca, E);
        const V t2 = O::mulAdd(pc, Shi, t1);
        const V w = O::mulAdd(rlo, d, Slo);
        return O::add(O::add(t2, w), B);
    }
}

// The exact reduction in turns of every lane of a block (`v`: |x| for the sine, x for the
// cosine). Fused forms bring a four-lane reduction of their own (O::reduceTurns); the others
// reduce lane by lane.
template <class O, int kVecs, bool kCosine>
inline void vmTurnsReduce(const typename O::V* v, typename O::V* r, typename O::V* rlo,
                          int32_t* j) {
    if constexpr (O::kFused) {
#pragma GCC unroll 16
        for (int p = 0; p < kVecs; ++p)
            O::reduceTurns(v[p], kCosine, &r[p], &rlo[p], j + p * O::kLanes);
    } else {
        VmSpill<O, kVecs> in, rs, rlos;
        in.put(v);
        for (int l = 0; l < in.kSize; ++l) {
            const VmTurnArg a = vmReduceTurns(in.v[l], kCosine);
            j[l] = a.j;
            rs.v[l] = a.r;
            rlos.v[l] = a.rlo;
        }
        rs.get(r);
        rlos.get(rlo);
    }
}

// The large path on every lane of a block: exact reduction, evaluation, the sine's sign.
template <class O, int kVecs, bool kCosine>
inline void vmTurnsPath(const typename O::V* x, typename O::V* y) {
    using V = typename O::V;
    V v[kVecs], r[kVecs], rlo[kVecs];
    int32_t j[kVecs * O::kLanes];
#pragma GCC unroll 16
    for (int p = 0; p < kVecs; ++p) v[p] = kCosine ? x[p] : vmAbs<O>(x[p]);
    vmTurnsReduce<O, kVecs, kCosine>(v, r, rlo, j);
    const double(*table)[4] = kCosine ? own_vsp_VmCosTab512 : own_vsp_VmSinTab512;
#pragma GCC unroll 16
    for (int p = 0; p < kVecs; ++p) {
        y[p] = vmTurnsEvaluate<O>(r[p], rlo[p], j + p * O::kLanes, table);
        if constexpr (!kCosine) y[p] = O::bitXor(y[p], vmSignOf<O>(x[p]));
    }
}

// --- The three kernels. Each `block` computes y from x for the lanes of `live` (all lanes,
// or lane 0 alone in the one-element tail, whose other lanes are zero), with base the
// element index of lane 0.

// Table kernel (53-bit class). `kSpecial` gives infinite and NaN lanes their results.
template <class O, bool kCosine, VmLaneRoutine kSpecial>
struct VmTableKernel {
    template <int kVecs>
    static void block(const typename O::V* x, typename O::V* y, int live, int32_t base,
                      VmSpecials& specials) {
        using V = typename O::V;
        const V limit = O::set1(O::kFused ? kVmFusedTableLimit : kVmTableLimit);
        int inTable = 0;
#pragma GCC unroll 16
        for (int p = 0; p < kVecs; ++p) inTable |= O::le(vmAbs<O>(x[p]), limit) << (p * O::kLanes);
        if ((inTable & live) == live) {
            const double(*table)[4] = kCosine ? own_vsp_VmCosTab512 : own_vsp_VmSinTab512;
#pragma GCC unroll 16
            for (int p = 0; p < kVecs; ++p) {
                V r, rlo;
                int32_t j[O::kLanes];
                vmTableReduce<O>(kCosine ? x[p] : vmAbs<O>(x[p]), &r, &rlo, j);
                y[p] = vmTurnsEvaluate<O>(r, rlo, j, table);
                if constexpr (!kCosine) y[p] = O::bitXor(y[p], vmSignOf<O>(x[p]));
            }
            return;
        }
        // A NaN fails the comparison, so a block with a non-finite lane always comes here.
        vmTurnsPath<O, kVecs, kCosine>(x, y);
        const int special = ~vmFiniteLanes<O, kVecs>(x) & live;
        if (special == 0) return;
        VmSpill<O, kVecs> xs, ys;
        xs.put(x);
        ys.put(y);
        vmVisitLanes(xs.v, ys.v, special, kSpecial, base, specials);
        ys.get(y);
    }
};

// Polynomial kernel. Its lanes out of range take the table kernel's large path; `kSpecial`
// gives infinite and NaN lanes their results.
template <class O, bool kCosine, VmLaneRoutine kSpecial>
struct VmPolyKernel {
    template <int kVecs>
    static void block(const typename O::V* x, typename O::V* y, int live, int32_t base,
                      VmSpecials& specials) {
        const auto& poly = kCosine ? kVmCosPoly15 : kVmSinPoly15;
        int large;
        if constexpr (O::kFused) {
            large = vmPiPolyBlock<O, kCosine, kVecs>(x, y, kVmPiFusedThree, poly, live);
        } else {
            large = vmPiPolyBlock<O, kCosine, kVecs>(x, y, kVmPiFour, poly, live);
        }
        if (large == 0) return;
        typename O::V z[kVecs];
        vmTurnsPath<O, kVecs, kCosine>(x, z);
        VmSpill<O, kVecs> xs, ys, zs;
        xs.put(x);
        ys.put(y);
        zs.put(z);
        for (int l = 0; l < xs.kSize; ++l) {
            if ((large >> l) & 1) ys.v[l] = zs.v[l];
        }
        vmVisitLanes(xs.v, ys.v, ~vmFiniteLanes<O, kVecs>(x) & large, kSpecial, base, specials);
        ys.get(y);
    }
};

// Short kernel (26-bit class). `kScalar` recomputes every lane out of range, NaN included.
template <class O, bool kCosine, VmLaneRoutine kScalar>
struct VmShortKernel {
    template <int kVecs>
    static void block(const typename O::V* x, typename O::V* y, int live, int32_t base,
                      VmSpecials& specials) {
        int flagged;
        if constexpr (O::kFused) {
            flagged = vmPiPolyBlock<O, kCosine, kVecs>(x, y, kVmPiFusedTwo, kVmPoly9, live);
        } else {
            flagged = vmPiPolyBlock<O, kCosine, kVecs>(x, y, kVmPiThree, kVmPoly9, live);
        }
        if (flagged == 0) return;
        VmSpill<O, kVecs> xs, ys;
        xs.put(x);
        ys.put(y);
        vmVisitLanes(xs.v, ys.v, flagged, kScalar, base, specials);
        ys.get(y);
    }
};

// A kernel with the frame of every SSE-family kernel around `Kernel::block`, in blocks of
// kVecs vectors.
template <class O, int kVecs, class Kernel>
inline VspStatus vmBlockKernel(const double* src, double* dst, int32_t len) {
    return vmRunKernel<VmEnvironment::kSse>(src, dst, len, "", [&](VmSpecials& specials) {
        using V = typename O::V;
        constexpr int kSize = kVecs * O::kLanes;
        int32_t i = 0;
        for (; len - i >= kSize; i += kSize) {
            V x[kVecs], y[kVecs];
#pragma GCC unroll 16
            for (int p = 0; p < kVecs; ++p) x[p] = O::load(src + i + p * O::kLanes);
            Kernel::template block<kVecs>(x, y, (1 << kSize) - 1, i, specials);
#pragma GCC unroll 16
            for (int p = 0; p < kVecs; ++p) O::store(dst + i + p * O::kLanes, y[p]);
        }
        for (; i < len; ++i) {
            V x[1] = {O::loadOne(src + i)}, y[1];
            Kernel::template block<1>(x, y, 1, i, specials);
            O::storeOne(dst + i, y[0]);
        }
    });
}

}  // namespace
