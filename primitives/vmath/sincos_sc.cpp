// SSE4 sine and cosine: the SC tables share the SSSE3 kernels except for slot 2 of the
// cosine, which has its own copy of the 26-bit kernel and its scalar routine.
#include "primitives/vmath/sincos_blocks.h"
#include "primitives/vmath/sincos_element.h"
#include "primitives/vmath/vm_vec_sse2.h"

extern "C" {

VspStatus sc_ownVmCos_A26(const double* src, double* dst, int32_t len) {
    return vmBlockKernel<VmSse2, 4, VmShortKernel<VmSse2, true, sc_ownVmCosScalar>>(src, dst, len);
}

VspStatus sc_ownVmCosScalar(const double* x, double* y) noexcept {
    return vmSinCosScalar<VmSumForm::kScalar, true>(x, y);
}

}  // extern "C"
