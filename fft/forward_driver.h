// The forward driver shared by the seven variant bodies. Each body passes its own roads:
// the order ranges its kernels cover, with those kernels, and its scale, allocation and
// release bodies. Between them the small kernels and the roads cover every order the
// variant's set-up accepts (each body checks that at compile time), so a transform runs only
// the kernels of the variant that built its record.
#pragma once

#include <cstdint>

#include "fft/small_kernels.h"
#include "fft/spec.h"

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

}  // namespace
