// The variant registry: the machinery that turns a library's list of dispatched entries into
// the variant bodies' prototypes, the dispatch rows and the entry points, so that each entry
// is written down once. Tests and benchmarks walk the same list.
//
// A list is an X-macro whose rows read
//   X(name, result, (parameters), (arguments), pt, sa, sb, sm, sc, va, vb)
// The last seven name, column by column, the variant whose body serves that column: the body
// of column sm in a row "..., sb, sb, ..." is sb_<name>, compiled once for sb. A list names
// a shared body directly; no variant file forwards to another's.
#pragma once

#include "primitives/dispatch.h"

// The processor variants in column order, with their index: X(prefix, index).
#define VSP_VARIANTS(X)          \
    X(pt, kVspVariantPt)         \
    X(sa, kVspVariantSa)         \
    X(sb, kVspVariantSb)         \
    X(sm, kVspVariantSm)         \
    X(sc, kVspVariantSc)         \
    X(va, kVspVariantVa)         \
    X(vb, kVspVariantVb)

// Prototypes of the bodies a row names (inside extern "C"; a body that serves several
// columns is declared once per column, which C++ allows).
#define VSP_DECLARE_BODIES(name, result, params, args, c0, c1, c2, c3, c4, c5, c6) \
    result c0##_##name params;                                                     \
    result c1##_##name params;                                                     \
    result c2##_##name params;                                                     \
    result c3##_##name params;                                                     \
    result c4##_##name params;                                                     \
    result c5##_##name params;                                                     \
    result c6##_##name params;

// The row, own_vsp_Dispatch_<name>: declaration and definition.
#define VSP_DECLARE_ROW(name, result, params, args, ...) \
    extern const VspDispatchRow<result params> own_vsp_Dispatch_##name;
#define VSP_DEFINE_ROW(name, result, params, args, c0, c1, c2, c3, c4, c5, c6) \
    const VspDispatchRow<result params> own_vsp_Dispatch_##name = {            \
        {c0##_##name, c1##_##name, c2##_##name, c3##_##name, c4##_##name, c5##_##name,   \
         c6##_##name}};

// The entry point (inside extern "C"): continues in the selected column's body.
#define VSP_DEFINE_ENTRY(name, result, params, args, ...) \
    result name params { return own_vsp_Dispatch_##name.selected() args; }
