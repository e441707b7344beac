// SSE3 complex multiply (also the sc body), multiply-accumulate and conjugate (also the sm
// bodies).
#include "primitives/complex_mul.h"
#include "primitives/complex_mul_sse3.h"
#include "primitives/vector_checks.h"

extern "C" {

VspStatus sb_vspMul_64fc(const Vsp64fc* src1, const Vsp64fc* src2, Vsp64fc* dst, int32_t len) {
    return checkThenRun(sse3MulKernel, len, src1, src2, dst);
}

VspStatus sb_vspMulAccumulate_64fc(const Vsp64fc* src1, const Vsp64fc* src2, Vsp64fc* srcDst,
                                   int32_t len) {
    return checkThenRun(sse3MulAccumulateKernel, len, src1, src2, srcDst);
}

VspStatus sb_vspConj_64fc_I(Vsp64fc* srcDst, int32_t len) {
    return checkThenRun(conjugateByBytes, len, srcDst);
}

}  // extern "C"
