// The forward transform: the table of small-order kernels, the driver that every variant's
// bodies share, each variant's roads through it, and the dispatch entry. Each variant
// passes its own roads: the order ranges its kernels cover, with those kernels, and its
// scale, allocation and release bodies. Between them the small kernels and the roads cover
// every order the variant's set-up accepts (checked at compile time below), so a transform
// runs only the kernels of the variant that built its record. The driver computes no
// floating-point value itself, so it is baseline code; the kernels and the scaling it calls
// are compiled with their variants' flags.
#include <cstdint>

#include "fft/kernels/avx/avx_kernels.h"
#include "fft/kernels/kernels_sm.h"
#include "fft/kernels/sse/kernels_sse.h"
#include "fft/kernels_pt.h"
#include "fft/small_kernels.h"
#include "fft/spec.h"
#include "primitives/aligned_memory.h"
#include "primitives/dispatch.h"
#include "primitives/power_scale.h"

namespace {

constexpr FftSmallKernel plain(FftSmallFn* f) { return {.plain = f}; }
constexpr FftSmallKernel scaled(FftSmallScaledFn* f) { return {.scaled = f}; }

}  // namespace

// Each variant's column of small kernels; va and vb reach order 6.
#define TOLVANE_PT_SMALL_COLUMN                                                          \
    plain(pt_ownFftFwdOrder0), plain(pt_ownFftFwdOrder1), plain(pt_ownFftFwdOrder2),     \
        plain(pt_ownFftFwdOrder3), plain(pt_ownFftFwdOrder4), plain(pt_ownFftFwdOrder5), \
        scaled(pt_ownFftFwdOrder0Scaled), scaled(pt_ownFftFwdOrder1Scaled),              \
        scaled(pt_ownFftFwdOrder2Scaled), scaled(pt_ownFftFwdOrder3Scaled),              \
        scaled(pt_ownFftFwdOrder4Scaled), scaled(pt_ownFftFwdOrder5Scaled)
