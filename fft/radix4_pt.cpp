#include "fft/complex_ops.h"
#include "fft/kernels_pt.h"
#include "fft/swap_list.h"

namespace {

// The pass with span 4 reads only record n/16 (W16, W16^3) and the cos(pi/4), -sin(pi/4) of
// record n/8.
void pass16(FftCx* x, ptrdiff_t n, const double* tw) {
    const CxRecord r = cxRecordAt(tw, n / 16);
    cxSpan4Pass(x, n, r.w1, r.w3, tw[6 * (n / 8)], tw[6 * (n / 8) + 1]);
}

// A pass with twiddles over groups of 4*span points; position j uses record j*n/(4*span).
// Position 0 needs no twiddle, position span/2 only -i and the W8 forms.
void twiddledPass(FftCx* x, ptrdiff_t n, ptrdiff_t span, const double* tw) {
    const ptrdiff_t stride = n / (4 * span);
    const double c = tw[6 * (n / 8)];
    const double s = tw[6 * (n / 8) + 1];
    for (ptrdiff_t g = 0; g < n; g += 4 * span) {
        FftCx* p = x + g;
        cxRadix4(p, span, p[0], p[2 * span], p[span], p[3 * span]);
        for (ptrdiff_t j = 1; j < span; ++j) {
            FftCx* q = p + j;
            if (2 * j == span) {
                cxRadix4(q, span, q[0], cxMulW8(q[2 * span], c), cxMulNegI(q[span]),
                         cxMulW8Cubed(q[3 * span], s));
                continue;
            }
            const CxRecord r = cxRecordAt(tw, j * stride);
            cxRadix4(q, span, q[0], cxMul(q[2 * span], r.w1), cxMul(q[span], r.w2),
                     cxMul(q[3 * span], r.w3));
        }
    }
}

}  // namespace

extern "C" {

void pt_ownFftBitRevInPlace(Vsp64fc* data, int32_t n, const int32_t* swapList) {
    fftSwapListWalkInPlace(data, n, swapList);
}

void pt_ownFftBitRevCopy(const Vsp64fc* src, Vsp64fc* dst, int32_t n, const int32_t* swapList) {
    fftSwapListWalkCopy(src, dst, n, swapList);
}

void pt_ownFftFwdRadix4(Vsp64fc* data, int32_t n32, const double* tw) {
    const ptrdiff_t n = n32;
    if (n < 4) return;
    cxFirstPass(data, n);
    if (fftOrderOf(n) % 2 == 1) {
        if (n < 8) return;
        cxRadix2Pass(data, n, tw[6 * (n / 8)], tw[6 * (n / 8) + 1]);
        for (ptrdiff_t span = 8; span <= 512 && 4 * span <= n; span *= 4)
            twiddledPass(data, n, span, tw);
    } else {
        if (n >= 16) pass16(data, n, tw);
        for (ptrdiff_t span = 16; span <= 1024 && 4 * span <= n; span *= 4)
            twiddledPass(data, n, span, tw);
    }
}

}  // extern "C"
