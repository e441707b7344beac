// SSE2 move: 32-byte steps of two 16-byte blocks stored on 16-byte boundaries of the
// destination (or of its end, when moving backwards). Each block is stored before the next
// is loaded, which the direction makes safe: moving forwards, a store lands only below the
// source bytes still to be read; moving backwards, only above them.
#include <emmintrin.h>

#include "primitives/copy_kernels.h"
#include "primitives/move.h"

namespace {

inline __m128i loadAligned(const uint8_t* s) { return _mm_load_si128((const __m128i*)s); }
inline __m128i loadTwoHalves(const uint8_t* s) {
    return _mm_unpacklo_epi64(_mm_loadl_epi64((const __m128i*)s),
                              _mm_loadl_epi64((const __m128i*)(s + 8)));
}
inline __m128i loadFourWords(const uint8_t* s) {
    return _mm_setr_epi32(static_cast<int>(load4(s)), static_cast<int>(load4(s + 4)),
                          static_cast<int>(load4(s + 8)), static_cast<int>(load4(s + 12)));
}
inline void storeAligned(uint8_t* d, __m128i v) { _mm_store_si128((__m128i*)d, v); }

// 32 bytes as four 8-byte loads before four stores; 16 as two before two.
inline void piece32(const uint8_t* s, uint8_t* d) {
    const uint64_t a = load8(s), b = load8(s + 8), c = load8(s + 16), e = load8(s + 24);
    store8(d, a);
    store8(d + 8, b);
    store8(d + 16, c);
    store8(d + 24, e);
}
inline void piece16(const uint8_t* s, uint8_t* d) {
    const uint64_t a = load8(s), b = load8(s + 8);
    store8(d, a);
    store8(d + 8, b);
}

// Below 64 bytes from the front: 32, 16, 8 and 4 each if that much remains, then bytes.
void forwardPieces(const uint8_t* s, uint8_t* d, size_t n) {
    if (n >= 32) piece32(s, d), s += 32, d += 32, n -= 32;
    if (n >= 16) piece16(s, d), s += 16, d += 16, n -= 16;
    if (n >= 8) copy8(s, d), s += 8, d += 8, n -= 8;
    if (n >= 4) copy4(s, d), s += 4, d += 4, n -= 4;
    for (size_t i = 0; i < n; ++i) d[i] = s[i];
}

// The same from the ends se and de down.
void backwardPieces(const uint8_t* se, uint8_t* de, size_t n) {
    if (n >= 32) piece32(se -= 32, de -= 32), n -= 32;
    if (n >= 16) piece16(se -= 16, de -= 16), n -= 16;
    if (n >= 8) copy8(se -= 8, de -= 8), n -= 8;
    if (n >= 4) copy4(se -= 4, de -= 4), n -= 4;
    while (n-- != 0) *--de = *--se;
}

template <__m128i (*kLoad)(const uint8_t*)>
void forwardSteps(const uint8_t* s, uint8_t* d, size_t n) {
    for (; n >= 32; s += 32, d += 32, n -= 32) {
        storeAligned(d, kLoad(s));
        storeAligned(d + 16, kLoad(s + 16));
    }
    forwardPieces(s, d, n);
}

template <__m128i (*kLoad)(const uint8_t*)>
void backwardSteps(const uint8_t* se, uint8_t* de, size_t n) {
    for (; n >= 32; n -= 32) {
        se -= 32;
        de -= 32;
        storeAligned(de + 16, kLoad(se + 16));
        storeAligned(de, kLoad(se));
    }
    backwardPieces(se, de, n);
}

void forward(const uint8_t* s, uint8_t* d, size_t n) {
    if (n < 64) {
        forwardPieces(s, d, n);
        return;
    }
    size_t missing = (16 - (addressOf(d) & 15)) & 15;
    n -= missing;
    if (missing >= 8) copy8(s, d), s += 8, d += 8, missing -= 8;
    if (missing >= 4) copy4(s, d), s += 4, d += 4, missing -= 4;
    for (; missing != 0; --missing) *d++ = *s++;
    if ((addressOf(s) & 15) == 0) {
        forwardSteps<loadAligned>(s, d, n);
    } else if ((addressOf(s) & 7) == 4) {
        forwardSteps<loadFourWords>(s, d, n);
    } else {
        forwardSteps<loadTwoHalves>(s, d, n);
    }
}

void backward(const uint8_t* s, uint8_t* d, size_t n) {
    const uint8_t* se = s + n;
    uint8_t* de = d + n;
    if (n < 64) {
        backwardPieces(se, de, n);
        return;
    }
    size_t over = addressOf(de) & 15;
    n -= over;
    if (over >= 8) copy8(se -= 8, de -= 8), over -= 8;
    if (over >= 4) copy4(se -= 4, de -= 4), over -= 4;
    for (; over != 0; --over) *--de = *--se;
    if ((addressOf(se) & 15) == 0) {
        backwardSteps<loadAligned>(se, de, n);
    } else if ((addressOf(se) & 7) == 4) {
        backwardSteps<loadFourWords>(se, de, n);
    } else {
        backwardSteps<loadTwoHalves>(se, de, n);
    }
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
