// The FFT's dispatched entries, each once (see primitives/registry.h): every variant has its
// own body of each. This list makes the variant bodies' prototypes, the rows and the entry
// points (fft/entries.cpp); the tests and benchmarks walk it too.
#pragma once

#include <cstdint>

#include "primitives/registry.h"
#include "primitives/vsp_types.h"

struct FftSpec_64fc;

#define VSP_FFT_ENTRIES(X)                                                                       \
    X(vspFftQuerySize_64fc, VspStatus,                                                           \
      (int32_t order, int32_t flag, int32_t hint, int32_t* specBytes, int32_t* initBytes,        \
       int32_t* workBytes),                                                                      \
      (order, flag, hint, specBytes, initBytes, workBytes), pt, sa, sb, sm, sc, va, vb)          \
    X(vspFftSetup_64fc, VspStatus,                                                               \
      (FftSpec_64fc * *spec, int32_t order, int32_t flag, int32_t hint, uint8_t* specMem,        \
       uint8_t* initBuf),                                                                        \
      (spec, order, flag, hint, specMem, initBuf), pt, sa, sb, sm, sc, va, vb)                   \
    X(vspFftForward_64fc_I, VspStatus,                                                           \
      (Vsp64fc * srcDst, const FftSpec_64fc* spec, uint8_t* workBuf), (srcDst, spec, workBuf),   \
      pt, sa, sb, sm, sc, va, vb)

// The out-of-place forward body of each variant, which its in-place body runs with the data
// array as both source and destination; no entry dispatches to it.
#define VSP_FFT_DECLARE_OUT_OF_PLACE(prefix, index)                                    \
    VspStatus prefix##_vspFftForward_64fc(const Vsp64fc* src, Vsp64fc* dst,            \
                                          const FftSpec_64fc* spec, uint8_t* workBuf);

extern "C" {
VSP_FFT_ENTRIES(VSP_DECLARE_BODIES)
VSP_VARIANTS(VSP_FFT_DECLARE_OUT_OF_PLACE)
}  // extern "C"

VSP_FFT_ENTRIES(VSP_DECLARE_ROW)
