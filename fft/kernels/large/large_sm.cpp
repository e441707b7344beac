// The sm variant's large orders, 13 to 26, on interleaved complex values throughout.
//
// Order 13 is not split: after the whole-array bit reversal its two halves are transformed
// as 4096-point segments (the second first) and joined by one radix-2 merge stage.
//
// Orders 14 and up take the shared blocked transform with the sm kernels: the swap-list block
// permutation, the radix-4 passes as segment routine (segments of 2^9 to 2^12 points), and a
// scalar column pass whose every run, the last pass's included, holds W^k, W^2k and W^3k for
// every butterfly. Blocks are gathered straight from an out-of-place source up to order 20;
// from 21 the source is first copied in 32 MiB pieces.
#include "fft/complex_ops.h"
#include "fft/kernels/kernels_sm.h"
#include "fft/kernels/large/column_sse.h"
#include "fft/kernels/large/large_blocked.h"
#include "primitives/copy.h"
#include "primitives/power_scale.h"

namespace {

// One radix-4 pass of span u over `groups` groups of 4u points of a gathered column block:
// butterfly p reads its 48-byte record (W^k, W^2k, W^3k as re, im) from the pass's run, which
// every group reads afresh.
void columnPass(Vsp64fc* block, int32_t span, int32_t groups, const double* run) {
    const ptrdiff_t u = span;
    for (ptrdiff_t g = 0; g < groups; ++g) {
        FftCx* x = block + 4 * u * g;
        for (ptrdiff_t p = 0; p < u; ++p) {
            const CxRecord w = cxRecordAt(run, p);
            FftCx* q = x + p;
            cxRadix4(q, u, q[0], cxMul(q[2 * u], w.w1), cxMul(q[u], w.w2), cxMul(q[3 * u], w.w3));
        }
    }
}

struct SmLargeTraits {
    static constexpr int32_t kVariant = kVspVariantSm;
    static constexpr int32_t kWholeCopyKernelTo = 13;
    static constexpr int32_t kGatherFromSourceTo = 20;
    static constexpr ptrdiff_t kCopyPieceBytes = ptrdiff_t{32} << 20;
    static constexpr bool kHalfTableLastPass = false;
    static constexpr int32_t kTopInterleave = 0;
    static constexpr auto bitRevInPlace = sm_ownFftBitRevInPlace;
    static constexpr auto bitRevCopy = sm_ownFftBitRevCopy;
    static constexpr auto bitRevBlock = sm_ownFftBitRevBlock;
    static constexpr auto gather = sm_ownFftGatherBlock;
    static constexpr auto scatter = sm_ownFftScatterBlock;
    static constexpr auto pass = columnPass;
    static constexpr auto scale = sm_vspScale_64f_I;
    static constexpr auto copy = sb_vspCopy_8u;
    static void segment(Vsp64fc* data, int32_t n, const double* tw, uint8_t* /*work*/) {
        sm_ownFftFwdRadix4(data, n, tw);
    }
};

// Order 13: segments of 4096 points, the second first, each scaled right after its
// transform, then one merge stage with the record's block-merge twiddles.
void unsplitOrder(const FftSpec_64fc* spec, Vsp64fc* data, int32_t order) {
    const int32_t n = 1 << order;
    const int32_t segment = 1 << kFftLayouts[kVspVariantSm].segmentOrder;
    const double* tw = fftTable<double>(spec, spec->pTwdTab);
    for (int32_t start = n - segment; start >= 0; start -= segment) {
        sm_ownFftFwdRadix4(data + start, segment, tw);
        if (spec->fwdScaled != 0)
            sm_vspScale_64f_I(spec->normFactor, reinterpret_cast<double*>(data + start),
                              2 * segment);
    }
    sm_ownFftFwdMerge(data, n, segment, fftTable<double>(spec, spec->pTwdBlockMerge));
}

}  // namespace

extern "C" {

void sm_ownFftGatherBlock(const Vsp64fc* src, Vsp64fc* buffer, int32_t stride, int32_t rows,
                          int32_t cols) {
    fftGatherBlock(src, buffer, stride, rows, cols);
}

void sm_ownFftScatterBlock(Vsp64fc* dst, const Vsp64fc* buffer, int32_t stride, int32_t rows,
                           int32_t cols, int32_t interleave) {
    fftScatterBlock(dst, buffer, stride, rows, cols, interleave);
}

void sm_ownFftFwdLarge(const FftSpec_64fc* spec, const Vsp64fc* src, Vsp64fc* dst, int32_t order,
                       uint8_t* work) {
    if (fftLargeSplit(kVspVariantSm, order).split != 0) {
        fftLargeForward<SmLargeTraits>(spec, src, dst, order, work);
        return;
    }
    fftLargeBitRev<SmLargeTraits>(spec, src, dst, order, work);
    unsplitOrder(spec, dst, order);
}

void sm_ownFftFwdLargeStep(const FftSpec_64fc* spec, Vsp64fc* data, int32_t order, int32_t depth,
                           uint8_t* work) {
    fftLargeLevel<SmLargeTraits>(spec, data, order, depth, work);
}

}  // extern "C"
