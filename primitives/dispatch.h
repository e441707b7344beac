// Dispatch rows: one body per processor variant, in column order pt, sa, sb, sm, sc, va, vb.
// An entry loads the variant index and continues in that column's body with its arguments
// unchanged; it checks nothing itself.
#pragma once

#include <atomic>

#include "primitives/vsp_types.h"

// Written only by vspSelectCpuVariant; 0 (pt) until the selection has run.
extern std::atomic<int32_t> own_vsp_CpuVariant;

inline int32_t ownCpuVariant() { return own_vsp_CpuVariant.load(std::memory_order_relaxed); }

template <typename Fn>
struct VspDispatchRow {
    Fn* body[kVspVariantCount];

    Fn* current() const { return body[ownCpuVariant()]; }
};
