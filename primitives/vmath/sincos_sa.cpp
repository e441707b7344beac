// SSE2 sine and cosine: the 53-bit class (512-entry table, exact reduction of large or
// non-finite blocks) and the 26-bit class (reduction by the nearest multiple of pi, one odd
// polynomial of degree 9, a per-element routine for the lanes out of its range). Both take
// blocks of four elements, two vectors of two.
#include "primitives/vmath/sincos_blocks.h"
#include "primitives/vmath/sincos_element.h"
#include "primitives/vmath/vm_vec_sse2.h"

extern "C" {

VspStatus sa_ownVmSin_A53(const double* src, double* dst, int32_t len) {
    return vmBlockKernel<VmSse2, 2, VmTableKernel<VmSse2, false, vmSpecialValue>>(src, dst, len);
}

VspStatus sa_ownVmCos_A53(const double* src, double* dst, int32_t len) {
    return vmBlockKernel<VmSse2, 2, VmTableKernel<VmSse2, true, vmSpecialValue>>(src, dst, len);
}

VspStatus sa_ownVmSin_A26(const double* src, double* dst, int32_t len) {
    return vmBlockKernel<VmSse2, 2, VmShortKernel<VmSse2, false, sa_ownVmSinScalar>>(src, dst, len);
}

VspStatus sa_ownVmCos_A26(const double* src, double* dst, int32_t len) {
    return vmBlockKernel<VmSse2, 2, VmShortKernel<VmSse2, true, sa_ownVmCosScalar>>(src, dst, len);
}

VspStatus sa_ownVmSinScalar(const double* x, double* y) noexcept {
    return vmSinCosScalar<VmSumForm::kScalar, false>(x, y);
}

VspStatus sa_ownVmCosScalar(const double* x, double* y) noexcept {
    return vmSinCosScalar<VmSumForm::kScalar, true>(x, y);
}

}  // extern "C"
