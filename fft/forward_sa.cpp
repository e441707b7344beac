// The sa driver: medium orders (6..13) by the medium kernel, large orders (14..27) by the
// blocked large path.
#include "fft/forward_driver.h"
#include "fft/kernels/sse/kernels_sse.h"
#include "primitives/aligned_memory.h"
#include "primitives/power_scale.h"

namespace {

// Medium orders 6..13 run one kernel and are then scaled by sa_vspScale_64f_I when fwdScaled is
// set; orders 14..27 take the large kernel, which scales by itself.
constexpr FftRoads kRoads = {
    .variant = kVspVariantSa,
    .medium = {6, 13},
    .mediumKernel = sa_ownFftFwdMedium,
    .radix4 = kFftNoOrders,
    .bitRevInPlace = nullptr,
    .bitRevCopy = nullptr,
    .radix4Passes = nullptr,
    .radix4WorkPasses = nullptr,
    .large = {14, 27},
    .largeKernel = sa_ownFftFwdLarge,
    .scale = sa_vspScale_64f_I,
    .alloc = sa_vspAlloc_8u,
    .release = sa_vspDealloc,
};

}  // namespace

extern "C" {

// A record built by any other variant's set-up is refused with vspStatusSpecMismatch before any
// kernel runs.
VspStatus sa_vspFftForward_64fc(const Vsp64fc* src, Vsp64fc* dst, const FftSpec_64fc* spec,
                                uint8_t* workBuf) {
    return fftForward(kRoads, src, dst, spec, workBuf);
}

// Source equals destination here, so the medium kernel gets the same array on both sides.
VspStatus sa_vspFftForward_64fc_I(Vsp64fc* srcDst, const FftSpec_64fc* spec, uint8_t* workBuf) {
    return sa_vspFftForward_64fc(srcDst, srcDst, spec, workBuf);
}

}  // extern "C"
