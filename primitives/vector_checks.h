// The argument checks every vector body makes before it touches memory.
// Internal linkage: included by variant units.
#pragma once

#include <cstddef>
#include <cstdint>

#include "primitives/vsp_types.h"

namespace {

// -8 when any vector pointer is null, else -6 for a count of 0 or less, else 0.
template <typename... Pointers>
inline VspStatus checkVectorArgs(int32_t len, const Pointers*... vectors) {
    if (((vectors == nullptr) || ...)) return vspStatusNullPointer;
    if (len <= 0) return vspStatusBadLength;
    return vspStatusOk;
}

// The checks, then kernel(vectors..., len) with the count as size_t.
template <typename Kernel, typename... Pointers>
inline VspStatus checkThenRun(Kernel kernel, int32_t len, Pointers... vectors) {
    const VspStatus status = checkVectorArgs(len, vectors...);
    if (status == vspStatusOk) kernel(vectors..., static_cast<size_t>(len));
    return status;
}

}  // namespace
