// SSE2 move: 32-byte steps of two 16-byte blocks stored on 16-byte boundaries of the
// destination (or of its end, when moving backwards). Each block is stored before the next
// is loaded, which the direction makes safe: moving forwards, a store lands only below the
// source bytes still to be read; moving backwards, only above them.
#include <emmintrin.h>

#include "primitives/copy_kernels.h"
#include "primitives/move.h"

namespace {

template <Load16 kLoad>
void forwardSteps(const uint8_t* s, uint8_t* d, size_t n) {
    for (; n >= 32; s += 32, d += 32, n -= 32) {
        storeAligned16(d, kLoad(s));
        storeAligned16(d + 16, kLoad(s + 16));
    }
    copyBitsFront(s, d, n);
}

template <Load16 kLoad>
void backwardSteps(const uint8_t* se, uint8_t* de, size_t n) {
    for (; n >= 32; n -= 32) {
        se -= 32;
        de -= 32;
        storeAligned16(de + 16, kLoad(se + 16));
        storeAligned16(de, kLoad(se));
    }
    copyBitsBack(se, de, n);
}

void forward(const uint8_t* s, uint8_t* d, size_t n) {
    if (n < 64) {
        copyBitsFront(s, d, n);
        return;
    }
    const size_t head = (16 - (addressOf(d) & 15)) & 15;
    copyLowBitsFront(s, d, head);
    s += head;
    d += head;
    n -= head;
    withLoaderFor(s, [&]<Load16 kLoad>() { forwardSteps<kLoad>(s, d, n); });
}

void backward(const uint8_t* s, uint8_t* d, size_t n) {
    const uint8_t* se = s + n;
    uint8_t* de = d + n;
    if (n < 64) {
        copyBitsBack(se, de, n);
        return;
    }
    const size_t over = addressOf(de) & 15;
    copyLowBitsBack(se, de, over);
    se -= over;
    de -= over;
    n -= over;
    withLoaderFor(se, [&]<Load16 kLoad>() { backwardSteps<kLoad>(se, de, n); });
}

}  // namespace

extern "C" {

void sa_ownMoveBytes(const void* src, void* dst, size_t n) {
    const auto* s = static_cast<const uint8_t*>(src);
    auto* d = static_cast<uint8_t*>(dst);
    if (addressOf(s) == addressOf(d)) return;
    if (addressOf(s) < addressOf(d)) {
        backward(s, d, n);
    } else {
        forward(s, d, n);
    }
}

VspStatus sa_vspMove_64fc(const Vsp64fc* src, Vsp64fc* dst, int32_t len) {
    return checkedBytes<16>(src, dst, len, sa_ownMoveBytes);
}

}  // extern "C"
