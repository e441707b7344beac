// AVX move body: forward moves from 32 KiB on ascend with the copy's string moves, which read
// every byte before the store that could overwrite it; everything else takes the 128-bit move
// kernel in VEX-encoded form.
#include <immintrin.h>

#include "primitives/copy.h"
#include "primitives/move.h"
#include "primitives/move_sse.h"

extern "C" {

void va_ownMoveBytesSimd(const void* src, void* dst, size_t n) {
    sse_move::moveBytes(src, dst, n);
    _mm256_zeroupper();
}

void va_ownMoveBytes(const void* src, void* dst, size_t n) {
    if (n >= kStringCopyBytes && addressOf(src) >= addressOf(dst)) {
        va_ownCopyBytesString(src, dst, n);
    } else {
        va_ownMoveBytesSimd(src, dst, n);
    }
}

VspStatus va_vspMove_64fc(const Vsp64fc* src, Vsp64fc* dst, int32_t len) {
    return checkedBytes<16>(src, dst, len, va_ownMoveBytes);
}

}  // extern "C"
