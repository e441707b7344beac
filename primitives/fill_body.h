// The fill and clear bodies: the argument checks, then the kernel.
// Internal linkage: included by variant units.
#pragma once

#include <cstddef>
#include <cstdint>

#include "primitives/vector_checks.h"
#include "primitives/vsp_types.h"

namespace {

template <typename Value, typename Element>
inline VspStatus setBody(void (*kernel)(Value, Element*, size_t), Value value, Element* dst,
                         int32_t len) {
    const VspStatus status = checkVectorArgs(len, dst);
    if (status == vspStatusOk) kernel(value, dst, static_cast<size_t>(len));
    return status;
}

// The byte count is formed in size_t: len doubles can span more than 2^31 - 1 bytes.
inline VspStatus clearBody(void (*kernel)(uint8_t*, size_t), void* dst, int32_t len,
                           size_t elementBytes) {
    const VspStatus status = checkVectorArgs(len, dst);
    if (status == vspStatusOk) {
        kernel(static_cast<uint8_t*>(dst), static_cast<size_t>(len) * elementBytes);
    }
    return status;
}

}  // namespace
