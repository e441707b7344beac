// A plain decimation-in-time transform over the whole array: bit reversal, a radix-4 pass
// of 4-point groups, a radix-2 pass of 8-point groups for odd inner orders, then radix-4
// passes of growing length up to N. Passes up to the innermost order take their twiddles
// from the record's medium table, the longer ones from each level's merge table.
#include "fft/portable_road.h"

#include <cassert>
#include <utility>

#include "fft/complex_ops.h"
#include "fft/kernels_pt.h"
#include "fft/spec.h"
#include "fft/table_builders.h"
#include "fft/twiddle_lookup.h"

namespace {

struct Tw3 {
    FftCx w1, w2, w3;
};

// Radix-4 records of a longer transform serving a pass: record p*stride holds W^p.
struct RecordTwiddles {
    const double* t;
    ptrdiff_t stride;
    Tw3 at(ptrdiff_t p) const {
        const double* e = t + 6 * p * stride;
        return {{e[0], e[1]}, {e[2], e[3]}, {e[4], e[5]}};
    }
};

// One stage of the stage tables: a record per kLanes positions, real parts then imaginary
// parts of each power.
template <int kLanes>
struct StageTwiddles {
    const double* t;
    Tw3 at(ptrdiff_t p) const {
        const double* e = t + (p / kLanes) * 6 * kLanes + p % kLanes;
        return {{e[0], e[kLanes]}, {e[2 * kLanes], e[3 * kLanes]}, {e[4 * kLanes], e[5 * kLanes]}};
    }
};

// Stage j of a level's merge table (see the set-up): position p = q + g*D of a pass of
// length D*4^(j+1). The last stage of the paired and quad forms holds only p below an
// eighth of the pass length and only W and W^2: above, W(p) = W8*W(p - f/8) and
// W^2(p) = -i*W^2(p - f/8); W^3 = W*W^2 throughout that stage.
struct MergeTwiddles {
    const double* t;
    int32_t colBits;    // D = 2^colBits columns
    int32_t blockBits;  // e = 2^blockBits columns per block
    int32_t lanes;
    bool halved;
    ptrdiff_t blockDoubles;
    ptrdiff_t stageOffset;
    ptrdiff_t groupDoubles;
    ptrdiff_t halfGroups;

