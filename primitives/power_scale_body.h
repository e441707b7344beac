// The scaling body every variant shares: checks, the factors 1 and 0, then its kernel.
// Internal linkage: included by variant units.
#pragma once

#include <cstddef>
#include <cstdint>

#include "primitives/unaligned_access.h"
#include "primitives/vector_checks.h"

namespace {

// 1.0 returns at once (a NaN compares unequal and is multiplied); 0.0 and -0.0 clear with the
// variant's own clear body, so infinities and NaNs become +0.0 as well.
inline VspStatus scaleBody(double value, double* v, int32_t len,
                           VspStatus (*clear)(double*, int32_t),
                           void (*kernel)(double, double*, size_t)) {
    const VspStatus status = checkVectorArgs(len, v);
    if (status != vspStatusOk || value == 1.0) return status;
    if (value == 0.0) return clear(v, len);
    kernel(value, v, static_cast<size_t>(len));
    return vspStatusOk;
}

inline void scaleOne(uint8_t* p, double value) { storeDouble(p, loadDouble(p) * value); }

inline double magSquaredOne(const uint8_t* p) {
    const double re = loadDouble(p), im = loadDouble(p + 8);
    return re * re + im * im;
}

}  // namespace
