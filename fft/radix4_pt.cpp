#include "fft/bitrev_count.h"
#include "fft/complex_ops.h"
#include "fft/kernels_pt.h"
#include "fft/swap_list_walk.h"

namespace {

// Twiddles of radix-4 record e: W^e, W^2e, W^3e.
struct Record {
    FftCx w1, w2, w3;
};
inline Record recordAt(const double* tw, ptrdiff_t e) {
    const double* r = tw + 6 * e;
    return {{r[0], r[1]}, {r[2], r[3]}, {r[4], r[5]}};
}

// First pass: radix-4 over every group of four points, no twiddles.
// The pass with span 4 (16-point groups) reads only record n/16 (W16, W16^3) and the
// cos(pi/4), -sin(pi/4) of record n/8: W16^2 and W16^6 are W8 and W8^3, W16^4 = -i, and
// W16^9 is W16^3 with its components exchanged.
void pass16(FftCx* x, ptrdiff_t n, const double* tw) {
    const Record r = recordAt(tw, n / 16);
    const FftCx w16 = r.w1;
    const FftCx w16p3 = r.w3;
    const FftCx w16p9 = {w16p3.im, w16p3.re};
    const double c = tw[6 * (n / 8)];
    const double s = tw[6 * (n / 8) + 1];
    for (ptrdiff_t g = 0; g < n; g += 16) {
        FftCx* p = x + g;
        cxRadix4(p, 4, p[0], p[8], p[4], p[12]);
        cxRadix4(p + 1, 4, p[1], cxMul(p[9], w16), cxMulW8(p[5], c), cxMul(p[13], w16p3));
        cxRadix4(p + 2, 4, p[2], cxMulW8(p[10], c), cxMulNegI(p[6]), cxMulW8Cubed(p[14], s));
        cxRadix4(p + 3, 4, p[3], cxMul(p[11], w16p3), cxMulW8Cubed(p[7], s), cxMul(p[15], w16p9));
    }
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
            const Record r = recordAt(tw, j * stride);
            cxRadix4(q, span, q[0], cxMul(q[2 * span], r.w1), cxMul(q[span], r.w2),
                     cxMul(q[3 * span], r.w3));
        }
    }
}

}  // namespace

extern "C" {

void pt_ownFftBitRevInPlace(Vsp64fc* data, int32_t n, const int32_t* swapList) {
    fftSwapListInPlace(data, n, swapList);
}

void pt_ownFftBitRevCopy(const Vsp64fc* src, Vsp64fc* dst, int32_t n, const int32_t* swapList) {
    fftSwapListCopy(src, dst, n, swapList);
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
