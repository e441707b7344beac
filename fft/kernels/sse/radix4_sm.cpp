// Radix-4 decimation-in-time passes of the sm variant over bit-reversed data, in place on
// interleaved complex doubles with scalar arithmetic: the variant's whole transform of 64 to
// 4096 points and its segment transform on the large orders. A pass of span c (blocks of 4c
// points) takes the twiddles of butterfly k from record k*n/(4c) of the strided table, which
// holds W_4c^k, W_4c^2k and W_4c^3k.
#include "fft/complex_ops.h"
#include "fft/kernels/kernels_sm.h"

namespace {

struct Tw3 {
    FftCx w1, w2, w3;
};
inline Tw3 recordAt(const double* tw, ptrdiff_t e) {
    const double* r = tw + 6 * e;
    return {{r[0], r[1]}, {r[2], r[3]}, {r[4], r[5]}};
}

// Butterfly k of a block, k > 0: the third point takes W^k, the second W^2k, the fourth W^3k.
inline void twiddledButterfly(FftCx* x, ptrdiff_t span, const Tw3& w) {
    cxRadix4(x, span, x[0], cxMul(x[2 * span], w.w1), cxMul(x[span], w.w2),
             cxMul(x[3 * span], w.w3));
}

// Span 4 reads only record n/16: W16, W16^2 = r(1 - i) and W16^3. W16^2 and W16^6 =
// s(1 + i) (r = cos(pi/4), s = -sin(pi/4), both from the record) take the sum-and-difference
// forms, W16^4 = -i is a swap, and W16^9 is W16^3 with its parts exchanged.
void span4Pass(FftCx* x, ptrdiff_t n, const double* tw) {
    const double* e = tw + 6 * (n / 16);
    const FftCx w16 = {e[0], e[1]};
    const double r = e[2];
    const double s = e[3];
    const FftCx w16p3 = {e[4], e[5]};
    const FftCx w16p9 = {e[5], e[4]};
    for (ptrdiff_t g = 0; g < n; g += 16) {
        FftCx* p = x + g;
        cxRadix4(p, 4, p[0], p[8], p[4], p[12]);
        cxRadix4(p + 1, 4, p[1], cxMul(p[9], w16), cxMulW8(p[5], r), cxMul(p[13], w16p3));
        cxRadix4(p + 2, 4, p[2], cxMulW8(p[10], r), cxMulNegI(p[6]), cxMulW8Cubed(p[14], s));
        cxRadix4(p + 3, 4, p[3], cxMul(p[11], w16p3), cxMulW8Cubed(p[7], s), cxMul(p[15], w16p9));
    }
}

// Spans 8 and 16: the twiddles of every butterfly are read once, and each block is written
// out butterfly by butterfly.
template <int kSpan>
void fixedSpanPass(FftCx* x, ptrdiff_t n, const double* tw) {
    const ptrdiff_t stride = n / (4 * kSpan);
    Tw3 w[kSpan];
    for (int k = 1; k < kSpan; ++k) w[k] = recordAt(tw, k * stride);
    for (ptrdiff_t g = 0; g < n; g += 4 * kSpan) {
        FftCx* p = x + g;
        cxRadix4(p, kSpan, p[0], p[2 * kSpan], p[kSpan], p[3 * kSpan]);
#pragma GCC unroll 16
        for (int k = 1; k < kSpan; ++k) twiddledButterfly(p + k, kSpan, w[k]);
    }
}

// Spans 32 and up: blocks in address order, the record position stepping by n/(4*span).
void spanPass(FftCx* x, ptrdiff_t n, ptrdiff_t span, const double* tw) {
    const ptrdiff_t stride = n / (4 * span);
    for (ptrdiff_t g = 0; g < n; g += 4 * span) {
        FftCx* p = x + g;
        cxRadix4(p, span, p[0], p[2 * span], p[span], p[3 * span]);
        for (ptrdiff_t k = 1; k < span; ++k)
            twiddledButterfly(p + k, span, recordAt(tw, k * stride));
    }
}

}  // namespace

extern "C" {

void sm_ownFftFwdRadix4(Vsp64fc* data, int32_t n32, const double* tw) {
    const ptrdiff_t n = n32;
    cxFirstPass(data, n);
    if ((n32 & 0xAAAAAAAA) != 0) {
        // Odd order: a radix-2 step joins pairs of 4-point transforms, W8 and W8^3 from the
        // cos(pi/4), -sin(pi/4) of record n/8; then spans 8, 32, 128, 512.
        if (n < 8) return;
        cxRadix2Pass(data, n, tw[6 * (n / 8)], tw[6 * (n / 8) + 1]);
        if (n >= 32) fixedSpanPass<8>(data, n, tw);
        for (ptrdiff_t span = 32; span <= 512 && 4 * span <= n; span *= 4)
            spanPass(data, n, span, tw);
    } else {
        if (n >= 16) span4Pass(data, n, tw);
        if (n >= 64) fixedSpanPass<16>(data, n, tw);
        for (ptrdiff_t span = 64; span <= 1024 && 4 * span <= n; span *= 4)
            spanPass(data, n, span, tw);
    }
}

}  // extern "C"
