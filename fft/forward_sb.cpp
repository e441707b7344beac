// The sb driver: medium orders (6..14) by the medium kernel, orders 15 and 16 by the tiled
// bit reversal and the radix-4 passes, large orders (17..27) by the blocked large path.
#include "fft/forward_driver.h"
#include "fft/kernels/sse/kernels_sse.h"
#include "primitives/aligned_memory.h"
#include "primitives/power_scale.h"

namespace {

constexpr FftRoads kRoads = {
    .variant = kVspVariantSb,
    .medium = {6, 14},
    .mediumKernel = sb_ownFftFwdMedium,
    .radix4 = {15, 16},
    .bitRevInPlace = sb_ownFftBitRevInPlace,
    .bitRevCopy = sb_ownFftBitRevCopy,
    .radix4Passes = nullptr,
    .radix4WorkPasses = sb_ownFftFwdRadix4,
    .large = {17, 27},
    .largeKernel = sb_ownFftFwdLarge,
    .scale = sb_vspScale_64f_I,
    .alloc = sa_vspAlloc_8u,
    .release = sa_vspDealloc,
};

}  // namespace

extern "C" {

VspStatus sb_vspFftForward_64fc(const Vsp64fc* src, Vsp64fc* dst, const FftSpec_64fc* spec,
                                uint8_t* workBuf) {
    return fftForward(kRoads, src, dst, spec, workBuf);
}

VspStatus sb_vspFftForward_64fc_I(Vsp64fc* srcDst, const FftSpec_64fc* spec, uint8_t* workBuf) {
    return sb_vspFftForward_64fc(srcDst, srcDst, spec, workBuf);
}

}  // extern "C"
