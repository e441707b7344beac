// Portable fill and clear: the value's bytes stored as 32-bit words, zeros four bytes at a
// time.
#include <cstring>

#include "primitives/fill.h"
#include "primitives/fill_body.h"
#include "primitives/unaligned_access.h"

namespace {

inline void putWords(uint8_t* p, const uint32_t* w, int count) {
    for (int i = 0; i < count; ++i) store32bits(p + 4 * i, w[i]);
}

}  // namespace

extern "C" {

void pt_ownZeroBytes(uint8_t* p, size_t n) {
    for (; n != 0 && (addressOf(p) & 3) != 0; --n) *p++ = 0;
    for (; n >= 32; n -= 32, p += 32) {
        for (int i = 0; i < 8; ++i) store32bits(p + 4 * i, 0);
    }
    for (; n != 0; --n) *p++ = 0;
}

// Four elements per step from a destination at a multiple of 4, else one.
void pt_ownSet64(double value, double* dst, size_t len) {
    uint32_t w[2];
    std::memcpy(w, &value, sizeof w);
    uint8_t* p = reinterpret_cast<uint8_t*>(dst);
    if ((addressOf(p) & 3) == 0) {
        for (; len >= 4; len -= 4, p += 32) {
            for (int e = 0; e < 4; ++e) putWords(p + 8 * e, w, 2);
        }
    }
    for (; len != 0; --len, p += 8) putWords(p, w, 2);
}

// Two elements per step from a destination at a multiple of 4, else one.
void pt_ownSet128(Vsp64fc value, Vsp64fc* dst, size_t len) {
    uint32_t w[4];
    std::memcpy(w, &value, sizeof w);
    uint8_t* p = reinterpret_cast<uint8_t*>(dst);
    if ((addressOf(p) & 3) == 0) {
        for (; len >= 2; len -= 2, p += 32) {
            putWords(p, w, 4);
            putWords(p + 16, w, 4);
        }
    }
    for (; len != 0; --len, p += 16) putWords(p, w, 4);
}

VspStatus pt_vspSet_64f(double value, double* dst, int32_t len) {
    return setBody(pt_ownSet64, value, dst, len);
}

VspStatus pt_vspSet_64fc(Vsp64fc value, Vsp64fc* dst, int32_t len) {
    return setBody(pt_ownSet128, value, dst, len);
}

VspStatus pt_vspClear_8u(uint8_t* dst, int32_t len) {
    return clearBody(pt_ownZeroBytes, dst, len, 1);
}

VspStatus pt_vspClear_64f(double* dst, int32_t len) {
    return clearBody(pt_ownZeroBytes, dst, len, sizeof(double));
}

}  // extern "C"
