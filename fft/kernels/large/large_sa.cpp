// The sa large path (orders 14 to 27) and its column kernels: the blocked transform with
// segments of 2^10 to 2^13 points. Whole-array bit reversal at orders 14 and 15 (out of place:
// the copy kernel at 14, a copy of the source and the in-place kernel at 15), blocks from 16,
// gathered straight from an out-of-place source at 16 and from a copy made in 2 MiB pieces
// above.
#include "fft/kernels/bitrev/bitrev_sse.h"
#include "fft/kernels/large/column_sse.h"
#include "fft/kernels/large/large_blocked.h"
#include "fft/kernels/sse/kernels_sse.h"
#include "primitives/copy.h"
#include "primitives/power_scale.h"

namespace {

struct SaLargeTraits {
    static constexpr int32_t kVariant = kVspVariantSa;
    static constexpr int32_t kWholeCopyKernelTo = 14;
    static constexpr int32_t kGatherFromSourceTo = 16;
    static constexpr ptrdiff_t kCopyPieceBytes = ptrdiff_t{2} << 20;
    static constexpr bool kHalfTableLastPass = true;
    static constexpr int32_t kTopInterleave = 1;
    static constexpr auto bitRevInPlace = sa_ownFftBitRevInPlace;
    static constexpr auto bitRevCopy = sa_ownFftBitRevCopy;
    static constexpr auto bitRevBlock = sa_ownFftBitRevBlock;
    static constexpr auto gather = sa_ownFftGatherBlock;
    static constexpr auto scatter = sa_ownFftScatterBlock;
    static constexpr auto scale = sa_vspScale_64f_I;
    static constexpr auto copy = sa_vspCopy_8u;
    static void pass(Vsp64fc* block, int32_t span, int32_t groups, const double* tw) {
        sa_ownFftFwdBlockPass(block, block, span, groups, tw);
    }
    static void segment(Vsp64fc* data, int32_t n, const double* tw, uint8_t* work) {
        sa_ownFftFwdSegment(data, n, tw, work, 0);
    }
};

}  // namespace

extern "C" {

void sa_ownFftGatherBlock(const Vsp64fc* src, Vsp64fc* buffer, int32_t stride, int32_t rows,
                          int32_t cols) {
    fftGatherBlock(src, buffer, stride, rows, cols);
}

void sa_ownFftScatterBlock(Vsp64fc* dst, const Vsp64fc* buffer, int32_t stride, int32_t rows,
                           int32_t cols, int32_t interleave) {
    fftScatterBlock(dst, buffer, stride, rows, cols, interleave);
}

void sa_ownFftFwdBlockPass(Vsp64fc* block, Vsp64fc* /*sameBlock*/, int32_t span, int32_t groups,
                           const double* tw) {
    fftBlockPass(block, span, groups, tw);
}

void sa_ownFftFwdLarge(const FftSpec_64fc* spec, const Vsp64fc* src, Vsp64fc* dst, int32_t order,
                       uint8_t* work) {
    fftLargeForward<SaLargeTraits>(spec, src, dst, order, work);
}

void sa_ownFftFwdLargeStep(const FftSpec_64fc* spec, Vsp64fc* data, int32_t order, int32_t depth,
                           uint8_t* work) {
    fftLargeLevel<SaLargeTraits>(spec, data, order, depth, work);
}

}  // extern "C"
