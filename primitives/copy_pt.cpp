// Portable copy bodies: one byte at a time.
#include "primitives/copy.h"
#include "primitives/copy_kernels.h"

extern "C" {

// Copies in ascending order, one byte per step; an n of zero writes nothing, though the checked
// entries never pass zero.
void pt_ownCopyBytes(const void* src, void* dst, size_t n) {
    const auto* s = static_cast<const uint8_t*>(src);
    auto* d = static_cast<uint8_t*>(dst);
    for (size_t i = 0; i < n; ++i) d[i] = s[i];
}

// The template argument is the element size that turns len into a byte count; for bytes the count
// is len itself.
VspStatus pt_vspCopy_8u(const uint8_t* src, uint8_t* dst, int32_t len) {
    return checkedBytes<1>(src, dst, len, pt_ownCopyBytes);
}
VspStatus pt_vspCopy_16s(const int16_t* src, int16_t* dst, int32_t len) {
    return checkedBytes<2>(src, dst, len, pt_ownCopyBytes);
}
VspStatus pt_vspCopy_32f(const float* src, float* dst, int32_t len) {
    return checkedBytes<4>(src, dst, len, pt_ownCopyBytes);
}
VspStatus pt_vspCopy_64f(const double* src, double* dst, int32_t len) {
    return checkedBytes<8>(src, dst, len, pt_ownCopyBytes);
}
// Each complex double is 16 bytes, so a len of 3 becomes a 48-byte copy, formed in size_t by
// checkedBytes.
VspStatus pt_vspCopy_64fc(const Vsp64fc* src, Vsp64fc* dst, int32_t len) {
    return checkedBytes<16>(src, dst, len, pt_ownCopyBytes);
}

}  // extern "C"
