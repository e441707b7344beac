// The FFT kernels of the sa (SSE2), sb (SSSE3) and sc (SSE4.1) variants. The sb and sc
// kernels are the same code under two names; the sa medium, segment and small kernels give
// the same bits as theirs. None checks its arguments: the variant's forward driver has
// validated the record and the pointers and supplies the work buffer.
//
// Pair-split layout: two consecutive points k, k+1 (k even, counted from the array start)
// stored as re(k), re(k+1), im(k), im(k+1) in the bytes of the two points. The radix passes
// and the large-order path keep their data in it between the first and the last pass.
#pragma once

#include <cstdint>

#include "fft/fft.h"

extern "C" {

// Small orders: dst = transform of the 2^k points of src (scaled: times factor); src and dst
// may be the same array. Orders 0 and 1 (sa) serve sb and sc too.
void sa_ownFftFwdOrder0(const Vsp64fc* src, Vsp64fc* dst);
void sa_ownFftFwdOrder1(const Vsp64fc* src, Vsp64fc* dst);
void sa_ownFftFwdOrder0Scaled(const Vsp64fc* src, Vsp64fc* dst, double factor);
void sa_ownFftFwdOrder1Scaled(const Vsp64fc* src, Vsp64fc* dst, double factor);
#define TOLVANE_FFT_DECLARE_SMALL(prefix)                                            \
    void prefix##_ownFftFwdOrder2(const Vsp64fc* src, Vsp64fc* dst);                 \
    void prefix##_ownFftFwdOrder3(const Vsp64fc* src, Vsp64fc* dst);                 \
    void prefix##_ownFftFwdOrder4(const Vsp64fc* src, Vsp64fc* dst);                 \
    void prefix##_ownFftFwdOrder5(const Vsp64fc* src, Vsp64fc* dst);                 \
    void prefix##_ownFftFwdOrder2Scaled(const Vsp64fc* src, Vsp64fc* dst, double f); \
    void prefix##_ownFftFwdOrder3Scaled(const Vsp64fc* src, Vsp64fc* dst, double f); \
    void prefix##_ownFftFwdOrder4Scaled(const Vsp64fc* src, Vsp64fc* dst, double f); \
    void prefix##_ownFftFwdOrder5Scaled(const Vsp64fc* src, Vsp64fc* dst, double f);
TOLVANE_FFT_DECLARE_SMALL(sa)
TOLVANE_FFT_DECLARE_SMALL(sb)
TOLVANE_FFT_DECLARE_SMALL(sc)
#undef TOLVANE_FFT_DECLARE_SMALL

// Medium orders (sa 6..13, sb and sc 6..14): dst = unscaled transform of the n points of src
// in natural order; src is only read. tw and bitRev are the record's stage-pair twiddles and
// full bit-reversal table of this order; work holds 16n bytes on a 16-byte boundary and is not
// touched when src and dst differ and dst lies on a 16-byte boundary.
void sa_ownFftFwdMedium(const Vsp64fc* src, Vsp64fc* dst, int32_t n, const double* tw,
                        const int32_t* bitRev, uint8_t* work);
void sb_ownFftFwdMedium(const Vsp64fc* src, Vsp64fc* dst, int32_t n, const double* tw,
                        const int32_t* bitRev, uint8_t* work);
void sc_ownFftFwdMedium(const Vsp64fc* src, Vsp64fc* dst, int32_t n, const double* tw,
                        const int32_t* bitRev, uint8_t* work);

// Radix-4 passes over n >= 16 points already in bit-reversed order: in place, the transform
// in natural order, interleaved when `interleave` is 1, else in the pair-split layout. tw
// holds the stage-pair twiddles of order log2(n); work (16n bytes, 16-byte boundary) carries
// the passes when data does not lie on a 16-byte boundary and is untouched otherwise.
void sa_ownFftFwdSegment(Vsp64fc* data, int32_t n, const double* tw, uint8_t* work,
                         int32_t interleave);
void sb_ownFftFwdRadix4(Vsp64fc* data, int32_t n, const double* tw, uint8_t* work,
                        int32_t interleave);
void sc_ownFftFwdRadix4(Vsp64fc* data, int32_t n, const double* tw, uint8_t* work,
                        int32_t interleave);

// Whole-array bit reversal of n = 8 or n >= 16 points by 4 x 4 tiles, with the full
// bit-reversal table of order log2(n): point p and point rev(p) trade places. The copy
// writes dst[rev(p)] = src[p]; the arrays must not overlap.
void sa_ownFftBitRevInPlace(Vsp64fc* data, int32_t n, const int32_t* bitRev);
void sb_ownFftBitRevInPlace(Vsp64fc* data, int32_t n, const int32_t* bitRev);
void sc_ownFftBitRevInPlace(Vsp64fc* data, int32_t n, const int32_t* bitRev);
void sa_ownFftBitRevCopy(const Vsp64fc* src, Vsp64fc* dst, int32_t n, const int32_t* bitRev);
void sb_ownFftBitRevCopy(const Vsp64fc* src, Vsp64fc* dst, int32_t n, const int32_t* bitRev);
void sc_ownFftBitRevCopy(const Vsp64fc* src, Vsp64fc* dst, int32_t n, const int32_t* bitRev);
// Bit reversal of n points in place by a swap list of order log2(n) (the large orders pass
// 1024 points and the list that follows the block-index entries); n below 4: nothing.
void sa_ownFftBitRevBlock(Vsp64fc* data, int32_t n, const int32_t* swapList);
void sb_ownFftBitRevBlock(Vsp64fc* data, int32_t n, const int32_t* swapList);
void sc_ownFftBitRevBlock(Vsp64fc* data, int32_t n, const int32_t* swapList);

// Column blocks of the large orders. Gather: rows x cols points (cols a multiple of 4), row r
// from src + r*stride, into buffer (16-byte boundary) row after row. Scatter: the reverse;
// interleave 1 turns pair-split buffer contents into interleaved points on the way.
#define TOLVANE_FFT_DECLARE_COLUMNS(prefix)                                               \
    void prefix##_ownFftGatherBlock(const Vsp64fc* src, Vsp64fc* buffer, int32_t stride,  \
                                    int32_t rows, int32_t cols);                          \
    void prefix##_ownFftScatterBlock(Vsp64fc* dst, const Vsp64fc* buffer, int32_t stride, \
                                     int32_t rows, int32_t cols, int32_t interleave);
