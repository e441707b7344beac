// Radix-4 decimation-in-time passes of the sm variant over bit-reversed data, in place on
// interleaved complex doubles with scalar arithmetic: the variant's whole transform of 64 to
// 4096 points and its segment transform on the large orders. A pass of span c (blocks of 4c
// points) takes the twiddles of butterfly k from record k*n/(4c) of the strided table, which
// holds W_4c^k, W_4c^2k and W_4c^3k.
#include "fft/complex_ops.h"
#include "fft/kernels/kernels_sm.h"

namespace {

// Butterfly k of a block, k > 0: the third point takes W^k, the second W^2k, the fourth W^3k.
inline void twiddledButterfly(FftCx* x, ptrdiff_t span, const CxRecord& w) {
    cxRadix4(x, span, x[0], cxMul(x[2 * span], w.w1), cxMul(x[span], w.w2),
             cxMul(x[3 * span], w.w3));
}

// Span 4 reads only record n/16: W16, W16^2 = r(1 - i) (r = cos(pi/4), s = -sin(pi/4)) and
// W16^3.
void span4Pass(FftCx* x, ptrdiff_t n, const double* tw) {
    const CxRecord e = cxRecordAt(tw, n / 16);
    cxSpan4Pass(x, n, e.w1, e.w3, e.w2.re, e.w2.im);
}

// Spans 8 and 16: the twiddles of every butterfly are read once, and each block is written
// out butterfly by butterfly.
template <int kSpan>
void fixedSpanPass(FftCx* x, ptrdiff_t n, const double* tw) {
    const ptrdiff_t stride = n / (4 * kSpan);
    CxRecord w[kSpan];
    for (int k = 1; k < kSpan; ++k) w[k] = cxRecordAt(tw, k * stride);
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
            twiddledButterfly(p + k, span, cxRecordAt(tw, k * stride));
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
