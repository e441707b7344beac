// The large-order blocked transform, one design for every SIMD variant; each variant plugs in
// its kernels through a traits struct. Three phases on the destination array of N = 2^m
// points:
//
// 1. Bit reversal into dst: below the block threshold by the whole-array kernels; from it on
//    through 32 x 32 blocks (32 rows N/32 points apart), each gathered into the work buffer,
//    permuted by the 1024-point swap list and scattered into its partner's place.
// 2. Segments: with s the split of m, the 2^s contiguous segments of 2^(m-s) points are each
//    transformed by the segment routine (scaled at once when the record asks) or, above the
//    segment limit, by a deeper level of the same scheme.
// 3. Columns: the segments as rows of a matrix; blocks of 2^(c-s) adjacent columns (c the
//    column-block order) are gathered, combined by s/2 radix-4 passes and scattered back.
//    The level's twiddle table is read once, start to end; only the top level's scatter
//    turns the variant's split layout back into interleaved points.
//
// The split table row, the segment limit (the variant's base order limit) and the first order
// of the block-form bit reversal come from the variant's layout (fft/spec.h). A Traits struct
// supplies the rest:
//   kVariant              the variant
//   kWholeCopyKernelTo    out of place below the block form: the whole-array copy kernel up
//                         to this order, above it a copy of the source and the in-place kernel
//   kGatherFromSourceTo   out of place in block form: blocks gathered from the source up to
//                         this order, above it the source copied first in pieces
//   kCopyPieceBytes       size of those pieces
//   kHalfTableLastPass    the last column pass of a level reads the half-length run
//   kTopInterleave        interleave argument of the top level's scatter
//   bitRevInPlace(data, n, table), bitRevCopy(src, dst, n, table), bitRevBlock(buf, 1024, list)
//   gather(src, buf, stride, rows, cols), scatter(dst, buf, stride, rows, cols, interleave)
//   pass(block, span, groups, tw), segment(data, n, tw, work), scale(factor, doubles, count)
//   copy(src, dst, bytes)
// Internal linkage: included by variant units.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fft/fft.h"
#include "fft/spec.h"

