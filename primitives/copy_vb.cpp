// AVX2-variant copy bodies: the AVX and string-move kernels of the va variant.
#include "primitives/copy.h"
#include "primitives/copy_kernels.h"

extern "C" {

// Each width passes its element size (1, 2, 4, 8 or 16) to checkedBytes with avxOrStringCopy, the
// same pair the va entries of that width use, so both variants copy alike.
VspStatus vb_vspCopy_8u(const uint8_t* src, uint8_t* dst, int32_t len) {
    return checkedBytes<1>(src, dst, len, avxOrStringCopy);
}
VspStatus vb_vspCopy_16s(const int16_t* src, int16_t* dst, int32_t len) {
    return checkedBytes<2>(src, dst, len, avxOrStringCopy);
}
VspStatus vb_vspCopy_32f(const float* src, float* dst, int32_t len) {
    return checkedBytes<4>(src, dst, len, avxOrStringCopy);
}
VspStatus vb_vspCopy_64f(const double* src, double* dst, int32_t len) {
    return checkedBytes<8>(src, dst, len, avxOrStringCopy);
}
VspStatus vb_vspCopy_64fc(const Vsp64fc* src, Vsp64fc* dst, int32_t len) {
    return checkedBytes<16>(src, dst, len, avxOrStringCopy);
}

}  // extern "C"
