// SSE4.1-variant move body: the 128-bit move kernel of the sb variant.
#include "primitives/move.h"
#include "primitives/move_sse.h"

extern "C" {

void sc_ownMoveBytes(const void* src, void* dst, size_t n) { sse_move::moveBytes(src, dst, n); }

VspStatus sc_vspMove_64fc(const Vsp64fc* src, Vsp64fc* dst, int32_t len) {
    return checkedBytes<16>(src, dst, len, sse_move::moveBytes);
}

}  // extern "C"
