// Helpers shared by the copy and move units of every processor variant. Everything here has
// internal linkage, so each variant unit holds its own copy built with its own flags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "primitives/copy.h"
#include "primitives/vsp_types.h"

namespace {

using ByteKernel = void(const void*, void*, size_t);

// The checks of every copy and move body: pointers before the count, the source first, and
// nothing written on an error. The byte count is formed in size_t: in 32 bits a vector of
// 2^31 bytes or more would wrap to a short or negative count.
template <size_t kElementBytes>
inline VspStatus checkedBytes(const void* src, void* dst, int32_t len, ByteKernel* kernel) {
    if (src == nullptr || dst == nullptr) return vspStatusNullPointer;
    if (len <= 0) return vspStatusBadLength;
    kernel(src, dst, static_cast<size_t>(len) * kElementBytes);
    return vspStatusOk;
}

inline uintptr_t addressOf(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Scalar pieces of any alignment; each is one load or one store.
inline uint64_t load8(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline uint32_t load4(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline uint16_t load2(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void store8(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }
inline void store4(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void store2(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

inline void copy8(const uint8_t* s, uint8_t* d) { store8(d, load8(s)); }
inline void copy4(const uint8_t* s, uint8_t* d) { store4(d, load4(s)); }
inline void copy2(const uint8_t* s, uint8_t* d) { store2(d, load2(s)); }

// Touches one byte in every `stride` of [s, s + bytes), ascending, values discarded: the
// source lines are then on their way in before the streaming stores need them.
inline void readAhead(const uint8_t* s, size_t bytes, size_t stride) {
    for (size_t off = 0; off < bytes; off += stride) {
        (void)*static_cast<const volatile uint8_t*>(s + off);
    }
}

// The same for a rest of `bytes`, from offset bytes - stride down to the last offset >= 0.
inline void readAheadDown(const uint8_t* s, size_t bytes, size_t stride) {
    for (size_t off = bytes; off >= stride;) {
        off -= stride;
        (void)*static_cast<const volatile uint8_t*>(s + off);
    }
}

// The va and vb bodies: AVX blocks below 32 KiB, the processor's string moves from there on.
constexpr size_t kStringCopyBytes = 0x8000;
inline void avxOrStringCopy(const void* src, void* dst, size_t n) {
    if (n < kStringCopyBytes) {
        va_ownCopyBytes(src, dst, n);
    } else {
        va_ownCopyBytesString(src, dst, n);
    }
}

// Blocks of the non-temporal large paths: the source is touched ahead in this many bytes.
constexpr size_t kStreamBlockBytes = 0x40000;

}  // namespace