    Tw3 read(ptrdiff_t q, ptrdiff_t g) const {
        const ptrdiff_t block = q >> blockBits;
        const ptrdiff_t inBlock = q & ((ptrdiff_t{1} << blockBits) - 1);
        const ptrdiff_t record = (halved ? 4 : 6) * lanes;
        const double* e = t + block * blockDoubles + stageOffset + g * groupDoubles +
                          (inBlock / lanes) * record + inBlock % lanes;
        const FftCx w1 = {e[0], e[lanes]};
        const FftCx w2 = {e[2 * lanes], e[3 * lanes]};
        if (halved) return {w1, w2, cxMul(w1, w2)};
        return {w1, w2, {e[4 * lanes], e[5 * lanes]}};
    }
    Tw3 at(ptrdiff_t p) const {
        const ptrdiff_t q = p & ((ptrdiff_t{1} << colBits) - 1);
        const ptrdiff_t g = p >> colBits;
        if (!halved || g < halfGroups) return read(q, g);
        const Tw3 low = read(q, g - halfGroups);
        const FftCx w1 = cxMulW8(low.w1, 0.7071067811865476);
        const FftCx w2 = cxMulNegI(low.w2);
        return {w1, w2, cxMul(w1, w2)};
    }
};

void bitReverse(const FftCx* src, FftCx* dst, int32_t order) {
    const ptrdiff_t n = ptrdiff_t{1} << order;
    ptrdiff_t rev = 0;
    if (src == dst) {
        for (ptrdiff_t i = 0; i < n; ++i, rev = fftNextReversed(rev, order))
            if (i < rev) std::swap(dst[i], dst[rev]);
    } else {
        for (ptrdiff_t i = 0; i < n; ++i, rev = fftNextReversed(rev, order)) dst[rev] = src[i];
    }
}

template <typename Twiddles>
void radix4Pass(FftCx* x, ptrdiff_t n, ptrdiff_t span, const Twiddles& tw) {
    for (ptrdiff_t g = 0; g < n; g += 4 * span) {
        FftCx* p = x + g;
        cxRadix4(p, span, p[0], p[2 * span], p[span], p[3 * span]);
        for (ptrdiff_t j = 1; j < span; ++j) {
            FftCx* q = p + j;
            const Tw3 w = tw.at(j);
            cxRadix4(q, span, q[0], cxMul(q[2 * span], w.w1), cxMul(q[span], w.w2),
                     cxMul(q[3 * span], w.w3));
        }
    }
}

// Passes of lengths 4 .. 2^inner over the whole array with the medium table of order inner.
template <typename StageAt>
void innerPasses(FftCx* x, ptrdiff_t n, int32_t inner, StageAt stageAt) {
    cxFirstPass(x, n);
    const int32_t first = inner % 2 == 1 ? 5 : 4;
    if (inner % 2 == 1) {
        const FftCx w8 = stageAt(5).at(4).w1;
        cxRadix2Pass(x, n, w8.re, w8.im);
    }
    for (int32_t f = first; f <= inner; f += 2)
        radix4Pass(x, n, (ptrdiff_t{1} << f) / 4, stageAt(f));
}

void innerPasses(FftCx* x, ptrdiff_t n, int32_t inner, FftTwiddleForm form, const double* table) {
    // The stage tables hold 1.5*f doubles per stage of length f, from f = 16 or 32 up.
    const auto stageStart = [&](int32_t f) {
        ptrdiff_t off = 0;
        for (int32_t s = (inner % 2 == 1 ? 5 : 4); s < f; s += 2)
            off += 3 * (ptrdiff_t{1} << s) / 2;
        return table + off;
    };
    switch (form) {
        case FftTwiddleForm::kRadix4Records:
            innerPasses(x, n, inner, [&](int32_t f) {
                return RecordTwiddles{table, ptrdiff_t{1} << (inner - f)};
            });
            break;
        case FftTwiddleForm::kStagePairs:
            innerPasses(x, n, inner, [&](int32_t f) { return StageTwiddles<2>{stageStart(f)}; });
            break;
        case FftTwiddleForm::kStageQuads:
            innerPasses(x, n, inner, [&](int32_t f) { return StageTwiddles<4>{stageStart(f)}; });
            break;
    }
}

// The s/2 passes of one level (order m, split s, column-block order c) with its merge table.
void levelPasses(FftCx* x, ptrdiff_t n, int32_t m, FftSplit sp, FftMergeForm form,
                 const double* table) {
    const int32_t lanes = form == FftMergeForm::kSmRecords     ? 1
                          : form == FftMergeForm::kColumnPairs ? 2
                                                               : 4;
    const int32_t colBits = m - sp.split;
    const int32_t blockBits = sp.block - sp.split;
    const ptrdiff_t e = ptrdiff_t{1} << blockBits;
    const ptrdiff_t rows = ptrdiff_t{1} << sp.split;
    const int32_t stages = sp.split / 2;
    const bool sm = form == FftMergeForm::kSmRecords;
    for (int32_t j = 0; j < stages; ++j) {
        MergeTwiddles tw;
        tw.t = table;
        tw.colBits = colBits;
        tw.blockBits = blockBits;
        tw.lanes = lanes;
        tw.halved = !sm && j == stages - 1;
        tw.blockDoubles = sm ? 2 * e * (rows - 1) : e * (rows - 2);
        tw.stageOffset = 2 * e * ((ptrdiff_t{1} << (2 * j)) - 1);
        tw.groupDoubles = (tw.halved ? 4 : 6) * e;
        tw.halfGroups = (ptrdiff_t{1} << (2 * j)) / 2;
        radix4Pass(x, n, ptrdiff_t{1} << (colBits + 2 * j), tw);
    }
}

// Radix-2 pass joining two halves of an unsplit array with the N/4 values W_N^k.
void blockMergePass(FftCx* x, ptrdiff_t n, const double* tw) {
    const ptrdiff_t half = n / 2;
    const ptrdiff_t quarter = n / 4;
    for (ptrdiff_t k = 0; k < half; ++k) {
        const ptrdiff_t i = k < quarter ? k : k - quarter;
        FftCx w = {tw[2 * i], tw[2 * i + 1]};
        if (k >= quarter) w = cxMulNegI(w);
        const FftCx y = x[k];
        const FftCx u = cxMul(x[k + half], w);
        x[k] = cxAdd(y, u);
        x[k + half] = cxSub(y, u);
    }
}

void order6(const Vsp64fc* src, Vsp64fc* dst, double factor, bool scaled) {
    constexpr int32_t kOrder = 6;
    constexpr int32_t kN = 1 << kOrder;
    alignas(64) double tw[6 * (kN / 4 + 1) + 8];
    pt_ownFftInitTwiddles(kOrder, own_vsp_FftSinTab1024, kFftStoredSinOrder,
                          reinterpret_cast<uint8_t*>(tw));
    FftCx x[kN];
    bitReverse(src, x, kOrder);
    pt_ownFftFwdRadix4(x, kN, tw);
    for (int i = 0; i < kN; ++i) dst[i] = scaled ? cxScale(x[i], factor) : x[i];
}

}  // namespace

void ownFftFwdPortable(const FftSpec_64fc* spec, const Vsp64fc* src, Vsp64fc* dst) {
    const int32_t variant = spec->variant;
    const FftVariantLayout& lay = kFftLayouts[variant];
    const int32_t order = spec->order;
    const ptrdiff_t n = ptrdiff_t{1} << order;
    const double* twiddles = fftTable<double>(spec, spec->pTwdTab);
    bitReverse(src, dst, order);
    if (order <= lay.baseLimit) {
        innerPasses(dst, n, order, lay.twiddles, twiddles);
        return;
    }
    if (fftLargeSplit(variant, order).split == 0) {
        // Segments of 2^segmentOrder points, then one radix-2 merge.
        innerPasses(dst, n, lay.segmentOrder, FftTwiddleForm::kRadix4Records, twiddles);
        blockMergePass(dst, n, fftTable<double>(spec, spec->pTwdBlockMerge));
        return;
    }
    struct Level {
        int32_t order;
        FftSplit split;
    } levels[3];
    int32_t depth = 0;
    int32_t inner = order;
    while (inner > lay.baseLimit) {
        const FftSplit sp = fftLargeSplit(variant, inner);
        assert(sp.split > 0 && depth < 3);
        levels[depth++] = {inner, sp};
        inner -= sp.split;
    }
    innerPasses(dst, n, inner, lay.twiddles, twiddles);
    while (depth-- > 0)
        levelPasses(dst, n, levels[depth].order, levels[depth].split, lay.merge,
                    fftTable<double>(spec, spec->pTwdDepth[depth]));
}

extern "C" {

void ownFftFwdOrder6Portable(const Vsp64fc* src, Vsp64fc* dst) { order6(src, dst, 1.0, false); }
void ownFftFwdOrder6PortableScaled(const Vsp64fc* src, Vsp64fc* dst, double factor) {
    order6(src, dst, factor, true);
}

}  // extern "C"
