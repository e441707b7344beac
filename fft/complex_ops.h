// Complex-double arithmetic of the FFT kernels, written out so that every product and sum
// is one rounded double operation in a fixed order (the tree forbids contraction into FMA).
#pragma once

#include <cstddef>

#include "primitives/vsp_types.h"

namespace {

using FftCx = Vsp64fc;

inline FftCx cxAdd(FftCx a, FftCx b) { return {a.re + b.re, a.im + b.im}; }
inline FftCx cxSub(FftCx a, FftCx b) { return {a.re - b.re, a.im - b.im}; }
inline FftCx cxMul(FftCx a, FftCx w) {
    return {a.re * w.re - a.im * w.im, a.re * w.im + a.im * w.re};
}
inline FftCx cxScale(FftCx a, double f) { return {a.re * f, a.im * f}; }
// -i*a and i*a: exchange and sign, no arithmetic.
inline FftCx cxMulNegI(FftCx a) { return {a.im, -a.re}; }
inline FftCx cxMulPosI(FftCx a) { return {-a.im, a.re}; }
// W8 = c*(1 - i) and W8^3 = s*(1 + i) applied with c = cos(pi/4), s = -sin(pi/4): one sum,
// one difference and two products instead of a full complex multiplication.
inline FftCx cxMulW8(FftCx a, double c) { return {c * (a.re + a.im), c * (a.im - a.re)}; }
inline FftCx cxMulW8Cubed(FftCx a, double s) { return {s * (a.re - a.im), s * (a.re + a.im)}; }

// Radix-4 decimation-in-time butterfly on bit-reversed data: a, b, c, d at x[0], x[L],
// x[2L], x[3L] (b holds the residue-2 sub-transform, c the residue-1 one), with the
// products t1 = c*W^j, t2 = b*W^2j, t3 = d*W^3j already formed.
inline void cxRadix4(FftCx* x, ptrdiff_t span, FftCx a, FftCx t1, FftCx t2, FftCx t3) {
    const FftCx u = cxAdd(a, t2);
    const FftCx v = cxSub(a, t2);
    const FftCx p = cxAdd(t1, t3);
    const FftCx q = cxSub(t1, t3);
    x[0] = cxAdd(u, p);
    x[span] = cxAdd(v, cxMulNegI(q));
    x[2 * span] = cxSub(u, p);
    x[3 * span] = cxAdd(v, cxMulPosI(q));
}

// Radix-4 record e of a strided twiddle table (six doubles): W^e, W^2e, W^3e.
struct CxRecord {
    FftCx w1, w2, w3;
};
inline CxRecord cxRecordAt(const double* tw, ptrdiff_t e) {
    const double* r = tw + 6 * e;
    return {{r[0], r[1]}, {r[2], r[3]}, {r[4], r[5]}};
}

// The radix-4 pass of span 4 over every group of 16 points: W16 and W16^3 as full products,
// W16^2 and W16^6 as W8 and W8^3 (c = cos(pi/4), s = -sin(pi/4)), W16^4 = -i by exchange,
// and W16^9 as W16^3 with its components exchanged.
inline void cxSpan4Pass(FftCx* x, ptrdiff_t n, FftCx w16, FftCx w16p3, double c, double s) {
    const FftCx w16p9 = {w16p3.im, w16p3.re};
    for (ptrdiff_t g = 0; g < n; g += 16) {
        FftCx* p = x + g;
        cxRadix4(p, 4, p[0], p[8], p[4], p[12]);
        cxRadix4(p + 1, 4, p[1], cxMul(p[9], w16), cxMulW8(p[5], c), cxMul(p[13], w16p3));
        cxRadix4(p + 2, 4, p[2], cxMulW8(p[10], c), cxMulNegI(p[6]), cxMulW8Cubed(p[14], s));
        cxRadix4(p + 3, 4, p[3], cxMul(p[11], w16p3), cxMulW8Cubed(p[7], s), cxMul(p[15], w16p9));
    }
}

// The passes that open every radix-4 decimation-in-time transform of bit-reversed data:
// radix-4 over each group of four points, no twiddles; and, for odd orders, radix-2 over
// each group of eight, E[k] +- W8^k O[k] with E = points 0..3 and O = points 4..7, where W8
// comes as c = cos(pi/4), s = -sin(pi/4).
inline void cxFirstPass(FftCx* x, ptrdiff_t n) {
    for (ptrdiff_t g = 0; g < n; g += 4) cxRadix4(x + g, 1, x[g], x[g + 2], x[g + 1], x[g + 3]);
}
inline void cxRadix2Pass(FftCx* x, ptrdiff_t n, double c, double s) {
    for (ptrdiff_t g = 0; g < n; g += 8) {
        FftCx* e = x + g;
        FftCx* o = x + g + 4;
        const FftCx u[4] = {o[0], cxMulW8(o[1], c), cxMulNegI(o[2]), cxMulW8Cubed(o[3], s)};
        for (int k = 0; k < 4; ++k) {
            const FftCx y = e[k];
            e[k] = cxAdd(y, u[k]);
            o[k] = cxSub(y, u[k]);
        }
    }
}

}  // namespace
