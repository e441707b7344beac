// Large-order tables. An order K with split s is 2^s rows of D = 2^(K-s) points followed by
// a merge over 2^s points per column; a row longer than the variant's base limit is split
// again one level deeper (at most three levels). Memory, after the bit-reversal table: the
// innermost twiddles, then one merge table per level from the deepest up to depth 0.
#include <algorithm>

#include "fft/kernels_pt.h"
#include "fft/setup_tables.h"
#include "fft/spec.h"
#include "fft/table_builders.h"
#include "fft/twiddle_lookup.h"

namespace {

constexpr int32_t kBlockBits = 5;  // block-form bit reversal: 32 x 32 blocks

struct LargeBuild {
    int32_t variant;
    FftSpec_64fc* spec;
    const double* sinTab;
    int32_t sinOrder;
    uint8_t* scratch;
    int64_t work;
};

uint8_t* largeBitRev(int32_t variant, int32_t order, uint8_t* at) {
    const bool block = order >= kFftLayouts[variant].blockFormFrom;
    switch (variant) {
        case kVspVariantPt: return pt_ownFftInitBitRevPairs(order, at);
        case kVspVariantSm:
            return block ? sm_ownFftInitBitRevBlk(order, kBlockBits, at)
                         : sm_ownFftInitBitRevPairs(order, at);
        case kVspVariantVa:
            return block ? va_ownFftInitBitRevBlk(order, kBlockBits, at)
                         : va_ownFftInitBitRevTab(order, at);
        case kVspVariantVb:
            return block ? vb_ownFftInitBitRevBlk(order, kBlockBits, at)
                         : vb_ownFftInitBitRevTab(order, at);
        default:
            return block ? sa_ownFftInitBitRevBlk(order, kBlockBits, at)
                         : sa_ownFftInitBitRevTab(order, at);
    }
}

// An unsplit array of 2^order points: radix-4 records for its segments at pTwdTab, then
// W_N^m for m < N/4 at pTwdBlockMerge.
uint8_t* segmentTables(LargeBuild& b, int32_t order, uint8_t* at) {
    const int32_t segmentOrder = kFftLayouts[b.variant].segmentOrder;
    b.spec->pTwdTab = fftOffset(b.spec, at);
    at = ownFftInitMediumTwiddles(b.variant, segmentOrder, b.sinTab, b.sinOrder, at);
    b.spec->pTwdBlockMerge = fftOffset(b.spec, at);
    auto* t = reinterpret_cast<double*>(at);
    const int64_t quarter = (int64_t{1} << order) / 4;
    for (int64_t m = 0; m < quarter; ++m, t += 2) {
        const FftTwiddle w = fftTwiddle(b.sinTab, b.sinOrder, order, m);
        t[0] = w.re;
        t[1] = w.im;
    }
    return reinterpret_cast<uint8_t*>(t);
}

// pt: radix-4 records of order s for the column transforms, then for each group of four
// columns q and each row k the four values W_N^((q+i)*rev_s(k)), i < 4. The rows are built
// in the scratch area in natural order and permuted with the swap list of order s.
uint8_t* ptMergeTable(LargeBuild& b, int32_t order, int32_t split, int32_t depth, uint8_t* at) {
    const int64_t rows = int64_t{1} << split;
    const int64_t cols = int64_t{1} << (order - split);
    b.spec->pTwdColDepth[depth] = fftOffset(b.spec, at);
    at = pt_ownFftInitTwiddles(split, b.sinTab, b.sinOrder, at);
    b.spec->pTwdDepth[depth] = fftOffset(b.spec, at);
    auto* scratchRows = reinterpret_cast<Vsp64fc*>(b.scratch);
    auto* swapList = reinterpret_cast<int32_t*>(b.scratch + 64 * rows);
    pt_ownFftInitBitRevPairs(split, reinterpret_cast<uint8_t*>(swapList));
    auto* t = reinterpret_cast<double*>(at);
    for (int64_t q = 0; q < cols; q += 4) {
        for (int64_t i = 0; i < 4; ++i) {
            Vsp64fc* row = scratchRows + i * rows;
            for (int64_t j = 0; j < rows; ++j) {
                const FftTwiddle w = fftTwiddle(b.sinTab, b.sinOrder, order, (q + i) * j);
                row[j] = {w.re, w.im};
            }
            pt_ownFftBitRevInPlace(row, static_cast<int32_t>(rows), swapList);
        }
        for (int64_t k = 0; k < rows; ++k) {
            for (int64_t i = 0; i < 4; ++i, t += 2) {
                t[0] = scratchRows[i * rows + k].re;
                t[1] = scratchRows[i * rows + k].im;
            }
        }
    }
    return at + 16 * (int64_t{1} << order);
}

// sm and the SSE/AVX forms: for each block of e columns h, each merge stage j of length
// f = D*4^(j+1), each group g < 4^j and the block's columns q: the twiddles W_f^(m*p),
// p = q + g*D. sm stores (re, im) of m = 1, 2, 3 per column; the others store `lanes`
// columns at a time, real parts then imaginary parts per power, and in the last stage only
// the groups below 4^j/2 and the powers 1 and 2.
uint8_t* columnMergeTable(LargeBuild& b, int32_t order, FftSplit sp, int32_t depth, uint8_t* at) {
    const FftMergeForm form = kFftLayouts[b.variant].merge;
    const int32_t lanes = form == FftMergeForm::kSmRecords     ? 1
                          : form == FftMergeForm::kColumnPairs ? 2
                                                               : 4;
    const int32_t rowOrder = order - sp.split;
    const int64_t cols = int64_t{1} << rowOrder;
    const int64_t perBlock = int64_t{1} << (sp.block - sp.split);
    const int32_t stages = sp.split / 2;
    b.spec->pTwdDepth[depth] = fftOffset(b.spec, at);
    auto* t = reinterpret_cast<double*>(at);
    for (int64_t h = 0; h < cols; h += perBlock) {
        for (int32_t j = 0; j < stages; ++j) {
            const int32_t fOrder = rowOrder + 2 * (j + 1);
            const bool halved = form != FftMergeForm::kSmRecords && j == stages - 1;
            const int64_t groups = (int64_t{1} << (2 * j)) / (halved ? 2 : 1);
            const int32_t powers = halved ? 2 : 3;
            for (int64_t g = 0; g < groups; ++g) {
                for (int64_t q = h; q < h + perBlock; q += lanes) {
                    for (int32_t m = 1; m <= powers; ++m) {
                        for (int32_t r = 0; r < lanes; ++r) {
                            const int64_t p = q + r + g * cols;
                            const FftTwiddle w = fftTwiddle(b.sinTab, b.sinOrder, fOrder, m * p);
                            if (lanes == 1) {
                                t[0] = w.re;
                                t[1] = w.im;
                            } else {
                                t[r] = w.re;
                                t[lanes + r] = w.im;
                            }
                        }
                        t += 2 * lanes;
                    }
                }
            }
        }
    }
    const int64_t reserved = form == FftMergeForm::kSmRecords ? 16 : 8;
    return at + reserved * (int64_t{1} << order);
}

// One level of order `order` at `depth`, with everything below it; returns the end.
uint8_t* buildLevel(LargeBuild& b, int32_t order, int32_t depth, uint8_t* at) {
    const FftVariantLayout& lay = kFftLayouts[b.variant];
    const FftSplit sp = fftLargeSplit(b.variant, order);
    const int32_t sub = order - sp.split;
    if (sub <= lay.baseLimit) {
        b.spec->pTwdTab = fftOffset(b.spec, at);
        at = ownFftInitMediumTwiddles(b.variant, sub, b.sinTab, b.sinOrder, at);
        b.work = lay.workForMedium ? int64_t{16} << sub : 0;
    } else if (fftLargeSplit(b.variant, sub).split == 0) {
        at = segmentTables(b, sub, at);
        b.work = 0;
    } else {
        at = buildLevel(b, sub, depth + 1, at);
    }
    if (lay.merge == FftMergeForm::kPtColumns) {
        at = ptMergeTable(b, order, sp.split, depth, at);
        b.work = std::max(b.work, int64_t{64} << sp.split);
    } else {
        at = columnMergeTable(b, order, sp, depth, at);
        b.work = std::max(b.work, int64_t{16} << sp.block);
    }
    return at;
}

void initLarge(int32_t variant, FftSpec_64fc* spec, int32_t order, const double* sinTab,
               int32_t sinOrder, uint8_t* bitRevPos, uint8_t* scratch) {
    LargeBuild b{variant, spec, sinTab, sinOrder, scratch, 0};
    spec->pBitRevTab = fftOffset(spec, bitRevPos);
    uint8_t* at = largeBitRev(variant, order, bitRevPos);
    if (fftLargeSplit(variant, order).split == 0) {
        segmentTables(b, order, at);
    } else {
        buildLevel(b, order, 0, at);
        if (order >= kFftLayouts[variant].blockFormFrom) b.work = std::max<int64_t>(b.work, 32768);
    }
    spec->workBufSize = static_cast<int32_t>(b.work);
}

}  // namespace

