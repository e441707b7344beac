// The sb driver. Its medium (6..14), radix-4 (15, 16) and large (17..27) roads open as their
// kernels arrive; until then every order above 5 takes the portable road.
#include "fft/forward_driver.h"
#include "primitives/aligned_memory.h"
#include "primitives/power_scale.h"

namespace {

constexpr FftRoads kRoads = {
    .variant = kVspVariantSb,
    .medium = kFftNoOrders,
    .mediumKernel = nullptr,
    .radix4 = kFftNoOrders,
    .bitRevInPlace = nullptr,
    .bitRevCopy = nullptr,
    .radix4Passes = nullptr,
    .radix4WorkPasses = nullptr,
    .large = kFftNoOrders,
    .largeKernel = nullptr,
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