// sa, sb and sc share the sa kernels of orders 0 and 1, plain and scaled.
#define TOLVANE_SSE_SMALL_COLUMN(prefix)                                                   \
    plain(sa_ownFftFwdOrder0), plain(sa_ownFftFwdOrder1), plain(prefix##_ownFftFwdOrder2), \
        plain(prefix##_ownFftFwdOrder3), plain(prefix##_ownFftFwdOrder4),                  \
        plain(prefix##_ownFftFwdOrder5), scaled(sa_ownFftFwdOrder0Scaled),                 \
        scaled(sa_ownFftFwdOrder1Scaled), scaled(prefix##_ownFftFwdOrder2Scaled),          \
        scaled(prefix##_ownFftFwdOrder3Scaled), scaled(prefix##_ownFftFwdOrder4Scaled),    \
        scaled(prefix##_ownFftFwdOrder5Scaled)
// sm has kernels of its own but for the copy of order 0.
#define TOLVANE_SM_SMALL_COLUMN                                                          \
    plain(sa_ownFftFwdOrder0), plain(sm_ownFftFwdOrder1), plain(sm_ownFftFwdOrder2),     \
        plain(sm_ownFftFwdOrder3), plain(sm_ownFftFwdOrder4), plain(sm_ownFftFwdOrder5), \
        scaled(sm_ownFftFwdOrder0Scaled), scaled(sm_ownFftFwdOrder1Scaled),              \
        scaled(sm_ownFftFwdOrder2Scaled), scaled(sm_ownFftFwdOrder3Scaled),              \
        scaled(sm_ownFftFwdOrder4Scaled), scaled(sm_ownFftFwdOrder5Scaled)
// va and vb share the va kernels of orders 0 and 1.
#define TOLVANE_AVX_SMALL_COLUMN(v)                                                         \
    plain(va_ownFftFwdOrder0), plain(va_ownFftFwdOrder1), plain(v##_ownFftFwdOrder2),       \
        plain(v##_ownFftFwdOrder3), plain(v##_ownFftFwdOrder4), plain(v##_ownFftFwdOrder5), \
        plain(v##_ownFftFwdOrder6), scaled(va_ownFftFwdOrder0Scaled),                       \
        scaled(va_ownFftFwdOrder1Scaled), scaled(v##_ownFftFwdOrder2Scaled),                \
        scaled(v##_ownFftFwdOrder3Scaled), scaled(v##_ownFftFwdOrder4Scaled),               \
        scaled(v##_ownFftFwdOrder5Scaled), scaled(v##_ownFftFwdOrder6Scaled)

extern "C" const FftSmallKernel own_vsp_FftFwdSmallTab[kFftSmallTabEntries] = {
    TOLVANE_PT_SMALL_COLUMN,       // pt
    TOLVANE_SSE_SMALL_COLUMN(sa),  // sa
    TOLVANE_SSE_SMALL_COLUMN(sb),  // sb
    TOLVANE_SM_SMALL_COLUMN,       // sm
    TOLVANE_SSE_SMALL_COLUMN(sc),  // sc
    TOLVANE_AVX_SMALL_COLUMN(va),  // va
    TOLVANE_AVX_SMALL_COLUMN(vb),  // vb
};

namespace {

struct FftOrderRange {
    int32_t lo;
    int32_t hi;
};
constexpr FftOrderRange kFftNoOrders = {1, 0};

constexpr bool fftCovers(FftOrderRange r, int32_t order) { return r.lo <= order && order <= r.hi; }

using FftMediumKernel = void(const Vsp64fc* src, Vsp64fc* dst, int32_t n, const double* twiddles,
                             const int32_t* bitRev, uint8_t* work);
using FftBitRevInPlace = void(Vsp64fc* data, int32_t n, const int32_t* bitRev);
using FftBitRevCopy = void(const Vsp64fc* src, Vsp64fc* dst, int32_t n, const int32_t* bitRev);
using FftRadix4Passes = void(Vsp64fc* data, int32_t n, const double* twiddles);
using FftRadix4WorkPasses = void(Vsp64fc* data, int32_t n, const double* twiddles, uint8_t* work,
                                 int32_t lastPass);
using FftLargeKernel = void(const FftSpec_64fc* spec, const Vsp64fc* src, Vsp64fc* dst,
                            int32_t order, uint8_t* work);

struct FftRoads {
    int32_t variant;
    // Medium road: one kernel from src to dst, then the scaling.
    FftOrderRange medium;
    FftMediumKernel* mediumKernel;
    // Radix-4 road: whole-array bit reversal into dst, the passes in place (the sb and sc
    // passes take the work buffer), then the scaling.
    FftOrderRange radix4;
    FftBitRevInPlace* bitRevInPlace;
    FftBitRevCopy* bitRevCopy;
    FftRadix4Passes* radix4Passes;
    FftRadix4WorkPasses* radix4WorkPasses;
    // Large road: the kernel scales by itself.
    FftOrderRange large;
    FftLargeKernel* largeKernel;
    VspStatus (*scale)(double, double*, int32_t);
    uint8_t* (*alloc)(int32_t);
    void (*release)(void*);
};

// Orders smallMax + 1 .. maxOrder of the variant each on exactly one road.
constexpr bool fftRoadsCoverEveryOrder(const FftRoads& roads) {
    const FftVariantLayout& lay = kFftLayouts[roads.variant];
    for (int32_t order = lay.smallMax + 1; order <= lay.maxOrder; ++order) {
        const int on = fftCovers(roads.medium, order) + fftCovers(roads.radix4, order) +
                       fftCovers(roads.large, order);
        if (on != 1) return false;
    }
    return true;
}

inline VspStatus fftForward(const FftRoads& roads, const Vsp64fc* src, Vsp64fc* dst,
                            const FftSpec_64fc* spec, uint8_t* work) {
    if (spec == nullptr) return vspStatusNullPointer;
    if (spec->idCtx != kFftIdCtx || spec->variant != roads.variant) return vspStatusSpecMismatch;
    if (src == nullptr || dst == nullptr) return vspStatusNullPointer;

    const int32_t order = spec->order;
    const FftVariantLayout& lay = kFftLayouts[roads.variant];
    // A record whose order was overwritten would index the small-kernel column or the
    // tables past their ends; no set-up of this variant writes an order outside these.
    if (order < 0 || order > lay.maxOrder) return vspStatusSpecMismatch;
    if (order <= lay.smallMax) {
        const FftSmallKernel* column = own_vsp_FftFwdSmallTab + kFftSmallTabBase[roads.variant];
        if (spec->fwdScaled != 0)
            column[order + lay.smallMax + 1].scaled(src, dst, spec->normFactor);
        else
            column[order].plain(src, dst);
        return vspStatusOk;
    }

    uint8_t* buffer = nullptr;
    uint8_t* allocated = nullptr;
    if (spec->workBufSize > 0) {
        if (work != nullptr) {
            buffer = fftA64(work);
        } else {
            allocated = roads.alloc(spec->workBufSize);
            if (allocated == nullptr) return vspStatusNoMemory;
            buffer = allocated;
        }
    }

    const int32_t n = 1 << order;
    const double* twiddles = fftTable<double>(spec, spec->pTwdTab);
    const int32_t* bitRev = fftTable<int32_t>(spec, spec->pBitRevTab);
    bool scaleAfter = true;
    if (fftCovers(roads.medium, order)) {
        roads.mediumKernel(src, dst, n, twiddles, bitRev, buffer);
    } else if (fftCovers(roads.radix4, order)) {
        if (src == dst)
            roads.bitRevInPlace(dst, n, bitRev);
        else
            roads.bitRevCopy(src, dst, n, bitRev);
        if (roads.radix4WorkPasses != nullptr)
            roads.radix4WorkPasses(dst, n, twiddles, buffer, 1);
        else
            roads.radix4Passes(dst, n, twiddles);
    } else {
        roads.largeKernel(spec, src, dst, order, buffer);
        scaleAfter = false;
    }
    if (scaleAfter && spec->fwdScaled != 0)
        roads.scale(spec->normFactor, reinterpret_cast<double*>(dst), 2 * n);

    if (allocated != nullptr) roads.release(allocated);
    return vspStatusOk;
}

// pt: bit reversal and radix-4 passes for 6..10, rows and columns (or segments) above.
constexpr FftRoads kPtRoads = {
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
// sa: the medium kernel for 6..13, the blocked large path for 14..27.
constexpr FftRoads kSaRoads = {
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
// sb and sc: the medium kernel for 6..14, the tiled bit reversal and the radix-4 passes for
// 15 and 16, the blocked large path for 17..27.
constexpr FftRoads kSbRoads = {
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
constexpr FftRoads kScRoads = {
    .variant = kVspVariantSc,
    .medium = {6, 14},
    .mediumKernel = sc_ownFftFwdMedium,
    .radix4 = {15, 16},
    .bitRevInPlace = sc_ownFftBitRevInPlace,
    .bitRevCopy = sc_ownFftBitRevCopy,
    .radix4Passes = nullptr,
    .radix4WorkPasses = sc_ownFftFwdRadix4,
    .large = {17, 27},
    .largeKernel = sc_ownFftFwdLarge,
    .scale = sc_vspScale_64f_I,
    .alloc = sa_vspAlloc_8u,
    .release = sa_vspDealloc,
};
// sm: the swap-list bit reversal and the scalar radix-4 passes for 6..12, the large path for
// 13..26; no medium road.
constexpr FftRoads kSmRoads = {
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
// va and vb: small kernels up to order 6, the medium transform for 7..17, the large path for
// 18..27.
constexpr FftRoads kVaRoads = {
    .variant = kVspVariantVa,
    .medium = {7, 17},
    .mediumKernel = va_ownFftFwdMedium,
    .radix4 = kFftNoOrders,
    .bitRevInPlace = nullptr,
    .bitRevCopy = nullptr,
    .radix4Passes = nullptr,
    .radix4WorkPasses = nullptr,
    .large = {18, 27},
    .largeKernel = va_ownFftFwdLarge,
    .scale = va_vspScale_64f_I,
    .alloc = sa_vspAlloc_8u,
    .release = sa_vspDealloc,
};
constexpr FftRoads kVbRoads = {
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
static_assert(fftRoadsCoverEveryOrder(kPtRoads));
static_assert(fftRoadsCoverEveryOrder(kSaRoads));
static_assert(fftRoadsCoverEveryOrder(kSbRoads));
static_assert(fftRoadsCoverEveryOrder(kSmRoads));
static_assert(fftRoadsCoverEveryOrder(kScRoads));
static_assert(fftRoadsCoverEveryOrder(kVaRoads));
static_assert(fftRoadsCoverEveryOrder(kVbRoads));

}  // namespace

// The out-of-place body of a variant is the driver on its roads; the in-place body calls it
// with the data array as both source and destination.
#define TOLVANE_FFT_FORWARD_BODIES(prefix, roads)                                       \
    VspStatus prefix##_vspFftForward_64fc(const Vsp64fc* src, Vsp64fc* dst,             \
                                          const FftSpec_64fc* spec, uint8_t* workBuf) { \
        return fftForward(roads, src, dst, spec, workBuf);                              \
    }                                                                                   \
    VspStatus prefix##_vspFftForward_64fc_I(Vsp64fc* srcDst, const FftSpec_64fc* spec,  \
                                            uint8_t* workBuf) {                         \
        return prefix##_vspFftForward_64fc(srcDst, srcDst, spec, workBuf);              \
    }

extern "C" {

TOLVANE_FFT_FORWARD_BODIES(pt, kPtRoads)
TOLVANE_FFT_FORWARD_BODIES(sa, kSaRoads)
TOLVANE_FFT_FORWARD_BODIES(sb, kSbRoads)
TOLVANE_FFT_FORWARD_BODIES(sm, kSmRoads)
TOLVANE_FFT_FORWARD_BODIES(sc, kScRoads)
TOLVANE_FFT_FORWARD_BODIES(va, kVaRoads)
TOLVANE_FFT_FORWARD_BODIES(vb, kVbRoads)

}  // extern "C"
