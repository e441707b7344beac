// SSE4.1-variant copy bodies: every element size goes to the SSSE3 kernel.
#include "primitives/copy.h"
#include "primitives/copy_kernels.h"
#include "primitives/copy_ssse3.h"

extern "C" {

// Forwards straight to the SSSE3 kernel with no length or pointer check; the entries below go
// through checkedBytes.
void sc_ownCopyBytes(const void* src, void* dst, size_t n) { ssse3::copyBytes(src, dst, n); }

// Every element width passes its size in bytes (1, 2, 4, 8 or 16) to checkedBytes together with
// the same SSSE3 byte kernel.
VspStatus sc_vspCopy_8u(const uint8_t* src, uint8_t* dst, int32_t len) {
    return checkedBytes<1>(src, dst, len, ssse3::copyBytes);
}
VspStatus sc_vspCopy_16s(const int16_t* src, int16_t* dst, int32_t len) {
    return checkedBytes<2>(src, dst, len, ssse3::copyBytes);
}
VspStatus sc_vspCopy_32f(const float* src, float* dst, int32_t len) {
    return checkedBytes<4>(src, dst, len, ssse3::copyBytes);
}
VspStatus sc_vspCopy_64f(const double* src, double* dst, int32_t len) {
    return checkedBytes<8>(src, dst, len, ssse3::copyBytes);
}
VspStatus sc_vspCopy_64fc(const Vsp64fc* src, Vsp64fc* dst, int32_t len) {
    return checkedBytes<16>(src, dst, len, ssse3::copyBytes);
}

}  // extern "C"