namespace {

constexpr int32_t kLargeBlockPoints = 1024;  // one 32 x 32 bit-reversal block
constexpr int32_t kLargeBlockRows = 32;
constexpr ptrdiff_t kLargeSecondBlockBytes = 16384;  // the partner block's place in the work buffer

template <class Traits>
inline void fftLargeBitRevBlocked(const FftSpec_64fc* spec, const Vsp64fc* src, Vsp64fc* dst,
                                  int32_t order, uint8_t* work) {
    const ptrdiff_t n = ptrdiff_t{1} << order;
    const ptrdiff_t blocks = n / kLargeBlockPoints;
    const int32_t stride = static_cast<int32_t>(n / kLargeBlockRows);
    const int32_t* partner = fftTable<int32_t>(spec, spec->pBitRevTab);  // first column
    const int32_t* swapList = partner + blocks;
    auto* first = reinterpret_cast<Vsp64fc*>(work);
    auto* second = reinterpret_cast<Vsp64fc*>(work + kLargeSecondBlockBytes);
    const auto load = [&](const Vsp64fc* from, Vsp64fc* buf) {
        Traits::gather(from, buf, stride, kLargeBlockRows, kLargeBlockRows);
        Traits::bitRevBlock(buf, kLargeBlockPoints, swapList);
    };
    const auto store = [&](Vsp64fc* to, const Vsp64fc* buf) {
        Traits::scatter(to, buf, stride, kLargeBlockRows, kLargeBlockRows, 0);
    };

    if (src != dst) {
        if (order <= Traits::kGatherFromSourceTo) {
            for (ptrdiff_t k = 0; k < blocks; ++k) {
                load(src + partner[k], first);
                store(dst + kLargeBlockRows * k, first);
            }
            return;
        }
        const auto* from = reinterpret_cast<const uint8_t*>(src);
        auto* to = reinterpret_cast<uint8_t*>(dst);
        const ptrdiff_t bytes = n * static_cast<ptrdiff_t>(sizeof(Vsp64fc));
        for (ptrdiff_t at = 0; at < bytes; at += Traits::kCopyPieceBytes) {
            const ptrdiff_t piece =
                bytes - at < Traits::kCopyPieceBytes ? bytes - at : Traits::kCopyPieceBytes;
            Traits::copy(from + at, to + at, static_cast<int32_t>(piece));
        }
    }
    for (ptrdiff_t k = 0; k < blocks; ++k) {
        const ptrdiff_t own = kLargeBlockRows * k;
        const ptrdiff_t other = partner[k];
        if (other < own) continue;  // exchanged when the walk stood at the partner
        load(dst + own, first);
        if (other == own) {
            store(dst + own, first);
            continue;
        }
        load(dst + other, second);
        store(dst + other, first);
        store(dst + own, second);
    }
}

template <class Traits>
inline void fftLargeBitRev(const FftSpec_64fc* spec, const Vsp64fc* src, Vsp64fc* dst,
                           int32_t order, uint8_t* work) {
    if (order >= kFftLayouts[Traits::kVariant].blockFormFrom) {
        fftLargeBitRevBlocked<Traits>(spec, src, dst, order, work);
        return;
    }
    const int32_t n = 1 << order;
    const int32_t* table = fftTable<int32_t>(spec, spec->pBitRevTab);
    if (src != dst && order <= Traits::kWholeCopyKernelTo) {
        Traits::bitRevCopy(src, dst, n, table);
        return;
    }
    if (src != dst)
        Traits::copy(reinterpret_cast<const uint8_t*>(src), reinterpret_cast<uint8_t*>(dst),
                     n * static_cast<int32_t>(sizeof(Vsp64fc)));
    Traits::bitRevInPlace(dst, n, table);
}

// Segment and column phases of one level: 2^order bit-reversed points at data, in place.
template <class Traits>
inline void fftLargeLevel(const FftSpec_64fc* spec, Vsp64fc* data, int32_t order, int32_t depth,
                          uint8_t* work) {
    const FftSplit sp = fftLargeSplit(Traits::kVariant, order);
    const int32_t segmentOrder = order - sp.split;
    const int32_t segment = 1 << segmentOrder;
    const int32_t rows = 1 << sp.split;
    const double* segmentTw = fftTable<double>(spec, spec->pTwdTab);
    for (int32_t r = 0; r < rows; ++r) {
        Vsp64fc* row = data + static_cast<ptrdiff_t>(r) * segment;
        if (segmentOrder > kFftLayouts[Traits::kVariant].baseLimit) {
            fftLargeLevel<Traits>(spec, row, segmentOrder, depth + 1, work);
            continue;
        }
        Traits::segment(row, segment, segmentTw, work);
        if (spec->fwdScaled != 0)
            Traits::scale(spec->normFactor, reinterpret_cast<double*>(row), 2 * segment);
    }

    const int32_t cols = 1 << (sp.block - sp.split);
    const int32_t interleave = depth == 0 ? Traits::kTopInterleave : 0;
    const double* tw = fftTable<double>(spec, spec->pTwdDepth[depth]);
    auto* block = reinterpret_cast<Vsp64fc*>(work);
    for (int32_t col = 0; col < segment; col += cols) {
        Traits::gather(data + col, block, segment, rows, cols);
        int32_t groups = rows;
        for (int32_t span = cols; groups > 1; span *= 4) {
            groups /= 4;
            Traits::pass(block, span, groups, tw);
            // 3*span twiddles a pass, span in a half-length last run; two doubles each.
            tw += 2 * (groups == 1 && Traits::kHalfTableLastPass ? span : 3 * span);
        }
        Traits::scatter(data + col, block, segment, rows, cols, interleave);
    }
}

template <class Traits>
inline void fftLargeForward(const FftSpec_64fc* spec, const Vsp64fc* src, Vsp64fc* dst,
                            int32_t order, uint8_t* work) {
    fftLargeBitRev<Traits>(spec, src, dst, order, work);
    fftLargeLevel<Traits>(spec, dst, order, 0, work);
}

}  // namespace
