// The forward complex-double FFT of the signal-processing library: size query, set-up of
// the specification record and the forward transform, each a dispatch entry with one body
// per processor variant.
#pragma once

#include <cstdint>

#include "primitives/vsp_types.h"

// Specification record of one transform of N = 2^order complex doubles. It starts at the
// caller's spec memory rounded up to 64 bytes; its tables follow the 96-byte header in the
// same memory. Table positions are byte offsets from the record's start (0: no table), so
// the header keeps its size whatever the width of a pointer; fftTable() in fft/spec.h
// turns an offset into an address.
struct FftSpec_64fc {
    int32_t idCtx;        // 7 in a record the set-up completed; the transform accepts no other
    int32_t order;        // K, N = 2^K
    int32_t fwdScaled;    // 1: the forward result is multiplied by normFactor
    int32_t invScaled;    // recorded for the inverse direction; nothing reads it
    double normFactor;    // 1/N (flags 1, 2), 1/sqrt(N) (flag 4), 0 (flag 8)
    int32_t hint;         // the caller's hint, stored and otherwise unused
    int32_t workBufSize;  // bytes of work buffer a transform needs, without slack; 0: none
    int32_t variant;      // processor variant whose set-up built the record
    int32_t reserved0[2];
    int32_t pBitRevTab;      // bit-reversal table, always at byte 96
    int32_t pTwdTab;         // radix-pass twiddles (medium orders) or innermost twiddles
    int32_t pTwdBlockMerge;  // unsplit large orders: twiddles that merge the segments
    int32_t pTwdFullMerge;   // never filled
    int32_t reserved1[2];
    int32_t pTwdColDepth[3];  // pt large orders: column-transform twiddles per depth
    int32_t pTwdDepth[3];     // split large orders: merge twiddles per depth
    int32_t reserved2;
};
static_assert(sizeof(FftSpec_64fc) == 96, "the record header is 96 bytes");

// Normalisation flags: exactly one per record.
enum : int32_t {
    kFftDivFwdByN = 1,   // forward result times 1/N
    kFftDivInvByN = 2,   // inverse result times 1/N (forward unscaled)
    kFftDivBySqrtN = 4,  // both directions times 1/sqrt(N)
    kFftNoDivByAny = 8,  // nothing scaled
};

extern "C" {

// Bytes of spec memory, initialisation buffer and work buffer (0: none needed) for one order
// and flag, each with 64 bytes of slack for aligning the caller's pointer.
VspStatus vspFftQuerySize_64fc(int32_t order, int32_t flag, int32_t hint, int32_t* specBytes,
                               int32_t* initBytes, int32_t* workBytes);
// Builds the record in specMem (at least the queried size) and returns it in *spec. initBuf
// is scratch during the call, needed from order 11 up.
VspStatus vspFftSetup_64fc(FftSpec_64fc** spec, int32_t order, int32_t flag, int32_t hint,
                           uint8_t* specMem, uint8_t* initBuf);
// Replaces the N values of srcDst by their forward transform. workBuf (any alignment, at
// least the queried work size) may be null: the call then allocates its own when it needs one.
VspStatus vspFftForward_64fc_I(Vsp64fc* srcDst, const FftSpec_64fc* spec, uint8_t* workBuf);

}  // extern "C"

// Variant bodies (fft/entries.h). A record is transformed only by the bodies of the variant
// that built it.
#include "fft/entries.h"
