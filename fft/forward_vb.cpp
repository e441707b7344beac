// The vb driver: small kernels up to order 6, the medium-order transform for 7..17, the
// large-order path for 18..27.
#include "fft/forward_driver.h"
#include "fft/kernels/avx/avx_kernels.h"
#include "primitives/aligned_memory.h"
#include "primitives/power_scale.h"

namespace {

// Orders 7..17 go to vb_ownFftFwdMedium and 18..27 to vb_ownFftFwdLarge; the radix-4 road and its
// bit-reversal hooks stay empty, and the work buffer comes from the sa_ allocator pair.
constexpr FftRoads kRoads = {
    .variant = kVspVariantVb,
    .medium = {7, 17},
    .mediumKernel = vb_ownFftFwdMedium,
    .radix4 = kFftNoOrders,
    .bitRevInPlace = nullptr,
    .bitRevCopy = nullptr,
    .radix4Passes = nullptr,
    .radix4WorkPasses = nullptr,
    .large = {18, 27},
    .largeKernel = vb_ownFftFwdLarge,
    .scale = vb_vspScale_64f_I,
    .alloc = sa_vspAlloc_8u,
    .release = sa_vspDealloc,
};
// The build stops here if fftRoadsCoverEveryOrder rejects this table.
static_assert(fftRoadsCoverEveryOrder(kRoads));

}  // namespace

extern "C" {

VspStatus vb_vspFftForward_64fc(const Vsp64fc* src, Vsp64fc* dst, const FftSpec_64fc* spec,
                                uint8_t* workBuf) {
    return fftForward(kRoads, src, dst, spec, workBuf);
}

VspStatus vb_vspFftForward_64fc_I(Vsp64fc* srcDst, const FftSpec_64fc* spec, uint8_t* workBuf) {
    // Passing one pointer as both src and dst relies on the kernels accepting src == dst.
    return vb_vspFftForward_64fc(srcDst, srcDst, spec, workBuf);
}

}  // extern "C"
