// SSSE3 sine and cosine, shared by the SSSE3, SSSE3+MOVBE and SSE4 variants. Only SSE2
// instructions are needed: slot 0 the polynomial kernel in blocks of eight (four
// interleaved two-lane computations), slot 1 the SSE2 53-bit kernel unchanged (blocks of
// four), slot 2 the SSE2 26-bit algorithm in blocks of eight.
#include "primitives/vmath/sincos_blocks.h"
#include "primitives/vmath/sincos_element.h"
#include "primitives/vmath/vm_vec_sse2.h"

extern "C" {

VspStatus sb_ownVmSin_Slot0(const double* src, double* dst, int32_t len) {
    return vmBlockKernel<VmSse2, 4, VmPolyKernel<VmSse2, false, sb_ownVmSinSpecial>>(src, dst, len);
}

VspStatus sb_ownVmCos_Slot0(const double* src, double* dst, int32_t len) {
    return vmBlockKernel<VmSse2, 4, VmPolyKernel<VmSse2, true, sb_ownVmCosSpecial>>(src, dst, len);
}

VspStatus sb_ownVmSin_A53(const double* src, double* dst, int32_t len) {
    return vmBlockKernel<VmSse2, 2, VmTableKernel<VmSse2, false, vmSpecialValue>>(src, dst, len);
}

VspStatus sb_ownVmCos_A53(const double* src, double* dst, int32_t len) {
    return vmBlockKernel<VmSse2, 2, VmTableKernel<VmSse2, true, vmSpecialValue>>(src, dst, len);
}

VspStatus sb_ownVmSin_A26(const double* src, double* dst, int32_t len) {
    return vmBlockKernel<VmSse2, 4, VmShortKernel<VmSse2, false, sb_ownVmSinScalar>>(src, dst, len);
}

VspStatus sb_ownVmCos_A26(const double* src, double* dst, int32_t len) {
    return vmBlockKernel<VmSse2, 4, VmShortKernel<VmSse2, true, sb_ownVmCosScalar>>(src, dst, len);
}

VspStatus sb_ownVmSinScalar(const double* x, double* y) noexcept {
    return vmSinCosScalar<VmSumForm::kScalar, false>(x, y);
}

VspStatus sb_ownVmCosScalar(const double* x, double* y) noexcept {
    return vmSinCosScalar<VmSumForm::kScalar, true>(x, y);
}

VspStatus sb_ownVmSinSpecial(const double* x, double* y) noexcept { return vmSpecialValue(x, y); }
VspStatus sb_ownVmCosSpecial(const double* x, double* y) noexcept { return vmSpecialValue(x, y); }

}  // extern "C"
