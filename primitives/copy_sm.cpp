// The sm variant runs the sb copy bodies, except for 16-byte elements, which it copies with
// the SSE2 kernel rather than the SSSE3 one.
#include "primitives/copy.h"
#include "primitives/copy_kernels.h"

extern "C" VspStatus sm_vspCopy_64fc(const Vsp64fc* src, Vsp64fc* dst, int32_t len) {
    return checkedBytes<16>(src, dst, len, sb_ownCopyBytes);
}
