// AVX sine and cosine: the SSSE3 kernels on four-lane vectors, with the same results lane
// by lane. Slot 0 and slot 1 take blocks of eight (two interleaved vectors), slot 2 blocks
// of eight (sine) and sixteen (cosine).
#include "primitives/vmath/sincos_blocks.h"
#include "primitives/vmath/sincos_element.h"
#include "primitives/vmath/vm_vec_avx.h"

extern "C" {

VspStatus va_ownVmSin_Slot0(const double* src, double* dst, int32_t len) {
    return vmBlockKernel<VmAvx, 2, VmPolyKernel<VmAvx, false, va_ownVmSinSpecial>>(src, dst, len);
}

VspStatus va_ownVmCos_Slot0(const double* src, double* dst, int32_t len) {
    return vmBlockKernel<VmAvx, 2, VmPolyKernel<VmAvx, true, va_ownVmCosSpecial>>(src, dst, len);
}

VspStatus va_ownVmSin_A53(const double* src, double* dst, int32_t len) {
    return vmBlockKernel<VmAvx, 2, VmTableKernel<VmAvx, false, va_ownVmSinSpecial>>(src, dst, len);
}

VspStatus va_ownVmCos_A53(const double* src, double* dst, int32_t len) {
    return vmBlockKernel<VmAvx, 2, VmTableKernel<VmAvx, true, va_ownVmCosSpecial>>(src, dst, len);
}

VspStatus va_ownVmSin_A26(const double* src, double* dst, int32_t len) {
    return vmBlockKernel<VmAvx, 2, VmShortKernel<VmAvx, false, va_ownVmSinScalar>>(src, dst, len);
}

VspStatus va_ownVmCos_A26(const double* src, double* dst, int32_t len) {
    return vmBlockKernel<VmAvx, 4, VmShortKernel<VmAvx, true, va_ownVmCosScalar>>(src, dst, len);
}

VspStatus va_ownVmSinScalar(const double* x, double* y) noexcept {
    return vmSinCosScalar<VmSumForm::kScalar, false>(x, y);
}

VspStatus va_ownVmCosScalar(const double* x, double* y) noexcept {
    return vmSinCosScalar<VmSumForm::kScalar, true>(x, y);
}

VspStatus va_ownVmSinSpecial(const double* x, double* y) noexcept { return vmSpecialValue(x, y); }
VspStatus va_ownVmCosSpecial(const double* x, double* y) noexcept { return vmSpecialValue(x, y); }

}  // extern "C"
