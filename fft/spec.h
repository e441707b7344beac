// What the query, the set-up, the driver and the kernels share about the specification
// record: its constants, the per-variant size classes and table forms, the split table and
// the stored sine table. Library-internal. Every helper has internal linkage, so variant
// units can include this header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fft/fft.h"
#include "primitives/vsp_types.h"

enum class FftMergeForm { kPtColumns, kSmRecords, kColumnPairs, kColumnQuads };

// Size classes and table forms of one variant: orders 0..smallMax need no table, up to
// baseLimit are medium (one bit-reversal and one twiddle table), above are large (split into
// rows and columns or, where the split table holds 0, into segments of 2^segmentOrder).
struct FftVariantLayout {
    int32_t maxOrder;
    int32_t smallMax;
    int32_t baseLimit;
    int32_t segmentOrder;   // 0: the variant never leaves a large order unsplit
    int32_t blockFormFrom;  // large orders from here carry the block-form bit reversal
    FftMergeForm merge;
    bool workForMedium;  // medium orders need 16N bytes of work buffer
};

// Split of a large order: 2^split groups of sub-transforms of 2^(order-split) points, merged
// over 2^split points per column, 2^(block-split) columns at a time. split 0 at a large
// order means segments and a radix-2 merge instead.
struct FftSplit {
    int32_t split;
    int32_t block;
};

constexpr int32_t kFftSplitFirstOrder = 7;
constexpr int32_t kFftSplitOrders = 24;  // orders 7..30

extern "C" {
// {split, column-block order} per variant (rows) and order 7..30.
extern const FftSplit own_vsp_FftLargeSplit[kVspVariantCount][kFftSplitOrders];
// sin(2*pi*i/1024) for i = 0..256: the twiddle source of every order up to 10.
extern const double own_vsp_FftSinTab1024[257];
}

namespace {

constexpr int32_t kFftIdCtx = 7;
constexpr int32_t kFftHeaderBytes = 96;
constexpr int32_t kFftMaxOrder = 30;  // above this an order is rejected before anything else
constexpr int32_t kFftStoredSinOrder = 10;

constexpr FftVariantLayout kFftLayouts[kVspVariantCount] = {
    {26, 5, 10, 10, 99, FftMergeForm::kPtColumns, false},  // pt
    {27, 5, 13, 0, 16, FftMergeForm::kColumnPairs, true},  // sa
    {27, 5, 16, 0, 18, FftMergeForm::kColumnPairs, true},  // sb
    {26, 5, 12, 12, 14, FftMergeForm::kSmRecords, false},  // sm
    {27, 5, 16, 0, 18, FftMergeForm::kColumnPairs, true},  // sc
    {27, 6, 17, 0, 18, FftMergeForm::kColumnQuads, true},  // va
    {27, 6, 17, 0, 18, FftMergeForm::kColumnQuads, true},  // vb
};

inline FftSplit fftLargeSplit(int32_t variant, int32_t order) {
    if (order < kFftSplitFirstOrder || order >= kFftSplitFirstOrder + kFftSplitOrders)
        return {0, 0};
    return own_vsp_FftLargeSplit[variant][order - kFftSplitFirstOrder];
}

// Round a byte count or an address up to the next multiple of 64.
constexpr int64_t fftA64(int64_t bytes) { return (bytes + 63) & ~int64_t{63}; }
inline uint8_t* fftA64(uint8_t* p) {
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + 63) & ~uintptr_t{63});
}

// Address of the table at byte offset `offset` of the record; null for offset 0.
template <typename T>
inline const T* fftTable(const FftSpec_64fc* spec, int32_t offset) {
    return offset == 0
               ? nullptr
               : reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(spec) + offset);
}
inline int32_t fftOffset(const FftSpec_64fc* spec, const void* table) {
    return static_cast<int32_t>(static_cast<const uint8_t*>(table) -
                                reinterpret_cast<const uint8_t*>(spec));
}

}  // namespace
