// The portable variant's driver: its own kernels cover every order.
#include "fft/forward_driver.h"
#include "fft/kernels_pt.h"
#include "primitives/aligned_memory.h"
#include "primitives/power_scale.h"

namespace {

// Portable roads: orders 6..10 take the radix-4 road (bit reversal into dst, then in-place passes
// with no work buffer), orders 11..26 the large kernel, which scales by itself; no medium road.
constexpr FftRoads kRoads = {
    .variant = kVspVariantPt,
    .medium = kFftNoOrders,
    .mediumKernel = nullptr,
    .radix4 = {6, 10},
    .bitRevInPlace = pt_ownFftBitRevInPlace,
    .bitRevCopy = pt_ownFftBitRevCopy,
    .radix4Passes = pt_ownFftFwdRadix4,
    .radix4WorkPasses = nullptr,
    .large = {11, 26},
    .largeKernel = pt_ownFftFwdLarge,
    .scale = pt_vspScale_64f_I,
    .alloc = pt_vspAlloc_8u,
    .release = pt_vspDealloc,
};
// Fails the build unless each order above smallMax up to the variant's maxOrder lies on exactly
// one road.
static_assert(fftRoadsCoverEveryOrder(kRoads));

}  // namespace

extern "C" {

VspStatus pt_vspFftForward_64fc(const Vsp64fc* src, Vsp64fc* dst, const FftSpec_64fc* spec,
                                uint8_t* workBuf) {
    return fftForward(kRoads, src, dst, spec, workBuf);
}

// Passing one array as source and destination makes the driver choose the in-place bit reversal.
VspStatus pt_vspFftForward_64fc_I(Vsp64fc* srcDst, const FftSpec_64fc* spec, uint8_t* workBuf) {
    return pt_vspFftForward_64fc(srcDst, srcDst, spec, workBuf);
}

}  // extern "C"
