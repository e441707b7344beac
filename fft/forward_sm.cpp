// The sm driver. Its radix-4 (6..12) and large (13..26) roads open as their kernels arrive; until
// then every order above 5 takes the portable road.
#include "fft/forward_driver.h"
#include "primitives/aligned_memory.h"
#include "primitives/power_scale.h"

namespace {

constexpr FftRoads kRoads = {
    .variant = kVspVariantSm,
    .medium = kFftNoOrders,
    .mediumKernel = nullptr,
    .radix4 = kFftNoOrders,
    .bitRevInPlace = nullptr,
    .bitRevCopy = nullptr,
    .radix4Passes = nullptr,
    .radix4WorkPasses = nullptr,
    .large = kFftNoOrders,
    .largeKernel = nullptr,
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
