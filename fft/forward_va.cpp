// The va driver. Its medium (7..17) and large (18..27) roads open as their kernels arrive; until
// then every order above 6 takes the portable road.
#include "fft/forward_driver.h"
#include "primitives/aligned_memory.h"
#include "primitives/power_scale.h"

namespace {

constexpr FftRoads kRoads = {
    .variant = kVspVariantVa,
    .medium = kFftNoOrders,
    .mediumKernel = nullptr,
    .radix4 = kFftNoOrders,
    .bitRevInPlace = nullptr,
    .bitRevCopy = nullptr,
    .radix4Passes = nullptr,
    .radix4WorkPasses = nullptr,
    .large = kFftNoOrders,
    .largeKernel = nullptr,
    .scale = va_vspScale_64f_I,
    .alloc = sa_vspAlloc_8u,
    .release = sa_vspDealloc,
};

}  // namespace

extern "C" {

VspStatus va_vspFftForward_64fc(const Vsp64fc* src, Vsp64fc* dst, const FftSpec_64fc* spec,
                                uint8_t* workBuf) {
    return fftForward(kRoads, src, dst, spec, workBuf);
}

VspStatus va_vspFftForward_64fc_I(Vsp64fc* srcDst, const FftSpec_64fc* spec, uint8_t* workBuf) {
    return va_vspFftForward_64fc(srcDst, srcDst, spec, workBuf);
}

}  // extern "C"
