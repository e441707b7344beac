// The sm variant's large orders. Order 13 is not split: after the whole-array bit reversal
// its two halves are transformed as 4096-point segments (the second first, each scaled right
// after its transform while it is in cache) and joined by one radix-2 merge stage.
#include "fft/kernels/kernels_sm.h"
#include "fft/spec.h"
#include "primitives/power_scale.h"

namespace {

constexpr int32_t kSegmentOrder = kFftLayouts[kVspVariantSm].segmentOrder;

void unsplitOrder(const FftSpec_64fc* spec, Vsp64fc* data, int32_t order) {
    const int32_t n = 1 << order;
    const int32_t segment = 1 << kSegmentOrder;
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

void sm_ownFftFwdLarge(const FftSpec_64fc* spec, const Vsp64fc* src, Vsp64fc* dst, int32_t order,
                       uint8_t* /*work*/) {
    const int32_t n = 1 << order;
    const int32_t* bitRev = fftTable<int32_t>(spec, spec->pBitRevTab);
    if (src == dst)
        sm_ownFftBitRevInPlace(dst, n, bitRev);
    else
        sm_ownFftBitRevCopy(src, dst, n, bitRev);
    unsplitOrder(spec, dst, order);
}

}  // extern "C"
