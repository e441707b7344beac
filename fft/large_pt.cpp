// The portable path of orders 11 to 26: the bit-reversed array is split into 2^s rows of
// 2^(order-s) points, each row transformed (by the radix-4 engine, a deeper split, or two
// 1024-point segments and a merge), then four columns at a time are multiplied by their
// twiddles, transformed through the work buffer and written back.
#include "fft/complex_ops.h"
#include "fft/kernels_pt.h"
#include "fft/spec.h"
#include "primitives/power_scale.h"

namespace {

constexpr int32_t kLeafMaxOrder = 10;  // rows up to this order go to the radix-4 engine
constexpr int32_t kSegmentOrder = kFftLayouts[kVspVariantPt].segmentOrder;

void scaleIfAsked(const FftSpec_64fc* spec, FftCx* data, ptrdiff_t points) {
    if (spec->fwdScaled != 0)
        pt_vspScale_64f_I(spec->normFactor, reinterpret_cast<double*>(data),
                          static_cast<int32_t>(2 * points));
}

// An unsplit array of two segments: each segment's transform (the second first), scaled
// right after it, then one radix-2 merge.
void segmentForm(const FftSpec_64fc* spec, FftCx* data) {
    const int32_t segment = 1 << kSegmentOrder;
    const double* tw = fftTable<double>(spec, spec->pTwdTab);
    for (int piece = 1; piece >= 0; --piece) {
        FftCx* p = data + piece * segment;
        pt_ownFftFwdRadix4(p, segment, tw);
        scaleIfAsked(spec, p, segment);
    }
    pt_ownFftFwdMerge(data, 2 * segment, segment, fftTable<double>(spec, spec->pTwdBlockMerge));
}

}  // namespace

extern "C" {

void pt_ownFftFwdLarge(const FftSpec_64fc* spec, const Vsp64fc* src, Vsp64fc* dst, int32_t order,
                       uint8_t* work) {
    const int32_t n = 1 << order;
    const int32_t* swapList = fftTable<int32_t>(spec, spec->pBitRevTab);
    if (src == dst)
        pt_ownFftBitRevInPlace(dst, n, swapList);
    else
        pt_ownFftBitRevCopy(src, dst, n, swapList);
    if (fftLargeSplit(kVspVariantPt, order).split > 0)
        pt_ownFftFwdLargeStep(spec, dst, order, 0, work);
    else
        segmentForm(spec, dst);
}

void pt_ownFftFwdLargeStep(const FftSpec_64fc* spec, Vsp64fc* data, int32_t order, int32_t depth,
                           uint8_t* work) {
    const int32_t split = fftLargeSplit(kVspVariantPt, order).split;
    const int32_t rowOrder = order - split;
    const ptrdiff_t rows = ptrdiff_t{1} << split;
    const ptrdiff_t rowLen = ptrdiff_t{1} << rowOrder;

    // Row r holds the samples of residue rev_s(r), itself in bit-reversed order.
    for (ptrdiff_t r = 0; r < rows; ++r) {
        FftCx* row = data + r * rowLen;
        if (rowOrder <= kLeafMaxOrder) {
            pt_ownFftFwdRadix4(row, static_cast<int32_t>(rowLen),
                               fftTable<double>(spec, spec->pTwdTab));
            scaleIfAsked(spec, row, rowLen);
        } else if (fftLargeSplit(kVspVariantPt, rowOrder).split > 0) {
            pt_ownFftFwdLargeStep(spec, row, rowOrder, depth + 1, work);
        } else {
            segmentForm(spec, row);
        }
    }

    // Columns 4g..4g+3: gathered with their twiddles (read strictly in sequence) into four
    // work rows, which are already in bit-reversed row order; transformed; written back.
    // Output t of column c lands at row t, the transform's point c + rowLen*t.
    const double* merge = fftTable<double>(spec, spec->pTwdDepth[depth]);
    const double* colTw = fftTable<double>(spec, spec->pTwdColDepth[depth]);
    FftCx* w = reinterpret_cast<FftCx*>(work);
    for (ptrdiff_t col = 0; col < rowLen; col += 4) {
        for (ptrdiff_t r = 0; r < rows; ++r) {
            const FftCx* in = data + r * rowLen + col;
            for (int c = 0; c < 4; ++c, merge += 2)
                w[c * rows + r] = cxMul(in[c], {merge[0], merge[1]});
        }
        for (int c = 0; c < 4; ++c)
            pt_ownFftFwdRadix4(w + c * rows, static_cast<int32_t>(rows), colTw);
        for (ptrdiff_t r = 0; r < rows; ++r) {
            FftCx* out = data + r * rowLen + col;
            for (int c = 0; c < 4; ++c) out[c] = w[c * rows + r];
        }
    }
}

void pt_ownFftFwdMerge(Vsp64fc* data, int32_t length, int32_t block, const double* tw) {
    constexpr ptrdiff_t kChunk = 64;
    const ptrdiff_t len = length;
    // W_2B^k is table value k*M/2 below B/2 and -i times table value (k - B/2)*M/2 above,
    // M = length/B: only the first quarter of the twiddles is stored.
    for (ptrdiff_t b = block, m = len / b; m >= 2; b *= 2, m /= 2) {
        const ptrdiff_t half = b / 2;
        const ptrdiff_t stride = m / 2;
        for (ptrdiff_t k0 = 0; k0 < half; k0 += kChunk) {
            const ptrdiff_t k1 = k0 + kChunk < half ? k0 + kChunk : half;
            for (ptrdiff_t pair = 0; pair < m / 2; ++pair) {
                FftCx* first = data + 2 * pair * b;
                FftCx* second = first + b;
                for (ptrdiff_t k = k0; k < k1; ++k) {
                    const FftCx w = {tw[2 * k * stride], tw[2 * k * stride + 1]};
                    const FftCx lo = cxMul(second[k], w);
                    const FftCx hi = cxMul(second[k + half], cxMulNegI(w));
                    const FftCx y0 = first[k];
                    const FftCx y1 = first[k + half];
                    first[k] = cxAdd(y0, lo);
                    second[k] = cxSub(y0, lo);
                    first[k + half] = cxAdd(y1, hi);
                    second[k + half] = cxSub(y1, hi);
                }
            }
        }
    }
}

}  // extern "C"
