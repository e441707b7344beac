// Dispatch rows: one body per processor variant, in column order pt, sa, sb, sm, sc, va, vb.
// An entry loads the variant index and continues in that column's body with its arguments
// unchanged; it checks nothing itself.
#pragma once

#include <atomic>
#include <cassert>

#include "primitives/vsp_types.h"

// Written only by vspSelectCpuVariant; 0 (pt) until the selection has run.
extern std::atomic<int32_t> own_vsp_CpuVariant;

inline int32_t ownCpuVariant() { return own_vsp_CpuVariant.load(std::memory_order_relaxed); }

// Set by the first vspSelectCpuVariant (which vspStartUp makes); never cleared.
extern std::atomic<bool> own_vsp_VariantSelected;

template <typename Fn>
struct VspDispatchRow {
    Fn* body[kVspVariantCount];

    // The body of the current column, as it is before the selection too.
    Fn* current() const { return body[ownCpuVariant()]; }
    // The same for an entry point: a dispatched call before the program's start-up call
    // would run the portable column silently, so builds with assertions stop it.
    Fn* selected() const {
        assert(own_vsp_VariantSelected.load(std::memory_order_relaxed) &&
               "a dispatched entry ran before vspStartUp");
        return current();
    }
};
