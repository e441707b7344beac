// SSSE3-variant move body (serving sm as well): the 128-bit move kernel.
#include "primitives/move.h"
#include "primitives/move_sse.h"

extern "C" {

void sb_ownMoveBytes(const void* src, void* dst, size_t n) { sse_move::moveBytes(src, dst, n); }

VspStatus sb_vspMove_64fc(const Vsp64fc* src, Vsp64fc* dst, int32_t len) {
    return checkedBytes<16>(src, dst, len, sse_move::moveBytes);
}

}  // extern "C"