uint8_t* ownFftInitMediumBitRev(int32_t variant, int32_t order, uint8_t* at) {
    switch (variant) {
        case kVspVariantPt: return pt_ownFftInitBitRevPairs(order, at);
        case kVspVariantSm: return sm_ownFftInitBitRevPairs(order, at);
        case kVspVariantVa: return va_ownFftInitBitRevTab(order, at);
        case kVspVariantVb: return vb_ownFftInitBitRevTab(order, at);
        default: return sa_ownFftInitBitRevTab(order, at);
    }
}

uint8_t* ownFftInitMediumTwiddles(int32_t variant, int32_t order, const double* sinTab,
                                  int32_t sinOrder, uint8_t* at) {
    switch (variant) {
        case kVspVariantPt: return pt_ownFftInitTwiddles(order, sinTab, sinOrder, at);
        case kVspVariantSm: return sm_ownFftInitTwiddles(order, sinTab, sinOrder, at);
        case kVspVariantSa: return sa_ownFftInitTwiddles(order, sinTab, sinOrder, at);
        case kVspVariantVa: return va_ownFftInitTwiddles(order, sinTab, sinOrder, at);
        case kVspVariantVb: return vb_ownFftInitTwiddles(order, sinTab, sinOrder, at);
        default: return sb_ownFftInitTwiddles(order, sinTab, sinOrder, at);
    }
}

