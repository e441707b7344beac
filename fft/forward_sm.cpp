// The sm driver: orders 6..12 by the swap-list bit reversal and the scalar radix-4 passes,
// orders 13..26 by the large-order path. The variant has no medium road.
#include "fft/forward_driver.h"
#include "fft/kernels/kernels_sm.h"
#include "primitives/aligned_memory.h"
#include "primitives/power_scale.h"

namespace {

constexpr FftRoads kRoads = {
    .variant = kVspVariantSm,
    .medium = kFftNoOrders,
    .mediumKernel = nullptr,
    .radix4 = {6, 12},
    .bitRevInPlace = sm_ownFftBitRevInPlace,
    .bitRevCopy = sm_ownFftBitRevCopy,
    .radix4Passes = sm_ownFftFwdRadix4,
    .radix4WorkPasses = nullptr,
    .large = {13, 26},
    .largeKernel = sm_ownFftFwdLarge,
    .scale = sm_vspScale_64f_I,
    .alloc = sb_vspAlloc_8u,
    .release = sb_vspDealloc,
};

}  // namespace

extern "C" {

VspStatus sm_vspFftForward_64fc(const Vsp64fc* src, Vsp64fc* dst, const FftSpec_64fc* spec,
                                uint8_t* workBuf) {
    return fftForward(kRoads, src, dst, spec, workBuf);
}

VspStatus sm_vspFftForward_64fc_I(Vsp64fc* srcDst, const FftSpec_64fc* spec, uint8_t* workBuf) {
    return sm_vspFftForward_64fc(srcDst, srcDst, spec, workBuf);
}

}  // extern "C"
