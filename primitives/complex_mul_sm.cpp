// The sm complex multiply: the sb kernel compiled for the SSSE3 and MOVBE processor; its
// multiply-accumulate and conjugate are the sb bodies.
#include "primitives/complex_mul.h"
#include "primitives/complex_mul_sse3.h"
#include "primitives/vector_checks.h"

extern "C" {

VspStatus sm_vspMul_64fc(const Vsp64fc* src1, const Vsp64fc* src2, Vsp64fc* dst, int32_t len) {
    return checkThenRun(sse3MulKernel, len, src1, src2, dst);
}

}  // extern "C"
