// The table of small-order kernels: seven columns, one per variant, of the unscaled kernels
// of orders 0..smallMax followed by the scaled ones.
#pragma once

#include <cstdint>

#include "primitives/vsp_types.h"

using FftSmallFn = void(const Vsp64fc* src, Vsp64fc* dst);
using FftSmallScaledFn = void(const Vsp64fc* src, Vsp64fc* dst, double factor);

union FftSmallKernel {
    FftSmallFn* plain;
    FftSmallScaledFn* scaled;
};

constexpr int32_t kFftSmallTabEntries = 88;
// Column starts: pt, sa, sb, sm, sc hold 12 entries (orders 0..5 twice), va and vb 14.
constexpr int32_t kFftSmallTabBase[kVspVariantCount] = {0, 12, 24, 36, 48, 60, 74};

extern "C" const FftSmallKernel own_vsp_FftFwdSmallTab[kFftSmallTabEntries];
