// The transform kernels of the va (AVX) and vb (AVX2 with fused multiply-add) variants. They
// check nothing and report nothing: the variant's forward driver has validated the record
// and the pointers. Data are complex doubles; the quad-split layout keeps each group of four
// points as four real parts then four imaginary parts, in the same 64 bytes. vb's results
// differ from va's in the last bits wherever a kernel multiplies.
#pragma once

#include <cstdint>

#include "fft/fft.h"
#include "primitives/vsp_types.h"

constexpr int kFftOrder6TabDoubles = 136;

// The constants of the 64-point kernels: cos(pi/4) four times, the real-part sign mask, then
// 16 twiddle entries of a cosine and a sine vector.
struct FftOrder6Table {
    alignas(64) double v[kFftOrder6TabDoubles];
};

extern "C" {

extern const FftOrder6Table own_vsp_FftOrder6Tab;

// ---- small orders: the va and vb columns of the small-kernel table --------------------
// dst = transform of the 2^k points of src (src may be dst); the scaled forms multiply it
// by f. Orders 0 and 1 serve both columns.
void va_ownFftFwdOrder0(const Vsp64fc* src, Vsp64fc* dst);
void va_ownFftFwdOrder1(const Vsp64fc* src, Vsp64fc* dst);
void va_ownFftFwdOrder2(const Vsp64fc* src, Vsp64fc* dst);
void va_ownFftFwdOrder3(const Vsp64fc* src, Vsp64fc* dst);
void va_ownFftFwdOrder4(const Vsp64fc* src, Vsp64fc* dst);
void va_ownFftFwdOrder5(const Vsp64fc* src, Vsp64fc* dst);
void va_ownFftFwdOrder6(const Vsp64fc* src, Vsp64fc* dst);
void va_ownFftFwdOrder0Scaled(const Vsp64fc* src, Vsp64fc* dst, double f);
void va_ownFftFwdOrder1Scaled(const Vsp64fc* src, Vsp64fc* dst, double f);
void va_ownFftFwdOrder2Scaled(const Vsp64fc* src, Vsp64fc* dst, double f);
void va_ownFftFwdOrder3Scaled(const Vsp64fc* src, Vsp64fc* dst, double f);
void va_ownFftFwdOrder4Scaled(const Vsp64fc* src, Vsp64fc* dst, double f);
void va_ownFftFwdOrder5Scaled(const Vsp64fc* src, Vsp64fc* dst, double f);
void va_ownFftFwdOrder6Scaled(const Vsp64fc* src, Vsp64fc* dst, double f);
void vb_ownFftFwdOrder2(const Vsp64fc* src, Vsp64fc* dst);
void vb_ownFftFwdOrder3(const Vsp64fc* src, Vsp64fc* dst);
void vb_ownFftFwdOrder4(const Vsp64fc* src, Vsp64fc* dst);
void vb_ownFftFwdOrder5(const Vsp64fc* src, Vsp64fc* dst);
void vb_ownFftFwdOrder6(const Vsp64fc* src, Vsp64fc* dst);
void vb_ownFftFwdOrder2Scaled(const Vsp64fc* src, Vsp64fc* dst, double f);
void vb_ownFftFwdOrder3Scaled(const Vsp64fc* src, Vsp64fc* dst, double f);
void vb_ownFftFwdOrder4Scaled(const Vsp64fc* src, Vsp64fc* dst, double f);
void vb_ownFftFwdOrder5Scaled(const Vsp64fc* src, Vsp64fc* dst, double f);
void vb_ownFftFwdOrder6Scaled(const Vsp64fc* src, Vsp64fc* dst, double f);

// ---- passes (quad-split between the first and the last) --------------------------------
// First pass of an odd medium order: bit reversal through the table and the 8-point
// butterfly, src (interleaved, natural order) -> all n points of work.
void va_ownFftFwdBitRevRadix8(const Vsp64fc* src, Vsp64fc* work, const int32_t* bitRev, int32_t n);
// First passes on bit-reversed input: groups of 4 (inputs 0, 2, 1, 3) or 8 points; dst may
// be src.
void va_ownFftFwdFirstRadix4(const Vsp64fc* src, Vsp64fc* dst, int32_t len);
void va_ownFftFwdFirstRadix8(const Vsp64fc* src, Vsp64fc* dst, int32_t len);
void vb_ownFftFwdFirstRadix4(const Vsp64fc* src, Vsp64fc* dst, int32_t len);
void vb_ownFftFwdFirstRadix8(const Vsp64fc* src, Vsp64fc* dst, int32_t len);
// Radix-4 passes in place: span 4 over len/16 blocks, span 8 over len/32 blocks, span c
// (a multiple of 4) over `count` blocks of 4c points, each block with the run at twd.
void va_ownFftFwdRadix4Span4(Vsp64fc* data, const double* twd, int32_t len);
void va_ownFftFwdRadix4Span8(Vsp64fc* data, const double* twd, int32_t len);
void va_ownFftFwdRadix4Pass(Vsp64fc* data, const double* twd, int32_t c, int32_t count);
void vb_ownFftFwdRadix4Span4(Vsp64fc* data, const double* twd, int32_t len);
void vb_ownFftFwdRadix4Span8(Vsp64fc* data, const double* twd, int32_t len);
void vb_ownFftFwdRadix4Pass(Vsp64fc* data, const double* twd, int32_t c, int32_t count);
// Last pass of span c over the 4c quad-split points of work, interleaved into out.
void vb_ownFftFwdLastRadix4(const Vsp64fc* work, Vsp64fc* out, const double* twd, int32_t c);

// ---- transforms ------------------------------------------------------------------------
// dst = transform of the n points of src (n = 2^7..2^17, src == dst or no overlap), with the
// record's stage-quad twiddles and full bit-reversal table; work holds 16n bytes.
void va_ownFftFwdMedium(const Vsp64fc* src, Vsp64fc* dst, int32_t n, const double* twd,
                        const int32_t* bitRev, uint8_t* work);
void vb_ownFftFwdMedium(const Vsp64fc* src, Vsp64fc* dst, int32_t n, const double* twd,
                        const int32_t* bitRev, uint8_t* work);
// In place: len bit-reversed points -> their transform in natural order, interleaved when
// interleave is 1, else quad-split. buf (16*len bytes) is used when data is not 32-byte
// aligned.
void va_ownFftFwdSegment(Vsp64fc* data, int32_t len, const double* twd, uint8_t* buf,
                         int32_t interleave);
void vb_ownFftFwdSegment(Vsp64fc* data, int32_t len, const double* twd, uint8_t* buf,
                         int32_t interleave);
// The recursive steps: every radix-4 pass of m points that have had their first pass, and
// first pass plus passes from src into dst; both return the run behind span m/4.
const double* va_ownFftFwdMediumBlock(Vsp64fc* block, int32_t m, const double* twd);
const double* vb_ownFftFwdMediumBlock(Vsp64fc* block, int32_t m, const double* twd);
const double* va_ownFftFwdSegmentBlock(const Vsp64fc* src, int32_t m, const double* twd,
                                       Vsp64fc* dst);
const double* vb_ownFftFwdSegmentBlock(const Vsp64fc* src, int32_t m, const double* twd,
                                       Vsp64fc* dst);

// ---- column blocks of the large-order path ---------------------------------------------
// rows x cols points (cols a multiple of 8), row r from data + r*stride, into buffer row
// after row; the scatter writes them back, turning quad-split groups into interleaved
// values when interleave is non-zero.
void va_ownFftGatherBlock(const Vsp64fc* data, Vsp64fc* buffer, int32_t stride, int32_t rows,
                          int32_t cols);
void va_ownFftScatterBlock(Vsp64fc* data, const Vsp64fc* buffer, int32_t stride, int32_t rows,
                           int32_t cols, int32_t interleave);
// One radix-4 pass of span u over t groups of 4u quad-split points of the block; t = 1 takes
// the half table (W and W^2 for the first u/2 butterflies).
void va_ownFftFwdBlockPass(Vsp64fc* block, int32_t u, int32_t t, const double* twd);
void vb_ownFftFwdBlockPass(Vsp64fc* block, int32_t u, int32_t t, const double* twd);

// ---- large orders (18..27) -------------------------------------------------------------
// dst = transform of src (src == dst or no overlap), already scaled when the record asks:
// blocked bit reversal, segments, column passes. The step is one level on bit-reversed data,
// leaving it quad-split.
void va_ownFftFwdLarge(const FftSpec_64fc* spec, const Vsp64fc* src, Vsp64fc* dst, int32_t order,
                       uint8_t* work);
void vb_ownFftFwdLarge(const FftSpec_64fc* spec, const Vsp64fc* src, Vsp64fc* dst, int32_t order,
                       uint8_t* work);
void va_ownFftFwdLargeStep(const FftSpec_64fc* spec, Vsp64fc* data, int32_t order, int32_t depth,
                           uint8_t* work);
void vb_ownFftFwdLargeStep(const FftSpec_64fc* spec, Vsp64fc* data, int32_t order, int32_t depth,
                           uint8_t* work);

// ---- bit reversal ----------------------------------------------------------------------
// Whole arrays in 4 x 4 tiles with the full bit-reversal table, in place or into dst; the
// large path never reaches them (its orders all take the block form), but they complete the
// variant's set.
void va_ownFftBitRevInPlace(Vsp64fc* data, int32_t n, const int32_t* bitRev);
void vb_ownFftBitRevInPlace(Vsp64fc* data, int32_t n, const int32_t* bitRev);
void va_ownFftBitRevCopy(const Vsp64fc* src, Vsp64fc* dst, int32_t n, const int32_t* bitRev);
void vb_ownFftBitRevCopy(const Vsp64fc* src, Vsp64fc* dst, int32_t n, const int32_t* bitRev);
// The len-point bit reversal of a gathered block, in place, by the swap list of its order.
void va_ownFftBitRevBlock(Vsp64fc* block, int32_t len, const int32_t* swapList);
void vb_ownFftBitRevBlock(Vsp64fc* block, int32_t len, const int32_t* swapList);

}  // extern "C"
