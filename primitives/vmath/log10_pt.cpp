// Portable decimal logarithm: the per-element algorithm on every element.
#include "primitives/vmath/log10_element.h"

// Each element gets a fresh status, so a status set for one element is never carried over to the
// next.
extern "C" VspStatus pt_ownVmLog10(const double* src, double* dst, int32_t len) {
    return vmRunKernel<VmEnvironment::kPortable>(
        src, dst, len, "vdLog10", [&](VmSpecials& specials) {
            for (int32_t i = 0; i < len; ++i) {
                VspStatus status = vspStatusOk;
                double y = vmLog10Element<VmSeparateMulAdd>(src[i], &status);
                // Only elements whose routine set a status are reported; report receives the index
                // and the computed value, and its return replaces y.
                if (status != vspStatusOk) y = specials.report(i, y, status);
                dst[i] = y;
            }
        });
}
