/*
 * Works out the three byte counts a caller must supply for one variant and order: the spec memory,
 * the set-up scratch (init) and the per-call work buffer. querySize checks the arguments and then
 * calls sizesFor, which picks the small, medium or large formulas. Large orders recurse through
 * largeLevel, one call per split level, and each level adds its merge-table bytes to the sizes of
 * the level below.
 */
#include <algorithm>

#include "fft/spec.h"
#include "primitives/dispatch.h"

namespace {

// Byte counts for the spec record, the set-up scratch and the work buffer, kept in 64 bits while
// they are summed.
struct FftSizes {
    int64_t spec;
    int64_t init;
    int64_t work;
};

// Sizes of one level of a large order and of everything below it; the top adds the
// bit-reversal reserve. The pt initialisation term counts the merge scratch of every level
// although the set-up reuses one area: the sum is what the caller must provide.
FftSizes largeLevel(int32_t variant, int32_t order) {
    const FftVariantLayout& lay = kFftLayouts[variant];
    const int64_t n = int64_t{1} << order;
    const FftSplit split = fftLargeSplit(variant, order);
    // Unsplit array: 4*n bytes hold the n/4 block-merge twiddles of 16 bytes each, and
    // 16*segment+16 bytes hold the segment's radix-4 records.
    if (split.split == 0) {
        const int64_t segment = int64_t{1} << lay.segmentOrder;
        return {fftA64(4 * n) + fftA64(16 * segment + 16), 0, 0};
    }
    const int64_t s = int64_t{1} << split.split;
    const int32_t sub = order - split.split;
    FftSizes in;
    // Rows at or below the base limit take a medium twiddle table of order sub; they need work
    // only if the variant's medium kernels ask for it.
    if (sub <= lay.baseLimit) {
        const int64_t m = int64_t{1} << sub;
        in = {fftA64(16 * m + 16), 0, lay.workForMedium ? 16 * m : 0};
    } else {
        in = largeLevel(variant, sub);
    }
    // pt needs four column rows of s points: with split 6 that is 64*64 = 4096 work bytes, the
    // same 64 << split that the set-up records.
    switch (lay.merge) {
        case FftMergeForm::kPtColumns:
            in.spec += 16 * n + fftA64(16 * s + 16);
            in.init += fftA64(s + 4) + 64 * s;
            in.work = std::max(in.work, 64 * s);
            break;
        case FftMergeForm::kSmRecords:
            in.spec += 16 * n;
            in.work = std::max(in.work, int64_t{16} << split.block);
            break;
        default:
            in.spec += 8 * n;
            in.work = std::max(in.work, int64_t{16} << split.block);
            break;
    }
    return in;
}

FftSizes sizesFor(int32_t variant, int32_t order) {
    const FftVariantLayout& lay = kFftLayouts[variant];
    const int64_t n = int64_t{1} << order;
    // Small orders need a fixed 160 bytes and no scratch or work.
    if (order <= lay.smallMax) return {160, 0, 0};
    if (order <= lay.baseLimit) {
        // Medium orders take twiddles, a bit-reversal table of n+4 bytes and 192 more; scratch is
        // needed only when the order exceeds the stored sine table.
        return {fftA64(16 * n + 16) + fftA64(n + 4) + 192,
                order <= kFftStoredSinOrder ? 0 : fftA64(2 * n + 8) + 64,
                lay.workForMedium ? 16 * n : 0};
    }
    FftSizes sz = largeLevel(variant, order);
    // The pair form of the bit-reversal table takes n+4 bytes; the block form takes n/256+1088
    // bytes and at least 32768 work bytes, matching the set-up.
    if (order < lay.blockFormFrom) {
        sz.spec += fftA64(n + 4);
    } else {
        sz.spec += n / 256 + 1088;
        sz.work = std::max<int64_t>(sz.work, 32768);
    }
    sz.spec += 192;
    // For large orders the scratch is the computed-sine area followed by the levels' scratch.
    sz.init = fftA64(2 * n + 8) + sz.init + 64;
    return sz;
}

VspStatus querySize(int32_t variant, int32_t order, int32_t flag, int32_t* specBytes,
                    int32_t* initBytes, int32_t* workBytes) {
    // The unsigned cast makes a negative order fail this same test.
    if (static_cast<uint32_t>(order) > kFftMaxOrder) return vspStatusBadFftOrder;
    if (specBytes == nullptr || initBytes == nullptr || workBytes == nullptr)
        return vspStatusNullPointer;
    if (flag != kFftDivFwdByN && flag != kFftDivInvByN && flag != kFftDivBySqrtN &&
        flag != kFftNoDivByAny)
        return vspStatusBadFftFlag;
    // Because this test comes after the null and flag checks, a bad flag is reported before an
    // order that is too large for this variant.
    if (order > kFftLayouts[variant].maxOrder) return vspStatusBadFftOrder;
    const FftSizes sz = sizesFor(variant, order);
    *specBytes = static_cast<int32_t>(sz.spec);
    *initBytes = static_cast<int32_t>(sz.init);
    *workBytes = static_cast<int32_t>(sz.work > 0 ? sz.work + 64 : 0);
    return vspStatusOk;
}

}  // namespace

extern "C" {

// One body per variant, each reading its own variant's layouts.
#define TOLVANE_FFT_QUERY_SIZE_BODY(prefix, index)                                           \
    VspStatus prefix##_vspFftQuerySize_64fc(int32_t order, int32_t flag, int32_t,            \
                                            int32_t* specBytes, int32_t* initBytes,          \
                                            int32_t* workBytes) {                            \
        return querySize(index, order, flag, specBytes, initBytes, workBytes);               \
    }
// Expands into one exported query per variant.
VSP_VARIANTS(TOLVANE_FFT_QUERY_SIZE_BODY)

}  // extern "C"
