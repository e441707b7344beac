// The sm variant's large orders, 13 to 26, on interleaved complex values throughout.
//
// Order 13 is not split: after the whole-array bit reversal its two halves are transformed
// as 4096-point segments (the second first) and joined by one radix-2 merge stage.
//
// From order 14 the bit reversal moves 32 x 32 blocks (rows N/32 points apart) through the
// work buffer, where each takes the 1024-point permutation; partner blocks are exchanged
// through two 16 KiB areas. Then each level of order m with split s transforms its 2^s
// segments of 2^(m-s) points (the radix-4 passes up to 4096 points, a deeper level above)
// and joins them by s/2 radix-4 passes across the segments, run on column blocks of 2^c
// points gathered into the work buffer. Every segment is scaled right after its transform
// while it is in cache.
#include "fft/complex_ops.h"
#include "fft/kernels/kernels_sm.h"
#include "fft/spec.h"
#include "primitives/copy.h"
#include "primitives/power_scale.h"

namespace {

constexpr FftVariantLayout kLayout = kFftLayouts[kVspVariantSm];
constexpr int32_t kBlockBits = 5;  // 32 x 32 blocks
constexpr int32_t kBlockPoints = 1 << (2 * kBlockBits);
constexpr ptrdiff_t kSecondBlockBytes = 16384;  // the partner block's area in the work buffer
constexpr int32_t kCopyFirstFrom = 21;          // out of place: copy, then permute in place
constexpr int32_t kCopyPieceBytes = 32 << 20;

void scaleIfAsked(const FftSpec_64fc* spec, FftCx* data, ptrdiff_t points) {
    if (spec->fwdScaled != 0)
        sm_vspScale_64f_I(spec->normFactor, reinterpret_cast<double*>(data),
                          static_cast<int32_t>(2 * points));
}

// rows x cols points, row r at data + r*stride, to and from the buffer row after row.
void gatherBlock(const FftCx* data, FftCx* buf, ptrdiff_t stride, ptrdiff_t rows, ptrdiff_t cols) {
    for (ptrdiff_t r = 0; r < rows; ++r, data += stride, buf += cols)
        for (ptrdiff_t c = 0; c < cols; ++c) buf[c] = data[c];
}
void scatterBlock(FftCx* data, const FftCx* buf, ptrdiff_t stride, ptrdiff_t rows, ptrdiff_t cols) {
    for (ptrdiff_t r = 0; r < rows; ++r, data += stride, buf += cols)
        for (ptrdiff_t c = 0; c < cols; ++c) data[c] = buf[c];
}

// One radix-4 pass of span u over t groups of 4u points of a gathered column block: butterfly
// p reads its record (re, im of W^k, W^2k, W^3k, 48 bytes) from the pass's run, which every
// group reads afresh.
void columnPass(FftCx* block, ptrdiff_t u, ptrdiff_t t, const double* run) {
    for (ptrdiff_t g = 0; g < t; ++g) {
        FftCx* x = block + 4 * u * g;
        const double* w = run;
        for (ptrdiff_t p = 0; p < u; ++p, w += 6) {
            FftCx* q = x + p;
            cxRadix4(q, u, q[0], cxMul(q[2 * u], {w[0], w[1]}), cxMul(q[u], {w[2], w[3]}),
                     cxMul(q[3 * u], {w[4], w[5]}));
        }
    }
}

// In bit-reversed order segment j holds the decimated samples x[rev_s(j) + 2^s*t]; once each
// is transformed, the remaining s radix-2 stages combine only points of one column, two
// stages per radix-4 pass. The level's twiddle table is read once from start to end.
void levelPhases(const FftSpec_64fc* spec, FftCx* data, int32_t order, int32_t depth,
                 uint8_t* work) {
    const FftSplit sp = fftLargeSplit(kVspVariantSm, order);
    const int32_t segOrder = order - sp.split;
    const ptrdiff_t h = ptrdiff_t{1} << segOrder;
    const ptrdiff_t rows = ptrdiff_t{1} << sp.split;
    const double* segTw = fftTable<double>(spec, spec->pTwdTab);
    for (ptrdiff_t j = 0; j < rows; ++j) {
        FftCx* seg = data + j * h;
        if (segOrder > kLayout.baseLimit) {
            sm_ownFftFwdLargeStep(spec, seg, segOrder, depth + 1, work);
        } else {
            sm_ownFftFwdRadix4(seg, static_cast<int32_t>(h), segTw);
            scaleIfAsked(spec, seg, h);
        }
    }

    const ptrdiff_t b = ptrdiff_t{1} << (sp.block - sp.split);
    FftCx* buf = reinterpret_cast<FftCx*>(work);
    const double* w = fftTable<double>(spec, spec->pTwdDepth[depth]);
    for (ptrdiff_t l = 0; l < h; l += b) {
        gatherBlock(data + l, buf, h, rows, b);
        for (ptrdiff_t u = b, t = rows / 4; t >= 1; u *= 4, t /= 4) {
            columnPass(buf, u, t, w);
            w += 6 * u;  // u records of three complex twiddles
        }
        scatterBlock(data + l, buf, h, rows, b);
    }
}

// Order 13: segments of 4096 points, the second first, then one merge stage.
void unsplitPhases(const FftSpec_64fc* spec, FftCx* data, int32_t order) {
    const int32_t n = 1 << order;
    const int32_t segment = 1 << kLayout.segmentOrder;
    const double* tw = fftTable<double>(spec, spec->pTwdTab);
    for (int32_t start = n - segment; start >= 0; start -= segment) {
        sm_ownFftFwdRadix4(data + start, segment, tw);
        scaleIfAsked(spec, data + start, segment);
    }
    sm_ownFftFwdMerge(data, n, segment, fftTable<double>(spec, spec->pTwdBlockMerge));
}

// Blocked bit reversal. Block k is the 32 rows of 32 points from point 32k on, rows N/32
// apart; point (r, 32k + t) belongs at (rev_5(t), 32*rev(k) + rev_5(r)), which is the
// 1024-point reversal of the gathered block written back as block rev(k). table[k] is the
// first point 32*rev(k) of the partner; the order-10 swap list follows the K entries.
void blockBitReverse(const FftCx* src, FftCx* dst, int32_t order, const int32_t* table,
                     uint8_t* work) {
    const ptrdiff_t n = ptrdiff_t{1} << order;
    const ptrdiff_t blocks = n / kBlockPoints;
    const ptrdiff_t stride = n / 32;
    const int32_t* swapList = table + blocks;
    FftCx* first = reinterpret_cast<FftCx*>(work);
    FftCx* second = reinterpret_cast<FftCx*>(work + kSecondBlockBytes);

    if (src != dst && order < kCopyFirstFrom) {
        // Each source block read once, straight into its place in dst.
        for (ptrdiff_t k = 0; k < blocks; ++k) {
            gatherBlock(src + table[k], first, stride, 32, 32);
            sm_ownFftBitRevBlock(first, kBlockPoints, swapList);
            scatterBlock(dst + 32 * k, first, stride, 32, 32);
        }
        return;
    }
    if (src != dst) {
        const auto* from = reinterpret_cast<const uint8_t*>(src);
        auto* to = reinterpret_cast<uint8_t*>(dst);
        for (int64_t done = 0, bytes = 16 * int64_t{n}; done < bytes; done += kCopyPieceBytes)
            sb_vspCopy_8u(from + done, to + done,
                          static_cast<int32_t>(bytes - done < kCopyPieceBytes ? bytes - done
                                                                              : kCopyPieceBytes));
    }
    for (ptrdiff_t k = 0; k < blocks; ++k) {
        const ptrdiff_t p = table[k];
        if (p < 32 * k) continue;  // exchanged when the walk stood at the partner
        gatherBlock(dst + 32 * k, first, stride, 32, 32);
        sm_ownFftBitRevBlock(first, kBlockPoints, swapList);
        if (p == 32 * k) {
            scatterBlock(dst + 32 * k, first, stride, 32, 32);
            continue;
        }
        gatherBlock(dst + p, second, stride, 32, 32);
        sm_ownFftBitRevBlock(second, kBlockPoints, swapList);
        scatterBlock(dst + p, first, stride, 32, 32);
        scatterBlock(dst + 32 * k, second, stride, 32, 32);
    }
}

}  // namespace

extern "C" {

void sm_ownFftFwdLarge(const FftSpec_64fc* spec, const Vsp64fc* src, Vsp64fc* dst, int32_t order,
                       uint8_t* work) {
    const int32_t* bitRev = fftTable<int32_t>(spec, spec->pBitRevTab);
    if (order >= kLayout.blockFormFrom) {
        blockBitReverse(src, dst, order, bitRev, work);
    } else if (src == dst) {
        sm_ownFftBitRevInPlace(dst, 1 << order, bitRev);
    } else {
        sm_ownFftBitRevCopy(src, dst, 1 << order, bitRev);
    }
    if (fftLargeSplit(kVspVariantSm, order).split == 0)
        unsplitPhases(spec, dst, order);
    else
        levelPhases(spec, dst, order, 0, work);
}

void sm_ownFftFwdLargeStep(const FftSpec_64fc* spec, Vsp64fc* data, int32_t order, int32_t depth,
                           uint8_t* work) {
    levelPhases(spec, data, order, depth, work);
}

}  // extern "C"