TOLVANE_FFT_DECLARE_COLUMNS(sa)
TOLVANE_FFT_DECLARE_COLUMNS(sb)
TOLVANE_FFT_DECLARE_COLUMNS(sc)
#undef TOLVANE_FFT_DECLARE_COLUMNS
// One radix-4 pass in place over `groups` groups of 4*span pair-split points of a gathered
// block (span a multiple of 4). groups > 1: the run holds W^k, W^2k, W^3k for every position;
// groups = 1: only W^k and W^2k for the first half of the positions (the half-table pass).
// sa takes the block twice, as its large path passes it; the second pointer is not read.
void sa_ownFftFwdBlockPass(Vsp64fc* block, Vsp64fc* sameBlock, int32_t span, int32_t groups,
                           const double* tw);
void sb_ownFftFwdBlockPass(Vsp64fc* block, int32_t span, int32_t groups, const double* tw);
void sc_ownFftFwdBlockPass(Vsp64fc* block, int32_t span, int32_t groups, const double* tw);

// Large orders (sa 14..27, sb and sc 17..27): dst = transform of src, each innermost segment
// multiplied by normFactor when the record asks; src and dst are the same array or do not
// overlap; work holds the record's workBufSize bytes on a 64-byte boundary.
void sa_ownFftFwdLarge(const FftSpec_64fc* spec, const Vsp64fc* src, Vsp64fc* dst, int32_t order,
                       uint8_t* work);
void sb_ownFftFwdLarge(const FftSpec_64fc* spec, const Vsp64fc* src, Vsp64fc* dst, int32_t order,
                       uint8_t* work);
void sc_ownFftFwdLarge(const FftSpec_64fc* spec, const Vsp64fc* src, Vsp64fc* dst, int32_t order,
                       uint8_t* work);
// One level below the top: in place on a bit-reversed row of 2^order points at `depth`
// (>= 1), its transform left in the pair-split layout.
void sa_ownFftFwdLargeStep(const FftSpec_64fc* spec, Vsp64fc* data, int32_t order, int32_t depth,
                           uint8_t* work);
void sb_ownFftFwdLargeStep(const FftSpec_64fc* spec, Vsp64fc* data, int32_t order, int32_t depth,
                           uint8_t* work);
void sc_ownFftFwdLargeStep(const FftSpec_64fc* spec, Vsp64fc* data, int32_t order, int32_t depth,
                           uint8_t* work);
// Byte copy of the sb large path: -8 for a null pointer, -6 for len <= 0, else 0.
VspStatus sb_ownFftCopy(const uint8_t* src, uint8_t* dst, int32_t len);

}  // extern "C"