extern "C" {

void pt_ownFftInitLarge(FftSpec_64fc* spec, int32_t order, const double* sinTab, int32_t sinOrder,
                        uint8_t* bitRevPos, uint8_t* scratch) {
    initLarge(kVspVariantPt, spec, order, sinTab, sinOrder, bitRevPos, scratch);
}
void sa_ownFftInitLarge(FftSpec_64fc* spec, int32_t order, const double* sinTab, int32_t sinOrder,
                        uint8_t* bitRevPos, uint8_t* scratch) {
    initLarge(kVspVariantSa, spec, order, sinTab, sinOrder, bitRevPos, scratch);
}
void sb_ownFftInitLarge(FftSpec_64fc* spec, int32_t order, const double* sinTab, int32_t sinOrder,
                        uint8_t* bitRevPos, uint8_t* scratch) {
    initLarge(kVspVariantSb, spec, order, sinTab, sinOrder, bitRevPos, scratch);
}
void sm_ownFftInitLarge(FftSpec_64fc* spec, int32_t order, const double* sinTab, int32_t sinOrder,
                        uint8_t* bitRevPos, uint8_t* scratch) {
    initLarge(kVspVariantSm, spec, order, sinTab, sinOrder, bitRevPos, scratch);
}
void sc_ownFftInitLarge(FftSpec_64fc* spec, int32_t order, const double* sinTab, int32_t sinOrder,
                        uint8_t* bitRevPos, uint8_t* scratch) {
    initLarge(kVspVariantSc, spec, order, sinTab, sinOrder, bitRevPos, scratch);
}
void va_ownFftInitLarge(FftSpec_64fc* spec, int32_t order, const double* sinTab, int32_t sinOrder,
                        uint8_t* bitRevPos, uint8_t* scratch) {
    initLarge(kVspVariantVa, spec, order, sinTab, sinOrder, bitRevPos, scratch);
}
void vb_ownFftInitLarge(FftSpec_64fc* spec, int32_t order, const double* sinTab, int32_t sinOrder,
                        uint8_t* bitRevPos, uint8_t* scratch) {
    initLarge(kVspVariantVb, spec, order, sinTab, sinOrder, bitRevPos, scratch);
}

}  // extern "C"
