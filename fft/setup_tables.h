// The set-up's table building, by variant: which builder makes which table of a record.
#pragma once

#include <cstdint>

#include "fft/fft.h"

extern "C" {

// Large-order tables of each variant: the bit-reversal table at bitRevPos, then the
// innermost twiddles, the merge tables of every level from the deepest up, and the header's
// table offsets and workBufSize. scratch (from the initialisation buffer) serves the pt
// merge tables.
void pt_ownFftInitLarge(FftSpec_64fc* spec, int32_t order, const double* sinTab, int32_t sinOrder,
                        uint8_t* bitRevPos, uint8_t* scratch);
void sa_ownFftInitLarge(FftSpec_64fc* spec, int32_t order, const double* sinTab, int32_t sinOrder,
                        uint8_t* bitRevPos, uint8_t* scratch);
void sb_ownFftInitLarge(FftSpec_64fc* spec, int32_t order, const double* sinTab, int32_t sinOrder,
                        uint8_t* bitRevPos, uint8_t* scratch);
void sm_ownFftInitLarge(FftSpec_64fc* spec, int32_t order, const double* sinTab, int32_t sinOrder,
                        uint8_t* bitRevPos, uint8_t* scratch);
void sc_ownFftInitLarge(FftSpec_64fc* spec, int32_t order, const double* sinTab, int32_t sinOrder,
                        uint8_t* bitRevPos, uint8_t* scratch);
void va_ownFftInitLarge(FftSpec_64fc* spec, int32_t order, const double* sinTab, int32_t sinOrder,
                        uint8_t* bitRevPos, uint8_t* scratch);
void vb_ownFftInitLarge(FftSpec_64fc* spec, int32_t order, const double* sinTab, int32_t sinOrder,
                        uint8_t* bitRevPos, uint8_t* scratch);

}  // extern "C"

// The medium-order bit-reversal table and twiddle table of a variant.
uint8_t* ownFftInitMediumBitRev(int32_t variant, int32_t order, uint8_t* at);
uint8_t* ownFftInitMediumTwiddles(int32_t variant, int32_t order, const double* sinTab,
                                  int32_t sinOrder, uint8_t* at);
