// Portable move body: the C library's memmove, which handles any overlap.
#include <cstring>

#include "primitives/copy_kernels.h"
#include "primitives/move.h"

namespace {

void libraryMove(const void* src, void* dst, size_t n) { std::memmove(dst, src, n); }

}  // namespace

extern "C" VspStatus pt_vspMove_64fc(const Vsp64fc* src, Vsp64fc* dst, int32_t len) {
    return checkedBytes<16>(src, dst, len, libraryMove);
}
